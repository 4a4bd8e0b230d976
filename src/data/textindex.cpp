#include "data/textindex.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/serverlink.h"
#include "data/statement.h"

#include <QMutex>
#include <QSet>
#include <limits>

namespace tavro::TextIndexes {

namespace {

const QString kIndexTable = QStringLiteral("tavro_products_text");
const QStringList kColumns{QStringLiteral("StockNo"), QStringLiteral("ProdName"), QStringLiteral("ProdDesc")};
const QStringList kTriggers{QStringLiteral("tavro_products_text_insert"), QStringLiteral("tavro_products_text_delete"),
                            QStringLiteral("tavro_products_text_update")};
const QString kDoing = QStringLiteral("making the search index");
constexpr int kFillRows = 20000;

Progress &progress()
{
    static Progress p;
    return p;
}

void tell(qint64 done, qint64 total)
{
    if (progress())
        progress()(QStringLiteral("Making the search index of the catalogue (once): %1 of %2 products").arg(done).arg(total), done, total);
}

void run(Connection &c, const QString &sql) { StatementRun(c, sql, {}, kDoing); }

qint64 number(Connection &c, const QString &sql, const QVariantList &binds = {})
{
    StatementRun q(c, sql, binds, kDoing);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The products' text columns as the index reads them, for a row of `row`.
QString values(const QString &row)
{
    return QStringLiteral("%1.rowid, %1.StockNo, %1.ProdName, %1.ProdDesc").arg(row);
}

QStringList fileStatements(const QString &products)
{
    const QString cols = kColumns.join(QStringLiteral(", "));
    const QString add = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3);").arg(kIndexTable, cols, values(QStringLiteral("new")));
    const QString remove = QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', %3);").arg(kIndexTable, cols, values(QStringLiteral("old")));
    // Which three-letter pieces each column of a product holds, not where (that is what a
    // search needs, for a third of the room).
    return {QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', tokenize='trigram', detail='column')")
                .arg(kIndexTable, cols, products),
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END").arg(kTriggers.at(0), products, add),
            QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END").arg(kTriggers.at(1), products, remove),
            QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END").arg(kTriggers.at(2), cols, products, remove, add)};
}

QString serverIndexName(const QString &column) { return QStringLiteral("tavro_products_text_") + column.toLower(); }

// The files checked in this run: while the program runs, the triggers keep them in step.
struct Checked
{
    QMutex mutex;
    QSet<QString> paths;
};
Checked &checked()
{
    static Checked c;
    return c;
}

} // namespace

TextIndex productsIndex(bool onServer)
{
    TextIndex index;
    index.kind = onServer ? TextIndex::Kind::Server : TextIndex::Kind::File;
    index.table = QStringLiteral("Products");
    index.indexTable = kIndexTable;
    index.columns = kColumns;
    return index;
}

void setProgress(Progress p) { progress() = std::move(p); }

namespace {
// Its table and triggers are there (asked at every opening: it costs nothing).
bool isWhole(Connection &c)
{
    QStringList names{QStringLiteral("'%1'").arg(kIndexTable)};
    for (const QString &t : kTriggers)
        names << QStringLiteral("'%1'").arg(t);
    return number(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (%1)").arg(names.join(QLatin1Char(','))))
        == names.size();
}

// One entry for every product: the index's own count of what it holds (asked once a run).
bool countsAgree(Connection &c)
{
    return number(c, QStringLiteral("SELECT (SELECT count(*) FROM Products) = (SELECT count(*) FROM %1_docsize)").arg(kIndexTable)) == 1;
}
} // namespace

bool isInStep(Connection &c)
{
    if (c.isServer()) {
        QStringList names;
        for (const QString &column : kColumns)
            names << QStringLiteral("'%1'").arg(serverIndexName(column));
        return number(c, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname IN (%1)")
                             .arg(names.join(QLatin1Char(',')))) == kColumns.size();
    }
    return isWhole(c) && countsAgree(c);
}

void drop(Connection &c)
{
    if (c.isServer()) {
        for (const QString &column : kColumns)
            run(c, QStringLiteral("DROP INDEX IF EXISTS %1").arg(serverIndexName(column)));
        return;
    }
    for (const QString &t : kTriggers)
        run(c, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(t));
    run(c, QStringLiteral("DROP TABLE IF EXISTS %1").arg(kIndexTable));
    QMutexLocker lock(&checked().mutex);
    checked().paths.remove(c.path());
}

void make(Connection &c)
{
    if (c.isServer()) {
        // The server's own trigram indexes, on the text as it is (the searches ask them
        // without regard to case).
        tell(0, 1);
        run(c, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
        for (const QString &column : kColumns)
            run(c, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Products USING gin ((CAST(%2 AS text)) gin_trgm_ops)")
                       .arg(serverIndexName(column), column));
        tell(1, 1);
        return;
    }
    const QString products = c.resolveTable(QStringLiteral("Products"));
    Transaction transaction(c, kDoing);
    drop(c);
    for (const QString &sql : fileStatements(products))
        run(c, sql);
    const qint64 total = number(c, QStringLiteral("SELECT count(*) FROM Products"));
    qint64 done = 0, after = std::numeric_limits<qint64>::min();
    tell(0, total);
    while (true) {
        qint64 last = 0;
        {
            StatementRun q(c, QStringLiteral("SELECT max(rowid) FROM (SELECT rowid FROM Products WHERE rowid > ? ORDER BY rowid LIMIT ?)"),
                           {after, kFillRows}, kDoing);
            if (!q.next() || q.value(0).isNull())
                break;
            last = q.value(0).toLongLong();
        }
        StatementRun fill(c, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3 FROM Products p WHERE p.rowid > ? AND p.rowid <= ?")
                                 .arg(kIndexTable, kColumns.join(QStringLiteral(", ")), values(QStringLiteral("p"))),
                          {after, last}, kDoing);
        const int added = fill.changes();
        if (added == 0)
            break;
        done += added;
        after = last;
        tell(done, total);
    }
    transaction.commit();
    QMutexLocker lock(&checked().mutex);
    checked().paths.insert(c.path());
}

bool ensure(Connection &c)
{
    bool inStep = false;
    if (c.isServer()) {
        inStep = isInStep(c);
    } else if (isWhole(c)) {
        QMutexLocker lock(&checked().mutex);
        inStep = checked().paths.contains(c.path());
        lock.unlock();
        if (!inStep && countsAgree(c)) {
            inStep = true;
            lock.relock();
            checked().paths.insert(c.path());
        }
    }
    if (inStep)
        return true;
    if (c.isReadOnly())
        return false;
    try {
        make(c);
    } catch (const Failure &f) {
        // Searches still work without it, reading every product: said once in the log.
        ReportError(QStringLiteral("(Module) Connection::Sub MakeSearchIndex"), f.number(), f.description());
        return false;
    }
    return true;
}

} // namespace tavro::TextIndexes
