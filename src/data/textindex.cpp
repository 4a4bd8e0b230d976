#include "data/textindex.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/serverlink.h"
#include "data/statement.h"

#include <QMutex>
#include <sqlite3.h>
#include <QSet>
#include <atomic>
#include <limits>

namespace tavro::TextIndexes {

namespace {

// One index of the three columns, which knows which pieces of text a product holds but neither
// where nor in which column (half the room of one that does): a search finds the products
// holding the pieces anywhere, and its own check keeps those that hold them in its column.
const QStringList kColumns{QStringLiteral("StockNo"), QStringLiteral("ProdName"), QStringLiteral("ProdDesc")};
const QString kIndexTable = QStringLiteral("tavro_text");
const QString kPending = QStringLiteral("tavro_text_pending");
const QStringList kTriggers{QStringLiteral("tavro_text_insert"), QStringLiteral("tavro_text_update")};
// A product deleted leaves its entry behind (taking it out costs as much as putting it in, and
// a search checks every row it finds anyway); when such entries come to a quarter of the
// products, the index is made anew.
constexpr double kLeftBehind = 0.25;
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

// Puts the products of `from` (rows named p) into the index, in one statement; returns how many.
qint64 index(Connection &c, const QString &from, const QVariantList &binds = {})
{
    StatementRun put(c, QStringLiteral("INSERT INTO %1 (rowid, StockNo, ProdName, ProdDesc) SELECT p.rowid, p.StockNo, p.ProdName, p.ProdDesc %2")
                            .arg(kIndexTable, from),
                     binds, kDoing);
    return put.changes();
}

// A product added or changed is noted by a trigger (whoever writes the file); the notes are
// taken into the index in one statement when the program's transaction ends. One statement
// per product would cost a write of the index's pages per product.
QStringList fileStatements(const QString &products)
{
    const QString cols = kColumns.join(QStringLiteral(", "));
    const QString note = QStringLiteral("INSERT OR IGNORE INTO %1 (id) VALUES (new.rowid);").arg(kPending);
    QStringList sql;
    sql << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', tokenize='trigram', detail='none')")
               .arg(kIndexTable, cols, products);
    sql << QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(kPending)
        << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END").arg(kTriggers.at(0), products, note)
        << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 END").arg(kTriggers.at(1), cols, products, note);
    return sql;
}

QString serverIndexName(const QString &column) { return QStringLiteral("tavro_text_") + column.toLower(); }

// The files checked in this run: while the program runs, the triggers keep them in step.
struct Checked
{
    QMutex mutex;
    QSet<QString> paths;
    QSet<QString> failed;
    QSet<QString> outOfStep; // found so by a search: made anew at the next opening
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
    index.pendingTable = kPending;
    index.columns = kColumns;
    return index;
}

void setProgress(Progress p) { progress() = std::move(p); }

namespace {
std::atomic<bool> g_madeWhenMissing{true};
} // namespace

void setMadeWhenMissing(bool made) { g_madeWhenMissing = made; }

namespace {
// Its tables and triggers are there: checked at every opening, from the names the file's
// schema held then.
bool isWhole(const QStringList &ownObjects)
{
    QStringList names = kTriggers;
    names << kPending << kIndexTable;
    for (const QString &name : std::as_const(names))
        if (!ownObjects.contains(name, Qt::CaseInsensitive))
            return false;
    return true;
}

// An entry for every product, and not too many left behind by deleted ones (asked once a run).
// The file's own triggers note every product written since the index was made, whoever writes
// it, so counting is enough: no fewer entries and notes than products, the newest product among
// them, and not too many entries of deleted products. (Looking each product up in the index
// took 0.4 s at a million products, most of the time the window took to open.)
bool countsAgree(Connection &c)
{
    const qint64 products = number(c, QStringLiteral("SELECT count(*) FROM Products"));
    const qint64 entries = number(c, QStringLiteral("SELECT count(*) FROM %1_docsize").arg(kIndexTable));
    const qint64 noted = number(c, QStringLiteral("SELECT count(*) FROM %1").arg(kPending));
    if (products > entries + noted)
        return false;
    if (products > 0 && number(c, QStringLiteral("SELECT count(*) FROM (SELECT max(rowid) AS id FROM Products) p WHERE EXISTS (SELECT 1 FROM %1_docsize d "
                                                 "WHERE d.id = p.id) OR EXISTS (SELECT 1 FROM %2 n WHERE n.id = p.id)")
                                      .arg(kIndexTable, kPending)) == 0)
        return false;
    return entries - products <= qint64(products * kLeftBehind) + 1000;
}
} // namespace

// How many of the server's indexes of these columns are there and valid (or, with `valid`
// false, there but invalid: their making was cut short, and the server does not use them).
static qint64 serverIndexes(Connection &c, const QStringList &columns, bool valid)
{
    QStringList names;
    for (const QString &column : columns)
        names << QStringLiteral("'%1'").arg(serverIndexName(column));
    return number(c, QStringLiteral("SELECT count(*) FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid "
                                    "JOIN pg_namespace s ON s.oid = x.relnamespace "
                                    "WHERE s.nspname = current_schema() AND x.relname IN (%1) AND i.indisvalid = %2")
                         .arg(names.join(QLatin1Char(',')), valid ? QStringLiteral("true") : QStringLiteral("false")));
}

// The server's indexes are there and valid.
static bool isInStep(Connection &c) { return serverIndexes(c, kColumns, true) == kColumns.size(); }

namespace {
// Whether a file has products noted and not yet taken in. Every opening and every commit asks,
// so it is asked of SQLite directly; a file that cannot answer is left to the next transaction.
bool anyNoted(Connection &c)
{
    static const QByteArray sql = QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(kPending).toUtf8();
    sqlite3_stmt *statement = nullptr;
    bool any = false;
    if (sqlite3_prepare_v2(c.handle(), sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK)
        any = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return any;
}

// Takes the noted products into the index, in the transaction under way.
void takeInNoted(Connection &c)
{
    // A product changed again is indexed again (what it held before stays, found and then
    // left out by the search's own check); a product deleted since is not there to join.
    // The transaction's own saves never fail for it: the notes then wait for the next one,
    // and the searches look at them meanwhile.
    try {
        index(c, QStringLiteral("FROM Products p JOIN %1 n ON n.id = p.rowid").arg(kPending));
        run(c, QStringLiteral("DELETE FROM %1").arg(kPending));
    } catch (const Failure &f) {
        ReportError(QStringLiteral("(Module) Connection::Sub KeepSearchIndex"), f.number(), f.description());
    }
}
} // namespace

void catchUp(Connection &c)
{
    if (!c.isServer() && c.textIndex() && anyNoted(c))
        takeInNoted(c);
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
    for (const QString &t : {kIndexTable, kPending})
        run(c, QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
    QMutexLocker lock(&checked().mutex);
    checked().paths.remove(c.path());
}

static void make(Connection &c)
{
    if (c.isServer()) {
        // The server's own trigram indexes, on the text as it is (the searches ask them
        // without regard to case).
        // Made without locking the table: the other machines go on saving meanwhile. One cut
        // short is left invalid, and made again.
        tell(0, 1);
        run(c, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
        for (const QString &column : kColumns) {
            if (serverIndexes(c, {column}, false) > 0)
                run(c, QStringLiteral("DROP INDEX CONCURRENTLY IF EXISTS %1").arg(serverIndexName(column)));
            run(c, QStringLiteral("CREATE INDEX CONCURRENTLY IF NOT EXISTS %1 ON Products USING gin ((CAST(%2 AS text)) gin_trgm_ops)")
                       .arg(serverIndexName(column), column));
        }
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
        const qint64 added = index(c, QStringLiteral("FROM Products p WHERE p.rowid > ? AND p.rowid <= ?"), {after, last});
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

// A file's index whole is taken to be in step when the catalogue opens, and counted the first
// time a search would use it: the counts read every product and every entry (a fifth of a
// second at a million products), which the opening of a window need not wait for.
bool stillInStep(Connection &c)
{
    QMutexLocker lock(&checked().mutex);
    if (checked().paths.contains(c.path()))
        return true;
    if (checked().outOfStep.contains(c.path()))
        return false;
    lock.unlock();
    bool agree = false;
    try {
        agree = countsAgree(c);
    } catch (const Failure &) {
        // Not known: the search reads every product this time, and asks again next time.
        return false;
    }
    lock.relock();
    (agree ? checked().paths : checked().outOfStep).insert(c.path());
    return agree;
}

void forgetChecked()
{
    QMutexLocker lock(&checked().mutex);
    checked().paths.clear();
    checked().outOfStep.clear();
}

bool ensure(Connection &c, const QStringList &ownObjects)
{
    bool inStep = false;
    if (c.isServer()) {
        inStep = isInStep(c);
    } else if (isWhole(ownObjects)) {
        QMutexLocker lock(&checked().mutex);
        inStep = !checked().outOfStep.contains(c.path());
    }
    if (inStep) {
        // What another program wrote goes in now, in one go.
        if (!c.isServer() && !c.isReadOnly() && anyNoted(c)) {
            try {
                Transaction t(c, kDoing);
                takeInNoted(c);
                t.commit();
            } catch (const Failure &) {
                // Left for the next transaction; searches look at the notes meanwhile.
            }
        }
        return true;
    }
    if (c.isReadOnly() || !g_madeWhenMissing)
        return false;
    {
        // A catalogue where it could not be made is not tried again this run.
        QMutexLocker lock(&checked().mutex);
        if (checked().failed.contains(c.path()))
            return false;
    }
    try {
        make(c);
        QMutexLocker lock(&checked().mutex);
        checked().outOfStep.remove(c.path());
    } catch (const Failure &f) {
        QMutexLocker lock(&checked().mutex);
        checked().failed.insert(c.path());
        lock.unlock();
        // Searches still work without it, reading every product: said once in the log.
        ReportError(QStringLiteral("(Module) Connection::Sub MakeSearchIndex"), f.number(), f.description());
        return false;
    }
    return true;
}

} // namespace tavro::TextIndexes
