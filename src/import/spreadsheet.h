#pragma once

#include "import/slotcutter.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace tavro {

// A workbook a supplier sends (.xlsx, .ods), read sheet by sheet as one more source of
// records beside the text reader. The sheet is read as it is unpacked, a piece at a time:
// nothing of the file is held whole in memory, only the workbook's table of shared texts.
//
// Cells arrive as the sheet shows them to a person: text as it stands (leading zeros and line
// breaks kept), numbers in their shortest form, dates as dates (yyyy-MM-dd, with the time when
// there is one; both date systems of .xlsx), booleans as TRUE and FALSE, a formula's saved
// result. A cell holding an error (#N/A) arrives empty and is named by cellErrors().
class Workbook
{
public:
    enum class Kind { NotASpreadsheet, Xlsx, Ods, Xls, Protected };
    // What a file is, from its first bytes (never its name).
    static Kind kindOf(const QString &path);
    // Opens a workbook; a Failure with a plain message for a file that is not one, is broken,
    // protected by a password, or would unpack to far more than it holds.
    static std::unique_ptr<Workbook> open(const QString &path);
    virtual ~Workbook() = default;

    struct Sheet
    {
        QString name;
        bool hidden = false;
    };
    virtual QList<Sheet> sheets() const = 0;

    // The rows of a sheet, from its first, as records: row n of the sheet is record line n, and
    // a row with nothing in it is left out.
    using Rows = RecordSource;
    virtual std::unique_ptr<Rows> rows(int sheet) = 0;

    // The most a part of a workbook may unpack to, and how many times its packed size.
    static constexpr qint64 kMaxUnpacked = qint64(4) << 30;
    static constexpr qint64 kMaxRatio = 200;
    // The last row and column a sheet can have.
    static constexpr qint64 kMaxRow = 1048576;
    static constexpr int kMaxColumn = 16384;
};

} // namespace tavro
