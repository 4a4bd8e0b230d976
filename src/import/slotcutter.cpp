#include "import/slotcutter.h"

#include "data/values.h"

#include <cstring>

namespace tavro {

namespace {
// A quoted field running over more than this is taken as a stray quote (a field that long is
// no product's).
constexpr qsizetype kMaxQuotedRecord = 16 * TextLines::kMaxLineBytes;
} // namespace

namespace SlotCutter {

namespace {
const QString kTwoSpaces = QStringLiteral("  ");
} // namespace

QString firstRecordText(const QStringList &preview, qsizetype start)
{
    QString text = preview.value(start);
    qsizetype quotes = text.count(QLatin1Char('"'));
    for (qsizetype i = start + 1; quotes % 2 == 1 && i < preview.size(); ++i) {
        text += QLatin1Char('\n') + preview.at(i);
        quotes += preview.at(i).count(QLatin1Char('"'));
    }
    return text;
}

QString proposeSeparator(const QString &line)
{
    for (const QString &candidate : {QStringLiteral(","), QStringLiteral("\t"), kTwoSpaces, QStringLiteral("]")}) {
        const qsizetype first = line.indexOf(candidate);
        if (first >= 0 && line.indexOf(candidate, first + 1) >= 0)
            return candidate;
    }
    return QString();
}

QStringList cutLine(const QString &line, const QString &separator)
{
    QStringList pieces;
    cutLine(line, separator, pieces);
    return pieces;
}

void cutLine(const QString &line, const QString &separator, QStringList &pieces)
{
    if (separator.isEmpty() || separator == kSeparateLines) {
        pieces = {line};
        return;
    }
    // The pieces are put in the places the last line's pieces had, and the list cut to size
    // at the end: its places are reused from line to line.
    qsizetype count = 0;
    auto put = [&](QString &&piece) {
        if (count < pieces.size())
            pieces[count] = std::move(piece);
        else
            pieces.append(std::move(piece));
        ++count;
    };
    const bool twoSpaces = separator == kTwoSpaces;
    // Two spaces move on by one, so that a longer run of spaces is read as one divider.
    const qsizetype step = twoSpaces ? 1 : separator.size();
    const bool oneCharacter = separator.size() == 1;
    const QChar divider = separator.front();
    qsizetype from = 0;
    while (count < kMaxSlots - 1) {
        const qsizetype p = oneCharacter ? line.indexOf(divider, from) : line.indexOf(separator, from);
        if (p < 0)
            break;
        QString piece = line.mid(from, p - from);
        if (!(twoSpaces && (piece.isEmpty() || piece == kTwoSpaces)))
            put(std::move(piece));
        from = p + step;
    }
    put(line.mid(from));
    pieces.resize(count);
}

bool cutQuoted(const QString &text, QChar separator, QStringList &pieces)
{
    pieces.clear();
    const QChar quote(u'"');
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (true) {
        QString field;
        if (i < n && text.at(i) == quote) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i);
                if (c == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        field += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field += c;
                ++i;
            }
            if (!closed)
                return false;
        }
        // Whatever follows up to the divider belongs to the field as it stands.
        const qsizetype end = text.indexOf(separator, i);
        const qsizetype stop = end < 0 ? n : end;
        field += QStringView(text).mid(i, stop - i);
        pieces.append(field);
        if (end < 0 || pieces.size() >= kMaxSlots)
            return true;
        i = end + 1;
    }
}

} // namespace SlotCutter

RecordReader::RecordReader(TextLines &lines, const QString &separator, int linesPerItem, bool quoted)
    : m_lines(lines), m_separator(separator), m_linesPerItem(linesPerItem),
      m_quoted(quoted && (separator == QStringLiteral(",") || separator == QStringLiteral("\t")))
{
}

namespace {
// A line of plain ASCII cut at a one-character divider as cutLine cuts it, each piece written
// into the string the last line had in its place.
void cutAscii(QByteArrayView bytes, char divider, QStringList &pieces)
{
    const char *const data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype count = 0;
    auto put = [&](qsizetype from, qsizetype size) {
        if (count >= pieces.size())
            pieces.append(QString());
        Values::assignAscii(pieces[count++], data + from, size);
    };
    qsizetype from = 0;
    while (count < SlotCutter::kMaxSlots - 1) {
        const void *found = std::memchr(data + from, divider, size_t(n - from));
        if (!found)
            break;
        const qsizetype p = static_cast<const char *>(found) - data;
        put(from, p - from);
        from = p + 1;
    }
    put(from, n - from);
    pieces.resize(count);
}

} // namespace

TextLines::Status RecordReader::next(QStringList &pieces)
{
    m_error.clear();
    // Most lines of most files: ASCII, cut at one character. They are cut from the file's
    // bytes straight into the pieces the last line had.
    if (!m_plainNext && !m_quoted && m_separator.size() == 1 && m_separator.front().unicode() < 0x80 && m_lines.givesBytes()) {
        QByteArrayView bytes;
        const TextLines::Status status = m_lines.nextBytes(bytes);
        if (status != TextLines::Status::Line)
            return status;
        m_recordLine = m_lines.lineNumber();
        if (Values::isAscii(bytes.data(), bytes.size()))
            cutAscii(bytes, char(m_separator.front().unicode()), pieces);
        else
            SlotCutter::cutLine(TextLines::decode(bytes.data(), bytes.size()), m_separator, pieces);
        return TextLines::Status::Line;
    }
    QString line;
    if (m_plainNext) {
        // The line whose quote was never closed, as plain text.
        m_plainNext = false;
        m_recordLine = m_afterOpened.line;
        pieces = SlotCutter::cutLine(m_openedLine, m_separator);
        m_openedLine = QString();
        return TextLines::Status::Line;
    }
    TextLines::Status status = m_lines.next(line);
    if (status != TextLines::Status::Line)
        return status;
    m_recordLine = m_lines.lineNumber();
    if (m_separator == SlotCutter::kSeparateLines) {
        pieces = {line};
        while (pieces.size() < std::min(m_linesPerItem, SlotCutter::kMaxSlots)) {
            status = m_lines.next(line);
            if (status == TextLines::Status::End)
                break;
            if (status != TextLines::Status::Line)
                return status;
            pieces.append(line);
        }
        return TextLines::Status::Line;
    }
    if (!m_quoted) {
        SlotCutter::cutLine(line, m_separator, pieces);
        return TextLines::Status::Line;
    }
    return nextQuoted(line, pieces);
}

// A record of a spreadsheet-style file, read once from start to end whatever its length: a
// field that starts with a double quote runs to the closing quote, over line breaks (kept as
// the file has them), with doubled quotes for one; what follows the closing quote up to the
// divider belongs to the field as it stands. Fields past the last slot are read and dropped.
TextLines::Status RecordReader::nextQuoted(const QString &first, QStringList &pieces)
{
    const QChar separator = m_separator.at(0);
    const QChar quote(u'"');
    enum class State { Start, Quoted, Plain };
    State state = State::Start;
    pieces.clear();
    QString field;
    qsizetype held = 0;
    const TextLines::Mark afterFirst = m_lines.mark();
    auto keep = [&](QChar c) {
        if (pieces.size() < SlotCutter::kMaxSlots)
            field += c;
    };
    auto endField = [&] {
        if (pieces.size() < SlotCutter::kMaxSlots)
            pieces.append(field);
        field.clear();
    };
    QString line = first;
    while (true) {
        const qsizetype n = line.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = line.at(i);
            if (state == State::Start) {
                if (c == quote) {
                    state = State::Quoted;
                    continue;
                }
                state = State::Plain;
            }
            if (state == State::Plain) {
                if (c == separator) {
                    endField();
                    state = State::Start;
                } else {
                    keep(c);
                }
            } else if (c != quote) {
                keep(c);
            } else if (i + 1 < n && line.at(i + 1) == quote) {
                keep(quote);
                ++i;
            } else {
                state = State::Plain;
            }
        }
        if (state != State::Quoted) {
            endField();
            return TextLines::Status::Line;
        }
        const QString end = m_lines.lastLineEnd();
        for (QChar c : end)
            keep(c);
        held += n + end.size();
        const TextLines::Status status = held > kMaxQuotedRecord ? TextLines::Status::End : m_lines.next(line);
        if (status == TextLines::Status::Line)
            continue;
        if (status != TextLines::Status::End)
            return status;
        // The quote runs to the end of the file: say where it opened, and keep the way back.
        m_openedLine = first;
        m_afterOpened = afterFirst;
        m_error = QStringLiteral("The quoted field that starts on line %1 is never closed: a double quote there opens a field that "
                                 "runs on to the end of the file.")
                      .arg(m_recordLine);
        return TextLines::Status::Unclosed;
    }
}

bool RecordReader::readOpenedLineAsText()
{
    if (m_openedLine.isNull())
        return false;
    m_lines.rewind(m_afterOpened);
    m_plainNext = true;
    m_recordLine = m_afterOpened.line;
    return true;
}

} // namespace tavro
