/*
 * Tests the filter language of Recordset::setFilter against the eight-product fixture. Each
 * accepted row pairs a statement and a criteria text with the first-column values expected in the
 * recordset's order. Each refused row must raise a numbered Failure and leave the recordset
 * unfiltered. Criteria::quote is checked by filtering on a quoted apostrophe name.
 */
#include "data/connection.h"
#include "data/criteria.h"
#include "base/errors.h"
#include "fixtures/fixturecatalogue.h"
#include "data/recordset.h"

using namespace tavro;

// path is made once in initTestCase and shared by every test; none of them writes to it.
class TestCriteria : public QObject
{
    Q_OBJECT

    QString path;

    // The stock numbers (or order ids) a filter leaves, in the recordset's order.
    QStringList matches(const QString &statement, const QString &criteria)
    {
        // Each call opens a new Connection and Recordset, filters, then reads column 0 of every
        // record left, using recordCount after the filter.
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(statement);
        rs.setFilter(criteria);
        QStringList out;
        for (int i = 0; i < rs.recordCount(); ++i)
            out << rs.valueAt(i, 0).toString();
        return out;
    }

private slots:
    void initTestCase() { path = test::productCatalogue(); }

    void filtersFindTheRightRows_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QStringList>("expected");
        const QString products = QStringLiteral("select StockNo,PID from Products order by StockNo");
        const QString orders = QStringLiteral("select [Order ID] from Orders order by [Order ID]");
        // The quoted '2' is compared to the numeric PID and still finds its row.
        QTest::newRow("pid quoted") << products << "[PID] = '2'" << QStringList{"AB12-X"};
        QTest::newRow("bare name") << products << "StockNo = 'A1'" << QStringList{"A1"};
        QTest::newRow("case ignored") << products << "stockno = 'ABC'" << QStringList{"abc"};
        QTest::newRow("order id") << orders << "[Order ID] = '1005'" << QStringList{"1005"};
        // '*' stands for any run of characters: 1005, 2001 and 3100 contain "00", and 77 does not.
        QTest::newRow("order id lower case like") << orders << "[order id] like '*00*'" << QStringList{"1005", "2001", "3100"};
        QTest::newRow("two blanks like") << products << "[StockNo]  like '*AB12*'" << QStringList{"AB12-X", "XAB12"};
        // '**' matches every row; the list also shows the order by StockNo ignoring case (abc
        // before b2, XAB12 last).
        QTest::newRow("empty like matches all") << products << "[StockNo]  like '**'"
                                                << QStringList{"A1", "AB12-X", "abc", "b2", "C3", "C4", "D5", "XAB12"};
        // A1, AB12-X and b2 match on a name or description starting "Lamp", and abc matches on
        // "Lamp oil". XAB12's "Floor lamp" and "Tall lamp" do not start with it.
        QTest::newRow("or over two fields") << products << "ProdName like 'Lamp*' or ProdDesc like 'Lamp*'"
                                            << QStringList{"A1", "AB12-X", "abc", "b2"};
        // Needs Retail above 20 and taxable: 35 and 99.99 qualify. C4 at 20.01 is not taxable, and
        // abc and C3 at exactly 20 are not above 20.
        QTest::newRow("quoted number against money") << products << "Retail > '20' and Taxable = True"
                                                     << QStringList{"AB12-X", "XAB12"};
        QTest::newRow("yes no two blanks") << products << "[Taxable]  = True"
                                           << QStringList{"A1", "AB12-X", "abc", "C3", "XAB12"};
        // The three products stored with no notes.
        QTest::newRow("null") << products << "Notes =Null" << QStringList{"AB12-X", "abc", "C3"};
        QTest::newRow("not null") << products << "Notes <>Null" << QStringList{"A1", "b2", "C4", "D5", "XAB12"};
        QTest::newRow("apostrophe") << products << "Supplier = 'O''Brien Supply'" << QStringList{"b2", "C3"};
        // and binds tighter than or: A1 or (D5 and Retail > 1000), so only A1.
        QTest::newRow("and before or") << products << "StockNo = 'A1' or StockNo = 'D5' and Retail > '1000'"
                                       << QStringList{"A1"};
        // Parentheses group the or first: of A1 at 12.5 and D5 at 3.25, only D5 is under 5.
        QTest::newRow("parentheses") << products << "(StockNo = 'A1' or StockNo = 'D5') and Retail < 5"
                                     << QStringList{"D5"};
        // '%' is a literal character here, so "100% cotton towel" matches and "1000 pins" does
        // not.
        QTest::newRow("sql wildcard is literal") << products << "ProdName like '100%*'" << QStringList{"C3"};
        QTest::newRow("underscore is literal") << products << "ProdName like '*_*'" << QStringList{};
        // '?' is exactly one character: A1 matches, and a longer stock number ending in 1 would
        // not.
        QTest::newRow("question mark one char") << products << "StockNo like '?1'" << QStringList{"A1"};
        // not like 'Z*' drops Zed's three products and <> 'Acme' drops Acme's three, leaving
        // O'Brien Supply's b2 and C3.
        QTest::newRow("not like") << products << "Supplier not like 'Z*' and Supplier <> 'Acme'" << QStringList{"b2", "C3"};
        // Empty text matches the same three rows as Null, the products whose notes were never
        // stored.
        QTest::newRow("empty text finds nothing stored") << products << "Notes = ''" << QStringList{"AB12-X", "abc", "C3"};
        // The doubled apostrophe keeps the whole text one value, so the SQL inside it is just a
        // stock number that no row has.
        QTest::newRow("sql in a value is just text") << products << "StockNo = 'A1'' OR 1=1 --'" << QStringList{};
        QTest::newRow("double quotes") << products << "StockNo = \"b2\"" << QStringList{"b2"};
        // '$20.00' is read as 20, so rows with 20 ≤ Retail < 21 are left: abc and C3 at 20, C4 at
        // 20.01.
        QTest::newRow("dollar value") << products << "Retail >= '$20.00' and Retail < 21" << QStringList{"abc", "C3", "C4"};
    }
    void filtersFindTheRightRows()
    {
        QFETCH(QString, statement);
        QFETCH(QString, criteria);
        QFETCH(QStringList, expected);
        QCOMPARE(matches(statement, criteria), expected);
    }

    void quotingAValueFindsItsRow()
    {
        // Wraps the value in single quotes and doubles the apostrophe inside it.
        QCOMPARE(Criteria::quote(QStringLiteral("O'Brien Supply")), QStringLiteral("'O''Brien Supply'"));
        QCOMPARE(matches(QStringLiteral("select Name from Supplier"),
                         QStringLiteral("name = ") + Criteria::quote(QStringLiteral("O'Brien Supply"))),
                 QStringList{"O'Brien Supply"});
    }

    // Each row gives the criteria text, the ErrorNo it must fail with, and a fragment its
    // description must contain.
    void badTextsSayWhatIsWrong_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown field") << "Colour = 'red'" << int(ErrorNo::UnknownField) << "no field named \"Colour\" in Products";
        QTest::newRow("no value") << "StockNo =" << int(ErrorNo::BadCriteria) << "value for StockNo";
        QTest::newRow("open quote") << "StockNo = 'A1" << int(ErrorNo::BadCriteria) << "no closing '";
        QTest::newRow("statement after") << "StockNo = 'A1'; DROP TABLE Products" << int(ErrorNo::BadCriteria) << "does not belong";
        QTest::newRow("text against money") << "Retail > 'cheap'" << int(ErrorNo::BadCriteria) << "not a number";
        QTest::newRow("open parenthesis") << "(StockNo = 'A1'" << int(ErrorNo::BadCriteria) << "no matching";
        QTest::newRow("yes no ordered") << "Taxable > True" << int(ErrorNo::BadCriteria) << "yes/no";
        QTest::newRow("dangling or") << "StockNo = 'A1' or" << int(ErrorNo::BadCriteria) << "field name should follow";
        QTest::newRow("no field") << "1 = 1" << int(ErrorNo::BadCriteria) << "field name was expected";
        QTest::newRow("open bracket") << "[StockNo = 'A1'" << int(ErrorNo::BadCriteria) << "closing \"]\"";
        QTest::newRow("bare word value") << "StockNo = A1" << int(ErrorNo::BadCriteria) << "single quotes";
        QTest::newRow("null ordered") << "Notes > Null" << int(ErrorNo::BadCriteria) << "Null can only";
        QTest::newRow("trailing word") << "StockNo = 'A1' please" << int(ErrorNo::BadCriteria) << "should end";
    }
    void badTextsSayWhatIsWrong()
    {
        QFETCH(QString, criteria);
        QFETCH(int, number);
        QFETCH(QString, says);
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(QStringLiteral("select * from Products order by StockNo"));
        // The recordset is moved off its first record before the refused filter is applied.
        rs.moveLast();
        try {
            rs.setFilter(criteria);
            QFAIL("the filter was accepted");
        } catch (const Failure &f) {
            QCOMPARE(f.number(), number);
            QVERIFY2(f.description().contains(says), qPrintable(f.description()));
        }
        // A refused filter leaves the recordset as it was.
        QCOMPARE(rs.recordCount(), 8);
        QCOMPARE(rs.filter(), QString());
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 8);
    }
};

TAVRO_TEST_MAIN(TestCriteria)
#include "tst_criteria.moc"
