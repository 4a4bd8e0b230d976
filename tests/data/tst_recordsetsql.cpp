#include "data/recordsetsql.h"
#include "data/sqldialect.h"
#include "fixtures/testenv.h"

using namespace tavro;

// The recordset's statements as text: what reaches the file, with every value bound.
class TestRecordsetSql : public QObject
{
    Q_OBJECT

    static RecordsetSql products()
    {
        RecordsetSql sql(sqliteDialect());
        sql.setTable(QStringLiteral("Products"), {QStringLiteral("PID"), QStringLiteral("StockNo")});
        sql.setOrder({{QStringLiteral("StockNo"), false}});
        return sql;
    }

private slots:
    void statements_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::newRow("count with a filter and rows added here")
            << "count" << "SELECT count(*) FROM \"Products\" WHERE \"Retail\" > ? AND rowid NOT IN (?,?)" << QVariantList{20.0, 7, 9};
        QTest::newRow("page by position") << "page" << "SELECT rowid FROM \"Products\" ORDER BY \"StockNo\", rowid LIMIT 128 OFFSET 256"
                                          << QVariantList{};
        QTest::newRow("page after a row, through the index")
            << "after" << "SELECT rowid FROM \"Products\" WHERE (\"StockNo\",rowid) > (?,?) ORDER BY \"StockNo\", rowid LIMIT 128"
            << QVariantList{QStringLiteral("AB12"), 41};
        QTest::newRow("page before a row, nearest first")
            << "before" << "SELECT rowid FROM \"Products\" WHERE (\"StockNo\",rowid) < (?,?) ORDER BY \"StockNo\" DESC, rowid DESC LIMIT 128"
            << QVariantList{QStringLiteral("AB12"), 41};
        QTest::newRow("save only over what was read")
            << "update" << "UPDATE \"Products\" SET \"ProdName\"=? WHERE rowid = ? AND \"ProdName\" IS ? COLLATE BINARY"
            << QVariantList{QStringLiteral("new"), 41, QStringLiteral("old")};
        QTest::newRow("a quote in a value stays a value")
            << "insert" << "INSERT INTO \"Products\" (\"StockNo\") VALUES (?)" << QVariantList{QStringLiteral("x'); DROP TABLE Products; --")};
    }
    void statements()
    {
        QFETCH(QString, which);
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        RecordsetSql s = products();
        SqlText t;
        if (which == QLatin1String("count")) {
            s.setConditions({}, {QStringLiteral("\"Retail\" > ?"), {20.0}});
            s.setExcluded({7, 9});
            t = s.count();
        } else if (which == QLatin1String("page")) {
            t = s.keyPage(256, 128);
        } else if (which == QLatin1String("after")) {
            t = s.keysAfter({QStringLiteral("AB12")}, 41, 128);
        } else if (which == QLatin1String("before")) {
            t = s.keysBefore({QStringLiteral("AB12")}, 41, 128);
        } else if (which == QLatin1String("update")) {
            t = s.update({QStringLiteral("ProdName")}, {QStringLiteral("new")}, 41, {QStringLiteral("ProdName")}, {QStringLiteral("old")});
        } else {
            t = s.insert({QStringLiteral("StockNo")}, {QStringLiteral("x'); DROP TABLE Products; --")});
        }
        QCOMPARE(t.sql, sql);
        QCOMPARE(t.binds, binds);
    }

    void pagesFromARowOnlyInAscendingOrder()
    {
        RecordsetSql s = products();
        QVERIFY(s.canPageFromARow());
        s.setOrder({{QStringLiteral("Retail"), true}, {QStringLiteral("StockNo"), false}});
        QVERIFY(!s.canPageFromARow());
    }
};

TAVRO_TEST_MAIN(TestRecordsetSql)
#include "tst_recordsetsql.moc"
