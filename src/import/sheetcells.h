#pragma once

// What the readers of the different kinds of workbook share: how a cell is shown, where it goes
// in a record, and how a broken file is refused.

#include "base/errors.h"
#include "import/spreadsheet.h"

#include <QStringList>

namespace tavro::sheetcells {

// "The file F cannot be read as a spreadsheet: why"
Failure refused(const QString &path, const QString &why);

// A number as a person sees it in the cell: its shortest form, without the last digits of
// binary floating point (0.30000000000000004 is 0.3).
QString shownNumber(double v);

// A date serial of a sheet as a date (and time): in the 1900 system day 1 is 1900-01-01 and
// day 60 the 29th of February 1900 that never was; in the 1904 system day 0 is 1904-01-01.
QString serialDate(double serial, bool system1904);

// Whether a number format shows a date: the built-in ones, or a format code with day, month,
// year, hour or second letters outside quotes and brackets.
bool isDateFormat(int id, const QString &code);

// Puts a cell's value in its slot of the record (slots past the last a record can have are
// left out).
void putCell(QStringList &pieces, int column, const QString &value);

bool allEmpty(const QStringList &pieces);

// A workbook's sheets as the user chooses from them, from its own list of where each is kept.
template <typename Entry>
QList<Workbook::Sheet> listedSheets(const QList<Entry> &entries)
{
    QList<Workbook::Sheet> out;
    for (const Entry &e : entries)
        out.append({e.name, e.hidden});
    return out;
}
// Refuses a sheet number past the `count` sheets of the workbook at `path`.
void checkSheet(const QString &path, int sheet, qsizetype count);

// What a compound file (the container of an Excel 97-2003 workbook, and of a workbook locked
// with a password) holds: Xls, Protected or NotASpreadsheet.
Workbook::Kind compoundFileKind(const QString &path);
// An Excel 97-2003 workbook (.xls).
std::unique_ptr<Workbook> openXls(const QString &path);

// The rows of a sheet: a failure while reading one ends the reading with its message.
class SheetRows : public Workbook::Rows
{
public:
    TextLines::Status next(QStringList &pieces) override
    {
        try {
            return readRow(pieces);
        } catch (const Failure &f) {
            m_error = f.description();
            return TextLines::Status::Unreadable;
        }
    }
    qint64 recordLine() const override { return m_row; }
    QString errorText() const override { return m_error; }
    QList<QPair<int, QString>> cellErrors() const override { return m_errors; }

protected:
    virtual TextLines::Status readRow(QStringList &pieces) = 0;
    qint64 m_row = 0;
    QString m_error;
    QList<QPair<int, QString>> m_errors;
};

} // namespace tavro::sheetcells
