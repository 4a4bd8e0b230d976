#include "base/errors.h"
#include "import/catalogueconversion.h"
#include "import/databasesource.h"
#include "data/schema.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace tavro;

namespace {
// Builds a path under the fixtures' mdb folder, so a row's file is given as, for example,
// "good/jet3_types.mdb".
QString sample(const QString &name) { return QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/") + name; }

// Reads a table whole; returns the rows joined, or the failure's message.
QStringList readAll(const QString &path, const QString &table, QString *failure = nullptr)
{
    // The first entry is the header and each later entry is one row, all joined with '|'. A table
    // of 2 rows gives 3 entries.
    QStringList rows;
    try {
        auto source = DatabaseSource::open(path);
        const QStringList tables = source->tables();
        auto data = source->rows(table, {});
        // The header goes in first, so callers expect rows + 1 entries.
        rows.append(data->fields().join(QLatin1Char('|')));
        QStringList row;
        while (data->next(row) == TextLines::Status::Line)
            rows.append(row.join(QLatin1Char('|')));
    } catch (const Failure &f) {
        // A null pointer means the caller does not want the message. What was read before the
        // failure is still returned.
        if (failure)
            *failure = f.description();
    }
    return rows;
}
} // namespace

class DatabaseSourceTest : public QObject
{
    Q_OBJECT
private slots:
    // With 8000 here, damagedFilesGiveAMessage allows up to 24000 ms for each damaged file, three
    // times this limit.
    void initTestCase() { AccessFile::setTimeLimit(8000); }

    // Every good sample: its tables, its rows counted and checked against the file's own count,
    // its text, memos, numbers and dates as the file holds them.
    void accessSamplesAreRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("header");
        // An empty row means only the header and the count are checked.
        QTest::addColumn<QString>("row");   // one row, as read
        QTest::newRow("jet3 types") << "good/jet3_types.mdb" << "Table1" << 2 << "A|B|C|D|E|F|G|H|I"
                                    << "abcdefg|hijklmnop|2|222|333333333|444.555|1974-09-21 00:00:00|3.5000|1";
        QTest::newRow("jet4 types") << "good/jet4_types.mdb" << "Table1" << 2 << "A|B|C|D|E|F|G|H|I"
                                    << "a|b|0|0|0|0|1981-12-12 00:00:00|0.0000|0";
        QTest::newRow("access 2007 (.accdb)") << "good/ace12_types.accdb" << "Table1" << 2 << "A|B|C|D|E|F|G|H|I"
                                             << "abcdefg|hijklmnop|2|222|333333333|444.555|1974-09-21 00:00:00|3.5000|1";
        QTest::newRow("jet4 numbers and dates") << "good/jet4_numeric_memo.mdb" << "t_funcs" << 1 << "id|descr|num|date0"
                                                << "1234|Show must go off|-1110.554|2003-11-22 22:42:58";
        QTest::newRow("a table name with blanks") << "good/jet4_weird_table_name.mdb" << "19 MB 01 BEZAHLT ???" << 1 << "ID|TextField"
                                                  << "1|foo";
        // This table has no rows, so the expected row is empty and the row check is skipped.
        QTest::newRow("non-ASCII field name, no rows") << "good/jet4_nonascii_column.mdb" << "t_noroman" << 0
                                                       << QStringLiteral("ID|end|q3\u00B9\u00B2\u00B3\u00BC\u00BD\u00BE\u00DF\u20AC\u00D0\u00D7\u00DD\u00DE\u00F0\u00FD\u00FE\u00E4\u00FC\u00F6\u00DF")
                                                       << QString();
        QTest::newRow("jet3 code page text") << "good/jet3_gbk.mdb" << "table1" << 1 << "ID|field1"
                                             << QStringLiteral("2|GBK\u00B1\u00E0\u00C2\u00EB");
    }
    void accessSamplesAreRead()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(int, rows);
        QFETCH(QString, header);
        QFETCH(QString, row);
        QString failure;
        const QStringList got = readAll(sample(file), table, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // One more than the row count, for the header line.
        QCOMPARE(got.size(), rows + 1);
        QCOMPARE(got.first(), header);
        // contains rather than a fixed index, so the order in which rows come back does not matter
        // here.
        if (!row.isEmpty())
            QVERIFY2(got.contains(row), qPrintable(got.join(QLatin1Char('\n'))));
    }

    void aLongMemoAndSystemTablesComeThrough()
    {
        auto source = DatabaseSource::open(sample(QStringLiteral("good/jet3_msproject.mdb")));
        const QStringList tables = source->tables();
        QVERIFY(tables.contains(QStringLiteral("MSP_PROJECTS")));
        // The listing includes system tables, and in this file the first one listed is a system
        // table.
        QVERIFY(DatabaseSource::isSystemTable(tables.first()));
        auto data = source->rows(QStringLiteral("MSP_PROJECTS"), {});
        QStringList row;
        QCOMPARE(data->next(row), TextLines::Status::Line);
        // Column 2 is the memo. Over 300 characters shows it was not cut short.
        QVERIFY(row.at(2).size() > 300);   // the author memo, whole
        // The table has exactly one row, so the second read must report End.
        QCOMPARE(data->next(row), TextLines::Status::End);
    }

    // Damaged files crash or hang the reader: each gives the message within the time limit,
    // or (where the damage does not show) reads without harm to this process.
    void damagedFilesGiveAMessage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("mayRead");
        // mayRead false: this file must fail, and with the Access message.
        QTest::newRow("cut in half") << "damaged/trunc_half_jet3.mdb" << false;
        QTest::newRow("a page zeroed: the reader hangs") << "damaged/hang_jet3_types.mdb" << false;
        // mayRead true: the file may read, but if it fails, the message must still have the Access
        // prefix.
        QTest::newRow("a page of noise") << "damaged/schema_segv_jet3_types.mdb" << true;
        QTest::newRow("catalogue bytes changed") << "damaged/corrupt_jet3_catalog.mdb" << true;
    }
    void damagedFilesGiveAMessage()
    {
        QFETCH(QString, file);
        QFETCH(bool, mayRead);
        QElapsedTimer clock;
        clock.start();
        QString failure;
        const QStringList got = readAll(sample(file), QStringLiteral("Table1"), &failure);
        // Even a hanging file must return within three times the limit, 24000 ms with the limit
        // set above.
        QVERIFY(clock.elapsed() < 3 * AccessFile::timeLimit());
        // If a file that must fail reads with no failure, the empty message fails startsWith, so
        // the case fails.
        if (!mayRead || !failure.isEmpty())
            QVERIFY2(failure.startsWith(QStringLiteral("This file could not be read as an Access database: ")), qPrintable(failure));
    }

    // Cancel stops a reader that hangs at once, not at the time limit.
    void cancelStopsAHangingReaderAtOnce()
    {
        AccessFile file(sample(QStringLiteral("damaged/hang_jet3_types.mdb")));
        QElapsedTimer clock;
        clock.start();
        bool stopped = false;
        try {
            // The callback keeps the read going while it returns true, which here is the first 300
            // ms. After that, the read must stop.
            file.rows(QStringLiteral("Table1"), [&] { return clock.elapsed() < 300; });
        } catch (const Failure &f) {
            // A stop by cancel is a Failure with an empty description, unlike the worded messages
            // of a damaged file.
            stopped = f.description().isEmpty();
        }
        QVERIFY(stopped);
        // 3000 ms is well under the 8000 ms limit, so passing shows the callback stopped the read,
        // not the limit.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // What no sample shows, with a stand-in for the export program first on the path: a field
    // name holding a comma keeps its fields in place, fewer rows than the table's count is
    // refused, and output that never ends is stopped at its limit, before it fills the disk.
    void exportFaultsAreCaught_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("expected");   // the fields and rows read, or the failure
        // The header is split on the tab only, so "Name, with comma" stays one field. The quoted
        // "shade, big" also stays one value, with its quotes removed.
        QTest::newRow("a field name with a comma") << QByteArray("printf 'Name, with comma\tPrice\n\"lamp\"\t2\n\"shade, big\"\t3\n'")
                                                   << "Name, with comma|Price / lamp|2 / shade, big|3";
        QTest::newRow("fewer rows than the table holds") << QByteArray("printf 'A\tB\n\"x\"\t1\n'")
                                                         << "This file could not be read as an Access database: the table Table1 holds 2 "
                                                            "rows, but only 1 could be read. The file is probably damaged. Access's Compact and Repair may mend it; "
                                                            "or save the table from Access as a text file and bring it in with Text Files.";
        // Endless output, cut off by the 1 MB limit set below.
        QTest::newRow("output that never ends") << QByteArray("while :; do echo 'x\ty'; done")
                                                << "This file could not be read as an Access database: mdb-export wrote more than 1 MB "
                                                   "for one table, so it was stopped. The file is probably damaged. Access's Compact and Repair may mend "
                                                   "it; or save the table from Access as a text file and bring it in with Text Files.";
    }
    void exportFaultsAreCaught()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, expected);
        const QString bin = test::scratchFolder() + QStringLiteral("/fakebin");
        QDir().mkpath(bin);
        // The script becomes a shell program named mdb-export, so it is found in place of the real
        // one.
        const QString exe = test::writeFile(bin + QStringLiteral("/mdb-export"), "#!/bin/sh\n" + script + "\n");
        // It must be executable by its owner to be run from PATH.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Putting the fake folder before the old PATH makes it the first mdb-export found.
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        // 1 << 20 is 1048576 bytes, the "1 MB" in the expected message.
        AccessFile::setOutputLimit(1 << 20);
        QString got;
        try {
            AccessFile file(sample(QStringLiteral("good/jet4_types.mdb")));
            auto rows = file.rows(QStringLiteral("Table1"), {});
            // The same shape as readAll's output, but rows joined with " / " so one string holds
            // the whole result.
            QStringList parts{rows->fields().join(QLatin1Char('|'))};
            QStringList row;
            while (rows->next(row) == TextLines::Status::Line)
                parts << row.join(QLatin1Char('|'));
            got = parts.join(QStringLiteral(" / "));
        } catch (const Failure &f) {
            got = f.description();
        }
        // Restored before QCOMPARE, because a failed comparison returns from the function and
        // would skip these lines.
        qputenv("PATH", path);
        AccessFile::setOutputLimit(0);
        QCOMPARE(got, expected);
    }

    void passwordsAndOtherFilesAreNamed()
    {
        QString failure;
        // Only the message matters here. What readAll returns is not used.
        readAll(sample(QStringLiteral("good/jet4_password.mdb")), QStringLiteral("Table1"), &failure);
        QVERIFY2(failure.startsWith(QStringLiteral("This Access file is protected by a password")), qPrintable(failure));
        QCOMPARE(AccessFile::checkHeader(sample(QStringLiteral("good/jet3_types.mdb"))), AccessFile::Header::Access);
        // An Access 2007 file is an Access file (File > Open Database copies it into a catalogue).
        QCOMPARE(AccessFile::checkHeader(sample(QStringLiteral("good/ace12_types.accdb"))), AccessFile::Header::Access);

        // Text saved under an .mdb name must still be refused as not an Access file, so the check
        // does not rest on the file name.
        const QString text = test::writeFile(test::scratchFolder() + QStringLiteral("/notes.mdb"), "just some notes\n");
        readAll(text, QStringLiteral("Table1"), &failure);
        QCOMPARE(failure, QStringLiteral("This file could not be read as an Access database: it is not an Access file."));
    }

    // An older database with the catalogue's tables becomes a catalogue: its tables by name,
    // its columns by name, values converted; the new file appears only when complete.
    void anOlderDatabaseBecomesACatalogue()
    {
        const QString old = test::productCatalogue();
        // Text in the Cost1 money column cannot convert, which gives the one refused value counted
        // below.
        test::exec(old, QStringLiteral("UPDATE Products SET Cost1 = 'a lot' WHERE StockNo = 'A1'"));
        const QString target = test::scratchFolder() + QStringLiteral("/converted.db");
        QFile::remove(target);
        CatalogueSource source(old);
        const ConversionResult result = convertToCatalogue(source, target);
        QCOMPARE(result.tables, 8);
        // 8 Products rows, 4 and 3 from two other tables: 15 in all.
        QCOMPARE(result.rows, 8 + 4 + 3);
        QCOMPARE(result.refusedValues, 1);
        // group_concat gives every stock number in table order, so the conversion keeps both the
        // rows and their order.
        QCOMPARE(test::scalar(target, QStringLiteral("SELECT group_concat(StockNo) FROM Products")).toString(),
                 test::scalar(old, QStringLiteral("SELECT group_concat(StockNo) FROM Products")).toString());
        QCOMPARE(test::scalar(target, QStringLiteral("SELECT Retail FROM Products WHERE StockNo = 'C4'")).toDouble(), 20.01);
        QCOMPARE(test::scalar(target, QStringLiteral("SELECT count(*) FROM Supplier")).toInt(), 3);
        QCOMPARE(test::scalar(target, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The new name replaces the extension whatever its case, and keeps the folder and blanks.
        QCOMPARE(convertedCataloguePath(QStringLiteral("/shop/Old Shop.MDB")), QStringLiteral("/shop/Old Shop.db"));
    }

    // A catalogue read for an import is only read: an older layout is not brought up to date, a
    // file without a log does not get one, and its bytes are the same afterwards.
    void aCatalogueSourceIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("with a write-ahead log") << QStringLiteral("WAL");
        QTest::newRow("with a rollback journal") << QStringLiteral("DELETE");
    }
    void aCatalogueSourceIsLeftAsItWas()
    {
        QFETCH(QString, journal);
        const QString path = test::productCatalogue();
        const auto added = Schema::addedColumns();
        // Dropping the first added column gives the older layout. It is done by another program,
        // so this process holds no connection to the file.
        QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(added.first().first, added.first().second)}));
        QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("PRAGMA journal_mode=") + journal}));
        // Without a -wal file here, any -wal seen later was made by the read.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        const QByteArray before = test::readFile(path);
        {
            // The source and reader are inside this block, so they are closed before the bytes are
            // compared.
            auto source = DatabaseSource::open(path);
            auto rows = source->rows(QStringLiteral("Products"), {});
            QStringList row;
            int read = 0;
            while (rows->next(row) == TextLines::Status::Line)
                ++read;
            // The fixture catalogue has 8 products.
            QCOMPARE(read, 8);
        }
        // Byte-for-byte equal means no upgrade, no journal change and no other write took place.
        QCOMPARE(test::readFile(path), before);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
    }

    // A table of the right name with none of the catalogue's fields makes no catalogue.
    void aTableWithoutOurFieldsMakesNoCatalogue()
    {
        const QString old = test::scratchFolder() + QStringLiteral("/fieldless.db");
        QFile::remove(old);
        // Made with another program, with a Products table but none of a catalogue's fields.
        QVERIFY(test::runAsAnotherProgram(old, {QStringLiteral("CREATE TABLE Products (Thing TEXT, Amount REAL)"),
                                                QStringLiteral("INSERT INTO Products VALUES ('lamp', 3)")}));
        const QString target = test::scratchFolder() + QStringLiteral("/fieldless-converted.db");
        QFile::remove(target);
        CatalogueSource source(old);
        QString failure;
        try {
            convertToCatalogue(source, target);
        } catch (const Failure &f) {
            failure = f.description();
        }
        QCOMPARE(failure, QStringLiteral("This file has a table named like a catalogue's (Products), but none of a catalogue's fields in it, "
                                         "so it cannot be opened as one. Bring its products in with Add Options, Import From Data Base, "
                                         "instead."));
        // Neither the target nor the temporary ".converting" file is left after the refusal.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".converting")));
    }

    // Our own catalogue files are a source too, read without a child.
    void aCatalogueIsASource()
    {
        const QString path = test::productCatalogue();
        auto source = DatabaseSource::open(path);
        QVERIFY(source->tables().contains(QStringLiteral("Products")));
        // Lower-case "products" still finds the Products table.
        auto rows = source->rows(QStringLiteral("products"), {});
        QCOMPARE(rows->rowCount(), 8);
        QCOMPARE(rows->fields().at(2), QStringLiteral("StockNo"));
        QStringList row;
        QCOMPARE(rows->next(row), TextLines::Status::Line);
        QCOMPARE(row.at(2), QStringLiteral("A1"));
        // Column 12 of the first row, A1, comes back as "12.5".
        QCOMPARE(row.at(12), QStringLiteral("12.5"));
        // A price is given as the number stored, to its last digit: read back, the same number.
        const int retail = int(rows->fields().indexOf(QStringLiteral("Retail")));
        QVERIFY(retail >= 0);
        // The reader and source are released before the file is changed and opened again.
        rows.reset();
        source.reset();
        // 0.1 + 0.2 as a double is not exactly 0.3, so only text written to the last digit reads
        // back as the same number.
        test::exec(path, QStringLiteral("UPDATE Products SET Retail = 0.1 + 0.2 WHERE StockNo = 'A1'"));
        source = DatabaseSource::open(path);
        rows = source->rows(QStringLiteral("products"), {});
        QCOMPARE(rows->next(row), TextLines::Status::Line);
        QCOMPARE(row.at(2), QStringLiteral("A1"));
        // An exact comparison, not a rounded one, shows the stored double came through unchanged.
        QVERIFY2(row.at(retail).toDouble() == 0.1 + 0.2, qPrintable(row.at(retail)));
    }
};

TAVRO_TEST_MAIN(DatabaseSourceTest)
#include "tst_databasesource.moc"
