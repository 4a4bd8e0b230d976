/*
 * Keeps a history of changes to the followed tables by having the database write it through
 * triggers. On a server, prepareServer runs one script that makes the tavro_history table,
 * SECURITY DEFINER functions and three statement-level triggers per table. In a file, prepareFile
 * makes the table and marks the connection, and beforeWrite then installs TEMP triggers that
 * fileTriggers builds once per process with the computer's login in them. beginBulk and endBulk
 * silence the per-record triggers (a session setting on a server, dropped TEMP triggers in a file)
 * and then write one 'Bulk change' line. The other functions read, prune and carry a file's lines
 * across putting it back from a copy.
 */
#include "data/history.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/serverlink.h"
#include "data/statement.h"

#include <QAtomicInt>
#include <QTimeZone>
#include <sqlite3.h>
#include <pwd.h>
#include <unistd.h>

namespace tavro::History {

namespace {

// The text given with each failure to say what was being done when it failed.
const QString kDoing = QStringLiteral("writing the catalogue's history");
const QString kReading = QStringLiteral("reading the catalogue's history");
// Zero, the static default, means history is made; setMadeWithCatalogues stores 1 to turn it off.
// Only prepareServer and prepareFile read it, so a catalogue that already has a history keeps it.
QAtomicInt g_notMade;

QString q(const QString &name) { return Schema::quoteIdentifier(name); }

// Makes an SQL string literal by doubling single quotes, e.g. O'Neil gives 'O''Neil'. Names and
// the login are written into trigger and function bodies as literals, where bound values cannot
// go.
QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The person a file's changes are written under: the computer's login.
QString computerLogin()
{
    // The password database's name for the running user comes first; when it is missing or empty
    // the USER variable is used, and "unknown" keeps the NOT NULL who column filled.
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("unknown") : user;
}

// On a server: one trigger per kind of statement and table, with all the rows the statement
// touched at once; only the fields that changed are written. The functions run as the login
// that made the catalogue, so that nobody else needs (or gets) the right to write the history.
QByteArray serverStatements()
{
    // The history's who defaults to session_user, the login that connected, which SECURITY DEFINER
    // does not change, so triggers running as the maker still record the person. tavro_is_owner
    // holds for a superuser, the owner of the Products table, or a member of the role named after
    // the database plus _owner; tavro_may_bulk holds for everyone when no such role exists, else
    // for owners and members of the _manager role. tavro_note_bulk refuses anyone else with
    // SQLSTATE 42501. SET search_path FROM CURRENT fixes each function's search path to the one in
    // force when it was made.
    QString sql = QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS tavro_history (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, at TIMESTAMPTZ NOT NULL DEFAULT now(),
  who TEXT NOT NULL DEFAULT session_user, tab TEXT, key BIGINT, field TEXT, old_value TEXT, new_value TEXT,
  kind TEXT NOT NULL, rows BIGINT);
CREATE INDEX IF NOT EXISTS tavro_history_record ON tavro_history (tab, key, id);
CREATE INDEX IF NOT EXISTS tavro_history_at ON tavro_history (at);
REVOKE ALL ON tavro_history FROM PUBLIC;

CREATE OR REPLACE FUNCTION tavro_is_owner() RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER SET search_path FROM CURRENT AS $f$
  SELECT coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = session_user), false)
      OR coalesce((SELECT c.relowner = u.oid FROM pg_class c JOIN pg_roles u ON u.rolname = session_user WHERE c.oid = to_regclass('"Products"')), false)
      OR coalesce(pg_has_role(session_user, (SELECT oid FROM pg_roles WHERE rolname = current_database() || '_owner'), 'MEMBER'), false)
$f$;

CREATE OR REPLACE FUNCTION tavro_may_bulk() RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER SET search_path FROM CURRENT AS $f$
  SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = current_database() || '_owner') THEN true
         ELSE tavro_is_owner()
              OR coalesce(pg_has_role(session_user, (SELECT oid FROM pg_roles WHERE rolname = current_database() || '_manager'), 'MEMBER'), false)
         END
$f$;

CREATE OR REPLACE FUNCTION tavro_note_bulk(title TEXT, changed BIGINT) RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
BEGIN
  IF NOT tavro_may_bulk() THEN
    RAISE EXCEPTION 'only an owner or a manager makes bulk changes' USING ERRCODE = '42501';
  END IF;
  INSERT INTO tavro_history (field, kind, rows) VALUES (title, 'Bulk change', changed);
END
$f$;
)");
    // A function of its own per table, its statements written out (so the server plans them
    // once per session): only the fields whose values differ are written.
    for (const QString &table : followedTables()) {
        const QString key = q(Schema::keyColumnOf(table));
        // One VALUES tuple per column: its name as a literal, then the old and the new value cast
        // to text, so every column, whatever its type, is compared and stored as text.
        QStringList fields;
        for (const Schema::ColumnDef &c : Schema::columnsOf(table))
            fields << QStringLiteral("(%1, o.%2::text, n.%2::text)").arg(sqlText(c.name), q(c.name));
        // Lower-cased per table, e.g. Sales gives tavro_history_of_sales.
        const QString function = QStringLiteral("tavro_history_of_%1").arg(table.toLower());
        // One function serves all three triggers and branches on TG_OP. The bulk test passes only
        // when the session's tavro.bulk is non-empty and the login may bulk-change, so a clerk who
        // sets it is still recorded; current_setting with true gives NULL when unset, hence the
        // coalesce. An update joins the old and new transition tables on the key and unpivots each
        // column through the VALUES list, keeping pairs that are IS DISTINCT FROM, so NULL to a
        // value counts and NULL to NULL does not. Added and deleted rows are stored whole as JSON
        // text.
        sql += QStringLiteral(R"(
CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
BEGIN
  -- A bulk change writes one line of its own when it ends.
  IF coalesce(current_setting('tavro.bulk', true), '') <> '' AND tavro_may_bulk() THEN
    RETURN NULL;
  END IF;
  IF TG_OP = 'UPDATE' THEN
    INSERT INTO tavro_history (tab, key, field, old_value, new_value, kind)
    SELECT %2, n.%3, f.field, f.was, f.now, 'Changed'
    FROM tavro_hnew n JOIN tavro_hold o ON o.%3 = n.%3
    CROSS JOIN LATERAL (VALUES %4) f(field, was, now)
    WHERE f.was IS DISTINCT FROM f.now ORDER BY n.%3;
  ELSIF TG_OP = 'INSERT' THEN
    INSERT INTO tavro_history (tab, key, new_value, kind) SELECT %2, x.%3, to_jsonb(x)::text, 'Added' FROM tavro_hnew x ORDER BY 2;
  ELSE
    INSERT INTO tavro_history (tab, key, old_value, kind) SELECT %2, x.%3, to_jsonb(x)::text, 'Deleted' FROM tavro_hold x ORDER BY 2;
  END IF;
  RETURN NULL;
END
$f$;
)")
                   .arg(function, sqlText(table), key, fields.join(QStringLiteral(", ")));
        // The transition table names here must match those the function reads; CREATE OR REPLACE,
        // here and for the functions, lets a catalogue that already has them take the whole script
        // again.
        sql += QStringLiteral("CREATE OR REPLACE TRIGGER tavro_history_added AFTER INSERT ON %1 REFERENCING NEW TABLE AS tavro_hnew "
                              "FOR EACH STATEMENT EXECUTE FUNCTION %2();\n"
                              "CREATE OR REPLACE TRIGGER tavro_history_changed AFTER UPDATE ON %1 REFERENCING OLD TABLE AS tavro_hold "
                              "NEW TABLE AS tavro_hnew FOR EACH STATEMENT EXECUTE FUNCTION %2();\n"
                              "CREATE OR REPLACE TRIGGER tavro_history_deleted AFTER DELETE ON %1 REFERENCING OLD TABLE AS tavro_hold "
                              "FOR EACH STATEMENT EXECUTE FUNCTION %2();\n")
                   .arg(q(table), function);
    }
    // The whole script goes to the server as one UTF-8 text, in a single execute.
    return sql.toUtf8();
}

// The file's history table: at holds UTC text written by kFileNow, and id is the row id that each
// new line takes.
const QString kFileTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tavro_history (id INTEGER PRIMARY KEY, at TEXT NOT NULL, who TEXT NOT NULL, tab TEXT, key INTEGER, "
    "field TEXT, old_value TEXT, new_value TEXT, kind TEXT NOT NULL, rows INTEGER)");
// Serves one record's history (by tab and key, newest id first) and the grouping in recordsSince.
const QString kFileIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS tavro_history_record ON tavro_history (tab, key, id)");
// UTC to the second with no zone, the same fixed-width form storedBound writes, so comparing the
// texts compares times.
const QString kFileNow = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%S', 'now')");

// E.g. Sales and 'u' give tavro_history_Sales_u; beginBulk drops the triggers by these same names.
QString fileTriggerName(const QString &table, QChar what) { return QStringLiteral("tavro_history_%1_%2").arg(table, what); }

// A file's triggers are this connection's own (TEMP): they carry the person, and a bulk change
// lets them go for its own connection only.
const QStringList &fileTriggers()
{
    // Built on the first call and kept for the process: the login is written into every trigger as
    // a literal, and the columns are those Schema reports at that call.
    static const QStringList made = [] {
        const QString who = sqlText(computerLogin());
        QStringList out;
        for (const QString &table : followedTables()) {
            const QString key = q(Schema::keyColumnOf(table));
            QStringList fields, object;
            for (const Schema::ColumnDef &c : Schema::columnsOf(table)) {
                const QString col = q(c.name);
                // One SELECT per column, joined by UNION ALL, yields rows of name, old and new;
                // the UPDATE trigger keeps those where o IS NOT n, which treats two NULLs as equal
                // and NULL against a value as a change, and COLLATE BINARY makes a change of
                // letter case count.
                fields << QStringLiteral("SELECT %1 AS f, old.%2 AS o, new.%2 AS n").arg(sqlText(c.name), col);
                // Alternating name literal and a %1.column placeholder for json_object; the INSERT
                // and DELETE triggers replace %1. with new. or old. QString::arg does not rescan
                // the text it inserts, so the placeholder survives the json line below.
                object << sqlText(c.name) << QStringLiteral("%1.") + col;
            }
            const QString json = QStringLiteral("json_object(%1)").arg(object.join(QLatin1Char(',')));
            const QString insert = QStringLiteral("INSERT INTO tavro_history (at, who, tab, key, field, old_value, new_value, kind) ");
            // TEMP triggers on main tables: they live on this connection only, and IF NOT EXISTS
            // makes installing them again harmless.
            out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON main.%2 BEGIN %3SELECT %4, %5, %6, new.%7, f, o, n, 'Changed' "
                                  "FROM (%8) WHERE o IS NOT n COLLATE BINARY; END")
                       .arg(fileTriggerName(table, QLatin1Char('u')), q(table), insert, kFileNow, who, sqlText(table), key,
                            fields.join(QStringLiteral(" UNION ALL ")));
            out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON main.%2 BEGIN %3VALUES (%4, %5, %6, new.%7, NULL, NULL, %8, 'Added'); END")
                       .arg(fileTriggerName(table, QLatin1Char('i')), q(table), insert, kFileNow, who, sqlText(table), key,
                            QString(json).replace(QStringLiteral("%1."), QStringLiteral("new.")));
            out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER DELETE ON main.%2 BEGIN %3VALUES (%4, %5, %6, old.%7, NULL, %8, NULL, 'Deleted'); END")
                       .arg(fileTriggerName(table, QLatin1Char('d')), q(table), insert, kFileNow, who, sqlText(table), key,
                            QString(json).replace(QStringLiteral("%1."), QStringLiteral("old.")));
        }
        return out;
    }();
    return made;
}

// A file's statements about the history itself, run at once (they are never run twice alike
// and need not be kept prepared).
void runAll(Connection &c, const QStringList &statements, const QString &doing)
{
    char *error = nullptr;
    // sqlite3_exec runs each statement of the joined text in turn and stops at the first that
    // fails.
    const int rc = sqlite3_exec(c.handle(), statements.join(QStringLiteral(";\n")).toUtf8().constData(), nullptr, nullptr, &error);
    const QString text = QString::fromUtf8(error ? error : "");
    // sqlite3_free is given the error text even when it is null, which it accepts.
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        throw Connection::failureFrom(rc, text, doing);
}

bool hasFileTable(Connection &c)
{
    // A file made before it kept a history, or opened read-only before one was made, has no such
    // table.
    StatementRun t(c, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tavro_history'"), {}, kDoing);
    return t.next();
}

QDateTime fromStored(const QString &text)
{
    // The stored text has no zone: it is parsed, declared UTC, then shown in local time.
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    at.setTimeSpec(Qt::UTC);
    return at.toLocalTime();
}

QString storedBound(const QDate &day)
{
    // A local midnight turned into stored UTC text, e.g. at UTC+2 a day's midnight becomes
    // 22:00:00 on the day before.
    return QDateTime(day, QTime(0, 0)).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString atBound(Connection &c, const char *op)
{
    // On a server the bound text is cast to timestamptz to compare with the column; in a file
    // plain text comparison works. prune strips the leading "h." with mid(2), as its DELETE has no
    // alias.
    return c.isServer() ? QStringLiteral("h.at %1 CAST(? AS timestamptz)").arg(QLatin1String(op)) : QStringLiteral("h.at %1 ?").arg(QLatin1String(op));
}

} // namespace

QString recordName(const QString &table, qint64 key, const QString &stockNo)
{
    // A product whose row is gone, so the join gives no stock number, is named like any other
    // record, e.g. "Products record 7".
    if (table == QLatin1String("Products") && !stockNo.isEmpty())
        return QStringLiteral("Products %1").arg(stockNo);
    return QStringLiteral("%1 record %2").arg(table).arg(key);
}

const QStringList &followedTables()
{
    // The same list drives the server triggers, the file triggers and the triggers beginBulk
    // drops.
    static const QStringList tables{QStringLiteral("Products"), QStringLiteral("Supplier"), QStringLiteral("Orders"),
                                    QStringLiteral("Invoice"), QStringLiteral("Inventory"), QStringLiteral("Sales")};
    return tables;
}

void setMadeWithCatalogues(bool made) { g_notMade.storeRelaxed(made ? 0 : 1); }

void prepareServer(Connection &catalogue)
{
    // No history when it is turned off or the connection has no server link.
    if (g_notMade.loadRelaxed() || !catalogue.server())
        return;
    catalogue.server()->execute(serverStatements(), kDoing);
}

void prepareFile(Connection &catalogue)
{
    // A server keeps its history through prepareServer, and a read-only file cannot take triggers'
    // writes.
    if (catalogue.isServer() || catalogue.isReadOnly())
        return;
    if (!hasFileTable(catalogue)) {
        // A file that already has the table goes on to its triggers even when history is turned
        // off.
        if (g_notMade.loadRelaxed())
            return;
        Transaction t(catalogue, kDoing);
        // Table and index are made in one transaction, so a failure leaves neither.
        runAll(catalogue, {kFileTable, kFileIndex}, kDoing);
        t.commit();
    }
    // The connection's triggers are made before its first write (beforeWrite): most windows
    // only read, and making them cost each window's opening a millisecond and more.
    catalogue.setHistoryPending(true);
}

void beforeWrite(Connection &catalogue)
{
    if (!catalogue.historyPending())
        return;
    try {
        // Any failure here is caught below, so the write that called this is not stopped.
        runAll(catalogue, fileTriggers(), kDoing);
    } catch (const Failure &f) {
        // The write goes on (as a catalogue whose history cannot be kept still works); the log
        // says why, and the next write tries again.
        ReportError(QStringLiteral("(Module) Connection::Sub KeepHistory"), f.number(), f.description());
        return;
    }
    // Made inside a transaction, they would go if it were undone: then they are made again.
    if (sqlite3_get_autocommit(catalogue.handle()))
        catalogue.setHistoryPending(false);
}

void beginBulk(Connection &catalogue)
{
    // On a server the triggers stay and test the session setting; the file's TEMP triggers are
    // dropped for this connection alone.
    if (catalogue.isServer()) {
        catalogue.server()->setSessionSetting("tavro.bulk", QStringLiteral("1"), kDoing);
        return;
    }
    QStringList drop;
    for (const QString &table : followedTables())
        for (QChar what : {QLatin1Char('u'), QLatin1Char('i'), QLatin1Char('d')})
            drop << QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(fileTriggerName(table, what));
    runAll(catalogue, drop, kDoing);
    // Cleared so beforeWrite does not put the triggers back in the middle of the bulk change.
    catalogue.setHistoryPending(false);
}

void endBulk(Connection &catalogue, const QString &name, qint64 rows)
{
    // A negative count is stored as NULL, which read turns back into -1.
    const QVariant count = rows >= 0 ? QVariant(rows) : QVariant();
    if (catalogue.isServer()) {
        // An empty setting reads as '' in the trigger functions, so records are written one by one
        // again.
        catalogue.server()->setSessionSetting("tavro.bulk", QString(), kDoing);
        // A catalogue made before it kept a history (and not yet opened by its maker) has none.
        StatementRun has(catalogue, QStringLiteral("SELECT to_regproc('tavro_note_bulk') IS NOT NULL"), {}, kDoing);
        // tavro_note_bulk raises for a login that may not make bulk changes, so such a login's
        // bulk change ends in a failure here.
        if (has.next() && has.value(0).toBool())
            StatementRun(catalogue, QStringLiteral("SELECT tavro_note_bulk(?, ?)"), {name, count}, kDoing);
        return;
    }
    if (catalogue.isReadOnly() || !hasFileTable(catalogue))
        return;
    // Triggers first, then the line: tavro_history itself has no trigger, so the line is written
    // once.
    runAll(catalogue, fileTriggers(), kDoing);
    catalogue.setHistoryPending(false);
    StatementRun(catalogue,
                 QStringLiteral("INSERT INTO tavro_history (at, who, field, kind, rows) VALUES (%1, ?, ?, 'Bulk change', ?)").arg(kFileNow),
                 {computerLogin(), name, count}, kDoing);
}

QList<Entry> read(Connection &catalogue, const Filter &filter)
{
    // Conditions and binds are added in the same order, so each ? meets its value.
    QStringList where;
    QVariantList binds;
    // A table filter also binds the key: it asks for one record's history.
    if (!filter.table.isEmpty()) {
        where << QStringLiteral("h.tab = ? AND h.key = ?");
        binds << filter.table << filter.key;
    }
    if (!filter.who.isEmpty()) {
        where << QStringLiteral("h.who = ?");
        binds << filter.who;
    }
    if (filter.from.isValid()) {
        where << atBound(catalogue, ">=");
        binds << storedBound(filter.from);
    }
    if (filter.to.isValid()) {
        where << atBound(catalogue, "<");
        // The to day is included by bounding below the next local midnight, e.g. from and to both
        // one day give that day's midnight up to the next.
        binds << storedBound(filter.to.addDays(1));
    }
    if (!filter.kind.isEmpty()) {
        where << QStringLiteral("h.kind = ?");
        binds << filter.kind;
    }
    // A server's time is formatted as the file stores it, UTC text without zone, so fromStored
    // reads both the same way.
    const QString at = catalogue.isServer() ? QStringLiteral("to_char(h.at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS')") : QStringLiteral("h.at");
    // The left join only supplies a product's stock number for its name; at least one line is read
    // even when most is zero or negative.
    const QString sql = QStringLiteral("SELECT h.id, %1, h.who, h.tab, h.key, h.field, h.old_value, h.new_value, h.kind, h.rows, p.StockNo "
                                       "FROM tavro_history h LEFT JOIN Products p ON h.tab = 'Products' AND p.PID = h.key %2 "
                                       "ORDER BY h.id DESC LIMIT %3")
                            .arg(at, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND ")))
                            .arg(std::max(1, filter.most));
    StatementRun r(catalogue, sql, binds, kReading);
    QList<Entry> out;
    while (r.next()) {
        Entry e;
        e.id = r.value(0).toLongLong();
        e.at = fromStored(r.value(1).toString());
        e.who = r.value(2).toString();
        e.table = r.value(3).toString();
        e.key = r.value(4).toLongLong();
        e.field = r.value(5).toString();
        e.before = r.value(6).toString();
        e.after = r.value(7).toString();
        e.kind = r.value(8).toString();
        // A NULL rows column, as for lines that are not bulk changes or have no count, reads as
        // -1.
        e.rows = r.value(9).isNull() ? -1 : r.value(9).toLongLong();
        const QString stockNo = r.value(10).toString();
        // A bulk change has no table, so its record stays empty.
        if (!e.table.isEmpty())
            e.record = recordName(e.table, e.key, stockNo);
        out << e;
    }
    return out;
}

QStringList people(Connection &catalogue)
{
    // Each person once, in the database's sort order.
    StatementRun r(catalogue, QStringLiteral("SELECT DISTINCT who FROM tavro_history ORDER BY who"), {}, kReading);
    QStringList out;
    while (r.next())
        out << r.value(0).toString();
    return out;
}

qint64 prune(Connection &catalogue, const QDate &before)
{
    Transaction t(catalogue, QStringLiteral("pruning the catalogue's history"));
    // The bound is the local midnight starting before, so every line from earlier days goes and
    // that day's lines stay.
    StatementRun gone(catalogue, QStringLiteral("DELETE FROM tavro_history WHERE %1").arg(atBound(catalogue, "<").mid(2)),
                      {storedBound(before)}, kDoing);
    // How many lines the delete removed, taken before the note line is added.
    const qint64 removed = gone.changes();
    const QString title = QStringLiteral("History before %1 pruned").arg(before.toString(QStringLiteral("MM/dd/yyyy")));
    // On a server the note goes through tavro_note_bulk, which refuses a login that may not make
    // bulk changes; that failure undoes the delete with the transaction.
    if (catalogue.isServer())
        StatementRun(catalogue, QStringLiteral("SELECT tavro_note_bulk(?, ?)"), {title, removed}, kDoing);
    else
        StatementRun(catalogue, QStringLiteral("INSERT INTO tavro_history (at, who, field, kind, rows) VALUES (%1, ?, ?, 'Bulk change', ?)").arg(kFileNow),
                     {computerLogin(), title, removed}, kDoing);
    t.commit();
    return removed;
}

std::optional<qint64> lastLine(Connection &catalogue)
{
    // A server or a file without a history has no last line; an empty history gives 0 through
    // coalesce.
    if (catalogue.isServer() || !hasFileTable(catalogue))
        return std::nullopt;
    StatementRun r(catalogue, QStringLiteral("SELECT coalesce(max(id), 0) FROM tavro_history"), {}, kReading);
    return r.next() ? std::optional<qint64>(r.value(0).toLongLong()) : std::nullopt;
}

QList<Entry> recordsSince(Connection &catalogue, qint64 line)
{
    // The inner query keeps, for each record written after line, the id of its last line; bulk
    // lines, which have no table, are left out. Joining back on that id gives the kind of the last
    // change, and records come in the order of their last line.
    StatementRun r(catalogue, QStringLiteral("SELECT h.tab, h.key, h.kind, p.StockNo FROM (SELECT tab, key, max(id) AS last FROM tavro_history "
                                             "WHERE id > ? AND tab IS NOT NULL GROUP BY tab, key) k JOIN tavro_history h ON h.id = k.last "
                                             "LEFT JOIN Products p ON h.tab = 'Products' AND p.PID = h.key ORDER BY k.last"),
                   {line}, kReading);
    QList<Entry> out;
    while (r.next()) {
        Entry e;
        e.table = r.value(0).toString();
        e.key = r.value(1).toLongLong();
        e.kind = r.value(2).toString();
        const QString stockNo = r.value(3).toString();
        e.record = recordName(e.table, e.key, stockNo);
        out << e;
    }
    return out;
}

Kept linesAfter(Connection &catalogue, qint64 lastInCopy)
{
    Kept kept;
    if (catalogue.isServer() || !hasFileTable(catalogue))
        return kept;
    // Each line is copied whole, id included, so putBack can write it back under the same id.
    StatementRun r(catalogue, QStringLiteral("SELECT id, at, who, tab, key, field, old_value, new_value, kind, rows FROM tavro_history WHERE id > ? ORDER BY id"),
                   {lastInCopy}, kReading);
    while (r.next()) {
        QVariantList row;
        for (int i = 0; i < 10; ++i)
            row << r.value(i);
        kept.rows << row;
    }
    return kept;
}

void putBack(Connection &catalogue, const Kept &kept, const QString &name)
{
    if (catalogue.isServer() || catalogue.isReadOnly())
        return;
    Transaction t(catalogue, kDoing);
    // The copy put back may predate the history, so the table and index are made when missing.
    runAll(catalogue, {kFileTable, kFileIndex}, kDoing);
    // INSERT OR IGNORE skips a line whose id the copy already holds.
    for (const QVariantList &row : kept.rows)
        StatementRun(catalogue, QStringLiteral("INSERT OR IGNORE INTO tavro_history (id, at, who, tab, key, field, old_value, new_value, kind, rows) "
                                               "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                     row, kDoing);
    // The closing line has no rows count; all of it is committed at once or not at all.
    StatementRun(catalogue, QStringLiteral("INSERT INTO tavro_history (at, who, field, kind) VALUES (%1, ?, ?, 'Bulk change')").arg(kFileNow),
                 {computerLogin(), name}, kDoing);
    t.commit();
}

} // namespace tavro::History
