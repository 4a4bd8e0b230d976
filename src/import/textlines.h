#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tavro {

// Reads a supplier's text file line by line without loading it whole. Each line is decoded
// on its own: UTF-8 (with or without a byte-order mark) when it is valid UTF-8, otherwise
// Windows-1252, which is what older supplier files are written in; a file that starts with a
// UTF-16 byte-order mark is read as UTF-16. Lines may end with CR LF, LF or CR alone.
class TextLines
{
public:
    enum class Status { Line, End, TooLong, Binary, Unreadable, Unclosed };
    // A line longer than this is not a list of items; reading stops there with a message.
    static constexpr qint64 kMaxLineBytes = 1 << 20;

    TextLines() = default;
    TextLines(const TextLines &) = delete;
    TextLines &operator=(const TextLines &) = delete;

    // Opens a file; false (with errorText()) when it cannot be read or is not text.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file.isOpen() || m_utf16; }

    Status next(QString &line);
    // The same line as the file's bytes, before they are decoded (valid until the next read).
    // Not for a UTF-16 file, which is decoded whole when it is opened.
    bool givesBytes() const { return !m_utf16; }
    Status nextBytes(QByteArrayView &bytes);
    // Passes over lines (the ones above where the user said the items start).
    void skip(qint64 count);
    // The 1-based number of the line last read.
    qint64 lineNumber() const { return m_line; }
    // How the line last read ended in the file: "\r\n", "\n", "\r", or nothing at the end.
    QString lastLineEnd() const { return m_lastEnd; }
    // A place in the file to come back to: the start of the line after the one last read.
    struct Mark
    {
        qint64 offset = 0;
        qint64 line = 0;
    };
    Mark mark() const { return {m_consumed, m_line}; }
    void rewind(const Mark &mark);
    qint64 position() const;
    qint64 size() const { return m_size; }
    // What went wrong, in words for the user (after open() or a status other than Line/End).
    QString errorText() const { return m_error; }

    // A line's bytes as text: UTF-8 when valid, Windows-1252 otherwise.
    static QString decode(const char *data, qsizetype size);

private:
    bool fill();
    Status fail(Status status, const QString &text);

    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_eof = false;
    bool m_utf8Bom = false;
    bool m_utf16 = false;
    QStringList m_utf16Lines;
    qint64 m_line = 0;
    qint64 m_consumed = 0;
    qint64 m_size = 0;
    QString m_lastEnd;
    QString m_error;
};

} // namespace tavro
