#include "import/slotcutter.h"

namespace tavro {

namespace {
// A quoted field running over more than this is taken as a stray quote.
constexpr qsizetype kMaxQuotedRecord = TextLines::kMaxLineBytes;
} // namespace

namespace SlotCutter {

namespace {
const QString kTwoSpaces = QStringLiteral("  ");
} // namespace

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
    if (separator.isEmpty() || separator == kSeparateLines) {
        pieces.append(line);
        return pieces;
    }
    const bool twoSpaces = separator == kTwoSpaces;
    // Two spaces move on by one, so that a longer run of spaces is read as one divider.
    const qsizetype step = twoSpaces ? 1 : separator.size();
    qsizetype from = 0;
    while (pieces.size() < kMaxSlots - 1) {
        const qsizetype p = line.indexOf(separator, from);
        if (p < 0)
            break;
        const QString piece = line.mid(from, p - from);
        if (!(twoSpaces && (piece.isEmpty() || piece == kTwoSpaces)))
            pieces.append(piece);
        from = p + step;
    }
    pieces.append(line.mid(from));
    return pieces;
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

TextLines::Status RecordReader::next(QStringList &pieces)
{
    m_error.clear();
    QString line;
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
        pieces = SlotCutter::cutLine(line, m_separator);
        return TextLines::Status::Line;
    }
    QString text = line;
    while (!SlotCutter::cutQuoted(text, m_separator.at(0), pieces)) {
        status = m_lines.next(line);
        if (status == TextLines::Status::End) {
            // A quote that is never closed: the record is read as it stands.
            pieces = SlotCutter::cutLine(text, m_separator);
            return TextLines::Status::Line;
        }
        if (status != TextLines::Status::Line)
            return status;
        text += QStringLiteral("\r\n") + line;
        if (text.size() > kMaxQuotedRecord) {
            m_error = QStringLiteral("The quoted field that starts on line %1 is never closed.").arg(m_recordLine);
            return TextLines::Status::TooLong;
        }
    }
    return TextLines::Status::Line;
}

} // namespace tavro
