#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <optional>

// text with every control character (codes below 32, 127 and 128 to 159) written as \xNN:
// what came from outside (records, peer names, the database's messages) can neither break a
// log line nor reach a terminal as an escape sequence.
QString EscapeControlCharacters(const QString &text);

// Keeps a line that repeats from flooding the log: the first of its kind within a minute is
// logged, the others are counted and said in one line when their minute is over.
class RepeatedLines
{
public:
    static constexpr qint64 kWindowMs = 60000;
    // Kinds remembered at most; further kinds share one.
    static constexpr int kKinds = 64;

    // The line to log now, or nothing when a line of this kind was logged within the minute.
    std::optional<QString> pass(const QString &kind, const QString &line, qint64 nowMs);
    // The counts of the minutes that are over, one line each.
    QStringList due(qint64 nowMs);
    bool isEmpty() const { return m_kinds.isEmpty(); }

private:
    struct Kind
    {
        qint64 since = 0;
        QString line;
        int repeated = 0;
    };
    QHash<QString, Kind> m_kinds;
};

// The service's log: one line per event, newest last. The window's list, standard output of
// a headless run and the tests all follow it through its signals. Lines appended on another
// thread reach the log through the owner thread's event queue, in the order they were written.
class ServiceLog : public QObject
{
    Q_OBJECT

public:
    // A record that arrives while the log holds this many lines or more empties it first.
    static constexpr int kLimit = 100;
    // The most lines it holds: lines that come without records drop the oldest.
    static constexpr int kKept = 1000;

    explicit ServiceLog(QObject *parent = nullptr);

    // Appends line with its control characters escaped.
    void append(const QString &line);
    // Empties the log when it holds kLimit lines or more.
    void clearIfFull();
    void clear();

    // What the calling thread writes from now on (lines, and emptying a full log) is held back
    // until releaseHeld() shows it, in order, or drops it: a group of postings says what it did
    // only once it is committed. Other threads write on as before.
    void hold();
    void releaseHeld(bool show);

    const QStringList &lines() const { return m_lines; }

signals:
    void lineAppended(const QString &line);
    void cleared();

private:
    struct Held
    {
        bool clearIfFull = false;
        QString line;
    };

    bool holding() const { return m_holder.load() == QThread::currentThread(); }

    QStringList m_lines;
    std::atomic<QThread *> m_holder = nullptr;
    QList<Held> m_held; // used by the holding thread only
};
