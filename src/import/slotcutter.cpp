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

namespace {
// How often a divider stands in a record outside its quoted fields (a run of blanks counts once
// for two spaces).
int countOutsideQuotes(const QString &record, const QString &divider)
{
    int count = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const QChar c = record.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || !QStringView(record).mid(i).startsWith(divider))
            continue;
        ++count;
        i += divider.size() - 1;
        if (divider == kTwoSpaces)
            while (i + 1 < record.size() && record.at(i + 1) == QLatin1Char(' '))
                ++i;
    }
    return count;
}
} // namespace

QStringList proposeSeparators(const QStringList &preview, qsizetype start)
{
    // The records from the start line on, each whole (a quoted field may hold line breaks).
    QStringList records;
    for (qsizetype i = start; i < preview.size() && records.size() < 25;) {
        const QString record = firstRecordText(preview, i);
        i += record.count(QLatin1Char('\n')) + 1;
        if (!record.trimmed().isEmpty())
            records << record;
    }
    if (records.isEmpty())
        return {};
    struct Candidate
    {
        QString divider;
        int count = 0;       // in the first record
        double steady = 0;   // the share of records holding it as often as the first does
        int order = 0;
    };
    QList<Candidate> fitting;
    const QStringList dividers = {QStringLiteral(","), QStringLiteral("\t"), QStringLiteral(";"), QStringLiteral("|"), kTwoSpaces,
                                  QStringLiteral("]")};
    for (int order = 0; order < dividers.size(); ++order) {
        const QString &divider = dividers.at(order);
        const int first = countOutsideQuotes(records.first(), divider);
        // One record alone must hold a divider twice to show it is one.
        if (first < 1 || (records.size() == 1 && first < 2))
            continue;
        int same = 0;
        for (const QString &r : std::as_const(records))
            same += countOutsideQuotes(r, divider) == first ? 1 : 0;
        fitting.append({divider, first, double(same) / double(records.size()), order});
    }
    // A divider every record holds alike beats one that comes and goes; then the one that cuts
    // more fields; then the usual order.
    std::stable_sort(fitting.begin(), fitting.end(), [](const Candidate &a, const Candidate &b) {
        const bool aSteady = a.steady >= 0.8, bSteady = b.steady >= 0.8;
        if (aSteady != bSteady)
            return aSteady;
        if (a.steady != b.steady && !(aSteady && bSteady))
            return a.steady > b.steady;
        if (a.count != b.count)
            return a.count > b.count;
        return a.order < b.order;
    });
    QStringList out;
    for (const Candidate &c : std::as_const(fitting)) {
        // Only dividers that fit as well as the best are offered beside it.
        if (!out.isEmpty() && (c.steady < 0.8) != (fitting.first().steady < 0.8))
            break;
        out << c.divider;
    }
    return out;
}

bool quotesFields(const QString &separator)
{
    return separator == QLatin1String(",") || separator == QLatin1String("\t") || separator == QLatin1String(";")
        || separator == QLatin1String("|");
}

QString separatorName(const QString &separator)
{
    if (separator == QLatin1String("\t"))
        return QStringLiteral("Tabs");
    if (separator == kTwoSpaces)
        return QStringLiteral("Spaces");
    if (separator == QLatin1String("]"))
        return QStringLiteral("Brackets");
    if (separator == QLatin1String(";"))
        return QStringLiteral("Semicolons");
    if (separator == QLatin1String("|"))
        return QStringLiteral("Bars");
    return QStringLiteral("Commas");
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
      m_quoted(quoted && SlotCutter::quotesFields(separator))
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
