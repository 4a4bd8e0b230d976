// Who may do what on a shared catalogue, kept by the server itself (psql as each kind of login is
// refused just as the program is), the program built from the login's rights, and a history of
// every change that only an owner may prune.
#include "base/appvalues.h"
#include "catalogue/productswindow.h"
#include "data/bulkundo.h"
#include "data/connection.h"
#include "data/history.h"
#include "data/recordset.h"
#include "data/rights.h"
#include "data/serverlink.h"
#include "data/statement.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "forms/bulkchange.h"
#include "forms/supplierwindow.h"
#include "import/tableexport.h"
#include "shell/historywindow.h"
#include "shell/peoplewindow.h"
#include "trading/receiving.h"
#include "trading/stockchanges.h"
#include "trading/stockcountwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace tavro;
using test::ScriptedPrompts;

// Tests that a catalogue on the server gives each login kind (clerk, manager, owner) only what the
// server itself permits, that windows enable and show only what the login's rights allow, and that
// changes are traced in a history. initTestCase makes one catalogue as its creating login, sets
// known prices and supplier terms, and adds one login of each kind; every later test reaches those
// logins through login(), which rewrites the creator's address. The slots share that catalogue and
// its history and run in the order declared, so later ones see what earlier ones left:
// theHistoryWindow, for one, expects entries by the clerk that aClerkReceivesAndSells wrote, and
// then prunes everything. The last two tests switch to the file backend just long enough to make a
// fresh catalogue, then set the server back. init resets prompts and settings before each test,
// and cleanup fails any test whose scripted prompts report problems or are not done.
class TestRights : public QObject
{
    Q_OBJECT
    ScriptedPrompts prompts;
    // One set of values reused by every window the tests open; whoever last set databasePath
    // decides which login the next window opens as.
    AppValues values;
    QString m_catalogue;   // as the login that made it
    // Login names made by unique(), so they carry this process's id and differ from the roles of
    // any other run on the same server.
    QString m_clerk, m_manager, m_owner;

    // Swaps the creator's name before the '@' in the catalogue address for name, keeping the rest
    // of the address; if the address does not hold that prefix, replace changes nothing and the
    // creator's own address comes back.
    QString login(const QString &name) const { return QString(m_catalogue).replace(QStringLiteral("tavro@"), name + QLatin1Char('@')); }
    // For example, unique("clerk") in a process whose id is 4242 gives "clerk_4242".
    static QString unique(const char *kind) { return QStringLiteral("%1_%2").arg(QLatin1String(kind)).arg(QCoreApplication::applicationPid()); }

    // Runs SQL with psql as a login: whether the server took it, and what it said.
    static bool psql(const QString &address, const QString &sql, QString *said = nullptr)
    {
        // Worked out once, on the first call, and kept for the process: the psql found on PATH, or
        // else a fixed install path.
        static const QString program = [] {
            const QString onPath = QStandardPaths::findExecutable(QStringLiteral("psql"));
            return onPath.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin/psql") : onPath;
        }();
        QProcess p;
        // -X skips the user's psql startup file and -q drops informational output; ON_ERROR_STOP
        // makes psql stop at the first failing statement and exit with a nonzero code, which is
        // what the return value tests.
        p.start(program, {address, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                          QStringLiteral("-c"), sql});
        // A psql that does not finish within 30 seconds, or never starts, counts as refused, and
        // said is left as it was.
        if (!p.waitForFinished(30000))
            return false;
        if (said)
            *said = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // Taken only when psql ended normally with exit code 0; a crash counts as refused too.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Reads one value as the creator, an owner, so checks see the stored data whatever the login
    // under test may read.
    QVariant scalar(const QString &sql) { return test::scalar(m_catalogue, sql); }
    std::unique_ptr<ProductsWindow> openProducts(const QString &address)
    {
        // Changing the shared values also makes any window built from them afterwards open as this
        // login.
        values.databasePath = address;
        auto f = std::make_unique<ProductsWindow>(values);
        // Without this, close() would delete a window the returned unique_ptr still owns, and the
        // pointer would free it a second time.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->load();
        f->show();
        // Waits until the window is on screen so that focus and simulated key clicks reach its
        // widgets.
        QTest::qWaitForWindowExposed(f.get());
        return f;
    }
    // Finds a column's widget by matching the form design's field column and passing that field's
    // index to txtFields; returns nullptr when the design has no such column, which callers catch
    // with QVERIFY(box && ...).
    static QWidget *boxOf(RecordForm &form, const QString &column)
    {
        for (const FieldSpec &f : form.design().fields)
            if (f.column == column)
                return form.txtFields(f.index);
        return nullptr;
    }

private slots:
    // Runs once before all tests: it builds the shared catalogue, adds the three logins, and
    // checks both the list of people and how a password is stored.
    void initTestCase()
    {
        // Set before productCatalogue so that the catalogue is made on the server rather than in a
        // file.
        test::backend() = test::Backend::Server;
        m_catalogue = test::productCatalogue();   // made by the test server's own login: its owner
        // Known prices that later checks rely on: the clerk's window reads Retail 9.99, and the
        // manager's edit expects Retail to change from 9.99.
        test::exec(m_catalogue, QStringLiteral("UPDATE Products SET Cost1 = 4.5, Retail = 9.99"));
        // Gives the supplier columns a clerk may not read non-empty values, so a hidden column
        // cannot be mistaken for one that is simply blank.
        test::exec(m_catalogue, QStringLiteral("UPDATE Supplier SET UserName = 'shop', PassWord = 'secret', Discounts = 5"));
        m_clerk = unique("clerk");
        m_manager = unique("manager");
        m_owner = unique("owner");
        Connection c;
        c.open(m_catalogue);
        // Confirms the creating login is an owner before it adds the other logins.
        QCOMPARE(c.rights().kind(), Rights::Kind::Owner);
        // The third argument is the password; the check on the clerk's stored hash below depends
        // on it.
        People::add(c, m_clerk, Rights::Kind::Clerk, QStringLiteral("till one"));
        People::add(c, m_manager, Rights::Kind::Manager, QStringLiteral("back office"));
        People::add(c, m_owner, Rights::Kind::Owner, QStringLiteral("the boss"));
        // Each person becomes "login:kind", with '*' added for the login that made the catalogue;
        // the expected list places the three new logins before the creator, matching sorted login
        // names, so the order People::list returns is checked as well.
        QStringList listed;
        for (const People::Person &p : People::list(c))
            listed << QStringLiteral("%1:%2%3").arg(p.login, Rights::kindName(p.kind), p.madeCatalogue ? QStringLiteral("*") : QString());
        QCOMPARE(listed, (QStringList{m_clerk + QStringLiteral(":clerk"), m_manager + QStringLiteral(":manager"), m_owner + QStringLiteral(":owner"),
                                      QStringLiteral("tavro:owner*")}));
        // The password is kept hashed; the program never sent it as it is.
        QVERIFY(scalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = '%1'").arg(m_clerk)).toString().startsWith(QStringLiteral("SCRAM-SHA-256$")));
    }
    // Runs before each test: it clears settings and scripted prompts and points the program folder
    // at a scratch home; clearing the search filter stops a filter left by one test from narrowing
    // the records the next window loads.
    void init()
    {
        test::clearSettings();
        prompts.reset();
        values.prompts = &prompts;
        values.setProgramFolder(test::scratchFolder() + QStringLiteral("/home"));
        values.searchFilter.clear();
    }
    // Fails the test just ended if its scripted prompts report problems or were not all used up.
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    // The server refuses what a kind may not do, whoever asks: psql as each kind of login.
    void theServerItselfRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        // Each row's name joins the kind and the SQL, so a failure names both.
        const auto row = [](const char *kind, const char *sql, bool allowed) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(kind), QLatin1String(sql)))) << QString::fromLatin1(kind)
                                                                                                            << QString::fromLatin1(sql) << allowed;
        };
        // A clerk may read these four Products columns; any other column is refused, and SELECT *
        // is refused as a whole because it takes in Cost1 as well.
        row("clerk", "SELECT \"StockNo\", \"ProdName\", \"Retail\", \"Inventory\" FROM \"Products\"", true);
        row("clerk", "SELECT \"Cost1\" FROM \"Products\"", false);
        row("clerk", "SELECT * FROM \"Products\"", false);
        row("clerk", "SELECT \"PassWord\" FROM \"Supplier\"", false);
        row("clerk", "SELECT \"Discounts\" FROM \"Supplier\"", false);
        row("clerk", "SELECT \"Name\", \"Phone1\" FROM \"Supplier\"", true);
        row("clerk", "DELETE FROM \"Products\"", false);
        row("clerk", "UPDATE \"Products\" SET \"Retail\" = 1", false);
        row("clerk", "INSERT INTO \"Products\" (\"StockNo\") VALUES ('NEW')", false);
        // A clerk may set Inventory, which receiving and selling need, but no other Products
        // column and no adding or deleting of products.
        row("clerk", "UPDATE \"Products\" SET \"Inventory\" = \"Inventory\" WHERE \"StockNo\" = 'A1'", true);
        // A clerk may record sales but not delete them.
        row("clerk", "INSERT INTO \"Sales\" (\"Sales Product ID\", \"Number Sold\") VALUES ('ZZ', 0)", true);
        row("clerk", "DELETE FROM \"Sales\"", false);
        row("clerk", "UPDATE \"Supplier\" SET \"Phone1\" = '1'", false);
        // The history and the catalogue's own functions are closed to a clerk, including the one
        // that names a bulk change and the one that adds a login.
        row("clerk", "SELECT * FROM tavro_history", false);
        row("clerk", "DELETE FROM tavro_history", false);
        row("clerk", "SELECT tavro_note_bulk('hidden', 1)", false);
        row("clerk", "SELECT tavro_add_login('mallory', 'owner', 'x')", false);
        // A manager may read costs and the supplier's web login.
        row("manager", "SELECT \"Cost1\", \"Retail\" FROM \"Products\"", true);
        row("manager", "SELECT \"UserName\", \"PassWord\" FROM \"Supplier\"", true);
        row("manager", "UPDATE \"Products\" SET \"Retail\" = \"Retail\" WHERE \"StockNo\" = 'A1'", true);
        row("manager", "DELETE FROM \"Sales\" WHERE \"Sales Product ID\" = 'none'", true);
        // A manager may count the history but may not delete, rewrite or add to it by hand.
        row("manager", "SELECT count(*) FROM tavro_history", true);
        row("manager", "DELETE FROM tavro_history", false);
        row("manager", "UPDATE tavro_history SET who = 'someone else'", false);
        row("manager", "INSERT INTO tavro_history (kind) VALUES ('Changed')", false);
        row("manager", "SELECT tavro_set_kind('nobody', 'owner')", false);
        // An owner's delete matches nothing at this cutoff but still has to be permitted; even an
        // owner may not rewrite or add history lines from psql, so lines can be pruned but not
        // forged by any kind.
        row("owner", "DELETE FROM tavro_history WHERE at < now() - interval '100 years'", true);
        row("owner", "UPDATE tavro_history SET who = 'someone else'", false);
        row("owner", "INSERT INTO tavro_history (kind) VALUES ('Changed')", false);
    }
    void theServerItselfRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        // Any kind other than clerk or manager is run as the owner login.
        const QString name = kind == QLatin1String("clerk") ? m_clerk : kind == QLatin1String("manager") ? m_manager : m_owner;
        QString said;
        // Wrapped in BEGIN and ROLLBACK so that permitted statements, such as the DELETE rows,
        // leave the shared catalogue as it was for later tests; a refused statement fails first,
        // and ON_ERROR_STOP ends psql with a nonzero code.
        const bool ran = psql(login(name), QStringLiteral("BEGIN; %1; ROLLBACK;").arg(sql), &said);
        QVERIFY2(ran == allowed, qPrintable(said));
        if (!allowed)
            QVERIFY2(said.contains(QLatin1String("permission denied")) || said.contains(QLatin1String("may")), qPrintable(said));
    }

    // A login of the server with no kind here is told so at opening; one given privileges by
    // hand works by them.
    void aLoginWithoutAKind()
    {
        // stranger gets a bare LOGIN role with nothing in the catalogue; handmade is also given
        // SELECT on three Products columns by hand.
        const QString stranger = unique("stranger"), handmade = unique("handmade");
        test::exec(m_catalogue, QStringLiteral("CREATE ROLE %1 LOGIN").arg(stranger));
        test::exec(m_catalogue, QStringLiteral("CREATE ROLE %1 LOGIN").arg(handmade));
        test::exec(m_catalogue, QStringLiteral("GRANT SELECT (\"PID\", \"StockNo\", \"ProdName\") ON \"Products\" TO %1").arg(handmade));
        Connection refused;
        // failureOf returns the Failure that open throws; the connection must then stay closed.
        const Failure f = test::failureOf([&] { refused.open(login(stranger)); });
        QCOMPARE(f.number(), ErrorNo::NotPermitted);
        QVERIFY2(f.description().startsWith(QStringLiteral("Your login %1 has no kind in the catalogue").arg(stranger)), qPrintable(f.description()));
        QVERIFY(!refused.isOpen());
        Connection byHand;
        byHand.open(login(handmade));
        // A login with no kind gets Anyone, and its rights follow the server grants: StockNo may
        // be read, Retail may not, and nothing may be edited.
        QCOMPARE(byHand.rights().kind(), Rights::Kind::Anyone);
        QVERIFY(byHand.rights().mayRead(QStringLiteral("Products"), QStringLiteral("StockNo")));
        QVERIFY(!byHand.rights().mayRead(QStringLiteral("Products"), QStringLiteral("Retail")));
        QVERIFY(!byHand.rights().mayEdit(QStringLiteral("Products")));
        Recordset rs(byHand);
        // The query names Retail, which this login may not read; it still opens, and the value
        // comes back null rather than the open failing.
        rs.open(QStringLiteral("select StockNo, Retail from Products order by StockNo"));
        QCOMPARE(rs.value(QStringLiteral("StockNo")).toString(), QStringLiteral("A1"));
        QVERIFY(rs.value(QStringLiteral("Retail")).isNull());
    }

    // A clerk's windows read no cost, supplier term or web login, and offer no command the
    // server would refuse; each says why in its tool tip, and stays off as the window moves.
    void aClerksWindowsAreBuiltFromItsRights()
    {
        auto f = openProducts(login(m_clerk));
        QVERIFY(f->recordset() && f->recordset()->isOpen());
        QCOMPARE(f->recordset()->value(QStringLiteral("StockNo")).toString(), QStringLiteral("A1"));
        QCOMPARE(f->recordset()->value(QStringLiteral("Retail")).toDouble(), 9.99);
        // Cost1 is null in the recordset itself, not just hidden in the form, and its box is
        // disabled and empty.
        QVERIFY(f->recordset()->value(QStringLiteral("Cost1")).isNull());
        QWidget *cost = boxOf(*f, QStringLiteral("Cost1"));
        QVERIFY(cost && !cost->isEnabled());
        QCOMPARE(qobject_cast<QLineEdit *>(cost)->text(), QString());
        // Every command a clerk may not use must have a tool tip that starts with this phrase,
        // naming the login and its kind.
        const QString who = QStringLiteral("Your login (%1, a clerk) may not ").arg(m_clerk);
        for (QPushButton *b : {f->cmdAdd, f->cmdEdit, f->cmdDelete, f->cmdDAll, f->cmdEditRec, f->cmdAddAll, f->Command1, f->cmdHistory}) {
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            QVERIFY2(b->toolTip().startsWith(who), qPrintable(b->objectName() + QLatin1Char(' ') + b->toolTip()));
        }
        // Moving to another record must not enable the record commands again, while Search stays
        // available.
        f->moveNext();
        QVERIFY(!f->cmdDAll->isEnabled() && !f->cmdEditRec->isEnabled());
        QVERIFY(f->cmdSearch->isEnabled());
        // The grid does not show the columns either.
        f->toggleGrid();
        // Cost1 is still a column of the grid's recordset, so it must exist and be hidden rather
        // than left out.
        const int costColumn = f->adoGridRS()->fields().indexOf(QStringLiteral("Cost1"));
        QVERIFY(costColumn >= 0);
        QVERIFY(f->grddatagrid->isColumnHidden(costColumn));
        QVERIFY(!f->grddatagrid->isColumnHidden(f->adoGridRS()->fields().indexOf(QStringLiteral("Retail"))));
        f->close();

        // values now point at the clerk, so the supplier and stock count windows below open as the
        // clerk too.
        values.databasePath = login(m_clerk);
        auto s = test::loadForm<SupplierWindow>(values);
        // The supplier's password, web user name and discounts are each disabled, while the
        // supplier's name stays editable.
        for (const char *column : {"PassWord", "UserName", "Discounts"}) {
            QWidget *box = boxOf(*s, QLatin1String(column));
            QVERIFY2(box && !box->isEnabled(), column);
        }
        QVERIFY(boxOf(*s, QStringLiteral("Name"))->isEnabled());
        QVERIFY(!s->cmdAdd->isEnabled() && !s->cmdEdit->isEnabled() && !s->cmdDelete->isEnabled());
        s->close();

        // An export leaves out what the login may not read.
        {
            Connection c;
            c.open(login(m_clerk));
            const QString file = test::scratchFolder() + QStringLiteral("/clerk.csv");
            // Eight rows, one for each product in the catalogue, the same count the bulk change
            // later reports.
            QCOMPARE(TableExport::write(c, QStringLiteral("Products"), QString(), file, TableExport::Format::Csv).rows, 8);
            // Export lines end in a carriage return, so the first piece split on it is the header
            // row.
            const QByteArray head = test::readFile(file).split('\r').value(0);
            QVERIFY2(head.contains("StockNo") && head.contains("Retail") && !head.contains("Cost"), head.constData());
            // A clerk's search asks the server for nothing the login may not read.
            Recordset found(c);
            found.open(QStringLiteral("select StockNo, ProdName, Retail from Products order by StockNo"));
            // The filter uses '*' as its wildcard and must work on a recordset that names only
            // columns the clerk may read.
            found.setFilter(QStringLiteral("ProdName like '*amp*'"));
            QVERIFY(found.recordCount() > 0);
            QCOMPARE(found.value(QStringLiteral("StockNo")).toString().isEmpty(), false);
        }

        // A clerk counts the shelves; a manager applies the count.
        StockCountWindow count(values);
        count.setAttribute(Qt::WA_DeleteOnClose, false);
        count.show();
        count.txtCode->setText(QStringLiteral("A1"));
        // Return in the code box adds a count row for A1; the status text is shown if no row
        // appears.
        QTest::keyClick(count.txtCode, Qt::Key_Return);
        QVERIFY2(count.grdCount->rowCount() == 1, qPrintable(count.lblStatus->text()));
        // The clerk may count but not apply the count, and the Apply tool tip says why.
        QVERIFY(!count.cmdApply->isEnabled());
        QVERIFY(count.cmdApply->toolTip().startsWith(who));
        count.close();

        // A manager's window offers them all.
        auto m = openProducts(login(m_manager));
        for (QPushButton *b : {m->cmdAdd, m->cmdEdit, m->cmdDAll, m->cmdEditRec, m->Command1, m->cmdHistory})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(boxOf(*m, QStringLiteral("Cost1"))->isEnabled());
        m->close();
    }

    // A clerk receives and sells exactly as a manager does, and the history names the clerk.
    void aClerkReceivesAndSells()
    {
        // Read as the owner, so before reflects whatever earlier tests left in A1's stock.
        const qint64 before = scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'A1'")).toLongLong();
        // The key of the order line that the receipt below fills.
        const qint64 lineKey = scalar(QStringLiteral("SELECT RowKey FROM Orders WHERE [Order ID] = '1005'")).toLongLong();
        Connection c;
        c.open(login(m_clerk));
        QCOMPARE(c.rights().kind(), Rights::Kind::Clerk);
        LineToReceive line;
        line.lineKey = lineKey;
        line.stockNo = QStringLiteral("A1");
        line.quantity = 5;
        line.dateReceived = QDate::currentDate();
        line.costEach = Money::fromDouble(2.5);
        line.wholesale = Money::fromDouble(3);
        // receiveLines returns a list of problems; an empty list means every line was received.
        QCOMPARE(receiveLines(c, {line}), QStringList());
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'A1'")).toLongLong(), before + 5);
        // The newest A1 lot, taken as the one this receipt just made; the sale draws from it.
        const qint64 lot = scalar(QStringLiteral("SELECT max(RowKey) FROM Inventory WHERE [Product Id] = 'A1'")).toLongLong();
        {
            // The sale and its stock entry share one transaction, which is committed only after
            // recordSale succeeds.
            Transaction t(c, QStringLiteral("a test's sale"));
            StatementRun sale(c, QStringLiteral("INSERT INTO Sales ([Sales Product ID], [Number Sold], [Price Sold], [Date Sold]) VALUES ('A1', 2, 19.98, ?)"),
                              {QDate::currentDate().toString(Qt::ISODate)}, QStringLiteral("a test's sale"));
            QVERIFY(recordSale(c, sale.lastInsertId(), lot));
            QVERIFY(t.commit());
        }
        // Five received and two sold: Inventory is before + 5 - 2, and the lot drops from 5 to 3.
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'A1'")).toLongLong(), before + 3);
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE RowKey = %1").arg(lot)).toLongLong(), 3);

        // The history is read as the owner, since a clerk may not read it.
        Connection owner;
        owner.open(m_catalogue);
        History::Filter filter;
        filter.who = m_clerk;
        QStringList seen;
        for (const History::Entry &e : History::read(owner, filter))
            seen << QStringLiteral("%1 %2 %3 %4>%5").arg(e.kind, e.table, e.field, e.before, e.after);
        // Newest first: the sale, then the receipt.
        QVERIFY2(!seen.filter(QStringLiteral("Added Sales")).isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
        // The two Inventory lines trace the arithmetic: if before was 10, the receipt wrote
        // "10>15" and the sale "15>13".
        QVERIFY2(seen.contains(QStringLiteral("Changed Products Inventory %1>%2").arg(before + 5).arg(before + 3)), qPrintable(seen.join(QLatin1Char('\n'))));
        QVERIFY2(seen.contains(QStringLiteral("Changed Products Inventory %1>%2").arg(before).arg(before + 5)), qPrintable(seen.join(QLatin1Char('\n'))));
        QVERIFY2(!seen.filter(QStringLiteral("Changed Orders")).isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
        QVERIFY(!seen.filter(QStringLiteral("Added Inventory")).isEmpty());
        // A clerk cannot keep a change out of the history by saying it is a bulk one.
        History::beginBulk(c);
        StatementRun(c, QStringLiteral("UPDATE Products SET Notes = 'quietly' WHERE StockNo = 'C3'"), {}, QStringLiteral("a test"));
        filter.kind = QStringLiteral("Changed");
        // The filter is now the clerk's Changed entries, newest first, so the first one is the
        // Notes update just made.
        QCOMPARE(History::read(owner, filter).value(0).after, QStringLiteral("quietly"));
        QVERIFY(test::failureOf([&] { History::endBulk(c, QStringLiteral("hidden"), 1); }).description().startsWith(QStringLiteral("Your login may not")));
    }

    // An edit is written field by field under the person who made it; a bulk change once,
    // with its name and count.
    void editsAndBulkChangesAreTraced()
    {
        Connection c;
        // Each step below runs as the manager, so every history line must name the manager.
        c.open(login(m_manager));
        {
            Recordset rs(c);
            rs.open(QStringLiteral("select * from Products where StockNo = 'C3'"));
            rs.setValue(QStringLiteral("Retail"), 12.5);
            rs.setValue(QStringLiteral("ProdName"), QStringLiteral("Blue lamp"));
            // A single update of two fields must give two history lines.
            rs.update();
        }
        const qint64 key = scalar(QStringLiteral("SELECT PID FROM Products WHERE StockNo = 'C3'")).toLongLong();
        History::Filter record;
        record.table = QStringLiteral("Products");
        record.key = key;
        // most = 2 keeps only the two newest entries for this product, the two this update wrote.
        record.most = 2;
        QStringList fields;
        for (const History::Entry &e : History::read(c, record)) {
            QCOMPARE(e.who, m_manager);
            QCOMPARE(e.record, QStringLiteral("Products C3"));
            // Each entry is stamped within the last ten minutes.
            QVERIFY(e.at.secsTo(QDateTime::currentDateTime()) < 600);
            fields << QStringLiteral("%1:%2>%3").arg(e.field, e.before, e.after);
        }
        // Sorted so the check does not depend on the order the two lines come back in.
        fields.sort();
        QCOMPARE(fields.size(), 2);
        QVERIFY2(fields.at(0).startsWith(QStringLiteral("ProdName:")) && fields.at(0).endsWith(QStringLiteral(">Blue lamp")), qPrintable(fields.join(QLatin1Char(','))));
        // 9.99 comes from initTestCase; no earlier test changes C3's Retail.
        QCOMPARE(fields.at(1), QStringLiteral("Retail:9.99>12.5"));

        // The history line count before the bulk change, read as the owner.
        const qint64 lines = scalar(QStringLiteral("SELECT count(*) FROM tavro_history")).toLongLong();
        {
            // The bulk change runs inside this scope; after it ends the history has grown by only
            // one line although eight rows changed.
            BulkChange change(values, nullptr, c, QStringLiteral("Edit All Items"));
            QVERIFY(change.proceed());
            StatementRun all(c, QStringLiteral("UPDATE Products SET Retail = Retail + 1"), {}, QStringLiteral("a test's bulk change"));
            // Reports all changed rows as done out of the same total.
            change.progress(all.changes(), all.changes());
        }
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tavro_history")).toLongLong(), lines + 1);
        History::Filter bulk;
        bulk.kind = QStringLiteral("Bulk change");
        const History::Entry last = History::read(c, bulk).value(0);
        QCOMPARE(last.field, QStringLiteral("Edit All Items"));
        // rows holds the count passed to progress: all eight products.
        QCOMPARE(last.rows, 8);
        QCOMPARE(last.who, m_manager);
        // Its undo is one line too.
        const std::optional<BulkUndo::Change> undo = BulkUndo(login(m_manager)).last();
        QVERIFY(undo.has_value());
        BulkUndo(login(m_manager)).restore(c, *undo);
        // Undoing the change also adds just one line, named after the change it undoes.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tavro_history")).toLongLong(), lines + 2);
        QCOMPARE(History::read(c, bulk).value(0).field, QStringLiteral("Undo Edit All Items"));
        // The undo puts back the prices from before the +1, so C3 is 12.5 again.
        QCOMPARE(scalar(QStringLiteral("SELECT Retail FROM Products WHERE StockNo = 'C3'")).toDouble(), 12.5);
        // The connection's edits are written again after it.
        StatementRun(c, QStringLiteral("UPDATE Products SET Retail = 1 WHERE StockNo = 'C3'"), {}, QStringLiteral("a test"));
        QCOMPARE(History::read(c, record).value(0).after, QStringLiteral("1"));
    }

    // Rights changed by an owner while the window is open: the server refuses, the window says
    // so plainly and keeps what was typed; given back, the same Update saves it.
    void rightsChangedWhileTheWindowIsOpen()
    {
        // A separate manager, so that changing its kind leaves m_manager's rights alone for later
        // tests.
        const QString second = unique("manager2");
        Connection owner;
        owner.open(login(m_owner));
        People::add(owner, second, Rights::Kind::Manager, QStringLiteral("pw"));
        auto f = openProducts(login(second));
        QVERIFY(f->cmdEdit->isEnabled());
        // Demoted while the window stays open; the window still enables Edit, so the refusal must
        // come from the server.
        People::setKind(owner, second, Rights::Kind::Clerk);
        f->editRecord();
        auto *retail = qobject_cast<QLineEdit *>(boxOf(*f, QStringLiteral("Retail")));
        retail->setFocus();
        // Selecting all before typing replaces the whole text with "77".
        retail->selectAll();
        QTest::keyClicks(retail, QStringLiteral("77"));
        f->updateRecord();
        QVERIFY2(f->lblStatus->text().contains(QLatin1String("Your login may not do this")), qPrintable(f->lblStatus->text()));
        // The failed update leaves the form in edit mode with the typed text kept, and the stored
        // price, read as the owner, is unchanged.
        QVERIFY(f->editFlag());
        QCOMPARE(retail->text(), QStringLiteral("77"));
        QCOMPARE(scalar(QStringLiteral("SELECT Retail FROM Products WHERE StockNo = 'A1'")).toDouble(), 9.99);
        // With the manager kind given back, the same updateRecord, with nothing retyped, saves 77.
        People::setKind(owner, second, Rights::Kind::Manager);
        f->updateRecord();
        QVERIFY(!f->editFlag());
        QCOMPARE(scalar(QStringLiteral("SELECT Retail FROM Products WHERE StockNo = 'A1'")).toDouble(), 77.0);
        f->close();
        // Removes the extra login so it does not stay in the shared catalogue's list of people.
        People::remove(owner, second);
    }

    // The owner's People window; a manager's is refused with the reason; an owner cannot take
    // away its own kind, nor the maker's.
    void thePeopleWindow()
    {
        const QString added = unique("temp");
        values.databasePath = login(m_owner);
        PeopleWindow w(values);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w.load());
        // The prompts expected in order: name, kind, password, password again; the capitalised
        // "Clerk" is accepted as a kind.
        prompts.expectInput(QStringLiteral("The name of the new login (or of a login of the server to add):"), added)
            .expectInput(QStringLiteral("What kind of login is %1: owner, manager or clerk?").arg(added), QStringLiteral("Clerk"))
            .expectInput(QStringLiteral("The password for %1:").arg(added), QStringLiteral("a b c"))
            .expectInput(QStringLiteral("The same password again:"), QStringLiteral("a b c"));
        w.addLogin();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("%1 may now use the catalogue as a clerk.").arg(added));
        int row = -1;
        // Finds the new login's row; if more than one matched, the last would win.
        for (int i = 0; i < w.people().size(); ++i)
            if (w.people().at(i).login == added)
                row = i;
        QVERIFY(row >= 0);
        QCOMPARE(w.people().at(row).kind, Rights::Kind::Clerk);
        // The new login can connect with psql and read Sales, so the server already grants it the
        // clerk's rights.
        QVERIFY(psql(login(added), QStringLiteral("SELECT count(*) FROM \"Sales\"")));

        w.grdPeople->selectRow(row);
        // An unknown kind is refused with a message, and nothing changes.
        prompts.expectInput(QStringLiteral("What kind of login is %1: owner, manager or clerk?").arg(added), QStringLiteral("cashier"));
        w.changeKind();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("\"cashier\" is not a kind of login: type owner, manager or clerk. Nothing was changed."));
        prompts.expectInput(QStringLiteral("What kind of login is %1: owner, manager or clerk?").arg(added), QStringLiteral("manager"));
        w.changeKind();
        QCOMPARE(w.people().at(row).kind, Rights::Kind::Manager);

        // Its own kind, and the login that made the catalogue, stay.
        for (int i = 0; i < w.people().size(); ++i)
            if (w.people().at(i).login == m_owner)
                w.grdPeople->selectRow(i);
        // An owner asking to make its own login a clerk is refused.
        prompts.expectInput(QStringLiteral("What kind of login is %1: owner, manager or clerk?").arg(m_owner), QStringLiteral("clerk"));
        w.changeKind();
        QVERIFY2(w.lblStatus->text().startsWith(QStringLiteral("You cannot change your own kind")), qPrintable(w.lblStatus->text()));
        for (int i = 0; i < w.people().size(); ++i)
            if (w.people().at(i).login == QLatin1String("tavro"))
                w.grdPeople->selectRow(i);
        // The confirmation is answered Yes, yet removing the login that made the catalogue is
        // still refused.
        prompts.expectMessage(QStringLiteral("Remove tavro from the catalogue? The login can then no longer open it."), Prompts::Yes);
        w.removeLogin();
        QVERIFY2(w.lblStatus->text().contains(QLatin1String("made the catalogue")), qPrintable(w.lblStatus->text()));

        for (int i = 0; i < w.people().size(); ++i)
            if (w.people().at(i).login == added)
                w.grdPeople->selectRow(i);
        prompts.expectMessage(QStringLiteral("Remove %1 from the catalogue? The login can then no longer open it.").arg(added), Prompts::Yes);
        w.removeLogin();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("%1 may no longer use the catalogue.").arg(added));
        // Removing a login drops its role from the server too: none is left in pg_roles.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(added)).toInt(), 0);

        values.databasePath = login(m_manager);
        PeopleWindow refused(values);
        refused.setAttribute(Qt::WA_DeleteOnClose, false);
        // For a manager, load fails, the status gives the reason, and Add stays disabled.
        QVERIFY(!refused.load());
        QCOMPARE(refused.lblStatus->text(),
                 QStringLiteral("Your login (%1, a manager) may not change who may use the catalogue: only an owner may.").arg(m_manager));
        QVERIFY(!refused.cmdAdd->isEnabled());
    }

    // Tools > History: filtered by person, exported whole; a clerk may not read it, and only an
    // owner prunes (which itself leaves a line).
    void theHistoryWindow()
    {
        values.databasePath = login(m_owner);
        HistoryWindow w(values);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w.load());
        // The history already holds entries written by earlier tests.
        QVERIFY(!w.shown().isEmpty());
        w.cboWho->setCurrentText(m_clerk);
        w.showHistory();
        QVERIFY(!w.shown().isEmpty());
        for (const History::Entry &e : w.shown())
            QCOMPARE(e.who, m_clerk);
        // A From text that is not a valid date is refused with a message telling the expected
        // format.
        w.txtFrom->setText(QStringLiteral("13/45/2026"));
        w.showHistory();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("\"13/45/2026\" is not a date: type it as MM/DD/YYYY."));
        // With From set to tomorrow, nothing in the history matches.
        w.txtFrom->setText(QDate::currentDate().addDays(1).toString(QStringLiteral("MM/dd/yyyy")));
        w.showHistory();
        QCOMPARE(w.shown().size(), 0);
        // With From cleared, everything shows again before the export.
        w.txtFrom->clear();
        w.showHistory();
        const QString file = test::scratchFolder() + QStringLiteral("/history.csv");
        // The save-file prompt is answered with this path.
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, file);
        w.exportHistory();
        const QStringList lines = QString::fromUtf8(test::readFile(file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The file must begin with exactly these bytes and header row, with lines ended by CRLF.
        QVERIFY(test::readFile(file).startsWith("\xEF\xBB\xBFWhen,Who,Record,Field,Before,After,Change\r\n"));
        QVERIFY(lines.size() > w.shown().size());   // notes may run over several lines

        values.databasePath = login(m_manager);
        HistoryWindow manager(values);
        manager.setAttribute(Qt::WA_DeleteOnClose, false);
        // A manager may read the history, but Prune is disabled.
        QVERIFY(manager.load());
        QVERIFY(!manager.cmdPrune->isEnabled());

        values.databasePath = login(m_clerk);
        HistoryWindow clerk(values);
        clerk.setAttribute(Qt::WA_DeleteOnClose, false);
        // For a clerk the window does not load, and the status names the login and its kind.
        QVERIFY(!clerk.load());
        QCOMPARE(clerk.lblStatus->text(), QStringLiteral("Your login (%1, a clerk) may not read the catalogue's history.").arg(m_clerk));

        // Every history line before the prune, read as the owner.
        const qint64 all = scalar(QStringLiteral("SELECT count(*) FROM tavro_history")).toLongLong();
        const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("MM/dd/yyyy"));
        // A cutoff of tomorrow takes in every line; the prune then writes one line of its own, so
        // a single line naming the owner and the cutoff remains.
        prompts.expectInput(QStringLiteral("Remove the history older than which day (MM/DD/YYYY)?"), tomorrow)
            .expectMessage(QStringLiteral("Remove every change before %1 from the history? This cannot be undone.").arg(tomorrow), Prompts::Yes);
        w.pruneHistory();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("%1 changes before %2 removed from the history.").arg(all).arg(tomorrow));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tavro_history")).toLongLong(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT who || ': ' || field FROM tavro_history")).toString(),
                 QStringLiteral("%1: History before %2 pruned").arg(m_owner, tomorrow));
    }

    // A file is one person's: no kinds, everything allowed, and its history names the
    // computer's login.
    void aFileKeepsItsHistoryToo()
    {
        // Makes a file catalogue, then sets the server backend back so that later tests get the
        // server again.
        test::backend() = test::Backend::File;
        const QString path = test::productCatalogue();
        test::backend() = test::Backend::Server;
        Connection c;
        c.open(path);
        // A file has no kinds: its login is Anyone with every right.
        QCOMPARE(c.rights().kind(), Rights::Kind::Anyone);
        QVERIFY(c.rights().mayReadCosts() && c.rights().mayChangeCatalogue() && c.rights().mayPruneHistory());
        {
            Recordset rs(c);
            rs.open(QStringLiteral("select * from Products where StockNo = 'C3'"));
            rs.setValue(QStringLiteral("Retail"), 3.25);
            rs.setValue(QStringLiteral("ProdName"), QStringLiteral("LAMP"));   // only its case changes
            rs.update();
        }
        History::Filter changed;
        changed.kind = QStringLiteral("Changed");
        QStringList fields;
        // The case-only name change is traced like any other, and each entry names a login.
        for (const History::Entry &e : History::read(c, changed)) {
            QVERIFY(!e.who.isEmpty());
            fields << e.field + QLatin1Char('>') + e.after;
        }
        fields.sort();
        QCOMPARE(fields, (QStringList{QStringLiteral("ProdName>LAMP"), QStringLiteral("Retail>3.25")}));
        {
            // Used here without proceed(), and progress is given only the number of changed rows.
            BulkChange change(values, nullptr, c, QStringLiteral("Price Lists"));
            StatementRun all(c, QStringLiteral("UPDATE Products SET Retail = 1"), {}, QStringLiteral("a test"));
            change.progress(all.changes());
        }
        History::Filter bulk;
        bulk.kind = QStringLiteral("Bulk change");
        QCOMPARE(History::read(c, bulk).value(0).field, QStringLiteral("Price Lists"));
        QCOMPARE(History::read(c, bulk).value(0).rows, 8);
        // Still two Changed entries: the eight rows the bulk update changed are not written one by
        // one.
        QCOMPARE(History::read(c, changed).size(), 2);
        // Putting the file back as it was before the change does not take its history back.
        const std::optional<BulkUndo::Change> undo = BulkUndo(path).last();
        QVERIFY(undo.has_value());
        // The undo puts C3 back to its price before the bulk change and is traced as "Undo Price
        // Lists", newest first, while the earlier lines stay.
        BulkUndo(path).restore(c, *undo);
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT Retail FROM Products WHERE StockNo = 'C3'")).toDouble(), 3.25);
        QCOMPARE(History::read(c, bulk).value(0).field, QStringLiteral("Undo Price Lists"));
        QCOMPARE(History::read(c, bulk).value(1).field, QStringLiteral("Price Lists"));
        QCOMPARE(History::read(c, changed).size(), 2);
        StatementRun(c, QStringLiteral("DELETE FROM Products WHERE StockNo = 'C3'"), {}, QStringLiteral("a test"));
        History::Filter deleted;
        deleted.kind = QStringLiteral("Deleted");
        // A deleted row's before holds the row as JSON, including its StockNo.
        QVERIFY(History::read(c, deleted).value(0).before.contains(QLatin1String("\"StockNo\":\"C3\"")));
    }

    // A connection makes its history triggers before its first write, not when it opens: one
    // that only reads makes none, and a first write undone with its transaction (the triggers
    // with it, when made inside it) still leaves the next write in the history.
    void theFirstWriteOfAConnectionIsKept_data()
    {
        // before picks how the first write is made: not at all, inside a Transaction left without
        // commit, or between a BEGIN and a ROLLBACK of its own.
        QTest::addColumn<QString>("before");
        QTest::newRow("first write alone") << QString();
        QTest::newRow("first write in our transaction, undone") << QStringLiteral("transaction");
        QTest::newRow("first write in a BEGIN of its own, undone") << QStringLiteral("begin");
    }
    void theFirstWriteOfAConnectionIsKept()
    {
        QFETCH(QString, before);
        test::backend() = test::Backend::File;
        const QString path = test::productCatalogue();
        test::backend() = test::Backend::Server;
        Connection c;
        c.open(path);
        const QString doing = QStringLiteral("a test");
        auto triggers = [&] {
            // Counts this connection's temporary triggers; -1 if the query returns no row.
            StatementRun q(c, QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger'"), {}, doing);
            return q.next() ? q.value(0).toInt() : -1;
        };
        {
            // Only reads, moving to the last record, so no history triggers may exist yet.
            Recordset rs(c);
            rs.open(QStringLiteral("select * from Products order by StockNo"));
            rs.moveLast();
        }
        QCOMPARE(triggers(), 0);
        const QString price = QStringLiteral("UPDATE Products SET Retail = ? WHERE StockNo = 'C3'");
        if (before == QStringLiteral("transaction")) {
            // t leaves its scope without commit(); this row expects the write, and any triggers
            // made inside it, to be undone with it.
            Transaction t(c, doing);
            StatementRun(c, price, {7.5}, doing);
        } else if (before == QStringLiteral("begin")) {
            // Raw BEGIN and ROLLBACK, so the first write runs in a transaction that Transaction
            // does not know of.
            StatementRun(c, QStringLiteral("BEGIN"), {}, doing);
            StatementRun(c, price, {7.5}, doing);
            StatementRun(c, QStringLiteral("ROLLBACK"), {}, doing);
        }
        // This write must make the triggers if the undone write took them with it, and must be
        // traced.
        StatementRun(c, price, {8.25}, doing);
        QVERIFY(triggers() > 0);
        History::Filter changed;
        changed.kind = QStringLiteral("Changed");
        QStringList seen;
        for (const History::Entry &e : History::read(c, changed))
            seen << e.field + QLatin1Char('>') + e.after;
        // Exactly one Changed entry: the undone 7.5 left no line, and the 8.25 write was kept.
        QCOMPARE(seen, QStringList{QStringLiteral("Retail>8.25")});
    }
};

TAVRO_TEST_MAIN(TestRights)
#include "tst_rights.moc"
