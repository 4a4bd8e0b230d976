/*
 * Tests opening catalogue files through Connection and reading them through Recordset. They cover
 * the tables and columns a new catalogue gets, and that each statement the windows issue opens on
 * an empty catalogue. They also check that files which are not catalogues are refused with a
 * numbered Failure and left byte for byte as they were. Further cases cover empty files, a dropped
 * table, a read-only folder, an older layout brought up to date, and a column added by another
 * program.
 */
#include "data/connection.h"
#include "base/errors.h"
#include "fixtures/fixturecatalogue.h"
#include "data/recordset.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

using namespace tavro;

namespace {
// Hashes the whole file with SHA-256. The open result is not checked: for a missing file readAll
// gives empty bytes, so the "missing" row compares the hash of nothing before and after.
QByteArray fingerprint(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT
private slots:
    // Table names are compared as sets after sorting, while the Products columns are compared in
    // order, with the positions of StockNo and Taxable pinned as well.
    void newCatalogueHasTheTablesInOrder()
    {
        const QString path = test::newCatalogue();
        Connection c;
        c.open(path);
        QStringList tables = c.tables();
        tables.sort();
        QStringList expected = Schema::tableNames();
        expected.sort();
        QCOMPARE(tables, expected);
        QStringList productColumns;
        for (const ColumnInfo &col : c.columns(QStringLiteral("Products")).all())
            productColumns << col.name;
        QCOMPARE(productColumns, Schema::productColumns());
        QCOMPARE(productColumns.at(2), QStringLiteral("StockNo"));
        QCOMPARE(productColumns.at(30), QStringLiteral("Taxable"));
        // Checks column kinds as well as names; the Orders column is looked up by the lower-case
        // "date received" and must still be found.
        QCOMPARE(c.columns(QStringLiteral("Products")).at(7).kind, ColumnKind::Money);
        QCOMPARE(c.columns(QStringLiteral("Orders")).find(QStringLiteral("date received"))->kind, ColumnKind::Date);
    }

    // Each row is named by its own statement text. The statements keep the windows' spellings
    // (Catagory, bracketed names with spaces, '*1*' patterns, True) as they stand.
    void everyStatementOfTheWindowsOpens_data()
    {
        QTest::addColumn<QString>("statement");
        const char *statements[] = {
            "select CID,CatName,CatNum from Catagory Order by CID",
            "select * from Setup Order by [Company Name]",
            "select SID,Add1,Add2,City,Contact,Discounts,Email,Fax,Name,Notes,OtherChgs,Phone1,Phone2,Ship1,Ship2,Ship3,Ship4,State,URL,Zip,UserName,PassWord,TaxRate from Supplier Order by SID",
            "select [Product Id],Cost,[Date In],[Date Sold],Description,Number,Retail,Wholesale from Inventory Order by [Product Id]",
            "select [Sales Product ID],Cost,[Date Sold],Expenses,[Number Sold],[Price Sold],[Where Sold] from Sales Order by [Sales Product ID]",
            "select [Order ID],Discount,[Grand Total],Shipping,[Sub Total],[Sub Total2],Tax,[Total Order] from Invoice Order by [Order ID]",
            "select [Order ID],[Back Ordered],Cost,[Date Ordered],[Date Received],Description,NumberOrdered,Packing,ProductOrderID,TotalItems,WtPrice,Discount,Shipping,Fees from Orders Order by [Order ID],ProductOrderID",
            "select StockNo,Inventory,Notes,OnOrder,Retail from Products order by StockNo",
            "select [Product Id],Number,Description,Wholesale,Retail,[Date in],[Date Sold],cost from Inventory order by [Product Id]",
            "select PID,Catagory,Cost1,Cost2,Cost3,Cost4,Cost5,Disco,Inventory,MinOrdR,MinOrdW,NoSold,Notes,OnOrder,OnSpecial,Orderable,OutStock,Packaging,PageNo,Picture,Price,ProdDesc,ProdName,ReOrder,Retail,Ship1,Ship2,StockNo,Supplier,Taxable,Weight from Products order by StockNo",
            "select StockNo,ProdName,Catagory,Cost1,Retail,Cost2,Cost3,Cost4,Cost5,Disco,Inventory,MinOrdR,MinOrdW,NoSold,Notes,OnOrder,OnSpecial,Orderable,OutStock,Packaging,PageNo,Picture,Price,ProdDesc,ReOrder,Ship1,Ship2,Supplier,Taxable,Weight,PID from Products order by StockNo",
            "select * from Products order by stockno",
            "select * from products where [StockNo]  like '*1*' and Taxable = True",
            "select [SID],[Name] from Supplier",
        };
        for (const char *s : statements)
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void everyStatementOfTheWindowsOpens()
    {
        QFETCH(QString, statement);
        // Static, so one empty catalogue is made on the first row and shared by every later row.
        static const QString path = test::newCatalogue();
        Connection c;
        c.open(path);
        Recordset rs(c);
        rs.open(statement);
        // On an empty catalogue each statement must open with zero records and with bof and eof
        // both true. It must also return more than one field, and never a field named RowKey, even
        // for select *.
        QCOMPARE(rs.recordCount(), 0);
        QVERIFY(rs.bof() && rs.eof());
        QVERIFY(rs.fieldCount() > 1);
        QVERIFY(rs.fields().indexOf(QStringLiteral("RowKey")) < 0);
    }

    // Each row gives a file, the ErrorNo the open must fail with, and a fragment its description
    // must contain.
    void filesThatAreNotCataloguesAreRefusedUntouched_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("says");
        const QString dir = test::scratchFolder();
        QTest::newRow("text file") << test::writeFile(dir + QStringLiteral("/notes.db"), "just some notes\n")
                                   << int(ErrorNo::NotACatalogue) << "not a database file";
        QTest::newRow("access file") << QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/good/jet4_types.mdb")
                                     << int(ErrorNo::NotACatalogue) << "Access database";
        QTest::newRow("damaged access file") << QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/damaged/trunc_half_jet3.mdb")
                                             << int(ErrorNo::NotACatalogue) << "not a catalogue";
        QTest::newRow("missing") << dir + QStringLiteral("/nowhere.db") << int(ErrorNo::FileNotFound) << "does not exist";
        // A 16-byte SQLite header followed by 40 bytes of junk: a file that starts like SQLite but
        // is far too short to be one.
        QTest::newRow("truncated sqlite") << test::writeFile(dir + QStringLiteral("/cut.db"), QByteArray("SQLite format 3\0", 16) + QByteArray(40, 'x'))
                                          << int(ErrorNo::NotACatalogue) << "not a catalogue";
        // A catalogue cut short: its first pages are there, the rest gone.
        const QString half = dir + QStringLiteral("/half.db");
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(half);
        QVERIFY(QFile::copy(QStringLiteral(TAVRO_FIXTURES_DIR "/badfiles/truncated.db"), half));
        QTest::newRow("catalogue cut short") << half << int(ErrorNo::NotACatalogue) << "ends part-way (45056 of its 90112 bytes";
        const QString other = dir + QStringLiteral("/other.db");
        QFile::remove(other);
        // A database made by another program, holding only a Recipes table, is refused because it
        // has no Products table.
        test::runAsAnotherProgram(other, {QStringLiteral("CREATE TABLE Recipes (name TEXT)")});
        QTest::newRow("another program's database") << other << int(ErrorNo::NotACatalogue) << "no Products table";
    }
    void filesThatAreNotCataloguesAreRefusedUntouched()
    {
        QFETCH(QString, path);
        QFETCH(int, number);
        QFETCH(QString, says);
        // The hash is taken before the open, so any write by a refused open (schema creation,
        // recovery, a journal replay) would show as a changed hash.
        const QByteArray before = fingerprint(path);
        Connection c;
        try {
            c.open(path);
            QFAIL("opened");
        } catch (const Failure &f) {
            QCOMPARE(f.number(), number);
            QVERIFY2(f.description().contains(says), qPrintable(f.description()));
        }
        // After the refusal the Connection must not be open, and no SQLite "-wal" file may appear
        // beside the file.
        QVERIFY(!c.isOpen());
        QCOMPARE(fingerprint(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void anEmptyFileBecomesACatalogue()
    {
        // Unlike the text file in the refused rows, a zero-byte file is taken as new and gets all
        // eight tables.
        const QString path = test::writeFile(test::scratchFolder() + QStringLiteral("/empty.db"), QByteArray());
        Connection c;
        c.open(path);
        QCOMPARE(c.tables().size(), 8);
    }

    void aMissingTableEmptiesOnlyItsWindow()
    {
        const QString path = test::productCatalogue();
        // Sales is dropped behind the program's back. The open must still succeed, the Sales
        // recordset must fail and stay closed with bof and eof true, and another recordset on the
        // same connection must still read all eight products.
        test::exec(path, QStringLiteral("DROP TABLE Sales"));
        Connection c;
        c.open(path);
        Recordset sales(c);
        try {
            sales.open(QStringLiteral("select [Sales Product ID],Cost from Sales Order by [Sales Product ID]"));
            QFAIL("opened a missing table");
        } catch (const Failure &f) {
            QVERIFY(f.description().contains(QStringLiteral("no table named \"Sales\"")));
        }
        QVERIFY(!sales.isOpen());
        QVERIFY(sales.bof() && sales.eof());
        Recordset products(c);
        products.open(QStringLiteral("select StockNo from Products order by StockNo"));
        QCOMPARE(products.recordCount(), 8);
    }
    // The catalogue is written while the folders are still writable. Then both folders lose write
    // permission and the file keeps only owner write, and a separate probe program opens it and
    // prints what it found.
    void aCatalogueInAReadOnlyFolderIsReadNotRefused()
    {
        // Root may write anywhere, so the probe runs as an ordinary user when the test is root.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavro-ro-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + QStringLiteral("/shop");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/catalogue.db");
        Connection::createCatalogue(path);
        test::exec(path, QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES ('A1', 'Lamp'), ('B2', 'Shade')"));
        const QString probe = dir.path() + QStringLiteral("/catalogueprobe");
        QVERIFY(QFile::copy(QStringLiteral(CATALOGUE_PROBE), probe));
        // Read and execute for everyone, so that whichever user runs the probe can enter the
        // folders and start it.
        const auto open = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(dir.path(), open));
        QVERIFY(QFile::setPermissions(folder, open));
        QVERIFY(QFile::setPermissions(probe, open));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Turns off AddressSanitizer leak checks in the probe's environment; the rest of this
        // process's environment is passed on unchanged.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        run.setProcessEnvironment(env);
        // Permission bits do not bind root, so as root the probe runs under setpriv as uid and gid
        // 65534 with no extra groups.
        if (::geteuid() == 0)
            run.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                  QStringLiteral("--clear-groups"), probe, path});
        else
            run.start(probe, {path});
        QVERIFY(run.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
        // The probe must report two rows and read-only mode, and the read-only failure text,
        // rather than refusing the file.
        QVERIFY2(out.contains(QStringLiteral("count=2 readonly=1")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("failure=The catalogue file is read-only; nothing can be saved in it.")), qPrintable(out));
        // Owner write is given back to both folders before the last check, so the final read and
        // the temporary folder's removal can work.
        QFile::setPermissions(folder, open | QFile::WriteOwner);
        QFile::setPermissions(dir.path(), open | QFile::WriteOwner);
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT ProdName FROM Products WHERE StockNo='A1'")).toString(), QStringLiteral("Lamp"));
    }
    // The older layout is made by dropping the Received column through another program. One of the
    // two inserted orders carries a Date Received and the other does not.
    void anOlderCatalogueGetsTheNewColumnsAndKeepsItsRows()
    {
        const QString path = test::newCatalogue();
        // Made the way an older program left it, without going through the program's own layer.
        QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("ALTER TABLE Orders DROP COLUMN Received"),
                                                 QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID, NumberOrdered) VALUES ('77', 'A1', 4)"),
                                                 QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID, NumberOrdered, [Date Received]) "
                                                                "VALUES ('78', 'B2', 6, '2024-05-01')")}));
        {
            // Read as it stands first (the columns of its older layout are known to the program
            // from then on), then opened for work: brought up to date, with the new column.
            Connection source;
            // Opened read-only as a source: the file is read as it stands and must not gain the
            // Received column.
            source.open(path, Connection::Access::ReadOnlySource);
            QVERIFY(!source.columns(QStringLiteral("Orders")).find(QStringLiteral("Received")));
            Connection c;
            c.open(path);
            // A normal open on the same file brings it up to date, so Received is now found.
            QVERIFY(c.columns(QStringLiteral("Orders")).find(QStringLiteral("Received")));
        }
        // coalesce shows a missing Received as '-'. Order 77 had no date received and stays empty,
        // while 78 was stamped received and gets its NumberOrdered, 6.
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT group_concat([Order ID] || '/' || NumberOrdered || '/' || coalesce(Received, '-'), ' ') "
                                                   "FROM Orders"))
                     .toString(),
                 QStringLiteral("77/4/- 78/6/6"));   // a line stamped received was received whole
    }
    // A column another program adds while a window is open is there for the next window.
    void aColumnAddedElsewhereIsSeenByTheNextConnection()
    {
        // The first connection stays open while another program adds Shelf. Only the connection
        // opened after the change is checked, and it must see the column and select it.
        const QString path = test::newCatalogue();
        Connection first;
        first.open(path);
        QVERIFY(!first.columns(QStringLiteral("Products")).find(QStringLiteral("Shelf")));
        QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("ALTER TABLE Products ADD COLUMN Shelf TEXT")}));
        Connection next;
        next.open(path);
        QVERIFY(next.columns(QStringLiteral("Products")).find(QStringLiteral("Shelf")));
        Recordset rs(next);
        rs.open(QStringLiteral("select StockNo, Shelf from Products order by StockNo"));
        QCOMPARE(rs.fieldCount(), 2);
    }
};

TAVRO_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
