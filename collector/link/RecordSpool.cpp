/*
 * Keeps an append-only spool file of CRC-checked lines, one per kept record or per record done.
 * open() replays the file: record lines fill the pending deque and done lines remove their
 * entries. It then compacts the file through rewrite(), which writes a temporary file and renames
 * it over the spool. keepAll() appends record lines and syncs them; popFront() appends unsynced
 * done lines, or empties the file once nothing is pending. Both need open() first. All of them go
 * through appendLine(), whose tracked end of the last whole line lets a failed write be cut back.
 * The public members take the mutex; the private ones expect it held.
 */
#include "RecordSpool.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads errno when called, so it must run straight after the failing call, before a close or any
// other call can change errno.
QString errnoText(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The CRC covers the body only and is printed as eight lower-case hex digits, padded with zeros (a
// CRC of 0x1a2b gives "00001a2b"), so parseLine() can split the line at its last space.
QByteArray withCrc(const QByteArray &body)
{
    return body + ' ' + QByteArray::number(Crc32(body), 16).rightJustified(8, '0') + '\n';
}

// The tag brings its own spaces, so callers glue it directly between the number and the base64
// text.
QByteArray kindTag(RecordSpool::Kind kind)
{
    switch (kind) {
    case RecordSpool::Kind::Tcp:
        return " T ";
    case RecordSpool::Kind::Serial:
        return " S ";
    case RecordSpool::Kind::Incomplete:
        return " I ";
    }
    return " T ";
}

// One line of the file, read back: a record or a done line.
struct Line
{
    bool done = false;
    RecordSpool::Entry entry;
};

// A line with no space, or starting with one, is rejected before the CRC is checked. Base64 holds
// no spaces, so a record splits into exactly four fields. For example, "D 7 <crc>" has the body "D
// 7" and the fields ["D","7"].
std::optional<Line> parseLine(const QByteArray &line)
{
    const qsizetype crcAt = line.lastIndexOf(' ');
    if (crcAt <= 0)
        return std::nullopt;
    const QByteArray body = line.left(crcAt);
    bool ok = false;
    const quint32 crc = line.mid(crcAt + 1).toUInt(&ok, 16);
    if (!ok || crc != Crc32(body))
        return std::nullopt;
    const QList<QByteArray> f = body.split(' ');
    const quint64 number = f.value(1).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    Line parsed;
    parsed.entry.number = number;
    if (f.size() == 2 && f[0] == "D") {
        parsed.done = true;
        return parsed;
    }
    if (f.size() != 4 || f[0] != "R" || (f[2] != "T" && f[2] != "S" && f[2] != "I"))
        return std::nullopt;
    parsed.entry.kind = f[2] == "T" ? RecordSpool::Kind::Tcp : f[2] == "S" ? RecordSpool::Kind::Serial : RecordSpool::Kind::Incomplete;
    parsed.entry.record = QByteArray::fromBase64(f[3]);
    return parsed;
}

// Syncing the directory makes the rename in rewrite() last through a crash. A directory that
// cannot be opened is passed over without an error.
void syncDirectory(const QString &directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Loops over short writes and retries after EINTR. On any other error it throws, and the bytes
// already written stay in the file for the caller to cut back.
void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw SpoolError(errnoText(QStringLiteral("writing"), path));
        }
        p += n;
        left -= n;
    }
}

} // namespace

// The table is built once, on first use, from the reflected polynomial. The register starts as all
// ones and is inverted at the end.
quint32 Crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

SpoolError::SpoolError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString SpoolError::message() const
{
    return QString::fromStdString(what());
}

RecordSpool::RecordSpool(const QString &directory)
    : m_directory(directory)
    , m_path(QDir(directory).filePath(QStringLiteral("gathren.spool")))
{
}

RecordSpool::~RecordSpool()
{
    close();
}

// close() runs before the lock is taken, because close() locks the same non-recursive mutex
// itself.
int RecordSpool::open()
{
    close();
    const QMutexLocker lock(&m_mutex);
    if (!QDir().mkpath(m_directory))
        throw SpoolError(QStringLiteral("cannot create the spool directory ") + m_directory);

    m_pending.clear();
    m_nextNumber = 1;
    int damaged = 0;
    bool needsRewrite = false;
    qint64 wholeLines = -1; // where the last whole line ends, when a piece follows it
    QFile file(m_path);
    const bool existed = file.exists();
    if (existed) {
        if (!file.open(QIODevice::ReadOnly))
            throw SpoolError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()));
        const QByteArray all = file.readAll();
        file.close();
        // A file ending with a newline splits into a last, empty element, which is skipped.
        const QList<QByteArray> lines = all.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            if (line.isEmpty())
                continue;
            std::optional<Line> parsed = parseLine(line);
            if (!parsed) {
                // A piece left by a write cut short, and perhaps a whole line appended behind it.
                ++damaged;
                needsRewrite = true;
                // Looks past the damaged start for "R " or "D " that begins a line passing its
                // CRC. For example, a cut "R 5 T QU" followed by a whole "R 6 T …" line is found
                // at the second R.
                for (qsizetype at = 1; !parsed && at + 1 < line.size(); ++at) {
                    if ((line[at] == 'R' || line[at] == 'D') && line[at + 1] == ' ')
                        parsed = parseLine(line.mid(at));
                }
                if (!parsed)
                    continue;
            }
            // A done line removes only an entry read before it. One with an unknown number changes
            // nothing, but the file is still rewritten to drop it.
            if (parsed->done) {
                const quint64 number = parsed->entry.number;
                std::erase_if(m_pending, [number](const Entry &e) { return e.number == number; });
                needsRewrite = true;
            } else {
                m_nextNumber = qMax(m_nextNumber, parsed->entry.number + 1);
                m_pending.push_back(std::move(parsed->entry));
            }
        }
        // A file whose last line was cut short needs no more than the rewrite below.
        if (!all.isEmpty() && !all.endsWith('\n')) {
            needsRewrite = true;
            // For all = "L1\nL2\nxx", the last '\n' stands at 5, so wholeLines is 6 and the piece
            // "xx" is cut off. With no '\n' at all, wholeLines is 0 and the whole file is cut.
            wholeLines = all.lastIndexOf('\n') + 1;
        }
    }

    m_compactionFailure.clear();
    bool compacted = false;
    // A file that did not exist is created by rewrite(). If that fails there is no file to append
    // to, so the error is rethrown.
    if (!existed || needsRewrite) {
        try {
            rewrite();
            compacted = true;
        } catch (const SpoolError &e) {
            // A full disk: the file stays as it is, and is read the same way at the next start.
            if (!existed)
                throw;
            m_compactionFailure = e.message();
        }
    }
    // No O_CREAT here: the file exists, either from before or from rewrite(). O_APPEND makes every
    // write land at the current end, including after a truncation.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0)
        throw SpoolError(errnoText(QStringLiteral("opening"), m_path));
    // Not compacted: a piece at the end is cut off, so that the next line starts on its own.
    if (!compacted && wholeLines >= 0 && ::ftruncate(m_fd, wholeLines) != 0) {
        // The message is built before ::close(), which could change errno.
        const SpoolError error(errnoText(QStringLiteral("cutting back"), m_path));
        ::close(m_fd);
        m_fd = -1;
        throw error;
    }
    // m_end is taken from the real end, so a later cut-back never removes lines read at opening.
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    m_end = end < 0 ? 0 : qint64(end);
    m_cutPending = false;
    m_doneLinesFailure.clear();
    return damaged;
}

void RecordSpool::rewrite()
{
    // The pending records go to a new file that replaces the old one in one step.
    const QString temp = m_path + QStringLiteral(".new");
    // Only m_pending is written, so done lines and damaged pieces vanish. The old file stays
    // untouched until the rename succeeds.
    const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw SpoolError(errnoText(QStringLiteral("creating"), temp));
    try {
        QByteArray all;
        for (const Entry &e : m_pending)
            all += withCrc("R " + QByteArray::number(e.number) + kindTag(e.kind) + e.record.toBase64());
        writeAll(fd, all, temp);
        if (::fsync(fd) != 0)
            throw SpoolError(errnoText(QStringLiteral("syncing"), temp));
    } catch (...) {
        ::close(fd);
        ::unlink(QFile::encodeName(temp).constData());
        throw;
    }
    ::close(fd);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const SpoolError error(errnoText(QStringLiteral("replacing"), m_path));
        ::unlink(QFile::encodeName(temp).constData());
        throw error;
    }
    syncDirectory(m_directory);
}

// The sync also covers done lines written without one. Its result is not checked.
void RecordSpool::close()
{
    const QMutexLocker lock(&m_mutex);
    if (m_fd >= 0) {
        ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
}

void RecordSpool::appendLine(const QByteArray &line, bool sync)
{
    if (m_fd < 0)
        throw SpoolError(QStringLiteral("the spool %1 is not open").arg(m_path));
    // A cut-back that failed before is tried again first. Otherwise the next line would follow the
    // remains of the failed write.
    if (m_cutPending) {
        if (::ftruncate(m_fd, m_end) != 0)
            throw SpoolError(errnoText(QStringLiteral("cutting back"), m_path));
        m_cutPending = false;
    }
    try {
        // Example: with m_end at 120, a 60-byte write that fails after 30 bytes is truncated back
        // to 120.
        writeAll(m_fd, line, m_path);
        if (sync && ::fdatasync(m_fd) != 0)
            throw SpoolError(errnoText(QStringLiteral("syncing"), m_path));
    } catch (const SpoolError &) {
        // What the failed write left must not become the start of the next line.
        if (::ftruncate(m_fd, m_end) != 0)
            m_cutPending = true;
        throw;
    }
    // m_end advances only after the write, and the sync when asked for, succeed.
    m_end += line.size();
}

quint64 RecordSpool::keep(Kind kind, const QByteArray &record)
{
    // One arrival always yields exactly one number, so constFirst() has an element.
    return keepAll({Arrival{kind, record}}).constFirst();
}

QList<quint64> RecordSpool::keepAll(const QList<Arrival> &arrivals)
{
    const QMutexLocker lock(&m_mutex);
    if (arrivals.isEmpty())
        return {};
    const quint64 first = m_nextNumber;
    QByteArray lines;
    QList<quint64> numbers;
    for (const Arrival &a : arrivals) {
        // Numbers run on from m_nextNumber: with 8 next and three arrivals they are 8, 9 and 10,
        // and 11 comes next.
        const quint64 number = first + quint64(numbers.size());
        lines += withCrc("R " + QByteArray::number(number) + kindTag(a.kind) + a.record.toBase64());
        numbers.append(number);
    }
    // The numbers are used up even when the write fails: a line that reached the file without
    // its sync must not share its number with a later one.
    m_nextNumber = first + quint64(numbers.size());
    appendLine(lines, true);
    // Entries join m_pending only after appendLine() returned, so a throw leaves nothing pending
    // for these arrivals.
    for (qsizetype i = 0; i < arrivals.size(); ++i)
        m_pending.push_back({numbers[i], arrivals[i].kind, arrivals[i].record});
    return numbers;
}

bool RecordSpool::isEmpty() const
{
    const QMutexLocker lock(&m_mutex);
    return m_pending.empty();
}

qsizetype RecordSpool::size() const
{
    const QMutexLocker lock(&m_mutex);
    return static_cast<qsizetype>(m_pending.size());
}

std::optional<RecordSpool::Entry> RecordSpool::front() const
{
    const QMutexLocker lock(&m_mutex);
    if (m_pending.empty())
        return std::nullopt;
    return m_pending.front();
}

QList<RecordSpool::Entry> RecordSpool::front(qsizetype n) const
{
    const QMutexLocker lock(&m_mutex);
    QList<Entry> entries;
    // An n of zero or less gives an empty list.
    for (auto it = m_pending.cbegin(); it != m_pending.cend() && entries.size() < n; ++it)
        entries.append(*it);
    return entries;
}

void RecordSpool::popFront(quint64 number)
{
    popFront(QList<quint64>{number});
}

void RecordSpool::popFront(const QList<quint64> &numbers)
{
    const QMutexLocker lock(&m_mutex);
    qsizetype done = 0;
    // Only the prefix of numbers that matches the head of the deque is taken. With 4, 5, 6 pending
    // and {4, 5, 9}, done is 2. No match returns without touching the file, even when it is
    // closed.
    while (done < numbers.size() && std::size_t(done) < m_pending.size() && m_pending[std::size_t(done)].number == numbers[done])
        ++done;
    if (done == 0)
        return;
    if (m_fd < 0)
        throw SpoolError(QStringLiteral("the spool %1 is not open").arg(m_path));
    QByteArray lines;
    for (qsizetype i = 0; i < done; ++i) {
        m_pending.pop_front();
        lines += withCrc("D " + QByteArray::number(numbers[i]));
    }
    if (m_pending.empty()) {
        // Nothing pending: start the file again rather than let it grow.
        if (::ftruncate(m_fd, 0) != 0) {
            m_doneLinesFailure = errnoText(QStringLiteral("truncating"), m_path);
            return;
        }
        m_end = 0;
        m_cutPending = false;
        m_doneLinesFailure.clear();
        return;
    }
    try {
        // Done lines go out without a sync; the lock is held, as appendLine() expects.
        appendLine(lines, false);
        m_doneLinesFailure.clear();
    } catch (const SpoolError &e) {
        // Those records are handed to the database again after a restart, which knows them.
        m_doneLinesFailure = e.message();
    }
}

QString RecordSpool::doneLinesFailure() const
{
    const QMutexLocker lock(&m_mutex);
    return m_doneLinesFailure;
}
