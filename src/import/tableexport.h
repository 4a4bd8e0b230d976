#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavro {

class Connection;

// A table of the catalogue written out for spreadsheets: the rows a search finds (or all), in
// the table's own column order under the catalogue's own column names. In an .xlsx workbook
// money is a number with a money format, whole numbers numbers, yes/no TRUE and FALSE, dates
// dates, text text (a stock number 00123 stays text). In CSV (UTF-8 with a byte-order mark,
// CRLF line ends, fields quoted as RFC 4180 says, the divider chosen) numbers are written with
// a decimal point and yes/no as Yes and No, as every import reads them back. A password column
// is never written, nor a column the login may not read. The file is written whole or not at all: under a temporary name beside
// it, renamed into place when complete.
namespace TableExport {

enum class Format { Xlsx, Csv };

struct Result
{
    qint64 rows = 0;
    qint64 cut = 0;   // texts longer than a spreadsheet cell holds (32,767 characters), cut there
    bool stopped = false;   // `progress` said stop: nothing was written
};

// `filter` is a search as the Products window keeps it (criteria text; empty for every row).
// `progress` hears (rows done, rows in all) now and then and may answer false to stop. Throws a
// Failure with a plain message when the table cannot be read or the file cannot be written.
Result write(Connection &catalogue, const QString &table, const QString &filter, const QString &path, Format format,
             QChar divider = QLatin1Char(','), const std::function<bool(qint64 done, qint64 total)> &progress = {});

// Rows of texts under their headings (a window's list), written as above.
Result write(const QString &path, Format format, const QString &sheetName, const QStringList &headings, const QList<QStringList> &rows,
             QChar divider = QLatin1Char(','));

// Excel's limit on the text of one cell.
constexpr qsizetype kMaxCellText = 32767;

} // namespace TableExport

} // namespace tavro
