#pragma once

#include "RuleLayout.h"

#include <QWidget>

// The ruler over the sample record of the configuration screen: character positions (position
// mode) or field numbers (separator mode) above the sample, and every field the rule takes as a
// coloured span with its name below, so that the operator sees which characters become the
// extension, the number, the times and the duration before saving. A span that runs past the
// end of the sample is drawn with a red dashed frame; in separator mode a sample of fewer than
// five fields is marked, because the collector refuses such a record.
class TRuleRuler : public QWidget
{
    Q_OBJECT

public:
    explicit TRuleRuler(QWidget *parent = nullptr);

    // The trimmed sample, the mode shown (with the separator of separator mode) and the spans of
    // the rule as edited.
    void show(const QString &sample, bool positionMode, const QString &separator, const QList<RulerSpan> &spans);

    const QString &sample() const { return m_sample; }
    bool positionMode() const { return m_positionMode; }
    const QList<RulerSpan> &spans() const { return m_spans; }
    // The characters the ruler draws: the sample, or as far as the spans reach.
    int columns() const;
    // The width of one character on the ruler.
    int cellWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_sample;
    bool m_positionMode = true;
    QString m_separator;
    QList<RulerSpan> m_spans;
};
