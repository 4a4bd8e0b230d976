#pragma once

#include "data/bulkupdate.h"

#include <QString>
#include <array>

namespace tavro {

class Connection;

// What the bulk edit window holds: per field (by its position in the Products table) whether
// the user touched it, the text typed or the box ticked; and the window's options.
struct BulkEditInput
{
    std::array<bool, 32> changed{};
    std::array<QString, 31> text{};
    std::array<bool, 31> checked{};
    bool clearNotes = false;
    bool includeBlank = false;
    QString pictureExtension;
};

namespace BulkEdit {

// The Products table's column at a field index (1 to 30).
QString column(int index);
bool isYesNo(int index);
bool isNumeric(int index);

// The changes one run writes into every product. Throws Failure with a plain message when a
// typed value cannot go into its field (so nothing is written at all).
QList<ColumnChange> changes(const BulkEditInput &input, const BulkUpdate &update);


} // namespace BulkEdit
} // namespace tavro
