/*
 * Reads a text file line by line and turns each line into a QString. open() reads the first chunk
 * and checks for a byte-order mark. A UTF-16 file is decoded whole into m_utf16Lines, and next()
 * then just steps through that list. Any other file is read in chunks into m_buffer: nextBytes
 * finds a line ending, fill() drops the bytes already used and appends the next chunk, and
 * decode() picks ASCII, UTF-8 or Windows-1252 separately for each line. m_consumed counts the
 * bytes used so far, which is what mark(), rewind() and position() rely on.
 */
#include "import/textlines.h"

#include <QStringDecoder>

#include <cstring>

namespace tavro {

namespace {
constexpr qsizetype kChunk = 256 * 1024;
// Files with a UTF-16 mark are decoded whole; past this size they are refused.
constexpr qint64 kMaxUtf16Bytes = 256LL * 1024 * 1024;
// Binary data shows itself in the first bytes.
constexpr qsizetype kSniffBytes = 64 * 1024;

// The characters Windows-1252 puts where Latin-1 has control codes (0x80 to 0x9F); the five
// unassigned codes are read as their Latin-1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isValidUtf8(const unsigned char *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // Each lead byte sets how many continuation bytes follow and seeds the code point. A lone
        // continuation byte (0x80 to 0xBF), or any byte from 0xF8 up, falls to the else branch and
        // is rejected.
        if (c < 0x80) { ++i; continue; }
        int extra;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the line counts as invalid, so that line is decoded
            // as Windows-1252.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace

QString TextLines::decode(const char *data, qsizetype size)
{
    const auto *u = reinterpret_cast<const unsigned char *>(data);
    bool ascii = true;
    for (qsizetype i = 0; i < size; ++i)
        if (u[i] >= 0x80) { ascii = false; break; }
    // Latin-1 and UTF-8 agree on bytes below 0x80, and fromLatin1 is the cheaper of the two.
    if (ascii)
        return QString::fromLatin1(data, size);
    if (isValidUtf8(u, size))
        return QString::fromUtf8(data, size);
    // The fallback gives one character per byte: bytes 0x80 to 0x9F go through the table, and
    // every other byte becomes the code point of the same value, so a lone 0xE9 becomes U+00E9.
    QString out(size, Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < size; ++i)
        o[i] = (u[i] >= 0x80 && u[i] < 0xA0) ? QChar(kCp1252High[u[i] - 0x80]) : QChar(u[i]);
    return out;
}

bool TextLines::open(const QString &path)
{
    // close() resets every field first, so reopening a reader starts from a clean state.
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The file %1 could not be opened: %2.").arg(path, m_file.errorString());
        return false;
    }
    m_size = m_file.size();
    // The first chunk is read here only so the byte-order mark and the binary check can look at
    // it; the same bytes are then used for the first lines.
    fill();
    const auto *b = reinterpret_cast<const unsigned char *>(m_buffer.constData());
    const qsizetype n = m_buffer.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        m_utf8Bom = true;
        // Both m_at and m_consumed skip the three mark bytes, so marks and position() count real
        // file offsets.
        m_at = 3;
        m_consumed = 3;
    } else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        if (m_size > kMaxUtf16Bytes) {
            m_error = QStringLiteral("The file %1 is too large to be read as a UTF-16 text file.").arg(path);
            close();
            return false;
        }
        const bool little = b[0] == 0xFF;
        // The bytes already read into m_buffer are ignored and the file is read again from its
        // start, then closed. From then on isOpen() stays true only through m_utf16.
        m_file.seek(0);
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        QString text = decoder(m_file.readAll());
        m_file.close();
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        if (text.contains(QChar(0))) {
            m_error = QStringLiteral("The file %1 does not look like a text file: it holds binary data.").arg(path);
            close();
            return false;
        }
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        m_utf16Lines = text.split(QLatin1Char('\n'));
        // split leaves an empty last entry when the text ends with a line break, so "a\nb\n" gives
        // two lines and not three.
        if (!m_utf16Lines.isEmpty() && m_utf16Lines.constLast().isEmpty())
            m_utf16Lines.removeLast();
        m_utf16 = true;
        m_buffer.clear();
        return true;
    }
    // Only the first 64 KiB are checked for NUL bytes here; a NUL further into the file is caught
    // line by line in nextBytes.
    if (std::memchr(m_buffer.constData(), 0, size_t(std::min(n, kSniffBytes)))) {
        m_error = QStringLiteral("The file %1 does not look like a text file: it holds binary data.").arg(path);
        close();
        return false;
    }
    return true;
}

void TextLines::rewind(const Mark &mark)
{
    m_line = mark.line;
    // A UTF-16 file is already in memory, so moving the line index is all it takes.
    if (m_utf16)
        return;
    m_buffer.clear();
    m_at = 0;
    // m_eof is cleared because the seek may land before the end that was reached earlier.
    m_eof = false;
    m_consumed = mark.offset;
    m_file.seek(mark.offset);
}

void TextLines::close()
{
    m_file.close();
    m_buffer.clear();
    m_at = 0;
    m_eof = false;
    m_utf8Bom = false;
    m_utf16 = false;
    m_utf16Lines.clear();
    m_line = 0;
    m_consumed = 0;
    m_size = 0;
}

qint64 TextLines::position() const
{
    if (m_utf16)
        return m_utf16Lines.isEmpty() ? m_size : m_size * m_line / m_utf16Lines.size();
    return m_consumed;
}

bool TextLines::fill()
{
    if (m_eof || !m_file.isOpen())
        return false;
    // Bytes already used are removed before the new chunk is added, so the buffer holds only the
    // unread tail. This also moves the buffer, which is why a view from nextBytes lasts only until
    // the next read.
    if (m_at > 0) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    const qint64 got = m_file.read(m_buffer.data() + had, kChunk);
    // A read error (-1) ends the reading just as end of file (0) does; m_eof then stops any
    // further reads until rewind or close.
    if (got <= 0) {
        m_buffer.resize(had);
        m_eof = true;
        return false;
    }
    m_buffer.resize(had + got);
    return true;
}

TextLines::Status TextLines::fail(Status status, const QString &text)
{
    m_error = text;
    return status;
}

void TextLines::skip(qint64 count)
{
    QString line;
    // Stops early at the end of the file or at any error status, whose text is then left in
    // errorText().
    for (qint64 i = 0; i < count && next(line) == Status::Line; ++i) {
    }
}

TextLines::Status TextLines::next(QString &line)
{
    if (m_utf16) {
        if (m_line >= m_utf16Lines.size())
            return Status::End;
        line = m_utf16Lines.at(m_line++);
        // In a UTF-16 file every line but the last is reported as ending in "\n", since the line
        // breaks were made the same before splitting.
        m_lastEnd = m_line < m_utf16Lines.size() ? QStringLiteral("\n") : QString();
        return Status::Line;
    }
    QByteArrayView bytes;
    const Status status = nextBytes(bytes);
    if (status == Status::Line)
        line = decode(bytes.data(), bytes.size());
    return status;
}

TextLines::Status TextLines::nextBytes(QByteArrayView &bytes)
{
    if (!m_file.isOpen() || m_utf16)
        return Status::End;
    // scanned is counted from m_at. fill() removes exactly the first m_at bytes and sets m_at to
    // 0, so after a refill the same count still points at the first byte not yet checked.
    qsizetype scanned = 0;
    while (true) {
        const char *data = m_buffer.constData() + m_at;
        const qsizetype avail = m_buffer.size() - m_at;
        qsizetype i = scanned;
        for (; i < avail; ++i) {
            const char c = data[i];
            if (c == '\n' || c == '\r' || c == '\0')
                break;
        }
        if (i < avail && data[i] == '\0')
            return fail(Status::Binary, QStringLiteral("Line %1 of this file holds binary data; it does not look like a text file.")
                                            .arg(m_line + 1));
        // i is the length of the current line so far, so a line with no ending keeps growing the
        // buffer until it ends or passes 1 MiB.
        if (i >= kMaxLineBytes)
            return fail(Status::TooLong, QStringLiteral("Line %1 of this file is longer than %2 MB; it does not look like a list of items.")
                                             .arg(m_line + 1).arg(kMaxLineBytes >> 20));
        if (i < avail) {
            // A CR at the end of what is read may be the first half of a CR LF.
            if (data[i] == '\r' && i + 1 == avail && !m_eof) {
                scanned = i;
                fill();
                continue;
            }
            bytes = QByteArrayView(data, i);
            qsizetype used = i + 1;
            if (data[i] == '\r' && i + 1 < avail && data[i + 1] == '\n')
                ++used;
            static const QString crLf = QStringLiteral("\r\n"), lf = QStringLiteral("\n"), cr = QStringLiteral("\r");
            // used - i is 2 only when CR LF was taken together; otherwise the single ending byte
            // decides between LF and CR.
            m_lastEnd = used - i == 2 ? crLf : data[i] == '\n' ? lf : cr;
            m_at += used;
            m_consumed += used;
            ++m_line;
            return Status::Line;
        }
        scanned = i;
        if (!fill()) {
            // A file that ends before the size it had when it was opened was cut short while
            // it was read (another program writing it, a copy that stopped).
            if (m_consumed + avail < m_size)
                return fail(Status::Unreadable, QStringLiteral("The file ended after %1 of its %2 bytes: it was cut short while it was read.")
                                                    .arg(m_consumed + avail)
                                                    .arg(m_size));
            if (avail == 0)
                return Status::End;
            // A last line with no line ending is returned as it is, and lastLineEnd() gives an
            // empty string for it.
            bytes = QByteArrayView(m_buffer.constData() + m_at, avail);
            m_at += avail;
            m_consumed += avail;
            m_lastEnd.clear();
            ++m_line;
            return Status::Line;
        }
    }
}

} // namespace tavro
