#include "base/errors.h"
#include "data/connection.h"
#include "data/criteria.h"
#include "data/recordset.h"
#include "data/serverlink.h"
#include "data/statement.h"
#include "data/textindex.h"
#include "fixtures/fixturecatalogue.h"

#include <QtTest>

using namespace tavro;

// The search index: a search for part of a stock number, name or description finds through it
// exactly what reading every product finds, in the same order, and the index stays exact
// whatever writes the catalogue.
class TextIndexTest : public QObject
{
    Q_OBJECT

    QString path;

    // The stock numbers a condition finds, in the windows' order; through the index or not.
    QStringList found(Connection &c, const QString &criteria, bool indexed)
    {
        const ColumnList columns = c.columns(QStringLiteral("Products"));
        const SqlCondition where = Criteria::compile(criteria, columns, QStringLiteral("Products"), indexed ? c.textIndex() : nullptr);
        StatementRun q(c, QStringLiteral("SELECT StockNo FROM Products WHERE %1 ORDER BY StockNo, PID").arg(where.sql), where.binds,
                       QStringLiteral("searching"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString scalar(const QString &sql) { return test::asText(test::scalar(path, sql), QStringLiteral("-")); }
    // The file's index holds every product, or has it noted to take in (the server's cannot do
    // otherwise).
    void verifyIndexExact()
    {
        if (test::backend() == test::Backend::File)
            QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Products p WHERE NOT EXISTS "
                                           "(SELECT 1 FROM tavro_text_docsize d WHERE d.id = p.rowid) "
                                           "AND NOT EXISTS (SELECT 1 FROM tavro_text_pending n WHERE n.id = p.rowid)")),
                     QStringLiteral("0"));
    }

private slots:
    void initTestCase_data() { test::addBackendRows(); }
    void init()
    {
        test::useBackendOfRow();
        path = test::productCatalogue();
        struct P { const char *stock, *name, *desc; };
        const P more[] = {
            {"E1", "Café crème", "Tasse à café, ÉMAIL"}, {"E2", "CAFÉ CRÈME", "tasse"}, {"E3", "Ærø lamp", "Øre"},
            {"P1", "50% off_sale", "Half price: 50% off"}, {"P2", "50 off sale", "no percent"}, {"P3", "5% o_", nullptr},
            {"Q1", "O'Brien's \"best\" lamp", "quoted"}, {"Q2", "Lamp 😀x smiling", "wide 😀 character"},
            {"L1", "LAMPSHADE", "A longer description of product L1 for the catalogue page"},
            {"L2", "lamp", "a longer description of product l2 for the catalogue page"},
            {"N1", nullptr, nullptr}, {"N2", "", ""}, {"S1", "ab", "a"}, {"S2", "abc", "abcd"},
        };
        for (const P &p : more)
            test::exec(path, QStringLiteral("INSERT INTO Products (StockNo, ProdName, ProdDesc) VALUES (?, ?, ?)"),
                       {QString::fromUtf8(p.stock), p.name ? QVariant(QString::fromUtf8(p.name)) : QVariant(),
                        p.desc ? QVariant(QString::fromUtf8(p.desc)) : QVariant()});
    }

    void theIndexFindsWhatReadingEveryProductFinds_data()
    {
        QTest::addColumn<QString>("criteria");
        const char *const cases[] = {
            "ProdName like '*lamp*'", "ProdName like '*LAMP*'", "ProdName like '*la*'", "ProdName like '*a*'",
            "ProdName like 'lamp*'", "ProdName like '*shade'", "ProdName like '*amp?h*'", "ProdName like '*café*'",
            "ProdName like '*CAFÉ*'", "ProdDesc like '*émail*'", "ProdName like '*ærø*'", "ProdName like '*o''brien*'",
            "ProdName like '*\"best\"*'", "ProdName like '*50[%] off*'", "ProdName like '*off[_]*'", "ProdName like '*% o_*'",
            "ProdName like '*😀x*'", "ProdDesc like '*a longer description of product*'", "ProdDesc like '*L1 FOR the*'",
            "ProdName like '*abc*'", "ProdName like '*xyzzy*'", "ProdName not like '*lamp*'", "not (ProdName like '*lamp*')",
            "(ProdName like '*lamp*' or ProdDesc like '*lamp*')", "ProdName like '*lamp*' and ProdDesc like '*catalogue*'",
            "[StockNo] like '*b12*'", "[StockNo] like '*AB1*'", "StockNo like '*1*'", "Supplier like '*acme*'",
        };
        for (const char *c : cases)
            QTest::newRow(c) << QString::fromUtf8(c);
    }
    void theIndexFindsWhatReadingEveryProductFinds()
    {
        QFETCH(QString, criteria);
        Connection c;
        c.open(path);
        QVERIFY(c.textIndex());
        QCOMPARE(found(c, criteria, true), found(c, criteria, false));
    }

    // The quick search and the detailed search go through it: what they find is unchanged.
    void theWindowsSearchesGoThroughIt()
    {
        Connection c;
        c.open(path);
        const SqlCondition where = Criteria::compile(QStringLiteral("[StockNo] like '*b12*'"), c.columns(QStringLiteral("Products")),
                                                     QStringLiteral("Products"), c.textIndex());
        QVERIFY2(where.sql.contains(test::backend() == test::Backend::File ? QStringLiteral("MATCH") : QStringLiteral("ILIKE")),
                 qPrintable(where.sql));
        Recordset rs(c);
        rs.open(QStringLiteral("select StockNo from Products order by StockNo"));
        rs.moveFirst();
        rs.find(QStringLiteral("[StockNo] like '*b12*'"));
        QCOMPARE(rs.value(0).toString(), QStringLiteral("AB12-X"));
        rs.moveNext();
        rs.find(QStringLiteral("[StockNo] like '*b12*'"));
        QCOMPARE(rs.value(0).toString(), QStringLiteral("XAB12"));
        rs.setFilter(QStringLiteral("(ProdName like '*lamp*' or ProdDesc like '*lamp*')"));
        QCOMPARE(rs.recordCount(), 10);   // nine names, and the lamp oil by its description
    }

    // Every kind of write leaves it exact: added, changed, deleted, many at once.
    void writesKeepItExact()
    {
        test::exec(path, QStringLiteral("UPDATE Products SET ProdName = 'Brass candlestick' WHERE StockNo = 'D5'"));
        test::exec(path, QStringLiteral("UPDATE Products SET StockNo = 'LAMP9' WHERE StockNo = 'S1'"));
        test::exec(path, QStringLiteral("DELETE FROM Products WHERE StockNo LIKE 'E%'"));
        test::exec(path, QStringLiteral("UPDATE Products SET Retail = 1"));
        // The last product deleted and its key taken again by a new one (a file reuses it).
        test::exec(path, QStringLiteral("DELETE FROM Products WHERE StockNo = 'S2'"));
        test::exec(path, QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES ('S3', 'Copper kettle')"));
        verifyIndexExact();
        Connection c;
        c.open(path);
        QCOMPARE(found(c, QStringLiteral("ProdName like '*candle*'"), true), QStringList{QStringLiteral("D5")});
        QCOMPARE(found(c, QStringLiteral("StockNo like '*amp9*'"), true), QStringList{QStringLiteral("LAMP9")});
        QCOMPARE(found(c, QStringLiteral("ProdName like '*café*'"), true), QStringList());
        QCOMPARE(found(c, QStringLiteral("ProdName like '*abc*'"), true), QStringList());
        QCOMPARE(found(c, QStringLiteral("ProdName like '*kettle*'"), true), QStringList{QStringLiteral("S3")});
        for (const char *criteria : {"ProdName like '*lamp*'", "ProdDesc like '*tasse*'", "StockNo like '*AB1*'"})
            QCOMPARE(found(c, QString::fromLatin1(criteria), true), found(c, QString::fromLatin1(criteria), false));
        // Another program adds and renames products while this one has the catalogue open:
        // found at once, before this program takes them into the index.
        if (test::backend() == test::Backend::File) {
            QVERIFY(test::runAsAnotherProgram(path, {QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES ('W1', 'Walnut tray')"),
                                                     QStringLiteral("UPDATE Products SET ProdDesc = 'Pewter tray' WHERE StockNo = 'C4'")}));
            QCOMPARE(found(c, QStringLiteral("(ProdName like '*tray*' or ProdDesc like '*tray*')"), true),
                     (QStringList{QStringLiteral("C4"), QStringLiteral("W1")}));
            // The next window of this run takes them in as it opens (asked without the
            // program, whose every opening would take them in).
            const auto noted = [&] {
                const QVariant n = test::asAnotherProgram(path, {QStringLiteral("SELECT count(*) FROM tavro_text_pending")});
                return n.isNull() ? -1 : n.toInt();
            };
            QCOMPARE(noted(), 2);
            Connection next;
            next.open(path);
            QCOMPARE(noted(), 0);
            QCOMPARE(found(next, QStringLiteral("ProdDesc like '*pewter*'"), true), QStringList{QStringLiteral("C4")});
        }
    }

    // A catalogue from before the index (or whose index another program let fall out of step)
    // gets it once, and it is exact from then on. Without its tables or triggers it is made when
    // the catalogue opens; with them made again by the other program after its writes, the first
    // search finds it out of step (and reads every product meanwhile), and the next opening
    // makes it.
    void anOlderCatalogueGetsItOnce_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("no index at all") << QStringLiteral("nothing");
        QTest::newRow("index left behind") << QStringLiteral("tables");
        QTest::newRow("triggers made again") << QStringLiteral("everything");
    }
    void anOlderCatalogueGetsItOnce()
    {
        if (test::backend() == test::Backend::Server)
            QSKIP("the server keeps its indexes itself");
        QFETCH(QString, left);
        const bool whole = left == QStringLiteral("everything");
        QStringList triggers;
        {
            Connection c;
            c.open(path);
            StatementRun q(c, QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN ('tavro_text_insert', 'tavro_text_update')"), {}, QString());
            while (q.next())
                triggers << q.value(0).toString();
        }
        QCOMPARE(triggers.size(), 2);
        // Another program, which does not keep the index, drops its triggers (or the whole of
        // it, as a catalogue from before it) and writes products meanwhile.
        QStringList statements;
        for (const char *t : {"tavro_text_insert", "tavro_text_update"})
            statements << QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(t));
        if (left == QStringLiteral("nothing"))
            for (const char *t : {"tavro_text", "tavro_text_pending"})
                statements << QStringLiteral("DROP TABLE %1").arg(QLatin1String(t));
        statements << QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES ('OLD1', 'Old brass lamp')")
                   << QStringLiteral("UPDATE Products SET ProdName = 'Renamed lantern' WHERE StockNo = 'A1'");
        if (whole)
            statements << triggers;
        QVERIFY(test::runAsAnotherProgram(path, statements));
        QStringList said;
        TextIndexes::setProgress([&](const QString &what, qint64, qint64) { said << what; });
        TextIndexes::forgetChecked();   // the program starts again
        {
            Connection c;
            c.open(path);
            QVERIFY(c.textIndex());
            QCOMPARE(said.isEmpty(), whole);
            QCOMPARE(found(c, QStringLiteral("ProdName like '*brass lamp*'"), true), QStringList{QStringLiteral("OLD1")});
            if (!whole)   // a change in place leaves the counts as they were: only a new product shows
                QCOMPARE(found(c, QStringLiteral("ProdName like '*lantern*'"), true), QStringList{QStringLiteral("A1")});
            QCOMPARE(found(c, QStringLiteral("ProdName like '*shade*'"), true), found(c, QStringLiteral("ProdName like '*shade*'"), false));
        }
        if (whole) {
            QVERIFY(said.isEmpty());
            Connection next;
            next.open(path);
        }
        QVERIFY(!said.isEmpty());
        QVERIFY2(said.last().contains(QStringLiteral("23 of 23 products")), qPrintable(said.last()));
        verifyIndexExact();
        // Once: the next opening makes nothing.
        said.clear();
        Connection again;
        again.open(path);
        QVERIFY(said.isEmpty());
        TextIndexes::setProgress({});
    }

    // A catalogue that cannot be written and lacks the index is searched by reading every
    // product, and is not touched.
    void aReadOnlyCatalogueWithoutItIsSearchedAsBefore()
    {
        if (test::backend() == test::Backend::Server)
            QSKIP("a file's case");
        {
            Connection c;
            c.open(path);
            TextIndexes::drop(c);
        }
        Connection::setAlwaysReadOnly(true);
        Connection c;
        c.open(path);
        Connection::setAlwaysReadOnly(false);
        QVERIFY(!c.textIndex());
        Recordset rs(c);
        rs.open(QStringLiteral("select StockNo from Products order by StockNo"));
        rs.setFilter(QStringLiteral("ProdName like '*lamp*'"));
        QCOMPARE(rs.recordCount(), 9);
        StatementRun made(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'tavro_text%'"), {}, QStringLiteral("test"));
        QVERIFY(made.next());
        QCOMPARE(made.value(0).toInt(), 0);
    }
};

TAVRO_TEST_MAIN(TextIndexTest)
#include "tst_textindex.moc"
