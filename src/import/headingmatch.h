#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavro {

// Matching a file's columns to the catalogue's fields by their headings, as shops and
// suppliers name them (SKU, Artikelnummer, Regular price, Prix...), and remembering what a
// user matched for a supplier's files.
namespace HeadingMatch {

// The field choice a heading names: none when the name is not known. A stock level (Stock,
// Qty, Bestand) is known but never proposed: stock comes in through Stock Count.
struct Proposal
{
    std::optional<int> choice;
    int rank = 0;              // how surely the name says it: the surest column gets the field
    bool stockLevel = false;
};
Proposal propose(const QString &heading);

// Whether a record is a line of headings: no piece is a number, and at least two name a field
// (or one names the stock number).
bool isHeading(const QStringList &pieces);

// A choice for every column (0 for Not Used): each field goes to the column whose heading
// names it most surely. `samples` holds a few values of each column: a column whose values
// cannot be what its heading says (a category of words for a category number) is left out.
QList<int> proposeAll(const QStringList &headings, const QList<QStringList> &samples);

// The headings that name stock levels, which an import never writes.
QStringList stockLevelHeadings(const QStringList &headings);

// What the user matched the last time a file of these headings came from this supplier.
std::optional<QList<int>> remembered(const QString &supplier, const QStringList &headings);
void remember(const QString &supplier, const QStringList &headings, const QList<int> &choices);

} // namespace HeadingMatch

} // namespace tavro
