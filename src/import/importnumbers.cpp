/*
 * Reads numbers written in a supplier's way into doubles. `read` tries a fast path for plain
 * digits first, then strips a currency sign or code and a sign, splits off an exponent, cuts at
 * the decimal mark and checks the thousands groups in `wholePart`. It then rebuilds a dot-decimal
 * string for conversion. `refusal` reuses `read` with the other mark to explain a rejection.
 * `Evidence` feeds each sample through `read` both ways to choose the file's mark.
 */
#include "import/importnumbers.h"

#include <charconv>
#include <cmath>

namespace tavro::ImportNumbers {

namespace {

// Any of these blanks may divide thousands groups; `wholePart` treats all of them as one kind of
// divider.
bool isGroupBlank(QChar c) { return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009); }

// The value without blanks around it and without a currency sign or code before or after.
QString withoutCurrency(const QString &value)
{
    // The codes are tried in order and the first that matches is removed. It is removed only when
    // something follows it (or precedes it), and that neighbour is not a letter, so "USD12" gives
    // "12" but "USDX" is kept.
    static const QStringList codes = {QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CHF"),
                                      QStringLiteral("CAD"), QStringLiteral("AUD"), QStringLiteral("RUB"), QStringLiteral("PLN"),
                                      QStringLiteral("SEK"), QStringLiteral("NOK"), QStringLiteral("DKK"), QStringLiteral("CZK"),
                                      QStringLiteral("JPY"), QStringLiteral("UAH"), QStringLiteral("HUF"), QString::fromUtf8("руб."),
                                      QString::fromUtf8("руб"), QString::fromUtf8("р.")};
    QString t = value.trimmed();
    auto trim = [&] {
        while (!t.isEmpty() && (t.front().isSpace() || isGroupBlank(t.front())))
            t.remove(0, 1);
        while (!t.isEmpty() && (t.back().isSpace() || isGroupBlank(t.back())))
            t.chop(1);
    };
    bool stripped = false;
    // At most one currency symbol is removed, from the front first; when one is, the codes are not
    // tried, so "€12 EUR" keeps its code and is refused later.
    if (!t.isEmpty() && t.front().category() == QChar::Symbol_Currency) {
        t.remove(0, 1);
        stripped = true;
    } else if (!t.isEmpty() && t.back().category() == QChar::Symbol_Currency) {
        t.chop(1);
        stripped = true;
    }
    if (!stripped) {
        for (const QString &code : codes) {
            if (t.startsWith(code, Qt::CaseInsensitive) && t.size() > code.size() && !t.at(code.size()).isLetter()) {
                t.remove(0, code.size());
                break;
            }
            if (t.endsWith(code, Qt::CaseInsensitive) && t.size() > code.size() && !t.at(t.size() - code.size() - 1).isLetter()) {
                t.chop(code.size());
                break;
            }
        }
    }
    // This clears the blanks left between a removed sign or code and the digits: "12 €" becomes
    // "12".
    trim();
    return t;
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The whole-number part with its thousands groups: the digits, or none when the groups are not
// those of a number (one kind of divider, groups of three after the first of one to three).
std::optional<QString> wholePart(QStringView s, QChar decimal)
{
    // With no dividers at all, the digits stand as they are, of any length.
    if (allDigits(s))
        return s.toString();
    QChar divider;
    // First pass: every non-digit must be a group divider other than the decimal mark, and all
    // must be of one kind. With a comma decimal mark, "1.234'567" mixes kinds and is refused.
    for (QChar c : s) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            continue;
        const bool group = c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('\'') || isGroupBlank(c);
        if (!group || c == decimal)
            return std::nullopt;
        const QChar kind = isGroupBlank(c) ? QLatin1Char(' ') : c;
        if (!divider.isNull() && divider != kind)
            return std::nullopt;
        divider = kind;
    }
    QString digits;
    int groupLength = -1;   // digits since the last divider; -1 before the first divider
    int first = 0;
    // Second pass: the first group holds one to three digits and every later one exactly three.
    // "12,345,678" gives first=2 and then 3, 3, so "12345678"; "1,,234" fails at the second comma
    // with a group of 0.
    for (QChar c : s) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digit) {
            digits += c;
            if (groupLength < 0)
                ++first;
            else
                ++groupLength;
            continue;
        }
        if (groupLength < 0) {
            if (first < 1 || first > 3)
                return std::nullopt;
        } else if (groupLength != 3) {
            return std::nullopt;
        }
        groupLength = 0;
    }
    // A trailing divider or a short last group is refused: "1,23" ends with a group of 2.
    if (groupLength != 3)
        return std::nullopt;
    return digits;
}

// The plain numbers most files hold ("12.50", "-3", "1200"): read straight from their digits,
// to the same value as the whole reading below gives them. Not one (nothing) for anything else.
std::optional<double> plain(const QString &value, QChar decimal)
{
    const qsizetype n = value.size();
    char text[48] = {};
    // Each character adds at most one byte, so a value under 48 characters cannot overrun the
    // buffer; longer values take the full reading.
    if (n == 0 || n >= qsizetype(sizeof text))
        return std::nullopt;
    int length = 0, digits = 0;
    bool marked = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value.at(i).unicode();
        // Only digits, a leading minus and one decimal mark pass. The mark is written as '.', so
        // "12,50" under a comma mark becomes "12.50" and reads 12.5.
        if (c >= u'0' && c <= u'9') {
            text[length++] = char(c);
            ++digits;
        } else if (c == u'-' && i == 0) {
            text[length++] = '-';
        } else if (c == decimal.unicode() && !marked) {
            marked = true;
            text[length++] = '.';
        } else {
            return std::nullopt;
        }
    }
    double v = 0;
    const auto [end, error] = std::from_chars(text, text + length, v);
    // A lone "-" has no digits and is refused; the end check makes sure the whole text was read.
    if (digits == 0 || error != std::errc() || end != text + length || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<double> read(const QString &value, Mark mark)
{
    if (const std::optional<double> quick = plain(value, mark == Mark::Dot ? QLatin1Char('.') : QLatin1Char(',')))
        return quick;
    QString t = withoutCurrency(value);
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    // Both an ASCII minus and U+2212 make the value negative, and a plus is dropped; the sign is
    // applied only at the end.
    if (t.front() == QLatin1Char('-') || t.front() == QChar(0x2212) || t.front() == QLatin1Char('+')) {
        negative = t.front() != QLatin1Char('+');
        t.remove(0, 1);
        // A sign may stand before the currency sign too: "-€3,20".
        t = withoutCurrency(t);
    }
    if (t.isEmpty())
        return std::nullopt;
    // An exponent, as spreadsheets write very large or small numbers: 1.5E+06.
    QString exponent;
    // An 'e' counts only after the first character, and what follows must be an optional sign and
    // digits, or the whole value is refused. "1.5E+06" splits into "1.5" and "E+06"; "Free" is
    // refused.
    const qsizetype e = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e > 0) {
        QStringView rest = QStringView(t).mid(e + 1);
        if (!rest.isEmpty() && (rest.front() == QLatin1Char('+') || rest.front() == QLatin1Char('-')))
            rest = rest.mid(1);
        if (rest.isEmpty() || !allDigits(rest))
            return std::nullopt;
        exponent = t.mid(e);
        t.truncate(e);
    }
    const QChar decimal = mark == Mark::Dot ? QLatin1Char('.') : QLatin1Char(',');
    const qsizetype at = t.indexOf(decimal);
    if (at >= 0 && t.indexOf(decimal, at + 1) >= 0)
        return std::nullopt;   // two decimal marks
    const QStringView whole = at >= 0 ? QStringView(t).left(at) : QStringView(t);
    const QStringView fraction = at >= 0 ? QStringView(t).mid(at + 1) : QStringView();
    // A bare fraction such as ",5" is allowed, but a value that is only a mark is not.
    if (!allDigits(fraction) || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    QString digits;
    if (!whole.isEmpty()) {
        const std::optional<QString> w = wholePart(whole, decimal);
        if (!w)
            return std::nullopt;
        digits = *w;
    }
    // The number is rebuilt with a dot for the conversion. "1.234,50" under a comma mark gives
    // whole "1234" and fraction "50", so "1234.50", which reads 1234.5.
    const QString number = (digits.isEmpty() ? QStringLiteral("0") : digits) + QLatin1Char('.') + fraction.toString() + exponent;
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

QString refusal(const QString &value, Mark mark)
{
    const QString t = value.trimmed();
    // A percentage is named first; otherwise, if the other mark reads the value, the message says
    // the file writes numbers the other way.
    if (t.endsWith(QLatin1Char('%')))
        return QStringLiteral("\"%1\" is a percentage, not an amount.").arg(t);
    if (read(t, mark == Mark::Dot ? Mark::Comma : Mark::Dot))
        return QStringLiteral("\"%1\" is not a number written with a %2, as the rest of the file writes them.").arg(t, describe(mark));
    return QStringLiteral("\"%1\" is not a number.").arg(t);
}

QString describe(Mark mark) { return mark == Mark::Dot ? QStringLiteral("decimal point") : QStringLiteral("decimal comma"); }

void Evidence::look(const QString &value)
{
    // "2.95" reads only with a dot, because under a comma its last group has 2 digits. "1,234"
    // reads 1234 or 1.234, so it is kept as ambiguous, at most 50 distinct values. "12" reads the
    // same both ways and counts for nothing.
    const std::optional<double> dotted = read(value, Mark::Dot), commaed = read(value, Mark::Comma);
    if (dotted && !commaed)
        ++dot;
    else if (commaed && !dotted)
        ++comma;
    else if (dotted && commaed && *dotted != *commaed && ambiguous.size() < 50 && !ambiguous.contains(value.trimmed()))
        ambiguous.append(value.trimmed());
}

std::optional<Mark> Evidence::decided() const
{
    // With dot=3, comma=3 and some ambiguous values, no mark is decided; with no ambiguous values,
    // the tie goes to the point.
    if (comma > dot)
        return Mark::Comma;
    if (dot > comma)
        return Mark::Dot;
    if (!ambiguous.isEmpty())
        return std::nullopt;
    return Mark::Dot;
}

} // namespace tavro::ImportNumbers
