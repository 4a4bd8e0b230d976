#include "base/errors.h"
#include "fixtures/testenv.h"
#include "import/spreadsheet.h"

#include <QtTest>

using namespace tavro;

namespace {
QString sheetFile(const char *name) { return QStringLiteral(TAVRO_FIXTURES_DIR "/sheets/") + QLatin1String(name); }

// Every row of a sheet, its cells joined by "|", the rows by "\n"; or the failure's message.
QString readSheet(const QString &path, int sheet = 0, QList<QPair<int, QString>> *errors = nullptr)
{
    try {
        const std::unique_ptr<Workbook> book = Workbook::open(path);
        const std::unique_ptr<Workbook::Rows> rows = book->rows(sheet);
        QStringList out, pieces;
        TextLines::Status status;
        while ((status = rows->next(pieces)) == TextLines::Status::Line) {
            out << QString::number(rows->recordLine()) + QLatin1Char(':') + pieces.join(QLatin1Char('|'));
            if (errors)
                for (const auto &e : rows->cellErrors())
                    errors->append({int(rows->recordLine()) * 100 + e.first, e.second});
        }
        if (status != TextLines::Status::End)
            return rows->errorText();
        return out.join(QLatin1Char('\n'));
    } catch (const Failure &f) {
        return f.description();
    }
}
} // namespace

// Suppliers' workbooks read as a person sees them, and broken ones refused with their reason.
class SpreadsheetTest : public QObject
{
    Q_OBJECT
private slots:
    // The same sheet saved as .xlsx and as .ods by a real spreadsheet program reads the same:
    // text as written (leading zeros, accents, two lines in a cell, quotes), numbers in their
    // shortest form (a formula's 0.1+0.2 is 0.3), dates as dates, a merged cell's value in its
    // first cell, the hidden sheet named as hidden.
    void workbooksReadAsTheyShow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << sheetFile("pricelist.xlsx");
        QTest::newRow("ods") << sheetFile("pricelist.ods");
        QTest::newRow("xls") << sheetFile("pricelist.xls");
    }
    void workbooksReadAsTheyShow()
    {
        QFETCH(QString, file);
        const std::unique_ptr<Workbook> book = Workbook::open(file);
        const QList<Workbook::Sheet> sheets = book->sheets();
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets.at(0).name, QStringLiteral("Prices"));
        QVERIFY(!sheets.at(0).hidden);
        QCOMPARE(sheets.at(1).name, QStringLiteral("Old prices"));
        QVERIFY(sheets.at(1).hidden);
        QList<QPair<int, QString>> errors;
        const QString rows = readSheet(file, 0, &errors);
        QCOMPARE(rows, QStringLiteral("1:Item|Name|Price|Since|On sale|Notes\n"
                                      "2:00123|Lampenschirm, Leinen \u2013 cr\u00E8me|2.95|2024-03-01|1|first line\nsecond  line\n"
                                      "3:A-7|Sum of two tenths|0.3|2023-12-31|0\n"
                                      "4:B-8 merged||1234567.5|||O'Brien's \"best\""));
        // A formula's error (#N/A) arrives empty and is named.
        QCOMPARE(errors, (QList<QPair<int, QString>>{{305, QStringLiteral("#N/A")}}));
        QCOMPARE(readSheet(file, 1), QStringLiteral("1:Z9|1"));
    }

    // A sheet written by another program: prefixed elements, inline text with entities and a
    // numbered character, a value in CDATA.
    void aSheetWrittenOtherwiseReadsTheSame()
    {
        const QString rows = readSheet(sheetFile("written-otherwise.xlsx"));
        QVERIFY2(rows.contains(QStringLiteral("2:00123|Lamp & shade \u20AC <big>|2.95|2024-03-01")), qPrintable(rows));
        QVERIFY2(rows.contains(QStringLiteral("4:B-8 merged||1234567.5|||O'Brien's")), qPrintable(rows));
    }

    // An .xls large enough to live in the file's own sectors, with a shared-texts table that runs
    // across many records and a text of 10,000 characters split between two: every row reads
    // as the text it was made from.
    void aLargeOldWorkbookReadsWhole()
    {
        QStringList expected{QStringLiteral("1:Item|Name|Price")};
        for (int i = 1; i <= 3000; ++i) {
            const QString name = i == 1500 ? QStringLiteral("Long ") + QStringLiteral("\u00E9x").repeated(5000)
                                           : QStringLiteral("Teil %1 \u00FCber \u20AC").arg(i);
            const double price = i / 7 + (i % 100) / 100.0;
            expected << QStringLiteral("%1:S%2|%3|%4").arg(i + 1).arg(i, 5, 10, QLatin1Char('0')).arg(name).arg(price, 0, 'g', 15);
        }
        const QStringList got = readSheet(sheetFile("many-rows.xls")).split(QLatin1Char('\n'));
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i), expected.at(i));
    }

    // Dates in both date systems of a workbook, and the 29th of February 1900 that the 1900
    // system counts (day 60) shown as the sheet shows it.
    void bothDateSystems_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("dates");
        QTest::newRow("1900") << "pricelist.xlsx" << "2024-03-01|2023-12-31";
        QTest::newRow("1904") << "dates-1904.xlsx" << "2028-03-02|2028-01-01";
        QTest::newRow("1900 leap day") << "dates-1900-leap-day.xlsx" << "2024-03-01|1900-02-29";
        QTest::newRow("1900, xls") << "pricelist.xls" << "2024-03-01|2023-12-31";
        QTest::newRow("1904, xls") << "dates-1904.xls" << "2028-03-02|2028-01-01";
    }
    void bothDateSystems()
    {
        QFETCH(QString, file);
        QFETCH(QString, dates);
        const QStringList rows = readSheet(sheetFile(file.toLatin1().constData())).split(QLatin1Char('\n'));
        QStringList got;
        for (const QString &row : rows) {
            const QString day = row.section(QLatin1Char('|'), 3, 3);
            if (day.size() == 10 && day.at(4) == QLatin1Char('-'))
                got << day;
        }
        QCOMPARE(got.join(QLatin1Char('|')), dates);
    }

    // A broken or hostile file is refused with its reason, and never read in part.
    void brokenWorkbooksAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("shared texts missing") << "broken-no-shared-strings.xlsx" << "its table of shared texts is missing.";
        QTest::newRow("shared texts cut short") << "broken-cut-shared-strings.xlsx" << "the table is cut short.";
        QTest::newRow("cell past the bounds") << "broken-cell-past-bounds.xlsx" << "the cell reference XFE2 is past a sheet's bounds.";
        QTest::newRow("entities") << "broken-entities.xlsx" << "declares entities of its own, which a spreadsheet never does. It is not read.";
        QTest::newRow("zip bomb") << "broken-zip-bomb.xlsx" << "far more than a spreadsheet holds. It is not read.";
        QTest::newRow("cut zip") << "broken-cut-zip.xlsx" << "it is broken (its table of contents does not read).";
        QTest::newRow("password") << "broken-password.xlsx" << "it is protected by a password.";
        QTest::newRow("password, xls") << "broken-password.xls" << "it is protected by a password.";
        QTest::newRow("cut xls") << "broken-cut.xls" << "it is an Excel 97-2003 workbook (.xls), but it is broken (";
        QTest::newRow("web page named .xls") << "broken-web-page.xls" << "it is not an .xlsx, .ods or .xls workbook.";
        QTest::newRow("no such file") << "nothing-here.xlsx" << "it is not an .xlsx, .ods or .xls workbook.";
    }
    void brokenWorkbooksAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QString got = readSheet(sheetFile(file.toLatin1().constData()));
        QVERIFY2(got.startsWith(QStringLiteral("The file %1 cannot be read as a spreadsheet: ").arg(file)), qPrintable(got));
        QVERIFY2(got.contains(reason), qPrintable(got));
    }
};

TAVRO_TEST_MAIN(SpreadsheetTest)
#include "tst_spreadsheet.moc"
