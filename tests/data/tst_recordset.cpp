#include "data/connection.h"
#include "base/errors.h"
#include "fixtures/fixturecatalogue.h"
#include "data/recordset.h"
#include "data/statement.h"

#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <QSqlQuery>

using namespace tavro;

namespace {
// Fills the Products of a new catalogue with `count` rows of StockNo, Retail and Notes.
void fillProducts(Connection &c, int count, const std::function<QVariantList(int)> &row)
{
    Transaction fill(c, QStringLiteral("filling"));
    for (int x = 1; x <= count; ++x)
        StatementRun(c, QStringLiteral("INSERT INTO Products (StockNo, Retail, Notes) VALUES (?, ?, ?)"), row(x), QStringLiteral("filling"));
    fill.commit();
}

int failureNumber(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Failure &f) {
        return f.number();
    }
    return 0;
}
} // namespace

class TestRecordset : public QObject
{
    Q_OBJECT

    QString path;
    const QString products = QStringLiteral("select PID,StockNo,Retail,Notes,Taxable from Products order by StockNo");

private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    void init()
    {
        test::useBackendOfRow();
        path = test::productCatalogue();
    }

    void positionsAndEnds()
    {
        Connection c;
        c.open(path);
        Recordset rs(c);
        QSignalSpy moves(&rs, &Recordset::moveComplete);
        rs.open(products);
        QCOMPARE(moves.count(), 1); // the first row after opening
        QCOMPARE(rs.recordCount(), 8);
        QCOMPARE(rs.absolutePosition(), 1);
        QVERIFY(!rs.bof() && !rs.eof());
        QCOMPARE(rs.value(QStringLiteral("stockno")).toString(), QStringLiteral("A1"));
        rs.movePrevious();
        QVERIFY(rs.bof());
        QCOMPARE(failureNumber([&] { rs.value(1); }), ErrorNo::NoCurrentRecord);
        QCOMPARE(failureNumber([&] { rs.movePrevious(); }), ErrorNo::NoCurrentRecord);
        rs.moveLast();
        QCOMPARE(rs.absolutePosition(), 8);
        QCOMPARE(rs.value(1).toString(), QStringLiteral("XAB12"));
        rs.moveNext();
        QVERIFY(rs.eof());
        QCOMPARE(rs.absolutePosition(), int(Recordset::PosEOF));
        QCOMPARE(moves.count(), 4);
        rs.moveTo(3);
        QCOMPARE(rs.value(1).toString(), QStringLiteral("abc")); // sorted without regard to case
    }

    void findGoesForwardFromTheCurrentRow()
    {
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(products);
        rs.find(QStringLiteral("[StockNo] like '*AB12*'"));
        QCOMPARE(rs.value(1).toString(), QStringLiteral("AB12-X"));
        rs.find(QStringLiteral("[StockNo] like '*AB12*'"));  // the current row matches: stays
        QCOMPARE(rs.absolutePosition(), 2);
        rs.moveNext();
        rs.find(QStringLiteral("[StockNo] like '*AB12*'"));
        QCOMPARE(rs.value(1).toString(), QStringLiteral("XAB12"));
        rs.moveTo(5);
        rs.find(QStringLiteral("StockNo = 'A1'"));            // only behind the current row
        QVERIFY(rs.eof());
        QVERIFY(rs.findFirst(QStringLiteral("StockNo = 'b2'")));
        QCOMPARE(rs.absolutePosition(), 4);
        QVERIFY(!rs.findFirst(QStringLiteral("StockNo = 'none'")));
        QVERIFY(rs.noMatch());
        QCOMPARE(rs.absolutePosition(), 4);
    }

    void filterSortAndBookmark()
    {
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(products);
        rs.setFilter(QStringLiteral("Taxable = True"));
        QCOMPARE(rs.recordCount(), 5);
        QCOMPARE(rs.absolutePosition(), 1);
        rs.setFilter(QString());
        QCOMPARE(rs.recordCount(), 8);

        rs.setSort(QStringLiteral("Retail,StockNo Desc"));
        QStringList order;
        for (int i = 0; i < rs.recordCount(); ++i)
            order << rs.valueAt(i, 1).toString();
        QCOMPARE(order, QStringList({"D5", "b2", "A1", "C3", "abc", "C4", "AB12-X", "XAB12"}));

        rs.moveTo(4);
        const auto mark = rs.bookmark();
        rs.setSort(QString());
        rs.moveFirst();
        rs.setBookmark(mark);
        QCOMPARE(rs.value(1).toString(), QStringLiteral("C3"));
        QCOMPARE(rs.absolutePosition(), 5);

        rs.moveLast();
        rs.requery();
        QCOMPARE(rs.absolutePosition(), 1);
        QCOMPARE(failureNumber([&] { rs.setSort(QStringLiteral("Colour")); }), ErrorNo::UnknownField);
    }

    void addNewThenCancelAndSave()
    {
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(products);
        rs.moveTo(2);
        rs.addNew();
        QCOMPARE(rs.recordCount(), 9);
        QCOMPARE(rs.absolutePosition(), 9);
        QVERIFY(rs.value(1).isNull());
        rs.setValue(QStringLiteral("StockNo"), QStringLiteral("NEW1"));
        rs.cancelUpdate();
        QCOMPARE(rs.recordCount(), 8);

        rs.addNew();
        rs.setValue(1, QStringLiteral("0NEW"));      // sorts first, but a new row stays at the end
        rs.setValue(2, QStringLiteral("$1,234.56789"));
        rs.setValue(4, true);
        rs.updateBatch();
        rs.moveLast();
        QCOMPARE(rs.value(1).toString(), QStringLiteral("0NEW"));
        QCOMPARE(rs.value(2).toDouble(), 1234.5679);
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT Taxable FROM Products WHERE StockNo='0NEW'")).toInt(), 1);
        QVERIFY(rs.value(0).toLongLong() > 0); // the table gave it an identifier
        rs.requery();
        QCOMPARE(rs.value(1).toString(), QStringLiteral("0NEW"));
        QCOMPARE(failureNumber([&] { rs.setValue(2, QStringLiteral("cheap")); }), ErrorNo::TypeMismatch);
    }

    void deleteAtBothEnds()
    {
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(products);
        rs.deleteCurrent();
        rs.moveNext();
        QCOMPARE(rs.value(1).toString(), QStringLiteral("AB12-X"));
        QCOMPARE(rs.recordCount(), 7);
        QCOMPARE(rs.absolutePosition(), 1);
        rs.moveLast();
        rs.deleteCurrent();
        rs.moveNext();
        QVERIFY(rs.eof());
        rs.moveLast();
        QCOMPARE(rs.value(1).toString(), QStringLiteral("D5"));
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 6);

        rs.setFilter(QStringLiteral("StockNo = 'C3'"));
        rs.deleteCurrent();
        rs.moveNext();
        QVERIFY(rs.eof() && rs.bof());
        QCOMPARE(failureNumber([&] { rs.deleteCurrent(); }), ErrorNo::NoCurrentRecord);
        QCOMPARE(failureNumber([&] { rs.moveFirst(); }), ErrorNo::NoCurrentRecord);
    }

    void failedBatchChangesNothing()
    {
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(products);
        rs.setValue(3, QStringLiteral("edited"));    // a change to an existing row
        rs.addNew();                                  // and a new row without its required stock number
        rs.setValue(2, 5);
        try {
            rs.updateBatch();
            QFAIL("saved a product without a stock number");
        } catch (const Failure &f) {
            QCOMPARE(f.number(), ErrorNo::ConstraintFailed);
            QVERIFY2(f.description().contains(QStringLiteral("StockNo must not be empty")), qPrintable(f.description()));
        }
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT Notes FROM Products WHERE StockNo='A1'")).toString(), QStringLiteral("cream"));
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 8);
        QVERIFY(rs.hasPendingChanges());              // what the user typed is still there
        QCOMPARE(rs.value(2).toDouble(), 5.0);
        rs.setValue(1, QStringLiteral("Z9"));
        rs.updateBatch();
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT Notes FROM Products WHERE StockNo='A1'")).toString(), QStringLiteral("edited"));
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 9);
    }

    void closedAndOpenObjects()
    {
        Connection c;
        c.open(path);
        Recordset rs(c);
        QCOMPARE(failureNumber([&] { rs.moveFirst(); }), ErrorNo::ObjectClosed);
        rs.open(products);
        QCOMPARE(failureNumber([&] { rs.open(products); }), ErrorNo::ObjectOpen);
        rs.close();
        QCOMPARE(failureNumber([&] { rs.close(); }), ErrorNo::ObjectClosed);
        rs.open(products);
        QCOMPARE(rs.recordCount(), 8);
    }

    void manyRowsAcrossPages()
    {
        // Enough rows that keys come in several pages and rows in several batches.
        const QString big = test::newCatalogue();
        Connection c;
        c.open(big);
        fillProducts(c, 3000, [](int x) {
            return QVariantList{QStringLiteral("S%1").arg((x * 7919) % 3001, 5, 10, QLatin1Char('0')), (x % 97) * 1.25,
                                x % 5 == 0 ? QVariant() : QVariant(QStringLiteral("n"))};
        });
        Recordset rs(c);
        rs.open(QStringLiteral("select PID,StockNo,Retail from Products order by Retail desc, StockNo"));
        QCOMPARE(rs.recordCount(), 3000);
        StatementRun q(c, QStringLiteral("SELECT PID FROM Products ORDER BY Retail DESC, StockNo"), {}, QStringLiteral("checking"));
        int i = 0;
        while (q.next())
            QCOMPARE(rs.valueAt(i++, 0).toLongLong(), q.value(0).toLongLong());

        rs.moveLast();
        const auto last = rs.bookmark();
        Recordset other(c);
        other.open(QStringLiteral("select PID,StockNo,Retail from Products order by Retail desc, StockNo"));
        other.setBookmark(last);                      // a row in a page this recordset never read
        QCOMPARE(other.absolutePosition(), 3000);
        other.moveFirst();
        other.find(QStringLiteral("StockNo = 'S01500'"));
        QCOMPARE(other.value(1).toString(), QStringLiteral("S01500"));
        const int at = other.absolutePosition();
        StatementRun check(c, QStringLiteral("SELECT StockNo FROM Products ORDER BY Retail DESC, StockNo LIMIT 1 OFFSET %1").arg(at - 1), {},
                           QStringLiteral("checking"));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("S01500"));
        other.moveNext();
        other.find(QStringLiteral("StockNo = 'S01500'"));
        QVERIFY(other.eof());

        other.setSort(QStringLiteral("StockNo Desc"));
        other.moveFirst();
        QCOMPARE(other.value(1).toString(), QStringLiteral("S03000"));
    }
    // A filter's count and its rows in order are the same for a small result (on a server, a
    // search the index serves is counted with its first keys in one statement) and a large one
    // (counted, then paged), at the edge between them too, and with blanks and ties in the order.
    void aFilterCountsAndOrdersAlike_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("order");
        const QString byNotes = QStringLiteral("Notes, StockNo");
        QTest::newRow("none found") << QStringLiteral("StockNo like '*S9*'") << 0 << byNotes;
        QTest::newRow("a few") << QStringLiteral("StockNo like '*S0001*'") << 10 << byNotes;
        QTest::newRow("more than a page") << QStringLiteral("StockNo like '*S00*'") << 999 << byNotes;
        QTest::newRow("just small") << QStringLiteral("StockNo like '*S0*' and Retail <= 1000") << 1000 << byNotes;
        QTest::newRow("just large") << QStringLiteral("StockNo like '*S0*' and Retail <= 1001") << 1001 << byNotes;
        QTest::newRow("large") << QStringLiteral("StockNo like '*S0*'") << 2000 << byNotes;
        QTest::newRow("by the key, backwards") << QStringLiteral("StockNo like '*S0*' and Retail <= 300") << 300 << QStringLiteral("PID desc");
        QTest::newRow("no part looked up") << QStringLiteral("Retail <= 400") << 400 << byNotes;
    }
    void aFilterCountsAndOrdersAlike()
    {
        const QString byNotes = QStringLiteral("Notes, StockNo");
        QFETCH(QString, filter);
        QFETCH(int, count);
        QFETCH(QString, order);
        const QString big = test::newCatalogue();
        Connection c;
        c.open(big);
        // Retail 1 to 2000; the order's column has blanks and ties.
        fillProducts(c, 2000, [](int x) {
            return QVariantList{QStringLiteral("S%1").arg(x, 5, 10, QLatin1Char('0')), x,
                                x % 7 == 0 ? QVariant() : QVariant(QStringLiteral("n%1").arg(x % 3))};
        });
        Recordset rs(c);
        rs.open(QStringLiteral("select PID,StockNo,Notes from Products order by ") + order);
        rs.setFilter(filter);
        QCOMPARE(rs.recordCount(), count);
        QStringList walked;
        if (count > 0)   // an empty result has no first row to move to
            for (rs.moveFirst(); !rs.eof(); rs.moveNext())
                walked << rs.value(1).toString();
        QCOMPARE(walked.size(), count);
        QStringList sorted = walked;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) {
            const int na = a.mid(1).toInt(), nb = b.mid(1).toInt();
            if (order != byNotes)   // products were added in stock-number order
                return na > nb;
            const QString ka = na % 7 == 0 ? QString() : QStringLiteral("n%1").arg(na % 3);
            const QString kb = nb % 7 == 0 ? QString() : QStringLiteral("n%1").arg(nb % 3);
            return ka != kb ? ka < kb : a < b;
        });
        QCOMPARE(walked, sorted);
        if (count > 0) {
            rs.moveLast();
            QCOMPARE(rs.absolutePosition(), count);
            QCOMPARE(rs.value(1).toString(), sorted.last());
        }
    }

    // A row found far from any row read before lands at its own place in the order (counted by
    // ranges of the order's columns, blanks first, ties by key), and its neighbours follow it:
    // for every row of orders with blanks and ties, filtered or not.
    void aFoundRowIsAtItsPlaceInTheOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        QTest::newRow("one column with ties") << "Retail" << "";
        QTest::newRow("two columns with blanks and ties") << "Notes, Retail" << "";
        QTest::newRow("blanks first, then by stock number") << "Retail, StockNo" << "";
        QTest::newRow("filtered") << "Notes, StockNo" << "Retail > 5";
    }
    void aFoundRowIsAtItsPlaceInTheOrder()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        const QString big = test::newCatalogue();
        Connection c;
        c.open(big);
        fillProducts(c, 400, [](int x) {
            return QVariantList{QStringLiteral("S%1").arg((x * 7919) % 401, 3, 10, QLatin1Char('0')),
                                x % 11 == 0 ? QVariant() : QVariant((x % 13) * 1.5),
                                x % 3 == 0 ? QVariant() : QVariant(QStringLiteral("n%1").arg(x % 4))};
        });
        Recordset all(c);
        all.open(QStringLiteral("select PID,StockNo,Retail,Notes from Products order by ") + order);
        if (!filter.isEmpty())
            all.setFilter(filter);
        QList<qint64> inOrder;
        for (all.moveFirst(); !all.eof(); all.moveNext())
            inOrder << all.value(0).toLongLong();
        QVERIFY(inOrder.size() > 100);
        for (int i = 0; i < inOrder.size(); i += 7) {
            Recordset rs(c);   // nothing read before: the place is counted
            rs.open(QStringLiteral("select PID,StockNo,Retail,Notes from Products order by ") + order);
            if (!filter.isEmpty())
                rs.setFilter(filter);
            QVERIFY(rs.findFirst(QStringLiteral("PID = %1").arg(inOrder.at(i))));
            QCOMPARE(rs.absolutePosition(), i + 1);
            rs.moveNext();
            if (i + 1 < inOrder.size())
                QCOMPARE(rs.value(0).toLongLong(), inOrder.at(i + 1));
            rs.movePrevious();
            rs.movePrevious();
            if (i > 0)
                QCOMPARE(rs.value(0).toLongLong(), inOrder.at(i - 1));
        }
    }

    void walkingThroughAndBackKeepsTheCacheBounded_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("stock number with ties") << "StockNo";
        QTest::newRow("two columns, blanks first") << "Supplier, StockNo";
        QTest::newRow("descending") << "Retail desc, StockNo";
    }
    void walkingThroughAndBackKeepsTheCacheBounded()
    {
        QFETCH(QString, order);
        // Stock numbers with ties and suppliers with blanks, so pages meet among equal values.
        const QString big = test::newCatalogue();
        Connection c;
        c.open(big);
        {
            Transaction fill(c, QStringLiteral("filling"));
            for (int x = 1; x <= 2000; ++x)
                StatementRun(c, QStringLiteral("INSERT INTO Products (StockNo, Supplier, Retail) VALUES (?, ?, ?)"),
                             {QStringLiteral("s%1").arg((x * 7919) % 700, 4, 10, QLatin1Char('0')),
                              x % 3 == 0 ? QVariant() : QVariant(QStringLiteral("sup%1").arg(x % 4)), (x % 97) * 1.25},
                             QStringLiteral("filling"));
            fill.commit();
        }
        // The order the window promises: blanks first, ties in the order the rows were added.
        QString expectedOrder = order;
        if (test::backend() == test::Backend::Server)
            expectedOrder.replace(QStringLiteral("Supplier"), QStringLiteral("Supplier NULLS FIRST"));
        StatementRun q(c, QStringLiteral("SELECT PID FROM Products ORDER BY %1, rowid").arg(expectedOrder), {}, QStringLiteral("checking"));
        QVector<qint64> expected;
        while (q.next())
            expected << q.value(0).toLongLong();
        Recordset rs(c);
        rs.setCacheLimits(300, 40);
        rs.open(QStringLiteral("select PID, StockNo from Products order by %1").arg(order));
        QCOMPARE(rs.recordCount(), 2000);
        for (int i = 0; i < 2000; ++i) {
            QCOMPARE(rs.absolutePosition(), i + 1);
            QCOMPARE(rs.value(0).toLongLong(), expected.at(i));
            rs.moveNext();
        }
        QVERIFY(rs.eof());
        for (int i = 1999; i >= 0; --i) {
            rs.movePrevious();
            QCOMPARE(rs.value(0).toLongLong(), expected.at(i));
        }
        QVERIFY(rs.cache().keyCount() <= 300);
        QVERIFY(rs.cache().rowCount() <= 40);
        // A bookmark taken at the far end is found again with nothing of it cached.
        rs.moveLast();
        const auto last = rs.bookmark();
        rs.moveFirst();
        rs.setBookmark(last);
        QCOMPARE(rs.absolutePosition(), 2000);
    }
};

TAVRO_TEST_MAIN(TestRecordset)
#include "tst_recordset.moc"
