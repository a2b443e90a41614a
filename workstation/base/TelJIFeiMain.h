#pragma once

#include "LogoForm.h"
#include "Panes.h"

#include <QMdiArea>
#include <QPixmap>

class QAction;
class QKeySequence;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TCY_Dm;

// The frame's client area: the hotel's cover picture stretched behind the panes.
class TCoverArea : public QMdiArea
{
    Q_OBJECT

public:
    explicit TCoverArea(QWidget *parent = nullptr);
    void setCover(const QPixmap &cover);
    const QPixmap &cover() const { return m_cover; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_cover;
};

// The workstation's main window: a full-screen frame with the tool bar and the report menu.
// Every function runs in a window opened from here: the panes inside the frame, one at a time,
// and the report windows on their own over it. Closing it ends the program.
class TFrmTelJIFeiMain : public TFrmPub_UntLogoForm
{
    Q_OBJECT

public:
    explicit TFrmTelJIFeiMain(TCY_Dm &dm, QWidget *parent = nullptr);

    // Replaces the open pane by a new window of the kind (a report window opens beside it).
    void OpenPane(PaneId id);
    void OpenPane(const PaneFactory &factory);
    // Closes and frees every pane inside the frame; report windows stay. False when a pane with
    // unsaved changes stayed open because the operator kept them.
    bool CloseAllPanes();

    bool paneReady() const { return m_paneReady; }
    TCoverArea *mdiArea() const { return m_mdi; }
    QMenu *KqPopMenu() const { return m_KqPopMenu; }

protected:
    void FormShow();
    bool FormKeyPress(QWidget *target, QKeyEvent *event) override;
    // Closing the main window ends the program: the panes are closed first.
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QAction *addTool(const QString &caption, const QString &name, const QIcon &icon, const QKeySequence &key);
    void popUpReportMenu();

    TCY_Dm &m_dm;
    bool m_paneReady = false;
    QLabel *m_SoftLogoImg = nullptr;
    QToolBar *m_TopToolBar = nullptr;
    QLabel *m_LabelHotelName = nullptr;
    QLabel *m_LabelOperator = nullptr;
    TCoverArea *m_mdi = nullptr;
    QMenu *m_KqPopMenu = nullptr;
};

// A picture from the database, or nothing when it does not decode.
std::optional<QPixmap> PictureFromBytes(const QByteArray &bytes);
