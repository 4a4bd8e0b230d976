// The count of the products made ahead at start, on a connection of its own in another thread:
// taken only when it is still the file's count, and never in the way of opening the file.
#include "data/connection.h"
#include "data/countahead.h"
#include "data/recordset.h"
#include "base/errors.h"
#include "fixtures/fixturecatalogue.h"

#include <QCryptographicHash>
#include <QFile>

using namespace tavro;

namespace {
QString catalogueOf(int products)
{
    const QString path = test::newCatalogue();
    test::runAsAnotherProgram(path, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                                    "INSERT INTO Products (StockNo, ProdName) SELECT 'S' || i, 'Product ' || i FROM n")
                                         .arg(products)});
    // Opened once by the program, which takes the new products into its search index: a
    // catalogue as a shop leaves it.
    Connection c;
    c.open(path);
    return path;
}

QByteArray fingerprint(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

int shownCount(const QString &path)
{
    Connection c;
    c.open(path);
    Recordset rs(c);
    rs.open(QStringLiteral("select * from Products order by StockNo"));
    return rs.recordCount();
}
} // namespace

class TestCountAhead : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { CountAhead::drop(); }

    // What happens between the count and the window's opening decides whether it is taken.
    void takenOnlyWhileStillTrue_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("between");
        QTest::addColumn<int>("taken");   // -1: not taken
        QTest::addColumn<int>("shown");
        QTest::newRow("nothing") << "Products" << "" << 300 << 300;
        QTest::newRow("the table named in other letters") << "products" << "" << 300 << 300;
        QTest::newRow("another program adds one") << "Products" << "another adds" << -1 << 301;
        QTest::newRow("another program deletes two") << "Products" << "another deletes" << -1 << 298;
        QTest::newRow("another program writes elsewhere") << "Products" << "another writes a supplier" << -1 << 300;
        QTest::newRow("a window of this program adds one") << "Products" << "we add" << -1 << 301;
        QTest::newRow("the file replaced by another catalogue") << "Products" << "replaced" << -1 << 7;
        QTest::newRow("another table counted") << "Supplier" << "" << -1 << 300;
    }
    void takenOnlyWhileStillTrue()
    {
        QFETCH(QString, table);
        QFETCH(QString, between);
        QFETCH(int, taken);
        QFETCH(int, shown);
        const QString path = catalogueOf(300);
        CountAhead::start(path, table);
        CountAhead::waitForCount();
        if (between == QLatin1String("another adds"))
            QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("INSERT INTO Products (StockNo) VALUES ('NEW')")}));
        else if (between == QLatin1String("another deletes"))
            QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("DELETE FROM Products WHERE StockNo IN ('S1', 'S2')")}));
        else if (between == QLatin1String("another writes a supplier"))
            QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("INSERT INTO Supplier (Name) VALUES ('Acme')")}));
        else if (between == QLatin1String("we add")) {
            Connection c;
            c.open(path);
            StatementRun(c, QStringLiteral("INSERT INTO Products (StockNo) VALUES ('NEW')"), {}, QStringLiteral("a test's own statement"));
        } else if (between == QLatin1String("replaced")) {
            const QString other = catalogueOf(7);
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        }
        {
            Connection c;
            c.open(path);
            const std::optional<int> count = CountAhead::take(c, QStringLiteral("Products"));
            QCOMPARE(count.value_or(-1), taken);
            // Given once.
            QVERIFY(!CountAhead::take(c, QStringLiteral("Products")));
        }
        CountAhead::start(path, table);
        if (between.isEmpty())
            QCOMPARE(shownCount(path), shown);
        CountAhead::drop();
        QCOMPARE(shownCount(path), shown);
    }

    // The count reads the file as SQLite does and nothing more: a file it cannot count is opened
    // (or refused) as if no count had been started, and is left as it was.
    void filesNotCountedOpenAsBefore_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("refused");   // the Failure's number; 0 when it opens
        const QString dir = test::scratchFolder();
        const QString empty = dir + QStringLiteral("/new-while-counted.db");
        QFile::remove(empty);
        QFile(empty).open(QIODevice::WriteOnly);
        QTest::newRow("an empty file becomes a catalogue") << empty << 0;
        QTest::newRow("a text file") << test::writeFile(dir + QStringLiteral("/counted-notes.db"), "just some notes\n")
                                     << int(ErrorNo::NotACatalogue);
        QTest::newRow("an access file") << QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/good/jet4_types.mdb") << int(ErrorNo::NotACatalogue);
        QTest::newRow("missing") << dir + QStringLiteral("/nowhere-counted.db") << int(ErrorNo::FileNotFound);
        const QString rollback = catalogueOf(5);
        QVERIFY(test::runAsAnotherProgram(rollback, {QStringLiteral("PRAGMA journal_mode=DELETE")}));
        QTest::newRow("a catalogue kept with a rollback journal") << rollback << 0;
    }
    void filesNotCountedOpenAsBefore()
    {
        QFETCH(QString, path);
        QFETCH(int, refused);
        const QByteArray before = fingerprint(path);
        CountAhead::start(path, QStringLiteral("Products"));
        Connection c;
        try {
            c.open(path);
            QCOMPARE(0, refused);
            QVERIFY(c.tables().contains(QStringLiteral("Products")));
            Recordset rs(c);
            rs.open(QStringLiteral("select * from Products order by StockNo"));
            QVERIFY(rs.recordCount() >= 0);
        } catch (const Failure &f) {
            QCOMPARE(f.number(), refused);
            QCOMPARE(fingerprint(path), before);
        }
    }

    // Dropped or started again part-way: nothing waits on it, nothing is left open, the file
    // is as it was.
    void droppedOrStartedAgainPartWay()
    {
        const QString path = catalogueOf(20000);
        const QByteArray before = fingerprint(path);
        for (int i = 0; i < 5; ++i) {
            CountAhead::start(path, QStringLiteral("Products"));
            if (i % 2)
                CountAhead::drop();
        }
        CountAhead::drop();
        QVERIFY(!isCatalogueOpenHere(path));
        QCOMPARE(fingerprint(path), before);
        CountAhead::start(path, QStringLiteral("Products"));
        QCOMPARE(shownCount(path), 20000);
        QVERIFY(!isCatalogueOpenHere(path));
    }
};

TAVRO_TEST_MAIN(TestCountAhead)
#include "tst_countahead.moc"
