#pragma once

#include <QString>
#include <functional>

namespace tavro {

class DatabaseSource;

// Copies an older program's database into a new catalogue: each of the catalogue's tables that
// the source has (by name, without regard to case) is read whole and checked, and its rows go
// into the table's columns of the same names. The new file is written beside the target under
// a temporary name and renamed into place only when every table has come through, so a failure
// leaves nothing behind. Throws Failure with the reader's message.
struct ConversionResult
{
    int tables = 0;
    qint64 rows = 0;
    qint64 refusedValues = 0;   // values a column could not hold, left empty
};

ConversionResult convertToCatalogue(DatabaseSource &source, const QString &target,
                                    const std::function<bool()> &keepGoing = {});

// Where an Access file's catalogue goes: beside it, with the ending .db.
QString convertedCataloguePath(const QString &accessFile);

} // namespace tavro
