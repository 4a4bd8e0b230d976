#include "base/errors.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/serverlink.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "fixtures/fixturecatalogue.h"
#include "trading/receiving.h"
#include "trading/stockchanges.h"

#include <QProcess>
#include <QtTest>
#include <thread>

using namespace tavro;
using test::failureOf;

// Several tills on one catalogue: stock counted once whatever the line to the server does,
// deadlocks settled without a word to the user, and whole shops' days run by real tills.
class TillsTest : public QObject
{
    Q_OBJECT

    QString address;

    QString scalar(const QString &sql) { return test::asText(test::scalar(address, sql), QStringLiteral("-")); }
    qint64 keyOf(Connection &c, const QString &table, const QString &where)
    {
        StatementRun q(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(c.dialect().rowKey(), table, where), {}, QStringLiteral("test"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

private slots:
    void init()
    {
        test::backend() = test::Backend::Server;
        address = test::productCatalogue();
        test::exec(address, QStringLiteral("INSERT INTO Inventory ([Product Id], Number) VALUES ('A1', 10)"));
        test::exec(address, QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID, NumberOrdered) VALUES ('R7', 'C4', 6)"));
    }

    // The server makes a save and the line breaks before its answer comes back. When the
    // server can be asked again at once, the save is told saved; when it cannot, the user is
    // told it is not known, keeps the typing, and saves again later: it is there once.
    void aSaveWhoseAnswerIsLostIsThereOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("unreachable");
        for (const char *change : {"sale", "receipt", "edit"}) {
            QTest::addRow("%s, server back at once", change) << QString::fromLatin1(change) << 0;
            QTest::addRow("%s, server away a while", change) << QString::fromLatin1(change) << 1;
        }
    }
    void aSaveWhoseAnswerIsLostIsThereOnce()
    {
        QFETCH(QString, change);
        QFETCH(int, unreachable);
        Connection c;
        c.open(address);
        Recordset sales(c), products(c);
        sales.open(QStringLiteral("select [Sales Product ID],[Number Sold] from Sales order by [Sales Product ID]"));
        products.open(QStringLiteral("select StockNo,ProdName from Products order by StockNo"));
        const qint64 lot = keyOf(c, QStringLiteral("Inventory"), QStringLiteral("[Product Id] = 'A1'"));
        LineToReceive line;
        line.lineKey = keyOf(c, QStringLiteral("Orders"), QStringLiteral("[Order ID] = 'R7'"));
        line.stockNo = QStringLiteral("C4");
        line.quantity = 6;
        line.receivedBefore = 0;
        const QString receiptKey = WriteKeys::make(c);

        std::function<void()> save;
        if (change == QLatin1String("sale")) {
            sales.addNew();
            sales.setValue(QStringLiteral("Sales Product ID"), QStringLiteral("A1"));
            sales.setValue(QStringLiteral("Number Sold"), 3);
            save = [&] {
                sales.updateBatch([&](const QList<Recordset::WrittenRow> &rows) {
                    for (const Recordset::WrittenRow &r : rows)
                        recordSale(c, r.key, lot);
                });
            };
        } else if (change == QLatin1String("receipt")) {
            save = [&] { receiveLines(c, {line}, receiptKey); };
        } else {
            products.moveFirst();
            products.setValue(QStringLiteral("ProdName"), QStringLiteral("Mine"));
            save = [&] { products.updateBatch(); };
        }

        ServerLink::loseNextCommitAnswer(unreachable);
        const Failure first = failureOf(save);
        if (unreachable) {
            QCOMPARE(first.number(), ErrorNo::SaveUnconfirmed);
            QVERIFY2(first.description().contains(QStringLiteral("it is saved once, never twice")), qPrintable(first.description()));
            // The typing is kept, and saved again.
            QVERIFY(change == QLatin1String("receipt") || sales.hasPendingChanges() || products.hasPendingChanges());
            QCOMPARE(failureOf(save).number(), 0);
        } else {
            QCOMPARE(first.number(), 0);
        }
        QVERIFY(!sales.hasPendingChanges() && !products.hasPendingChanges());
        // Saved once: one sale of 3, one receipt of 6, one name.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) || '/' || coalesce(sum([Number Sold]), 0) FROM Sales")),
                 change == QLatin1String("sale") ? QStringLiteral("1/3") : QStringLiteral("0/0"));
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'A1'")),
                 change == QLatin1String("sale") ? QStringLiteral("7") : QStringLiteral("10"));
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory || '/' || coalesce(Received, 0) FROM Products, Orders "
                                       "WHERE StockNo = 'C4' AND [Order ID] = 'R7'")),
                 change == QLatin1String("receipt") ? QStringLiteral("56/6") : QStringLiteral("50/0"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Products WHERE ProdName = 'Mine'")),
                 change == QLatin1String("edit") ? QStringLiteral("1") : QStringLiteral("0"));
        // The recordset shows what was saved, once.
        if (change == QLatin1String("sale"))
            QCOMPARE(sales.recordCount(), 1);
    }

    // Two tills take the same two products in opposite orders: the server undoes one
    // transaction to settle the deadlock, and the program runs it again; both count.
    void aDeadlockIsSettledByRunningTheTransactionAgain()
    {
        Connection mine;
        mine.open(address);
        const QString doing = QStringLiteral("selling");
        std::atomic<bool> holding{false};
        std::thread other([&] {
            Connection theirs;
            theirs.open(address);
            Transaction t(theirs, doing);
            StatementRun(theirs, QStringLiteral("UPDATE Products SET Inventory = Inventory - 1 WHERE StockNo = 'C3'"), {}, doing);
            holding = true;
            QThread::msleep(600);   // this till waits second: the server settles the deadlock on the first
            StatementRun(theirs, QStringLiteral("UPDATE Products SET Inventory = Inventory - 1 WHERE StockNo = 'A1'"), {}, doing);
            t.commit();
        });
        while (!holding)
            QThread::msleep(5);
        const int before = transactionsRunAgain();
        int tries = 0;
        runTransaction(mine, doing, [&] {
            ++tries;
            StatementRun(mine, QStringLiteral("UPDATE Products SET Inventory = Inventory - 2 WHERE StockNo = 'A1'"), {}, doing);
            StatementRun(mine, QStringLiteral("UPDATE Products SET Inventory = Inventory - 2 WHERE StockNo = 'C3'"), {}, doing);
        });
        other.join();
        QCOMPARE(tries, 2);
        QCOMPARE(transactionsRunAgain(), before + 1);
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'A1'")), QStringLiteral("7"));
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'C3'")), QStringLiteral("37"));
    }

    // Real tills, each its own process, selling, ordering, receiving and editing the same
    // products: every stock figure adds up to what the tills were told, no edit is lost, and
    // every refusal was told. (scripts/tills runs sixteen, with the server restarted midway.)
    void tillsAtWorkOnOneCatalogue_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<int>("tills");
        QTest::newRow("four tills on a server") << true << 4;
        QTest::newRow("two copies on a file") << false << 2;
    }
    void tillsAtWorkOnOneCatalogue()
    {
        QFETCH(bool, onServer);
        QFETCH(int, tills);
        const QString till = QStringLiteral(TAVRO_TILL);
        const QString shop = onServer ? test::newServerDatabase() : test::scratchFolder() + QStringLiteral("/shop.db");
        QFile::remove(shop);
        auto run = [&](const QStringList &args) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(till, args);
            QVERIFY(p.waitForFinished(240000));
            const QString out = QString::fromUtf8(p.readAll());
            qInfo().noquote() << out.trimmed();
            QVERIFY2(p.exitCode() == 0, qPrintable(out));
        };
        run({QStringLiteral("prepare"), shop});
        QList<QProcess *> running;
        QStringList logs;
        for (int i = 1; i <= tills; ++i) {
            logs << test::scratchFolder() + QStringLiteral("/till%1.log").arg(i);
            auto *p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(till, {QStringLiteral("run"), shop, QString::number(i), QStringLiteral("200"), QString::number(i * 7919), logs.last()});
            running << p;
        }
        for (QProcess *p : std::as_const(running)) {
            QVERIFY(p->waitForFinished(240000));
            QCOMPARE(p->exitCode(), 0);
            delete p;
        }
        run(QStringList{QStringLiteral("check"), shop} + logs);
    }
};

QTEST_GUILESS_MAIN(TillsTest)
#include "tst_tills.moc"
