/*
 * Writes a catalogue table, or a window's list of texts, to a CSV file or an .xlsx workbook, one
 * row at a time. Each public write builds an eachRow callback that pushes every row's cells, with
 * their column kinds, into a CellSink, and writeOut turns those cells into CSV text or
 * libxlsxwriter calls. Output always goes first to a hidden temporary file beside the target; only
 * when every row has been written is it renamed over the target. A stop from progress or a thrown
 * Failure leaves the Temporary guard to delete the half-written file.
 */
#include "import/tableexport.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/recordset.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cmath>
#include <xlsxwriter.h>

namespace tavro::TableExport {

namespace {

Failure cannotWrite(const QString &path, const QString &why)
{
    return Failure(ErrorNo::FileNotFound, QStringLiteral("The file %1 could not be written: %2").arg(path, why));
}

// Matched anywhere in the name, in any case, so "Password", "UserPassword" and "password2" are all
// left out of the export.
bool isPassword(const QString &column) { return column.contains(QLatin1String("password"), Qt::CaseInsensitive); }

// A number as text with a decimal point and nothing lost (money has four places at most).
QString numberText(double v)
{
    // Whole values below 1e15 are printed as integers, so 12.0 becomes "12" and not "12.0" or
    // "1.2e+01"; larger or fractional values get 15 significant digits, so 3.25 stays "3.25".
    // QString::number ignores the locale, so the decimal point is always a '.'.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString csvField(const QString &text, QChar divider)
{
    // A field is left bare only if it has no divider, quote, CR or LF and no space at either end;
    // an empty field stays empty, not "".
    if (!text.contains(divider) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace())))
        return text;
    // Inner quotes are doubled before the whole field is wrapped, so say "hi" becomes "say ""hi"""
    // and " 12" becomes " 12" in quotes, keeping its leading space.
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Removes a half-written file however the writing ends, unless it was put in place.
using CellSink = std::function<void(int column, ColumnKind kind, const QVariant &value)>;

// Owns the temporary file's path; the destructor deletes the file unless kept was set after the
// rename, so an exception or early return anywhere in writeOut cleans up.
struct Temporary
{
    QString path;
    bool kept = false;
    ~Temporary()
    {
        if (!kept)
            QFile::remove(path);
    }
};

// Writes the headings and then each row's cells, as `eachRow` gives them (false: stopped).
void writeOut(const QString &path, Format format, QChar divider, const QString &sheetName, const QStringList &headings,
              const std::function<bool(const CellSink &cell)> &eachRow, Result &result)
{
    const QFileInfo target(path);
    if (!QFileInfo(target.absolutePath()).isDir())
        throw cannotWrite(path, QStringLiteral("its folder does not exist."));
    // The temporary name is a dot, the target's name, a dot and eight characters of a new UUID, in
    // the target's own folder, so the final rename stays on the same file system.
    Temporary temporary{target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
                        + QUuid::createUuid().toString(QUuid::Id128).left(8)};
    if (format == Format::Csv) {
        QFile out(temporary.path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw cannotWrite(path, out.errorString() + QLatin1Char('.'));
        QStringList cells;
        auto writeLine = [&] {
            // Every line ends in CR LF and is encoded as UTF-8; a short write throws at once
            // rather than leaving a partial row.
            const QByteArray bytes = (cells.join(divider) + QStringLiteral("\r\n")).toUtf8();
            if (out.write(bytes) != bytes.size())
                throw cannotWrite(path, out.errorString() + QStringLiteral(". Nothing was written."));
            cells.clear();
        };
        // The UTF-8 byte-order mark comes before the heading line.
        out.write("\xEF\xBB\xBF");
        for (const QString &heading : headings)
            cells << csvField(heading, divider);
        writeLine();
        const bool whole = eachRow([&](int column, ColumnKind kind, const QVariant &v) {
            QString text;
            if (!v.isNull()) {
                // Money, numbers, integers and keys all go through numberText, so a CSV never
                // holds a thousands separator or a locale comma.
                if (kind == ColumnKind::Money || kind == ColumnKind::Number || kind == ColumnKind::Integer || kind == ColumnKind::Key)
                    text = numberText(v.toDouble());
                else if (kind == ColumnKind::YesNo)
                    text = v.toDouble() != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
                else
                    text = v.toString();
            }
            cells << csvField(text, divider);
            // The sink gets no end-of-row signal, so a row ends when the last shown column
            // arrives; this depends on eachRow giving every column of every row in order.
            if (column == headings.size() - 1)
                writeLine();
        });
        // On a stop the function returns here and Temporary removes the file, so the target is
        // never touched.
        if (!whole)
            return;
        if (!out.flush() || out.error() != QFileDevice::NoError)
            throw cannotWrite(path, out.errorString() + QStringLiteral(". Nothing was written."));
        out.close();
    } else {
        // Row by row, in constant memory: a workbook of a million products never sits whole here.
        lxw_workbook_options options{};
        // In constant-memory mode libxlsxwriter writes each row to disk as it goes, which requires
        // rows in ascending order; the row counter below only moves forward.
        options.constant_memory = LXW_TRUE;
        const QByteArray folder = QFile::encodeName(target.absolutePath());
        // The scratch files go to the target's folder; folder must outlive book, which it does
        // because it is declared first.
        options.tmpdir = const_cast<char *>(folder.constData());
        lxw_workbook *book = workbook_new_opt(QFile::encodeName(temporary.path).constData(), &options);
        if (!book)
            throw cannotWrite(path, QStringLiteral("the workbook cannot be made there."));
        // Sheet names are cut to 31 characters, the longest Excel accepts.
        lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.left(31).toUtf8().constData());
        lxw_format *money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00##");
        lxw_format *whole = workbook_add_format(book);
        format_set_num_format(whole, "0");
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format *number = workbook_add_format(book);
        format_set_num_format(number, "General");
        for (int c = 0; c < headings.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), headings.at(c).toUtf8().constData(), nullptr);
        lxw_row_t row = 1;
        const bool complete = eachRow([&](int column, ColumnKind kind, const QVariant &v) {
            const lxw_col_t col = lxw_col_t(column);
            if (!v.isNull()) {
                switch (kind) {
                case ColumnKind::Money:
                    worksheet_write_number(sheet, row, col, v.toDouble(), money);
                    break;
                case ColumnKind::Integer:
                case ColumnKind::Key:
                    worksheet_write_number(sheet, row, col, v.toDouble(), whole);
                    break;
                case ColumnKind::Number:
                    worksheet_write_number(sheet, row, col, v.toDouble(), number);
                    break;
                case ColumnKind::YesNo:
                    worksheet_write_boolean(sheet, row, col, v.toDouble() != 0 ? 1 : 0, nullptr);
                    break;
                case ColumnKind::Date: {
                    // Only the first ten characters are parsed as an ISO date, so "2024-03-05
                    // 10:00" keeps just its date. A value that does not parse falls through and is
                    // written as text.
                    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
                    if (d.isValid()) {
                        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
                        worksheet_write_datetime(sheet, row, col, &when, date);
                        break;
                    }
                    [[fallthrough]];
                }
                default: {
                    QString text = v.toString();
                    if (text.isEmpty())
                        break;
                    // Only the workbook path truncates long text and counts it in result.cut; the
                    // CSV path writes the text whole.
                    if (text.size() > kMaxCellText) {
                        text.truncate(kMaxCellText);
                        ++result.cut;
                    }
                    worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
                    break;
                }
                }
            }
            if (column == headings.size() - 1)
                ++row;
        });
        // The workbook is closed even after a stop so libxlsxwriter frees its memory and scratch
        // files, before the temporary file is thrown away.
        const lxw_error closed = workbook_close(book);
        if (!complete)
            return;
        if (closed != LXW_NO_ERROR)
            throw cannotWrite(path, QString::fromUtf8(lxw_strerror(closed)) + QStringLiteral(". Nothing was written."));
    }
    // In place only once it is whole.
    QFile::remove(path);
    if (!QFile::rename(temporary.path, path))
        throw cannotWrite(path, QStringLiteral("it could not be put in place. Nothing was written."));
    temporary.kept = true;
}

} // namespace

Result write(Connection &catalogue, const QString &table, const QString &filter, const QString &path, Format format, QChar divider,
             const std::function<bool(qint64, qint64)> &progress)
{
    // Builds the list of exported columns and also finds the key column used for ordering. When
    // several columns are Key, the last one wins, and it orders the rows even if it is not
    // exported.
    const ColumnList &all = catalogue.columns(table);
    QList<int> shown;   // the table's columns written, by position
    QString key;
    for (int i = 0; i < all.size(); ++i) {
        // Nor a column the login may not read.
        if (!isPassword(all.at(i).name) && catalogue.rights().mayRead(table, all.at(i).name))
            shown << i;
        if (all.at(i).kind == ColumnKind::Key)
            key = all.at(i).name;
    }
    Recordset rows(catalogue);
    rows.open(QStringLiteral("select * from [%1]%2").arg(table, key.isEmpty() ? QString() : QStringLiteral(" order by [%1]").arg(key)));
    if (!filter.isEmpty())
        rows.setFilter(filter);
    // The filter is applied before counting, so total is the number of rows that will be written,
    // and it is the denominator passed to progress.
    const qint64 total = rows.recordCount();

    Result result;
    // Each row in turn, its cells by kind; false when the user stopped.
    auto eachRow = [&](const std::function<void(int column, ColumnKind kind, const QVariant &value)> &cell) {
        if (total > 0)
            rows.moveFirst();
        for (qint64 done = 0; total > 0 && !rows.eof(); ++done) {
            // Progress is asked at done 0, 500, 1000 and so on, so the user can stop even before
            // the first row is written.
            if (progress && done % 500 == 0 && !progress(done, total)) {
                result.stopped = true;
                return false;
            }
            const QVector<QVariant> values = rows.rowValues();
            for (int c = 0; c < shown.size(); ++c)
                cell(c, all.at(shown.at(c)).kind, values.value(shown.at(c)));
            ++result.rows;
            rows.moveNext();
        }
        if (progress)
            progress(total, total);
        return true;
    };

    QStringList headings;
    for (int i : std::as_const(shown))
        headings << all.at(i).name;
    writeOut(path, format, divider, table, headings, eachRow, result);
    return result;
}

Result write(const QString &path, Format format, const QString &sheetName, const QStringList &headings, const QList<QStringList> &rows,
             QChar divider)
{
    Result result;
    auto eachRow = [&](const CellSink &cell) {
        for (const QStringList &row : rows) {
            // Cells are taken by heading position: a short row gets empty cells at the end, and
            // cells past the last heading are dropped.
            for (int c = 0; c < headings.size(); ++c)
                cell(c, ColumnKind::Text, row.value(c));
            ++result.rows;
        }
        return true;
    };
    writeOut(path, format, divider, sheetName, headings, eachRow, result);
    return result;
}

} // namespace tavro::TableExport
