/*
 * Converts values between the program's text forms, plain doubles and what catalogue columns
 * store. Money holds amounts as 64-bit ten-thousandths. It is built from a double by reading the
 * double's fixed eight-decimal text and rounding half to even. The two money formats both round to
 * cents through Money before writing. toNumber is the shared number reader: plainDecimal takes
 * plain decimals quickly, and other text goes through numericPattern. parseMoney, toInteger16 and
 * storageValue build on it, and storageValue picks a conversion by ColumnKind, throwing Failure on
 * text it cannot read or numbers too large.
 */
#include "data/values.h"

#include "base/errors.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <charconv>
#include <cmath>

namespace tavro {

namespace {
// Rounds half to even: 2.5 -> 2, 3.5 -> 4.
double roundHalfEven(double v)
{
    const double r = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
    // The result stays a double, so toInteger16 and formatPercent check or cast it themselves.
    return r;
}

// Expects digits only, with no sign or point; a comma goes before each digit that leaves a
// multiple of three after it, so "1234567" gives "1,234,567" (commas at i = 1 and i = 4), and
// three or fewer digits come back unchanged.
QString groupThousands(const QString &digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}
} // namespace

Money Money::fromDouble(double value)
{
    // Work on the shortest decimal text of the value, so that 1.00005 is seen as written
    // and rounds half to even, not as the binary number just above or below it.
    if (!std::isfinite(value))
        return Money();
    // Past what ten-thousandths in 64 bits hold (about 922 trillion): the nearest end, never a
    // wrapped or vanished figure.
    constexpr double kLargest = 9.2e14;
    // Clamps to ±9.2e18 units, which still fits in a signed 64-bit integer (largest about
    // 9.22e18).
    if (std::fabs(value) >= kLargest)
        return fromUnits(value < 0 ? -std::int64_t(kLargest * 10000) : std::int64_t(kLargest * 10000));
    const bool negative = value < 0;
    // The value to eight decimals, exactly rounded ("1234.50000000"), read digit by digit.
    char text[64];
    // Fixed format with precision 8 always gives eight rounded decimals, e.g. 1.00015 ->
    // "1.00015000"; the value is non-negative and below 9.2e14, so 64 characters are ample.
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, 8);
    std::int64_t whole = 0, first = 0;
    int rest = 0;
    const char *p = text;
    for (; p < written.ptr && *p != '.'; ++p)
        whole = whole * 10 + (*p - '0');
    int place = 0;
    // Decimal places 0-3 make the ten-thousandths in first and places 4-7 the remainder in rest
    // (0..9999), so 5000 is exactly half a unit.
    for (++p; p < written.ptr; ++p, ++place) {
        if (place < 4)
            first = first * 10 + (*p - '0');
        else
            rest = rest * 10 + (*p - '0');
    }
    std::int64_t units = whole * 10000 + first;
    // Ties go to the even unit: 1.00015 gives units 10001 with rest 5000, odd, so 10002; 1.00005
    // gives 10000 with rest 5000, even, so it stays.
    if (rest > 5000 || (rest == 5000 && (units % 2) == 1))
        ++units;
    // Rounding works on the magnitude and the sign is put back afterwards, so -1.00015 becomes
    // -10002.
    return fromUnits(negative ? -units : units);
}

std::optional<Money> Money::fromText(const QString &text)
{
    // Reads the same text as parseMoney, parentheses for negatives included, then rounds to four
    // decimals.
    const auto v = Values::parseMoney(text);
    if (!v)
        return std::nullopt;
    return fromDouble(*v);
}

Money Money::operator*(double factor) const
{
    // Multiplies as a double and rounds back through fromDouble: 10000 units times 0.075 gives
    // 0.075, read as "0.07500000", so 750 units.
    return fromDouble(toDouble() * factor);
}

Money Money::roundedToCents() const
{
    // Division truncates toward zero and % keeps the sign, so rest lies in -99..99 and the
    // branches round half away from zero: 12345050 -> 123451 cents, -12345050 -> -123451.
    std::int64_t cents = m_units / 100;
    const std::int64_t rest = m_units % 100;
    if (rest >= 50)
        ++cents;
    else if (rest <= -50)
        --cents;
    return fromUnits(cents * 100);
}

namespace Values {

namespace {
// The whole cents of an amount, as both money formats show it.
std::int64_t roundToCents(double value) { return Money::fromDouble(value).roundedToCents().units() / 100; }
} // namespace

QString formatMoney(double value)
{
    // A figure too large for exact money (only a damaged or foreign file holds one) is shown
    // as the number it is.
    if (std::isfinite(value) && std::fabs(value) >= 1e14) {
        // Two decimals come from QString::number rather than Money, which stops at 9.2e14; the
        // sign is dropped here and put back before the dollar sign.
        const QString digits = QString::number(std::fabs(value), 'f', 2);
        const qsizetype dot = digits.indexOf(QLatin1Char('.'));
        const QString text = QStringLiteral("$") + groupThousands(digits.left(dot)) + digits.mid(dot);
        return value < 0 ? QLatin1Char('-') + text : text;
    }
    // 1234.505 -> 12345050 units -> 123451 cents -> "$1,234.51"; a negative gives "-$5.00".
    const std::int64_t cents = roundToCents(value);
    const bool negative = cents < 0;
    const std::int64_t a = negative ? -cents : cents;
    const QString whole = groupThousands(QString::number(a / 100));
    const QString text = QStringLiteral("$") + whole + QLatin1Char('.')
        + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

QString formatComputedMoney(double value)
{
    const std::int64_t cents = roundToCents(value);
    const bool negative = cents < 0;
    const std::int64_t a = negative ? -cents : cents;
    const std::int64_t whole = a / 100;
    // Trailing zeros of the two-digit fraction are dropped and a zero whole part is left out:
    // 123450 cents gives "$1,234.5", and the point stays even with nothing after it.
    QString frac = QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    const QString text = QStringLiteral("$") + (whole == 0 ? QString() : groupThousands(QString::number(whole)))
        + QLatin1Char('.') + frac;
    return negative ? QLatin1Char('-') + text : text;
}

std::optional<double> parseMoney(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    // Parentheses around the whole trimmed text negate the number inside: "($5.00)" -> "$5.00" ->
    // 5 -> -5.
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    const auto v = toNumber(t);
    if (!v)
        return std::nullopt;
    return negative ? -*v : *v;
}

QString formatPercent(double fraction)
{
    // 0.125 -> 12.5 -> 12 by ties to even -> "12%".
    return QString::number(static_cast<long long>(roundHalfEven(fraction * 100.0))) + QLatin1Char('%');
}

namespace {
// sign? $? sign? digits-with-commas? (. digits)? (e sign? digits)?
const QRegularExpression &numericPattern()
{
    // Group 1 is a sign before the dollar, group 2 a sign after it, group 3 the digits (commas
    // only in complete groups of three) with an optional fraction, group 4 the exponent; the
    // static compiles the pattern once.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?)\s*\$?\s*([+-]?)((?:\d{1,3}(?:,\d{3})+|\d+)?(?:\.\d*)?)(?:[eE]([+-]?\d+))?$)"));
    return re;
}
} // namespace

namespace {
// The common case, a plain decimal such as "12", "-3.5" or ".25", read without the pattern.
std::optional<double> plainDecimal(QStringView t)
{
    qsizetype i = 0, digits = 0, points = 0;
    // Only a leading minus, digits and one point pass; a second point makes ++points reach 2 and
    // falls through to the refusal, as do '+', '$', commas and blanks.
    if (i < t.size() && t.at(i) == QLatin1Char('-'))
        ++i;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') && ++points == 1)
            continue;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    // Plain ASCII by now: read by the standard library's exact and fast conversion (Qt's
    // goes through its locale machinery, a tenth of an import's time).
    char ascii[64];
    if (t.size() < qsizetype(sizeof ascii)) {
        for (qsizetype k = 0; k < t.size(); ++k)
            ascii[k] = char(t.at(k).unicode());
        double v = 0;
        const auto [end, error] = std::from_chars(ascii, ascii + t.size(), v);
        if (error == std::errc() && end == ascii + t.size())
            return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}
} // namespace

std::optional<double> toNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (const auto plain = plainDecimal(t))
        return plain;
    // Most texts that are not numbers show it in their first character; only the others are
    // matched against the full pattern.
    if (t.isEmpty())
        return std::nullopt;
    // A first character other than a digit, sign, dollar or point rules out a match before the
    // regular expression runs, so "abc" stops here.
    const QChar first = t.at(0);
    if (!first.isDigit() && first != QLatin1Char('+') && first != QLatin1Char('-') && first != QLatin1Char('$')
        && first != QLatin1Char('.'))
        return std::nullopt;
    const auto match = numericPattern().match(t);
    if (!match.hasMatch())
        return std::nullopt;
    const QString sign1 = match.captured(1), sign2 = match.captured(2);
    // A sign both before and after the dollar, as in "-$-5", is refused.
    if (!sign1.isEmpty() && !sign2.isEmpty())
        return std::nullopt;
    QString body = match.captured(3);
    // The pattern allowed commas only in complete groups, so removing them leaves plain digits:
    // "1,234.50" -> "1234.50"; "$" and "$." leave no number.
    body.remove(QLatin1Char(','));
    if (body.isEmpty() || body == QLatin1String("."))
        return std::nullopt;
    QString number = body;
    // The exponent is rebuilt with 'e', so "1.5E3" reads as 1500.
    if (!match.captured(4).isEmpty())
        number += QLatin1Char('e') + match.captured(4);
    bool ok = false;
    double v = number.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // Either sign being minus negates: "-$5" and "$-5" both give -5.
    if (sign1 == QLatin1String("-") || sign2 == QLatin1String("-"))
        v = -v;
    return v;
}

bool isNumeric(const QString &text) { return toNumber(text).has_value(); }

double leadingNumber(const QString &text)
{
    QString t;
    t.reserve(text.size());
    // Blanks are removed anywhere in the text before matching, which is why " 1 2" reads as 12.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            t += c;
    // A 'd' or 'D' exponent is also taken and turned into 'e' below, so "1.5d2" gives 150; no
    // match or a non-finite result gives 0.
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?)"));
    const auto match = re.match(t);
    if (!match.hasMatch())
        return 0;
    QString number = match.captured(0);
    number.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

int toInteger16(double value)
{
    if (!std::isfinite(value))
        throw Failure(ErrorNo::Overflow, QStringLiteral("Overflow"));
    // Rounds before the range check: 32767.4 -> 32767 passes, 32767.5 -> 32768 throws Overflow,
    // and 2.5 becomes 2.
    const double r = roundHalfEven(value);
    if (r < -32768.0 || r > 32767.0)
        throw Failure(ErrorNo::Overflow, QStringLiteral("Overflow"));
    return static_cast<int>(r);
}

int toInteger16(const QString &text)
{
    // Text toNumber refuses is a TypeMismatch; an out-of-range number is left to the double
    // overload as Overflow.
    const auto v = toNumber(text);
    if (!v)
        throw Failure(ErrorNo::TypeMismatch, QStringLiteral("Type mismatch"));
    return toInteger16(*v);
}

QString formatDate(const QDate &date) { return date.isValid() ? date.toString(QStringLiteral("MM/dd/yyyy")) : QString(); }
QString formatShortDate(const QDate &date) { return date.isValid() ? date.toString(QStringLiteral("MM/dd/yy")) : QString(); }
QString formatStorageDate(const QDate &date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // The ISO form ignores anything after a space or 'T'; out-of-range parts such as month 13 give
    // an invalid QDate.
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T].*)?$)"));
    if (const auto m = iso.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The two separators may be '/' or '-' in any mix, with a two- or four-digit year.
    static const QRegularExpression us(QStringLiteral(R"(^(\d{1,2})[/-](\d{1,2})[/-](\d{2}|\d{4})(?:\s.*)?$)"));
    if (const auto m = us.match(t); m.hasMatch()) {
        int year = m.captured(3).toInt();
        // Two-digit years below 30 fall in the 2000s and the rest in the 1900s: "3/7/29" -> 2029,
        // "3/7/30" -> 1930.
        if (m.captured(3).size() == 2)
            year += year < 30 ? 2000 : 1900; // the old two-digit year window
        return QDate(year, m.captured(1).toInt(), m.captured(2).toInt());
    }
    return QDate();
}

QString displayText(ColumnKind kind, const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (kind) {
    case ColumnKind::Money: return formatMoney(value.toDouble());
    // Dates are stored as text, so they are parsed again; text that is no date shows blank.
    case ColumnKind::Date: return formatDate(parseDate(value.toString()));
    case ColumnKind::YesNo: return value.toDouble() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    default: break;
    }
    // Doubles use 15 significant digits in 'g' form, so 3.0 shows as "3".
    return value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 15) : value.toString();
}

bool isAscii(const char *bytes, qsizetype size) { return QtPrivate::isAscii(QLatin1StringView(bytes, size)); }

void assignAscii(QString &to, const char *bytes, qsizetype size)
{
    // The string is sized to exactly one character per byte, which the stateless Latin-1 decoder
    // fills in place; ASCII bytes decode to the same characters.
    to.resize(size);
    QStringDecoder latin1(QStringConverter::Latin1, QStringConverter::Flag::Stateless);
    latin1.appendToBuffer(to.data(), QByteArrayView(bytes, size));
}

QString withNoteLine(const QString &notes, const QString &line)
{
    QString out = notes;
    // A break goes in only when there are notes not already ending in LF: "a" + "b" ->
    // "a\r\nb\r\n", "" + "b" -> "b\r\n".
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
        out += QStringLiteral("\r\n");
    return out + line + QStringLiteral("\r\n");
}

QString noteAppendedSql(const QString &column)
{
    // Every %1 becomes the column, and the C++ escapes put real CR and LF characters into the SQL
    // literals, giving the same cases as withNoteLine with a null column treated like empty notes.
    return QStringLiteral("CASE WHEN %1 IS NULL OR %1 = '' THEN '' WHEN substr(%1, length(%1)) = '\n' THEN %1 "
                          "ELSE %1 || '\r\n' END || ?")
        .arg(column);
}

namespace {
// Names what a column holds for the mismatch message; any kind not listed is called text.
QString kindName(ColumnKind k)
{
    switch (k) {
    case ColumnKind::Key:
    case ColumnKind::Integer: return QStringLiteral("a whole number");
    case ColumnKind::Money: return QStringLiteral("an amount of money");
    case ColumnKind::Number: return QStringLiteral("a number");
    case ColumnKind::Date: return QStringLiteral("a date");
    case ColumnKind::YesNo: return QStringLiteral("yes or no");
    default: return QStringLiteral("text");
    }
}
} // namespace

QVariant storageNumber(const ColumnInfo &column, double v, const QString &asWritten)
{
    switch (column.kind) {
    case ColumnKind::Key:
    case ColumnKind::Integer: {
        // Ties round to even (2.5 -> 2), and results outside the 32-bit signed range are refused,
        // quoting at most 40 characters of the value.
        const double whole = std::nearbyint(v);
        if (whole < -2147483648.0 || whole > 2147483647.0)
            throw Failure(ErrorNo::Overflow, QStringLiteral("%1 is too large for %2.").arg(asWritten.left(40), column.name));
        return QVariant(qint64(whole));
    }
    case ColumnKind::Money:
        // Past this, sums of money would no longer be exact (and the money type would wrap).
        if (!(std::fabs(v) < kLargestMoney))
            throw Failure(ErrorNo::Overflow, QStringLiteral("%1 is more money than %2 can hold.").arg(asWritten.left(40), column.name));
        return Money::fromDouble(v).toDouble();
    default:
        return v;
    }
}

QVariant storageValue(const ColumnInfo &column, const QVariant &value)
{
    auto mismatch = [&]() -> Failure {
        return Failure(ErrorNo::TypeMismatch, QStringLiteral("\"%1\" is not a valid value for %2, which holds %3.")
                                                  .arg(value.toString().left(40), column.name, kindName(column.kind)));
    };
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    // Null and blank text store nothing, except yes/no columns, which store 0.
    if (value.isNull() || (isText && text.trimmed().isEmpty()))
        return column.kind == ColumnKind::YesNo ? QVariant(0) : QVariant();

    // Money text goes through parseMoney, so "($5)" is accepted, other text through toNumber;
    // non-text must convert to a finite double, and either failure throws the mismatch.
    auto number = [&]() -> double {
        if (isText) {
            const auto v = column.kind == ColumnKind::Money ? parseMoney(text) : toNumber(text);
            if (!v)
                throw mismatch();
            return *v;
        }
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw mismatch();
        return v;
    };

    switch (column.kind) {
    case ColumnKind::Key:
    case ColumnKind::Integer:
    case ColumnKind::Money:
    case ColumnKind::Number:
        return storageNumber(column, number(), value.toString());
    case ColumnKind::YesNo: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        if (isText) {
            const QString t = text.trimmed();
            // Words are matched ignoring case; "-1" counts as yes, and text in neither list, such
            // as "2", is refused.
            for (const char *y : {"true", "yes", "on", "-1", "1"})
                if (t.compare(QLatin1String(y), Qt::CaseInsensitive) == 0)
                    return 1;
            for (const char *n : {"false", "no", "off", "0"})
                if (t.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                    return 0;
            throw mismatch();
        }
        // Other values are yes when nonzero: 2.0 -> 1.
        return number() != 0 ? 1 : 0;
    }
    case ColumnKind::Date: {
        QDate d;
        // A QDateTime keeps only its date; anything else is read as text, and the stored form is
        // yyyy-MM-dd.
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else
            d = parseDate(value.toString());
        if (!d.isValid())
            throw mismatch();
        return formatStorageDate(d);
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return value.toString();
    }
    // Reached only for a kind the switch does not list; the value passes through as given.
    return value;
}

} // namespace Values
} // namespace tavro
