#include "base/errors.h"
#include "data/bulkundo.h"
#include "data/cataloguecopy.h"
#include "data/connection.h"
#include "data/serverlink.h"
#include "data/statement.h"
#include "fixtures/fixturecatalogue.h"

#include <QtTest>

using namespace tavro;
using test::failureOf;

namespace {

QString withUser(QString address, const QString &user)
{
    return address.replace(QStringLiteral("postgresql://tavro@"), QStringLiteral("postgresql://%1@").arg(user));
}
} // namespace

// A catalogue on a database server: what a shop meets when it connects, and when the server
// goes away under it.
class ServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::backend() = test::Backend::Server; }
    void cleanup() { ServerLink::setPasswordPrompt({}); }

    void anEmptyDatabaseBecomesACatalogue()
    {
        const QString address = test::newServerDatabase();
        {
            Connection c;
            c.open(address);
            QVERIFY(c.isServer());
            QCOMPARE(c.tables().size(), Schema::tableNames().size());
            QCOMPARE(c.columns(QStringLiteral("products")).size(), Schema::productColumns().size());
            QCOMPARE(c.columns(QStringLiteral("Orders")).at(0).name, QStringLiteral("Order ID"));   // the catalogue's own spelling
            StatementRun add(c, QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES (?, ?)"), {QStringLiteral("A1"), QStringLiteral("Lamp")},
                             QStringLiteral("adding"));
            QVERIFY(add.lastInsertId() > 0);
        }
        // Opened again: the tables are there, nothing is made twice.
        Connection again;
        again.open(address);
        QCOMPARE(test::scalar(address, QStringLiteral("SELECT ProdName FROM Products WHERE StockNo = 'a1'")).toString(), QStringLiteral("Lamp"));
    }

    void aDatabaseOfOtherTablesIsRefusedByName()
    {
        const QString address = test::newServerDatabase();
        {
            ServerLink raw(address);
            raw.run(QStringLiteral("CREATE TABLE payroll (id integer)"), {}, QStringLiteral("setting up"));
            raw.run(QStringLiteral("CREATE TABLE ledger (id integer)"), {}, QStringLiteral("setting up"));
        }
        Connection c;
        const Failure f = failureOf([&] { c.open(address); });
        QCOMPARE(f.number(), ErrorNo::NotACatalogue);
        QVERIFY2(f.description().contains(QStringLiteral("ledger, payroll")), qPrintable(f.description()));
        QVERIFY(!c.isOpen());
        // Nothing was added to it.
        ServerLink raw(address);
        const auto tables = raw.run(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"), {},
                                    QStringLiteral("checking"));
        QCOMPARE(tables.rows.at(0).at(0).toInt(), 2);
    }

    void anOlderLayoutIsBroughtUpToDate()
    {
        const QString address = test::newCatalogue();
        test::exec(address, QStringLiteral("INSERT INTO Orders (\"Order ID\", NumberOrdered, \"Date Received\") VALUES ('7', 4, '2026-01-02')"));
        {
            ServerLink raw(address);
            raw.run(QStringLiteral("ALTER TABLE \"Orders\" DROP COLUMN \"Received\""), {}, QStringLiteral("making an older layout"));
        }
        Connection c;
        c.open(address);
        QVERIFY(c.columns(QStringLiteral("Orders")).find(QStringLiteral("Received")));
        QCOMPARE(test::scalar(address, QStringLiteral("SELECT Received FROM Orders WHERE \"Order ID\" = '7'")).toInt(), 4);
    }

    // Each failure to connect says which it is, and never shows the password.
    void connectingFailsPlainly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("answer");   // typed at the password prompt
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("says");
        const QString server = test::serverAddress();
        QTest::newRow("no server there") << "postgresql://tavro@/postgres?host=/nonexistent/folder" << "" << ErrorNo::ServerUnreachable
                                         << "cannot be reached";
        QTest::newRow("no such database") << test::serverAddress(QStringLiteral("no_such_shop")) << "" << ErrorNo::ServerUnreachable
                                          << "no such database";
        QTest::newRow("wrong password") << withUser(server, QStringLiteral("tavro_password")) << "wrong horse" << ErrorNo::LoginRefused
                                        << "refused the login";
        QTest::newRow("no password given") << withUser(server, QStringLiteral("tavro_password")) << "" << ErrorNo::LoginRefused
                                           << "refused the login";
    }
    void connectingFailsPlainly()
    {
        QFETCH(QString, address);
        QFETCH(QString, answer);
        QFETCH(int, number);
        QFETCH(QString, says);
        int asked = 0;
        ServerLink::setPasswordPrompt([&](const QString &) {
            ++asked;
            return answer;
        });
        Connection c;
        const Failure f = failureOf([&] { c.open(address); });
        QCOMPARE(f.number(), number);
        QVERIFY2(f.description().contains(says), qPrintable(f.description()));
        QVERIFY(!f.description().contains(QStringLiteral("horse")));
        QVERIFY(asked <= 1);
        QVERIFY(!c.isOpen());
    }

    void aPasswordIsAskedOnceAndNeverKeptInTheAddress()
    {
        // A database of the login's own, as a shop's administrator would make it.
        const QString database = QStringLiteral("owned%1").arg(QCoreApplication::applicationPid());
        ServerLink admin(test::serverAddress());
        admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database), {}, QStringLiteral("setting up"));
        admin.run(QStringLiteral("CREATE DATABASE %1 OWNER tavro_password").arg(database), {}, QStringLiteral("setting up"));
        const QString address = withUser(test::serverAddress(database), QStringLiteral("tavro_password"));
        int asked = 0;
        ServerLink::setPasswordPrompt([&](const QString &shown) {
            ++asked;
            return shown.contains(QStringLiteral("tavro_password")) ? QStringLiteral("right horse") : QString();
        });
        Connection c;
        c.open(address);
        QCOMPARE(asked, 1);
        QVERIFY(c.isOpen());
        QVERIFY(!c.path().contains(QStringLiteral("horse")));
        // A password written into the address is left out of what is shown.
        QCOMPARE(ServerLink::shownAddress(QStringLiteral("postgresql://ann:secret@shop.example:5432/shop?sslmode=require&password=other")),
                 QStringLiteral("postgresql://ann@shop.example:5432/shop?sslmode=require"));
    }

    // A bulk change on a server is undone from the rows' before-images the server kept in the
    // change's own transactions: added rows go, changed rows and deleted rows come back; a row
    // another machine changed since stops the undo, named, with nothing put back.
    void aBulkChangeIsUndoneFromItsBeforeImages_data()
    {
        QTest::addColumn<bool>("changedSince");
        QTest::addColumn<QString>("edited");   // the product another machine changed since
        QTest::newRow("nothing changed since") << false << "";
        QTest::newRow("another machine changed a row since") << true << "A1";
        QTest::newRow("another machine changed an added row since") << true << "NEW1";
    }
    void aBulkChangeIsUndoneFromItsBeforeImages()
    {
        QFETCH(bool, changedSince);
        QFETCH(QString, edited);
        const QString address = test::productCatalogue();
        const QStringList before = test::column(address, QStringLiteral("SELECT StockNo || '=' || coalesce(Notes, '') || '/' || Retail "
                                                                         "FROM Products ORDER BY PID"));
        {
            Connection c;
            c.open(address);
            BulkUndo undo(address);
            QVERIFY(undo.begin(c, QStringLiteral("Price Lists")));
            Transaction batch(c, QStringLiteral("importing"));
            StatementRun(c, QStringLiteral("UPDATE Products SET Retail = Retail * 2, Notes = 'imported' WHERE Supplier = 'Acme'"), {},
                         QStringLiteral("importing"));
            StatementRun(c, QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES ('NEW1', 'New lamp')"), {}, QStringLiteral("importing"));
            StatementRun(c, QStringLiteral("DELETE FROM Products WHERE StockNo = 'C4'"), {}, QStringLiteral("importing"));
            batch.commit();
            undo.finish(&c);
        }
        // A save made outside the change is kept out of its log.
        test::exec(address, QStringLiteral("UPDATE Products SET Notes = 'kept' WHERE StockNo = 'XAB12'"));
        if (changedSince)
            test::exec(address, QStringLiteral("UPDATE Products SET Notes = 'edited at till 2' WHERE StockNo = '%1'").arg(edited));
        const QStringList after = test::column(address, QStringLiteral("SELECT StockNo FROM Products ORDER BY PID"));

        const std::optional<BulkUndo::Change> last = BulkUndo(address).last();
        QVERIFY(last);
        QCOMPARE(last->name, QStringLiteral("Price Lists"));
        Connection c;
        c.open(address);
        int all = 0;
        const QStringList since = BulkUndo(address).writtenSince(c, *last, 5, &all);
        QCOMPARE(all, changedSince ? 1 : 0);
        if (changedSince) {
            QCOMPARE(since, QStringList{QStringLiteral("Products ") + edited});
            const Failure f = failureOf([&] { BulkUndo(address).restore(c, *last); });
            QCOMPARE(f.number(), ErrorNo::RecordChanged);
            QVERIFY2(f.description().contains(QStringLiteral("Products ") + edited), qPrintable(f.description()));
            QCOMPARE(test::column(address, QStringLiteral("SELECT StockNo FROM Products ORDER BY PID")), after);
            return;
        }
        BulkUndo(address).restore(c, *last);
        QStringList expected = before;
        expected.replace(expected.indexOf(QRegularExpression(QStringLiteral("^XAB12=.*"))), QStringLiteral("XAB12=kept/99.99"));
        // C4 comes back with its own key, so in its own place.
        QCOMPARE(test::column(address, QStringLiteral("SELECT StockNo || '=' || coalesce(Notes, '') || '/' || Retail FROM Products ORDER BY PID")),
                 expected);
        QVERIFY(!BulkUndo(address).last());
    }

    // A shop moves to the server in one step, and back into a file: every record of every
    // table, the keys kept, and a new record after the copy gets the next key.
    void aCatalogueMovesToTheServerAndBack()
    {
        test::backend() = test::Backend::File;
        const QString file = test::productCatalogue();
        test::backend() = test::Backend::Server;
        const QString server = test::newServerDatabase();
        {
            Connection from, to;
            from.open(file);
            to.open(server);
            copyCatalogueRecords(from, to);
            // A second copy into the same catalogue is refused: it holds records now.
            const Failure again = failureOf([&] { copyCatalogueRecords(from, to); });
            QCOMPARE(again.number(), ErrorNo::ObjectOpen);
            StatementRun add(to, QStringLiteral("INSERT INTO Products (StockNo) VALUES ('AFTER')"), {}, QStringLiteral("adding"));
            QCOMPARE(add.lastInsertId(), 9);
        }
        const QString rows = QStringLiteral("SELECT PID || ':' || StockNo || ':' || coalesce(Notes, '') FROM Products WHERE StockNo <> 'AFTER' ORDER BY PID");
        QCOMPARE(test::column(server, rows), test::column(file, rows));
        QCOMPARE(test::column(server, QStringLiteral("SELECT Name FROM Supplier ORDER BY SID")),
                 QStringList({QStringLiteral("Acme"), QStringLiteral("O'Brien Supply"), QStringLiteral("Zed")}));

        test::backend() = test::Backend::File;
        const QString back = test::newCatalogue();
        test::backend() = test::Backend::Server;
        {
            Connection from, to;
            from.open(server);
            to.open(back);
            copyCatalogueRecords(from, to);
        }
        QCOMPARE(test::column(back, rows), test::column(file, rows));
        QCOMPARE(test::scalar(back, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 9);
    }

    // A table of more rows than one page of the copy comes over whole, page after page.
    void aLargeTableIsCopiedPageByPage()
    {
        test::backend() = test::Backend::File;
        const QString file = test::newCatalogue();
        test::backend() = test::Backend::Server;
        {
            Connection c;
            c.open(file);
            Transaction fill(c, QStringLiteral("filling"));
            for (int i = 1; i <= 5003; ++i)
                StatementRun(c, QStringLiteral("INSERT INTO Products (StockNo, Retail) VALUES (?, ?)"), {QStringLiteral("P%1").arg(i), i * 0.5},
                             QStringLiteral("filling"));
            fill.commit();
        }
        const QString server = test::newServerDatabase();
        {
            Connection from, to;
            from.open(file);
            to.open(server);
            copyCatalogueRecords(from, to);
        }
        QCOMPARE(test::scalar(server, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 5003);
        QCOMPARE(test::scalar(server, QStringLiteral("SELECT sum(Retail) FROM Products")).toDouble(), 5003 * 5004 / 4.0);
        QCOMPARE(test::scalar(server, QStringLiteral("SELECT StockNo FROM Products WHERE PID = 5003")).toString(), QStringLiteral("P5003"));
    }

    void aLostConnectionIsToldAndWritesNothing()
    {
        const QString address = test::productCatalogue();
        Connection c;
        c.open(address);
        const qint64 pid = [&] {
            StatementRun q(c, QStringLiteral("SELECT pg_backend_pid()"), {}, QStringLiteral("asking"));
            q.next();
            return q.value(0).toLongLong();
        }();
        {
            Transaction t(c, QStringLiteral("changing"));
            StatementRun(c, QStringLiteral("UPDATE Products SET Notes = 'half done' WHERE StockNo = 'A1'"), {}, QStringLiteral("changing"));
            ServerLink(test::serverAddress()).run(QStringLiteral("SELECT pg_terminate_backend(?::integer)"), {pid}, QStringLiteral("cutting the line"));
            const Failure f = failureOf([&] { StatementRun(c, QStringLiteral("UPDATE Products SET Notes = 'more' WHERE StockNo = 'b2'"), {},
                                                           QStringLiteral("saving the product")); });
            QCOMPARE(f.number(), ErrorNo::ConnectionLost);
            QVERIFY2(f.description().contains(QStringLiteral("connection to the server was lost while saving the product")),
                     qPrintable(f.description()));
        }
        // The next command connects again, on the same connection.
        StatementRun again(c, QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'b2'"), {}, QStringLiteral("reading"));
        QVERIFY(again.next());
        QCOMPARE(again.value(0).toString(), QStringLiteral("funny"));
        QCOMPARE(test::scalar(address, QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'")).toString(), QStringLiteral("cream"));
    }
};

QTEST_GUILESS_MAIN(ServerTest)
#include "tst_server.moc"
