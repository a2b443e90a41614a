#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// The service's log: one line per event, newest last. The window's list, standard output of
// a headless run and the tests all follow it through its signals. Lines appended on another
// thread reach the log through the owner thread's event queue, in the order they were written.
class ServiceLog : public QObject
{
    Q_OBJECT

public:
    // A record that arrives while the log holds this many lines or more empties it first.
    static constexpr int kLimit = 100;

    explicit ServiceLog(QObject *parent = nullptr);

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
