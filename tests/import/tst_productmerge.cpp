/*
 * Tests merging supplier price-list records into the Products table of a catalogue, once per
 * backend row set up by initTestCase_data. The helper mergeLines opens a Connection, builds a
 * ProductMerge that writes into a MergeTotals, maps file columns to catalogue choices, cuts each
 * comma-divided line, merges it with a line number counted from 1, and commits. The tests then
 * read back the checked/added/edited counts, the refused count and its text, stored column values
 * and the change log kept in Notes. ImportNumbers is tested directly: how one value reads under
 * each decimal mark, and how Evidence gathered from many values decides a file's mark.
 */
#include "base/errors.h"
#include "data/connection.h"
#include "data/serverlink.h"
#include "data/statement.h"
#include "import/importnumbers.h"
#include "import/productmerge.h"
#include "import/textlines.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/testenv.h"

using namespace tavro;

namespace {
// White price list layout: stock, page, name, packaging, Cost 1.
const QList<int> kWhiteList{2, 5, 3, 6, 7};

// Entry i of choices is the choice for file column i, so kWhiteList maps column 0 to 2 (stock) and
// column 4 to 7 (Cost 1).
ImportMap mapOf(const QList<int> &choices)
{
    ImportMap map;
    for (int i = 0; i < choices.size(); ++i)
        map.set(i, choices.at(i));
    return map;
}

// Merges comma-divided lines; returns the totals.
MergeTotals mergeLines(const QString &path, const QList<int> &choices, const QStringList &lines, const MergeOptions &options = {})
{
    // Each call opens its own connection, so a test can merge several runs into the same catalogue
    // and read the results between them.
    Connection c;
    c.open(path);
    // The merge keeps a reference to these totals and fills them while it works; they are returned
    // by value only after commit.
    MergeTotals totals;
    ProductMerge merge(c, totals);
    merge.setMap(mapOf(choices));
    merge.setOptions(options);
    qint64 n = 0;
    for (const QString &line : lines)
        merge.merge(SlotCutter::cutLine(line, QStringLiteral(",")), ++n);
    // Without this, records still in an open batch are written only when the merge is destroyed.
    merge.commit();
    return totals;
}

QString counts(const MergeTotals &t)
{
    // Formats the three counts in the order the test data uses, e.g. one record checked and edited
    // gives "1/0/1".
    return QStringLiteral("%1/%2/%3").arg(t.checked).arg(t.added).arg(t.edited);
}

QVariant product(const QString &path, const QString &stock, const QString &column)
{
    // The column is double-quoted and the stock number single-quoted into the SQL text; an
    // expected empty value such as "N9.PID=" is met when the row is absent or the column empty,
    // because toString of a null value is "".
    return test::scalar(path, QStringLiteral("SELECT \"%1\" FROM Products WHERE StockNo = '%2'").arg(column, stock));
}
} // namespace

// Each private slot is a QtTest test function; a slot ending in _data supplies its rows, and every
// function also runs once per backend row.
class ProductMergeTest : public QObject
{
    Q_OBJECT
private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    // Runs before each test function and switches to the backend named by the current global data
    // row.
    void init()
    {
        test::useBackendOfRow();
    }

    // A number as the file writes it: with a decimal point or a decimal comma, thousands
    // grouped, a currency sign; what is not wholly a number reads as none, whichever mark.
    void numbersAsTheFileWritesThem_data()
    {
        // Each row gives the raw text, its value read with a decimal comma, its value read with a
        // decimal point, and which mark Evidence takes it to show.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("withComma");   // read with a decimal comma; "-" for none
        QTest::addColumn<QString>("withDot");
        QTest::addColumn<QString>("says");        // what the value tells of the file's mark
        QTest::newRow("0,57") << "0,57" << "0.57" << "-" << "comma";
        QTest::newRow("1.234,50") << "1.234,50" << "1234.5" << "-" << "comma";
        QTest::newRow("1 234,50") << "1 234,50" << "1234.5" << "-" << "comma";
        // The group separator here is a no-break space, so it must be treated like the plain blank
        // of the row above.
        QTest::newRow("no-break blank") << QStringLiteral("1 234,50") << "1234.5" << "-" << "comma";
        // Three digits after one separator fit both readings: 1.234 as a decimal, or 1234 with a
        // thousands separator, so it proves no mark.
        QTest::newRow("1,234 either way") << "1,234" << "1.234" << "1234" << "ambiguous";
        QTest::newRow("1.234 either way") << "1.234" << "1234" << "1.234" << "ambiguous";
        QTest::newRow("12,5%") << "12,5%" << "-" << "-" << "nothing";
        QTest::newRow("-3,20") << "-3,20" << "-3.2" << "-" << "comma";
        QTest::newRow("2,95 euro") << QStringLiteral("2,95 €") << "2.95" << "-" << "comma";
        QTest::newRow("EUR code") << "EUR 2,95" << "2.95" << "-" << "comma";
        // A second comma cannot be a decimal mark, and groups after it are not of three digits, so
        // neither reading accepts it.
        QTest::newRow("1,2,3") << "1,2,3" << "-" << "-" << "nothing";
        QTest::newRow("2.95") << "2.95" << "-" << "2.95" << "dot";
        QTest::newRow("$1,234.50") << "$1,234.50" << "-" << "1234.5" << "dot";
        QTest::newRow("whole") << "12" << "12" << "12" << "nothing";
        // Groups of two digits are not thousands groups, so the value is refused under both marks.
        QTest::newRow("groups of two") << "12,34,567" << "-" << "-" << "nothing";
        QTest::newRow("7.25 net") << "7.25 net" << "-" << "-" << "nothing";
        QTest::newRow("exponent") << "1.5E+02" << "-" << "150" << "dot";
        QTest::newRow("leading point") << ".5" << "-" << "0.5" << "dot";
        QTest::newRow("sign only") << "-" << "-" << "-" << "nothing";
        QTest::newRow("two signs") << "--3" << "-" << "-" << "nothing";
        // A point at the end still marks the file as using points and reads as 12.
        QTest::newRow("mark at the end") << "12." << "-" << "12" << "dot";
        QTest::newRow("leading zeros") << "007" << "7" << "7" << "nothing";
        QTest::newRow("sign after") << "5-" << "-" << "-" << "nothing";
        // Thirty digits are beyond a double's precision; the comparison is against its
        // 15-significant-digit form.
        QTest::newRow("many digits") << "123456789012345678901234567890" << "1.23456789012346e+29" << "1.23456789012346e+29" << "nothing";
    }
    void numbersAsTheFileWritesThem()
    {
        QFETCH(QString, value);
        QFETCH(QString, withComma);
        QFETCH(QString, withDot);
        QFETCH(QString, says);
        // Formats a read value with up to 15 significant digits, so 1234.5 shows as "1234.5" and
        // 1.5E+02 as "150"; "-" stands for no value.
        auto shown = [](std::optional<double> n) { return n ? QString::number(*n, 'g', 15) : QStringLiteral("-"); };
        QCOMPARE(shown(ImportNumbers::read(value, ImportNumbers::Mark::Comma)), withComma);
        QCOMPARE(shown(ImportNumbers::read(value, ImportNumbers::Mark::Dot)), withDot);
        ImportNumbers::Evidence e;
        e.look(value);
        // Comma is checked first, then dot, then any ambiguous values; "nothing" means the value
        // said nothing about the mark.
        const QString told = e.comma ? QStringLiteral("comma") : e.dot ? QStringLiteral("dot") : !e.ambiguous.isEmpty() ? QStringLiteral("ambiguous") : QStringLiteral("nothing");
        QCOMPARE(told, says);
        // A value refused under both marks must also come with a non-empty reason to show the
        // user.
        if (withComma == QLatin1String("-") && withDot == QLatin1String("-"))
            QVERIFY(!ImportNumbers::refusal(value, ImportNumbers::Mark::Comma).isEmpty());
    }

    // A file's mark is the one more of its values need; only ambiguous values leave it open.
    void aFilesMarkIsWhatMostValuesNeed()
    {
        // "1,234" and "5,678" are ambiguous and "12" says nothing, so no mark is decided yet and
        // the ambiguous values are kept in the order seen.
        ImportNumbers::Evidence e;
        for (const char *v : {"1,234", "12", "5,678"})
            e.look(QString::fromLatin1(v));
        QVERIFY(!e.decided());
        QCOMPARE(e.ambiguous, (QStringList{"1,234", "5,678"}));
        // One value that can only be a decimal comma decides for the comma.
        e.look(QStringLiteral("0,57"));
        QCOMPARE(e.decided(), ImportNumbers::Mark::Comma);
        // Two values needing a point now outnumber the one needing a comma, so the decision moves
        // to the point.
        e.look(QStringLiteral("2.95"));
        e.look(QStringLiteral("3.10"));
        QCOMPARE(e.decided(), ImportNumbers::Mark::Dot);
        // Evidence that has seen nothing at all decides the point, unlike evidence of only
        // ambiguous values.
        QCOMPARE(ImportNumbers::Evidence().decided(), ImportNumbers::Mark::Dot);
    }

    // One record at a time against the eight-product catalogue: what each rule writes.
    void recordsAreMerged_data()
    {
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("editOnly");
        QTest::addColumn<bool>("skipDiscontinued");
        QTest::addColumn<QString>("counts");        // checked/added/edited
        QTest::addColumn<QStringList>("expected");  // stock.column=value

        // A price that is not wholly a number is refused (and named), never cut to its digits;
        // the rest of its record is merged.
        QTest::newRow("price with a trailing word is refused")
            << kWhiteList << QStringList{"A1,12,Lamp shade,Each,7.25 net"} << false << false << "1/0/1"
            << QStringList{"A1.Cost1=", "A1.PageNo=12", "A1.Packaging=Each", "refused=1"};
        // Only the refused price was mapped with a value, so nothing is written and the record is
        // checked but not edited.
        QTest::newRow("letters only are refused")
            << kWhiteList << QStringList{"A1,,,,call us"} << false << false << "1/0/0" << QStringList{"A1.Cost1=", "refused=1"};
        // Column 15 feeds MinOrdW and 16 MinOrdR: 2.5 is refused for the whole-number column while
        // 4 is stored in the other.
        QTest::newRow("a fraction for a whole number is refused")
            << QList<int>{2, 15, 16} << QStringList{"A1,2.5,4"} << false << false << "1/0/1"
            << QStringList{"A1.MinOrdW=", "A1.MinOrdR=4", "refused=1"};
        QTest::newRow("money as a user writes it")
            << kWhiteList << QStringList{"A1,,,,$1234.50"} << false << false << "1/0/1" << QStringList{"A1.Cost1=1234.5"};
        // Only Retail is given; the new product also gets Price copied from it and Disco set to 0.
        QTest::newRow("a new product, its price from retail")
            << QList<int>{2, 3, 12} << QStringList{"N9,Night light,4.99"} << false << false << "1/1/0"
            << QStringList{"N9.ProdName=Night light", "N9.Retail=4.99", "N9.Price=4.99", "N9.Disco=0"};
        // In edit-only mode N9 is checked but not added, so no row for it exists, while the known
        // A1 is edited.
        QTest::newRow("edit only leaves new numbers out")
            << kWhiteList << QStringList{"N9,1,New,Box,3", "A1,1,,,"} << true << false << "2/0/1"
            << QStringList{"N9.PID=", "A1.PageNo=1"};
        // Zero, eight nines, a blank and a blank-padded zero are all treated as having no stock
        // number, and none is counted as checked.
        QTest::newRow("no stock numbers are not counted")
            << kWhiteList << QStringList{"0,1,Zero,,1", "99999999,1,Nines,,1", ",1,Blank,,1", " 0 ,1,,,"} << false << false
            << "0/0/0" << QStringList{"0.PID=", "99999999.PID="};
        // "Yes", "y" and " Y" with a leading blank all read as yes; all three products exist and
        // are edited.
        QTest::newRow("yes spellings")
            << QList<int>{2, 19} << QStringList{"A1,Yes", "b2,y", "C3, Y"} << false << false << "3/0/3"
            << QStringList{"A1.OnSpecial=1", "b2.OnSpecial=1", "C3.OnSpecial=1"};
        // Only yes spellings store 1: "N", "False", "1" and even "True" all store 0; four of the
        // five records change a value.
        QTest::newRow("no spellings, True included")
            << QList<int>{2, 30} << QStringList{"A1,No", "AB12-X,N", "C3,False", "XAB12,1", "D5,True"} << false << false
            << "5/0/4" << QStringList{"A1.Taxable=0", "AB12-X.Taxable=0", "C3.Taxable=0", "XAB12.Taxable=0", "D5.Taxable=0"};
        // With skipDiscontinued, A1's discontinued mark is stored but its name is not renamed, N9
        // is not added, and b2 with "N" is renamed.
        QTest::newRow("skip discontinued marks the known, adds none")
            << QList<int>{2, 3, 21} << QStringList{"A1,Renamed,Y", "N9,New,True", "b2,Poster 2,N"} << false << true << "1/0/1"
            << QStringList{"A1.Disco=1", "A1.ProdName=Lamp shade", "N9.PID=", "b2.ProdName=Poster 2"};
        // "N9" has only a stock number; its other columns must stay empty rather than keep N8's
        // values from the reused piece list.
        QTest::newRow("a short record does not borrow the one before")
            << QList<int>{2, 3, 7} << QStringList{"N8,Eight,5.5", "N9"} << false << false << "2/2/0"
            << QStringList{"N8.Cost1=5.5", "N9.Cost1=", "N9.ProdName="};
        // Two columns feed OutStock; the field " - " counts as empty, so it does not overwrite "In
        // stock".
        QTest::newRow("stock information dashes are empty")
            << QList<int>{2, 3, 0, 0, 0, 0, 0, 20, 20} << QStringList{"A1,,,,,,,In stock, - "} << false << false << "1/0/1"
            << QStringList{"A1.OutStock=In stock"};
        // Inventory keeps its stored 10 and OnOrder and NoSold stay empty, so no edit is counted.
        QTest::newRow("stock counts are never written")
            << QList<int>{2, 23, 24, 26} << QStringList{"A1,5,5,5"} << false << false << "1/0/0"
            << QStringList{"A1.Inventory=10", "A1.OnOrder=", "A1.NoSold="};
        // PageNo and Weight are text columns: "007", "1.50" and "12.0" are stored exactly as
        // written, and the new stock number "00123" keeps its zeros.
        QTest::newRow("text columns keep their text")
            << QList<int>{2, 5, 14} << QStringList{"A1,007,1.50", "00123,12.0,2"} << false << false << "2/1/1"
            << QStringList{"A1.PageNo=007", "A1.Weight=1.50", "00123.StockNo=00123", "00123.PageNo=12.0"};
        // The file's " ABC " is trimmed and matched to the stored "abc" without regard to case.
        QTest::newRow("stock number matched without case, trimmed")
            << QList<int>{2, 3} << QStringList{" ABC ,Oil"} << false << false << "1/0/1" << QStringList{"abc.ProdName=Oil"};
    }
    void recordsAreMerged()
    {
        QFETCH(QList<int>, choices);
        QFETCH(QStringList, lines);
        QFETCH(bool, editOnly);
        QFETCH(bool, skipDiscontinued);
        QFETCH(QString, counts);
        QFETCH(QStringList, expected);
        const QString path = test::productCatalogue();
        MergeOptions options;
        options.editOnly = editOnly;
        options.skipDiscontinued = skipDiscontinued;
        const MergeTotals totals = mergeLines(path, choices, lines, options);
        QCOMPARE(::counts(totals), counts);
        // The refused count comes from a "refused=" entry; rows without one expect 0.
        int refused = 0;
        for (const QString &e : expected)
            if (e.startsWith(QLatin1String("refused=")))
                refused = e.section(QLatin1Char('='), 1).toInt();
        QCOMPARE(totals.refused, refused);
        for (const QString &e : expected) {
            if (e.startsWith(QLatin1String("refused=")))
                continue;
            // For "N9.Retail=4.99" the stock is the text before the first '.', the column lies
            // between it and the first '=', and the value is everything after that '='.
            const QString stock = e.section(QLatin1Char('.'), 0, 0);
            const QString column = e.section(QLatin1Char('.'), 1).section(QLatin1Char('='), 0, 0);
            const QString value = e.section(QLatin1Char('='), 1);
            QCOMPARE(product(path, stock, column).toString(), value);
        }
    }

    // A stored number is quoted in the change log with up to 15 digits, as it always was:
    // the short form of most numbers, rounded where it is longer, written with an exponent
    // when very large or small.
    void storedNumbersAreQuotedInTheLog_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("quoted");
        // Each row is a stored Ship1 value and the form the change log must quote it in.
        QTest::newRow("short") << 1234.5678 << QStringLiteral("1234.5678");
        QTest::newRow("negative whole") << -7.0 << QStringLiteral("-7");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        // 0.1 + 0.2 is stored as 0.30000000000000004, which 15 significant digits round to 0.3.
        QTest::newRow("a sum's long tail") << 0.1 + 0.2 << QStringLiteral("0.3");
        QTest::newRow("sixteen digits rounded") << 123456789.0078125 << QStringLiteral("123456789.007813");
        QTest::newRow("a half rounded up") << 16901129275428.25 << QStringLiteral("16901129275428.3");
        QTest::newRow("fifteen nines") << 999999999999999.0 << QStringLiteral("999999999999999");
        // 1e15 needs 16 digits, so it is written with an exponent, while 999999999999999 still
        // fits in 15.
        QTest::newRow("large") << 1e15 << QStringLiteral("1e+15");
        QTest::newRow("small") << 1e-05 << QStringLiteral("1e-05");
        QTest::newRow("smallest plain") << 0.0001 << QStringLiteral("0.0001");
    }
    void storedNumbersAreQuotedInTheLog()
    {
        QFETCH(double, stored);
        QFETCH(QString, quoted);
        const QString path = test::productCatalogue();
        // Sets the starting value; merging "A1,1" into Ship1 (choice 27) then logs that value as
        // the From side.
        test::exec(path, QStringLiteral("UPDATE Products SET Ship1 = ? WHERE StockNo = 'A1'"), {stored});
        QCOMPARE(counts(mergeLines(path, {2, 27}, {"A1,1"})), QStringLiteral("1/0/1"));
        const QString notes = product(path, "A1", "Notes").toString();
        // Each change line is indented by three blanks and ends with CR LF.
        QVERIFY2(notes.endsWith(QStringLiteral("   Changed: Ship1 From '%1' To '1'\r\n").arg(quoted)), qPrintable(notes));
    }

    // The same list twice: the second run changes nothing and logs nothing, but each run
    // leaves its one dated line.
    void theSameListTwiceLogsOneLinePerRun()
    {
        const QString path = test::productCatalogue();
        const QStringList list{"A1,12,Lamp shade,Each,7.50", "N9,3,Night light,Box,2"};
        MergeOptions options;
        options.note = QStringLiteral("03/07/26 wp-cd.txt");
        options.supplier = QStringLiteral("Zed");
        // The first run edits A1 and adds N9; the note names the run, and the picked supplier is
        // stored.
        QCOMPARE(counts(mergeLines(path, kWhiteList, list, options)), QStringLiteral("2/1/1"));
        // The run's lines follow A1's existing "cream" notes; the new Cost1 is quoted as the file
        // wrote it, "7.50".
        QCOMPARE(product(path, "A1", "Notes").toString(),
                 QStringLiteral("cream\r\n03/07/26 wp-cd.txt - Checked This Product\r\n"
                                "   Changed: PageNo From '' To '12'\r\n"
                                "   Changed: Packaging From '' To 'Each'\r\n"
                                "   Changed: Cost1 From '' To '7.50'\r\n"));
        QCOMPARE(product(path, "N9", "Notes").toString(), QStringLiteral("03/07/26 wp-cd.txt - Added This Product\r\n"));
        QCOMPARE(product(path, "A1", "Supplier").toString(), QStringLiteral("Zed"));

        options.note = QStringLiteral("03/08/26 wp-cd.txt");
        // Unchanged values give no edits and no change lines, but the checked line is still added,
        // so A1 has two checked lines and still three change lines.
        QCOMPARE(counts(mergeLines(path, kWhiteList, list, options)), QStringLiteral("2/0/0"));
        const QString notes = product(path, "A1", "Notes").toString();
        QCOMPARE(notes.count(QStringLiteral(" - Checked This Product")), 2);
        QCOMPARE(notes.count(QStringLiteral("Changed:")), 3);
        QVERIFY(notes.endsWith(QStringLiteral("03/08/26 wp-cd.txt - Checked This Product\r\n")));

        // A new price is logged from the stored value.
        QCOMPARE(counts(mergeLines(path, kWhiteList, {"A1,12,Lamp shade,Each,8"})), QStringLiteral("1/0/1"));
        // This time the From side is the stored number 7.5, not the file's earlier text "7.50".
        QVERIFY(product(path, "A1", "Notes").toString().endsWith(QStringLiteral("   Changed: Cost1 From '7.5' To '8'\r\n")));
        QCOMPARE(product(path, "A1", "Cost1").toDouble(), 8.0);
    }

    // A value the catalogue cannot hold is left out, counted and named; the rest of its
    // record is saved.
    void refusedValuesAreCountedAndNamed()
    {
        const QString path = test::productCatalogue();
        // "lots" and 99999999999 are refused for Catagory (choice 18) and the 300-character name
        // for ProdName; only A1 exists, so the other three are added.
        const QStringList lines{"A1,Shade,lots", "N9,Nine,12", "N8," + QString(300, QLatin1Char('x')) + ",3",
                                "N7,Seven,99999999999"};
        const MergeTotals totals = mergeLines(path, {2, 3, 18}, lines);
        QCOMPARE(counts(totals), QStringLiteral("4/3/1"));
        QCOMPARE(totals.refused, 3);
        QCOMPARE(product(path, "A1", "ProdName").toString(), QStringLiteral("Shade"));
        // N8 is added with its category even though its name was refused and left null.
        QCOMPARE(product(path, "N8", "Catagory").toInt(), 3);
        QVERIFY(product(path, "N8", "ProdName").isNull());
        const QString text = totals.totalsText();
        // The report starts with the three totals on one line, then the number of refused values,
        // each named by line and column.
        QVERIFY2(text.startsWith(QStringLiteral("Total Checked: 4   Total Added: 3   Total Edited: 1\n3 values could not be stored")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Line 1, Catagory: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Line 3, ProdName: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Line 4, Catagory: ")), qPrintable(text));

        // Refused the same way everywhere: a stock number too long names no product and leaves
        // it out whole; money past what sums hold is refused, not cut to another figure.
        const QString longStock = QString(300, QLatin1Char('S'));
        const MergeTotals more = mergeLines(path, {2, 3, 7}, {longStock + ",Long,1", "N6,Six,1e20", "N5,Five,2"});
        QCOMPARE(counts(more), QStringLiteral("3/2/0"));
        QCOMPARE(more.refused, 2);
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Products WHERE length(StockNo) > 255")).toInt(), 0);
        // 1e20 is refused for Cost1 while N6 is still added with its name.
        QVERIFY(product(path, "N6", "Cost1").isNull());
        QCOMPARE(product(path, "N6", "ProdName").toString(), QStringLiteral("Six"));
        const QString said = more.totalsText();
        // The refused stock number is quoted as its first 20 characters followed by "...".
        QVERIFY2(said.contains(QStringLiteral("Line 1, StockNo: \"SSSSSSSSSSSSSSSSSSSS...\" is longer than the 255 characters it holds; "
                                              "the product was left out.")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Line 2, Cost1: 1e20 is more money than Cost1 can hold.")), qPrintable(said));
    }

    // The run's lines are added to whatever notes a product has, after a line break unless the
    // notes are empty or end with one.
    void notesGetTheRunsLines_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("after");
        // The lines the run appends: one checked line naming the note "run", then the name change.
        const QString lines = QStringLiteral("run - Checked This Product\r\n   Changed: ProdName From 'Lamp shade' To 'New'\r\n");
        // A null and an empty Notes value both get the run's lines with no break before them.
        QTest::newRow("none") << QVariant() << lines;
        QTest::newRow("empty") << QVariant(QString()) << lines;
        QTest::newRow("a line without its end") << QVariant(QStringLiteral("old")) << QStringLiteral("old\r\n") + lines;
        QTest::newRow("a line with CR LF") << QVariant(QStringLiteral("old\r\n")) << QStringLiteral("old\r\n") + lines;
        // Notes already ending with a bare LF are left as they are; no CR LF is added before the
        // run's lines.
        QTest::newRow("a line with LF") << QVariant(QStringLiteral("old\n")) << QStringLiteral("old\n") + lines;
    }
    void notesGetTheRunsLines()
    {
        QFETCH(QVariant, before);
        QFETCH(QString, after);
        const QString path = test::productCatalogue();
        // Sets A1's notes to the row's starting value, including null, before the merge appends to
        // them.
        test::exec(path, QStringLiteral("UPDATE Products SET Notes = ? WHERE StockNo = 'A1'"), {before});
        MergeOptions options;
        options.note = QStringLiteral("run");
        mergeLines(path, {2, 3}, {"A1,New"}, options);
        QCOMPARE(product(path, "A1", "Notes").toString(), after);
    }

    // A file with a supplier column of its own: its value is stored where it has one, and the
    // supplier picked for the file fills in the rest; the change line names what was stored.
    void theFilesSupplierWinsOverThePickedOne()
    {
        const QString path = test::productCatalogue();
        MergeOptions options;
        options.supplier = QStringLiteral("Picked");
        // Choice 1 is the file's supplier column: A1 gets the file's "Zed", b2's empty field falls
        // back to "Picked", and the new N9 gets "Own".
        const MergeTotals totals = mergeLines(path, {2, 1}, {"A1,Zed", "b2,", "N9,Own"}, options);
        QCOMPARE(counts(totals), QStringLiteral("3/1/1"));
        QCOMPARE(product(path, "A1", "Supplier").toString(), QStringLiteral("Zed"));
        QCOMPARE(product(path, "b2", "Supplier").toString(), QStringLiteral("Picked"));
        QCOMPARE(product(path, "N9", "Supplier").toString(), QStringLiteral("Own"));
        // The change line quotes A1's stored "Acme" and the file's value that replaced it.
        QVERIFY2(product(path, "A1", "Notes").toString().contains(QStringLiteral("Changed: Supplier From 'Acme' To 'Zed'")),
                 qPrintable(product(path, "A1", "Notes").toString()));
    }

    // A merge stopped part-way keeps what it did; an open batch is committed when it ends.
    void stoppingKeepsWhatWasMerged()
    {
        // The inner scope ends with N2 merged but not committed; the merge, declared after the
        // connection, is destroyed first and commits that open batch.
        const QString path = test::productCatalogue();
        {
            Connection c;
            c.open(path);
            MergeTotals totals;
            ProductMerge merge(c, totals);
            merge.setMap(mapOf(kWhiteList));
            merge.merge({"N1", "1", "One", "", "1"}, 1);
            merge.commit();
            merge.merge({"N2", "1", "Two", "", "2"}, 2);
        }
        // Both products must exist after the scope, N1 from the explicit commit and N2 from
        // destruction.
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT COUNT(*) FROM Products WHERE StockNo IN ('N1','N2')")).toInt(), 2);
        if (test::backend() == test::Backend::File)
            QCOMPARE(test::scalar(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // On a server a failed statement ends the batch's whole transaction: a record the server
    // refuses is left out alone (told), and a connection cut in the middle of a batch loses
    // nothing; the counts are those of what is in the catalogue. The records come from a file
    // as the wizard reads them, each cut into the list the record before had: the batch
    // merged again is made of the records as they were read, not of what the list holds now.
    void aBatchOnTheServerSurvivesAFailedRecordAndACutLine_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::newRow("record refused") << "refuse";
        QTest::newRow("line cut") << "cut";
    }
    void aBatchOnTheServerSurvivesAFailedRecordAndACutLine()
    {
        // Only a server ends the whole transaction on a failed statement, so the file backend has
        // nothing to test here.
        if (test::backend() != test::Backend::Server)
            QSKIP("a file undoes a failed statement alone");
        QFETCH(QString, trouble);
        const QString path = test::productCatalogue();
        // The function is created in both cases; only the "refuse" case attaches it as a trigger,
        // so only then is inserting N2 refused.
        test::exec(path, QStringLiteral("CREATE FUNCTION refuse_n2() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                        "IF NEW.\"StockNo\" = 'N2' THEN RAISE EXCEPTION 'no N2 here'; END IF; RETURN NEW; END $$"));
        if (trouble == QLatin1String("refuse"))
            test::exec(path, QStringLiteral("CREATE TRIGGER refuse_n2 BEFORE INSERT ON \"Products\" FOR EACH ROW EXECUTE FUNCTION refuse_n2()"));
        Connection c;
        c.open(path);
        MergeTotals totals;
        ProductMerge merge(c, totals);
        merge.setMap(mapOf(kWhiteList));
        const QString file = test::writeFile(test::scratchFolder() + QStringLiteral("/batch.txt"),
                                             "N1,1,One,,1\nA1,2,Lamp shade,,4\nN2,1,Two,,2\nN3,1,Three,,3\n");
        TextLines lines;
        QVERIFY(lines.open(file));
        // The reader fills the same pieces list for every record, so the merge must keep its own
        // copy of each record in the batch to merge it again later.
        RecordReader reader(lines, QStringLiteral(","), 0, false);
        QStringList pieces;
        // True while the reader returns a line; false at the end of the file or on a read failure.
        auto read = [&] { return reader.next(pieces) == TextLines::Status::Line; };
        QVERIFY(read());
        merge.merge(pieces, 1);
        QVERIFY(read());
        // Records 1 and 2 (a new N1 and an edit of A1's cost to 4) now sit in an uncommitted
        // batch.
        merge.merge(pieces, 2);
        if (trouble == QLatin1String("cut")) {
            // Asks the merge's own connection for its server process id.
            StatementRun q(c, QStringLiteral("SELECT pg_backend_pid()"), {}, QStringLiteral("asking"));
            q.next();
            // The kill goes through a separate link, so the connection under test is cut while its
            // batch is still open.
            ServerLink(test::serverAddress()).run(QStringLiteral("SELECT pg_terminate_backend(?::integer)"), {q.value(0)}, QStringLiteral("cutting"));
        }
        bool told = false;
        QVERIFY(read());
        // In the refuse case merging N2 throws a Failure carrying the trigger's message; in the
        // cut case no failure may reach the caller.
        try {
            merge.merge(pieces, 3);
        } catch (const Failure &f) {
            told = f.description().contains(QStringLiteral("no N2 here"));
        }
        QCOMPARE(told, trouble == QLatin1String("refuse"));
        QVERIFY(read());
        merge.merge(pieces, 4);
        merge.commit();
        const bool refused = trouble == QLatin1String("refuse");
        QCOMPARE(test::joined(path, QStringLiteral("SELECT StockNo FROM Products WHERE StockNo LIKE 'N%' ORDER BY StockNo")),
                 refused ? QStringLiteral("N1,N3") : QStringLiteral("N1,N2,N3"));
        // A refused N2 is neither checked nor added, so the counts are 3/2/1 instead of 4/3/1.
        QCOMPARE(counts(totals), refused ? QStringLiteral("3/2/1") : QStringLiteral("4/3/1"));
        QCOMPARE(product(path, "A1", "Cost1").toDouble(), 4.0);
        // Merging the batch again must not write A1's cost change into its notes a second time.
        QCOMPARE(product(path, "A1", "Notes").toString().count(QStringLiteral("Changed: Cost1")), 1);
    }
};

TAVRO_TEST_MAIN(ProductMergeTest)
#include "tst_productmerge.moc"
