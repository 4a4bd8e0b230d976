#include "base/appvalues.h"
#include "catalogue/productswindow.h"
#include "catalogue/recordsetmodel.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/serverlink.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "forms/supplierwindow.h"
#include "trading/receiving.h"
#include "trading/stockchanges.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace tavro;
using test::failureOf;

// The catalogue's server goes away under the program and comes back: stopped at once, shut
// down in order, or every server process killed. This test runs a server of its own, so that
// stopping it touches no other test.
class ServerRestartTest : public QObject
{
    Q_OBJECT

    test::ScriptedPrompts prompts;
    AppValues values;
    QString folder;
    QString address;

    static bool pgserver(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(TAVRO_SOURCE_DIR "/scripts/pgserver"), arguments);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    void halt(const QString &mode) { QVERIFY2(pgserver({QStringLiteral("halt"), folder, mode}), qPrintable(mode)); }
    void resume() { QVERIFY(pgserver({QStringLiteral("resume"), folder})); }

    QString scalar(const QString &sql) { return test::asText(test::scalar(address, sql), QStringLiteral("-")); }
    qint64 keyOf(Connection &c, const QString &table, const QString &where)
    {
        StatementRun q(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(c.dialect().rowKey(), table, where), {}, QStringLiteral("test"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    template <class Window>
    std::unique_ptr<Window> open()
    {
        auto f = std::make_unique<Window>(values);
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->load();
        f->show();
        f->activate();
        return f;
    }
    // The box of the product's name, or of the supplier's.
    static int nameBox(const RecordForm &f) { return qobject_cast<const ProductsWindow *>(&f) ? 22 : 8; }
    static QString nameColumn(const RecordForm &f) { return qobject_cast<const ProductsWindow *>(&f) ? "ProdName" : "Name"; }
    static QString table(const RecordForm &f) { return qobject_cast<const ProductsWindow *>(&f) ? "Products" : "Supplier"; }

private slots:
    void initTestCase()
    {
        folder = QStringLiteral("/tmp/tavro-pg-restart-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(pgserver({QStringLiteral("start"), folder}));
        test::serverFolder() = folder;
        test::backend() = test::Backend::Server;
    }
    void cleanupTestCase() { pgserver({QStringLiteral("stop"), folder}); }
    void init()
    {
        prompts.reset();
        values.prompts = &prompts;
        values.setProgramFolder(test::scratchFolder() + QStringLiteral("/home"));
        address = test::productCatalogue();
        values.databasePath = address;
        test::exec(address, QStringLiteral("INSERT INTO Inventory ([Product Id], Number) VALUES ('A1', 10)"));
        test::exec(address, QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID, NumberOrdered) VALUES ('R7', 'C4', 6)"));
    }
    void cleanup()
    {
        ServerLink::runBeforeNextCommit({});
        // A test that failed half-way leaves the server running for the next one.
        if (!QFile::exists(folder + QStringLiteral("/data/postmaster.pid")))
            resume();
        QVERIFY2(prompts.done(), qPrintable(prompts.problems()));
    }

    // Whenever the server goes away (idle, while a record is typed, in the middle of its save)
    // and however (stopped at once, in order, killed), the first Update once it is back saves
    // the record, once. While it is away, Update says so in the program's own words and keeps
    // the typing.
    void theFirstUpdateAfterTheServerIsBackSaves_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("moment");
        for (const char *window : {"products", "supplier"})
            for (const char *mode : {"immediate", "fast", "kill"})
                for (const char *moment : {"idle", "in edit", "inside a save"})
                    QTest::addRow("%s, %s, %s", window, mode, moment) << QString::fromLatin1(window) << QString::fromLatin1(mode)
                                                                      << QString::fromLatin1(moment);
    }
    void theFirstUpdateAfterTheServerIsBackSaves()
    {
        QFETCH(QString, window);
        QFETCH(QString, mode);
        QFETCH(QString, moment);
        std::unique_ptr<RecordForm> f;
        if (window == QLatin1String("products"))
            f = open<ProductsWindow>();
        else
            f = open<SupplierWindow>();
        const QString before = f->fieldText(nameBox(*f));
        QVERIFY(!before.isEmpty());

        if (moment == QLatin1String("idle")) {
            halt(mode);
            resume();
            f->editRecord();
            f->setFieldText(nameBox(*f), QStringLiteral("Renamed"));
        } else {
            f->editRecord();
            f->setFieldText(nameBox(*f), QStringLiteral("Renamed"));
            if (moment == QLatin1String("in edit"))
                halt(mode);
            else
                ServerLink::runBeforeNextCommit([&] { halt(mode); });
            f->updateRecord();
            const QString told = f->lblStatus->text();
            QVERIFY2(f->editFlag(), qPrintable(told));
            QVERIFY2(told.contains(QStringLiteral("server cannot be reached")) || told.contains(QStringLiteral("connection to the server was lost")),
                     qPrintable(told));
            QVERIFY2(!told.contains(QStringLiteral("closed the connection unexpectedly")), qPrintable(told));
            QCOMPARE(f->fieldText(nameBox(*f)), QStringLiteral("Renamed"));
            resume();
        }
        f->updateRecord();
        QVERIFY2(!f->editFlag(), qPrintable(f->lblStatus->text()));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'Renamed'").arg(table(*f), nameColumn(*f))), QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3'").arg(table(*f), nameColumn(*f), before)), QStringLiteral("0"));
        QCOMPARE(f->fieldText(nameBox(*f)), QStringLiteral("Renamed"));
    }

    // Moving through records while the server is away shows no record at all, marked as such,
    // and offers nothing to change; what is shown then is never written back. Once the server
    // answers, the next move shows the real record and the mark goes.
    void aRecordThatCannotBeReadIsNeverShownBlank_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("products") << QStringLiteral("products");
        QTest::newRow("supplier") << QStringLiteral("supplier");
    }
    void aRecordThatCannotBeReadIsNeverShownBlank()
    {
        QFETCH(QString, window);
        std::unique_ptr<RecordForm> f;
        if (window == QLatin1String("products"))
            f = open<ProductsWindow>();
        else
            f = open<SupplierWindow>();
        const QString caption = f->windowTitle();
        const QString stored = test::joined(address, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table(*f)));
        QSignalSpy told(&ServerState::instance(), &ServerState::changed);
        halt(QStringLiteral("immediate"));

        f->moveNext();
        QVERIFY2(f->windowTitle().endsWith(QStringLiteral(" - server unreachable")), qPrintable(f->windowTitle()));
        QVERIFY2(f->lblStatus->text().contains(QStringLiteral("could not be read")), qPrintable(f->lblStatus->text()));
        QVERIFY(f->fieldText(nameBox(*f)).isEmpty());
        QVERIFY(!f->txtFields(nameBox(*f))->isEnabled());
        QVERIFY(!f->cmdEdit->isEnabled());
        f->moveLast();   // and again: still marked, and the frame was told once
        QVERIFY(f->windowTitle().endsWith(QStringLiteral(" - server unreachable")));
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toBool(), false);
        if (auto *products = qobject_cast<ProductsWindow *>(f.get())) {
            // The grid's rows not read before the server went away are marked, not blank.
            products->adoGridRS()->setCacheLimits(64, 64);   // forgets what it read
            const QModelIndex cell = products->gridModel()->index(1, 1);
            QCOMPARE(products->gridModel()->data(cell).toString(), QStringLiteral("(not read)"));
        }

        // Typing into the unread record and saving it writes nothing, even once the server is
        // back; Edit then reads the record first.
        f->setFieldText(nameBox(*f), QString());
        resume();
        f->updateRecord();
        QCOMPARE(test::joined(address, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table(*f))), stored);
        f->editRecord();
        QVERIFY(f->unreadable().isEmpty());
        QCOMPARE(f->windowTitle(), caption);
        QVERIFY(!f->fieldText(nameBox(*f)).isEmpty());
        f->cancelEdit();

        halt(QStringLiteral("immediate"));
        f->movePrevious();
        QVERIFY(!f->unreadable().isEmpty());
        resume();
        f->moveNext();
        QVERIFY(f->unreadable().isEmpty());
        QCOMPARE(f->windowTitle(), caption);
        QVERIFY(f->txtFields(nameBox(*f))->isEnabled());
        QVERIFY(f->cmdEdit->isEnabled());
        QVERIFY(!f->fieldText(nameBox(*f)).isEmpty());
        QVERIFY2(f->lblStatus->text().startsWith(QStringLiteral("Record: ")), qPrintable(f->lblStatus->text()));
        QCOMPARE(told.last().at(0).toBool(), true);
        QCOMPARE(test::joined(address, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table(*f))), stored);
    }

    // A sale and a receipt started before the server went away and saved after it is back
    // (once tried while it was away) count once.
    void aSaleAndAReceiptAcrossARestartCountOnce_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("triedWhileAway");
        for (const char *mode : {"immediate", "fast", "kill"}) {
            QTest::addRow("%s", mode) << QString::fromLatin1(mode) << false;
            QTest::addRow("%s, tried while away", mode) << QString::fromLatin1(mode) << true;
        }
    }
    void aSaleAndAReceiptAcrossARestartCountOnce()
    {
        QFETCH(QString, mode);
        QFETCH(bool, triedWhileAway);
        Connection c;
        c.open(address);
        Recordset sales(c);
        sales.open(QStringLiteral("select [Sales Product ID],[Number Sold] from Sales order by [Sales Product ID]"));
        const qint64 lot = keyOf(c, QStringLiteral("Inventory"), QStringLiteral("[Product Id] = 'A1'"));
        LineToReceive line;
        line.lineKey = keyOf(c, QStringLiteral("Orders"), QStringLiteral("[Order ID] = 'R7'"));
        line.stockNo = QStringLiteral("C4");
        line.quantity = 6;
        line.receivedBefore = 0;
        const QString receiptKey = WriteKeys::make(c);
        sales.addNew();
        sales.setValue(QStringLiteral("Sales Product ID"), QStringLiteral("A1"));
        sales.setValue(QStringLiteral("Number Sold"), 3);
        auto sell = [&] {
            sales.updateBatch([&](const QList<Recordset::WrittenRow> &rows) {
                for (const Recordset::WrittenRow &r : rows)
                    recordSale(c, r.key, lot);
            });
        };
        auto receive = [&] { receiveLines(c, {line}, receiptKey); };

        halt(mode);
        if (triedWhileAway) {
            for (const auto &save : {std::function<void()>(sell), std::function<void()>(receive)}) {
                const Failure f = failureOf(save);
                QCOMPARE(f.number(), ErrorNo::ConnectionLost);
                QVERIFY2(f.description().startsWith(QStringLiteral("The server cannot be reached")), qPrintable(f.description()));
            }
            QVERIFY(sales.hasPendingChanges());
        }
        resume();
        QCOMPARE(failureOf(sell).description(), QString());
        QCOMPARE(failureOf(receive).description(), QString());

        QCOMPARE(scalar(QStringLiteral("SELECT count(*) || '/' || sum([Number Sold]) FROM Sales")), QStringLiteral("1/3"));
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'A1'")), QStringLiteral("7"));
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory || '/' || Received FROM Products, Orders WHERE StockNo = 'C4' AND [Order ID] = 'R7'")),
                 QStringLiteral("56/6"));
        QCOMPARE(sales.recordCount(), 1);
    }
};

TAVRO_TEST_MAIN(ServerRestartTest)
#include "tst_serverrestart.moc"
