#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A Windows profile file, byte for byte: sections and keys are matched without regard to
// (ASCII) case, values are GBK bytes, and lines the reader does not understand are kept as they
// are when the file is written back, so that nothing a hotel put in its file is lost.
class IniFile
{
public:
    // A missing file gives an empty IniFile; a file that exists but cannot be read throws.
    static IniFile load(const QString &path);

    bool existed() const { return m_existed; }

    QByteArray value(QByteArrayView section, QByteArrayView key, const QByteArray &fallback = {}) const;
    bool contains(QByteArrayView section, QByteArrayView key) const;
    void setValue(QByteArrayView section, QByteArrayView key, const QByteArray &value);

    // Writes the file through a temporary file and a rename, readable by its owner only
    // (it holds the database password). Throws std::runtime_error with the reason on failure.
    void save(const QString &path) const;

    QByteArray toBytes() const;
    static IniFile fromBytes(const QByteArray &bytes);

private:
    struct Line
    {
        QByteArray raw;     // the line as read, without its line end
        QByteArray section; // the section this line belongs to (a header: its own name)
        QByteArray key;     // empty unless the line is key=value
        bool header = false;
    };

    qsizetype findKey(QByteArrayView section, QByteArrayView key) const;

    QList<Line> m_lines;
    QByteArray m_lineEnd = "\r\n";
    bool m_existed = false;
};
