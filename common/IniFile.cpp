/*
 * Keeps a profile file as a list of lines, each holding its raw text, the section it falls in and
 * its key if it has one, so that writing back reproduces every line that was not changed.
 * fromBytes builds that list and records the line end. value and contains look keys up through
 * findKey, which ignores case and takes the first match. setValue rewrites a matching line in
 * place or inserts a new one into its section. toBytes and save write the lines back with the
 * recorded line end.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::string local(const QString &s)
{
    return s.toStdString();
}

} // namespace

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    // Any CRLF makes the whole file CRLF; otherwise LF. A file with no line end at all keeps the
    // CRLF default.
    if (bytes.contains("\r\n"))
        ini.m_lineEnd = "\r\n";
    else if (bytes.contains('\n'))
        ini.m_lineEnd = "\n";
    QByteArray section;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // "a=1\r\n" splits into "a=1\r" and "", and that trailing empty piece is the final line
        // end, not a line.
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the file's final line end
        Line line;
        line.raw = raw;
        const QByteArray t = raw.trimmed();
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            // "[Ports] ; note" gives "Ports", and "[Ports" without a closing bracket also gives
            // "Ports".
            section = (close > 0 ? t.mid(1, close - 1) : t.mid(1)).trimmed();
            line.header = true;
        } else if (!t.startsWith(';') && !t.startsWith('#')) {
            const qsizetype eq = t.indexOf('=');
            // A line beginning with "=" gets no key; " dbname = x" gets the key "dbname".
            if (eq > 0)
                line.key = t.left(eq).trimmed();
        }
        // Lines before the first header belong to the empty section name.
        line.section = section;
        ini.m_lines.append(line);
    }
    return ini;
}

IniFile IniFile::load(const QString &path)
{
    QFile f(path);
    // A missing file gives an empty IniFile that reports existed() false and writes CRLF.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + local(path) + ": " + local(f.errorString()));
    IniFile ini = fromBytes(f.readAll());
    ini.m_existed = true;
    return ini;
}

qsizetype IniFile::findKey(QByteArrayView section, QByteArrayView key) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        // Headers never match, and the first match in file order wins, so with duplicate keys the
        // first is both read and rewritten.
        if (!l.header && !l.key.isEmpty() && sameName(l.section, section) && sameName(l.key, key))
            return i;
    }
    return -1;
}

bool IniFile::contains(QByteArrayView section, QByteArrayView key) const
{
    return findKey(section, key) >= 0;
}

QByteArray IniFile::value(QByteArrayView section, QByteArrayView key, const QByteArray &fallback) const
{
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return fallback;
    const QByteArray &raw = m_lines[i].raw;
    // The value is everything after the first "=", trimmed; "'pa ss'" reads as pa ss, while a lone
    // quote character stays.
    QByteArray v = raw.mid(raw.indexOf('=') + 1).trimmed();
    // The profile reader drops one pair of quotes around a value.
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        v = v.mid(1, v.size() - 2);
    return v;
}

void IniFile::setValue(QByteArrayView section, QByteArrayView key, const QByteArray &value)
{
    const QByteArray newRaw = key.toByteArray() + '=' + value;
    const qsizetype i = findKey(section, key);
    if (i >= 0) {
        // The file's own spelling of the key is kept, but spacing around "=" is not: "DbName = x"
        // becomes "DbName=<value>".
        m_lines[i].raw = m_lines[i].key + '=' + value;
        return;
    }
    Line line;
    line.raw = newRaw;
    line.key = key.toByteArray();
    // Append after the last line of the section, or start the section at the end of the file.
    qsizetype insertAt = -1;
    // The new line goes after the last line carrying this section name, so a section that appears
    // twice gets it in its later block, under the file's spelling of the name.
    for (qsizetype j = 0; j < m_lines.size(); ++j) {
        if (sameName(m_lines[j].section, section)) {
            insertAt = j + 1;
            line.section = m_lines[j].section;
        }
    }
    if (insertAt < 0) {
        // An absent section is started at the end of the file under the name as given.
        Line header;
        header.raw = '[' + section.toByteArray() + ']';
        header.section = section.toByteArray();
        header.header = true;
        m_lines.append(header);
        line.section = header.section;
        m_lines.append(line);
        return;
    }
    // Keep blank lines that separate this section from the next one after the new key.
    while (insertAt > 0 && m_lines[insertAt - 1].raw.trimmed().isEmpty() && !m_lines[insertAt - 1].header)
        --insertAt;
    m_lines.insert(insertAt, line);
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Line &l : m_lines) {
        out += l.raw;
        // Every line, the last included, is followed by the line end, so a file without a final
        // line end gains one.
        out += m_lineEnd;
    }
    return out;
}

void IniFile::save(const QString &path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + local(path) + ": " + local(f.errorString()));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Permissions are set on the temporary file before writing; commit then renames it over the
    // target.
    f.setPermissions(ownerOnly);
    f.write(toBytes());
    if (!f.commit())
        throw std::runtime_error("cannot write " + local(path) + ": " + local(f.errorString()));
    // QSaveFile keeps the permissions of a file it replaces; ours are always owner-only.
    QFile::setPermissions(path, ownerOnly);
}
