#pragma once

#include "data/schema.h"

#include <QDate>
#include <QVariant>
#include <QString>
#include <cstdint>
#include <optional>

namespace tavro {

// Money in ten-thousandths, as the old currency type: sums of prices never drift.
class Money
{
public:
    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t tenThousandths) { Money m; m.m_units = tenThousandths; return m; }
    // Rounds half to even at the fourth decimal.
    static Money fromDouble(double value);
    static std::optional<Money> fromText(const QString &text);

    std::int64_t units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / 10000.0; }

    Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    Money operator-() const { return fromUnits(-m_units); }
    Money &operator+=(Money o) { m_units += o.m_units; return *this; }
    Money &operator-=(Money o) { m_units -= o.m_units; return *this; }
    // To whole cents as the money formats show it: the last two of four decimals rounded half
    // away from zero.
    Money roundedToCents() const;
    // Scaling (a quantity, a rate) rounds the result back to ten-thousandths.
    Money operator*(double factor) const;
    auto operator<=>(const Money &) const = default;

private:
    std::int64_t m_units = 0;
};

namespace Values {

// The largest amount of money a value may hold: sums of such amounts stay exact.
constexpr double kLargestMoney = 1e14;

// Whether bytes are plain ASCII, and such bytes written into `to` as its characters, in the
// memory it already has when that is enough (a loop over many records reuses its strings).
bool isAscii(const char *bytes, qsizetype size);
void assignAscii(QString &to, const char *bytes, qsizetype size);

// "$"#,##0.00 : $1,234.50, -$5.00
QString formatMoney(double value);
// "$#,###.##" as the order windows write computed money: 1234.5 -> $1,234.5, 12 -> $12.,
// 0.25 -> $.25, 0 -> $., -5 -> -$5.
QString formatComputedMoney(double value);
// Reads what a money box shows or what a user types: "$1,234.50", "1234.5", "-$5", "($5.00)".
std::optional<double> parseMoney(const QString &text);
// "0%" : 0.06 -> 6%, 0.075 -> 8%
QString formatPercent(double fraction);

// The numeric test of the old program: blanks around, a dollar sign, thousands commas,
// a sign, decimals and an exponent are all accepted ("$7.50", "1,234.50", " -3 ").
bool isNumeric(const QString &text);
// The numeric value of a text that passes isNumeric.
std::optional<double> toNumber(const QString &text);
// The leading number of a text: "12abc" -> 12, "abc" -> 0, " 1 2" -> 12, "-3.5e2x" -> -350.
double leadingNumber(const QString &text);
// Conversion to a 16-bit whole number: rounds half to even and fails (Overflow) outside
// -32768..32767, or (TypeMismatch) when the text is not a number.
int toInteger16(double value);
int toInteger16(const QString &text);

// Dates: shown as MM/dd/yyyy, written into notes as MM/DD/YY, stored as yyyy-MM-dd.
QString formatDate(const QDate &date);          // 03/07/2026
QString formatShortDate(const QDate &date);     // 03/07/26
QString formatStorageDate(const QDate &date);   // 2026-03-07
// Accepts MM/dd/yyyy, M/d/yy, yyyy-MM-dd (with or without a time after it).
QDate parseDate(const QString &text);

// A stored value as the windows show it: money and dates in their display formats, yes/no as
// True/False, numbers without a trailing ".0", nothing for a null.
QString displayText(ColumnKind kind, const QVariant &value);

// Notes with a dated line added under them: on a line of its own (also under notes that end
// without a line break), ending with CR LF as the old files write it.
QString withNoteLine(const QString &notes, const QString &line);
// The same done by the catalogue in an UPDATE: `column = noteAppendedSql(column)`, with one
// bound value, the lines to add (each ending in CR LF). The notes are never read into the
// program, so a note added at the same moment by another machine is kept.
QString noteAppendedSql(const QString &column);

// A value converted to what a column stores (money to ten-thousandths, dates as yyyy-MM-dd,
// yes/no as 0/1, blank text as nothing); Failure(TypeMismatch) or (Overflow) when it cannot be.
QVariant storageValue(const ColumnInfo &column, const QVariant &value);
// The same for a number already read, into a whole-number, money or number column; a refusal
// names the value as `asWritten`.
QVariant storageNumber(const ColumnInfo &column, double number, const QString &asWritten);

} // namespace Values
} // namespace tavro
