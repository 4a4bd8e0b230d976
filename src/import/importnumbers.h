#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tavro {

// Numbers as a supplier's file writes them: a decimal point or a decimal comma, thousands
// grouped by commas, dots, blanks or apostrophes, a currency sign before or after. A value that
// is not wholly a number in the file's way of writing is refused, never cut short.
namespace ImportNumbers {

enum class Mark { Dot, Comma };

// The number a value stands for, written with `mark` as its decimal mark; none when it is not
// wholly a number (a word, a percentage, two decimal marks, groups that are not of three).
std::optional<double> read(const QString &value, Mark mark);
// Why a value is not a number, for the list of refused values.
QString refusal(const QString &value, Mark mark);

// What the values of a file's number columns say of its decimal mark.
struct Evidence
{
    int dot = 0;     // values that read only with a decimal point ("2.95", "1,234.50")
    int comma = 0;   // values that read only with a decimal comma ("0,57", "1.234,50")
    QStringList ambiguous;   // values that read both ways as different numbers ("1,234")
    void look(const QString &value);
    // The mark the values show: the one more of them need. None when only ambiguous values
    // were seen (the user is asked); a point when nothing tells.
    std::optional<Mark> decided() const;
};

// A name for the mark in a message.
QString describe(Mark mark);

} // namespace ImportNumbers

} // namespace tavro
