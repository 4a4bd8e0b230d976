/*
 * Keeps undo for a catalogue on a PostgreSQL server by storing before-images. Statement-level
 * triggers copy each touched row into tavro_before under the change id named in the tavro.change
 * session setting. begin() must come before the writes and sets that setting; finish() clears it
 * and prunes old images. restore() replays the images in reverse inside one transaction, but only
 * if conflicts() finds that no logged row has been written since. History is told once per undo
 * through beginBulk/endBulk.
 */
#include "data/serverundo.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/history.h"
#include "data/schema.h"
#include "data/serverlink.h"
#include "data/statement.h"

#include <QScopeGuard>

namespace tavro::ServerUndo {

namespace {

const QString kDoing = QStringLiteral("keeping the catalogue's undo");

QString quoted(const QString &name) { return Schema::quoteIdentifier(name); }

// Every server-side step goes through the catalogue's ServerLink; a catalogue without one throws
// an Internal failure before anything is sent.
ServerLink &link(Connection &catalogue)
{
    if (!catalogue.server())
        throw Failure(ErrorNo::Internal, QStringLiteral("Undo by before-images is for a catalogue on a server."));
    return *catalogue.server();
}

// The log: one row per change, and per row a change touched what it was before and the
// transaction that left it as the change left it (a row written since has another one).
// The trigger keeps nothing unless the connection making the change has named it.
QByteArray logStatements()
{
    // Safe to run again: tables, index and column use IF NOT EXISTS, and the function is replaced.
    // The ADD COLUMN gives an older log its xid column. The function passes missing_ok=true to
    // current_setting, so an unset setting yields NULL and nothing is logged. An INSERT logs only
    // the key with op I, because undoing it is a DELETE.
    QByteArray sql = R"(
CREATE TABLE IF NOT EXISTS tavro_changes (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, title TEXT NOT NULL,
  started TIMESTAMPTZ NOT NULL DEFAULT now(), finished TIMESTAMPTZ, undone BOOLEAN NOT NULL DEFAULT false);
CREATE TABLE IF NOT EXISTS tavro_before (
  seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, change_id BIGINT NOT NULL, tab TEXT NOT NULL,
  key BIGINT NOT NULL, op CHAR(1) NOT NULL, old_row JSONB, new_row JSONB);
CREATE INDEX IF NOT EXISTS tavro_before_change ON tavro_before (change_id, tab, key);
ALTER TABLE tavro_before ADD COLUMN IF NOT EXISTS xid BIGINT;
CREATE OR REPLACE FUNCTION tavro_keep_before() RETURNS trigger LANGUAGE plpgsql AS $body$
DECLARE
  change TEXT := current_setting('tavro.change', true);
BEGIN
  IF change IS NULL OR change = '' THEN
    RETURN NULL;
  END IF;
  -- Once a statement, for all the rows it touched at once (TG_ARGV[0] names the key column).
  IF TG_OP = 'DELETE' THEN
    EXECUTE format('INSERT INTO tavro_before (change_id, tab, key, op, old_row, xid) '
                   'SELECT $1, $2, o.%1$I, ''D'', to_jsonb(o), txid_current() FROM tavro_old o', TG_ARGV[0])
      USING change::bigint, TG_TABLE_NAME;
  ELSIF TG_OP = 'UPDATE' THEN
    EXECUTE format('INSERT INTO tavro_before (change_id, tab, key, op, old_row, xid) '
                   'SELECT $1, $2, o.%1$I, ''U'', to_jsonb(o), txid_current() FROM tavro_old o', TG_ARGV[0])
      USING change::bigint, TG_TABLE_NAME;
  ELSE
    EXECUTE format('INSERT INTO tavro_before (change_id, tab, key, op, xid) '
                   'SELECT $1, $2, n.%1$I, ''I'', txid_current() FROM tavro_new n', TG_ARGV[0])
      USING change::bigint, TG_TABLE_NAME;
  END IF;
  RETURN NULL;
END
$body$;
)";
    // A statement's rows come to the function together: one trigger for each kind of change
    // (a trigger with the rows before and after serves one kind only).
    for (const QString &table : Schema::tableNames()) {
        // The DROP removes an older single trigger named tavro_keep_before; the key column is
        // passed as TG_ARGV[0].
        const QString t = quoted(table), key = Schema::keyColumnOf(table);
        sql += QStringLiteral("DROP TRIGGER IF EXISTS tavro_keep_before ON %1;\n"
                              "CREATE OR REPLACE TRIGGER tavro_keep_inserted AFTER INSERT ON %1 REFERENCING NEW TABLE AS tavro_new "
                              "FOR EACH STATEMENT EXECUTE FUNCTION tavro_keep_before('%2');\n"
                              "CREATE OR REPLACE TRIGGER tavro_keep_updated AFTER UPDATE ON %1 REFERENCING OLD TABLE AS tavro_old "
                              "NEW TABLE AS tavro_new FOR EACH STATEMENT EXECUTE FUNCTION tavro_keep_before('%2');\n"
                              "CREATE OR REPLACE TRIGGER tavro_keep_deleted AFTER DELETE ON %1 REFERENCING OLD TABLE AS tavro_old "
                              "FOR EACH STATEMENT EXECUTE FUNCTION tavro_keep_before('%2');\n")
                   .arg(t, key)
                   .toUtf8();
    }
    return sql;
}

// The rows whose state now differs from the state the change left them in.
QStringList conflicts(Connection &catalogue, qint64 id, int most, int *all)
{
    QStringList names;
    int count = 0;
    for (const QString &table : Schema::tableNames()) {
        // Takes each key's latest entry for the change (highest seq). A row conflicts when: with
        // no xid, its current JSON differs from new_row; for a delete, it exists again; otherwise
        // it is gone, or its xmin is no longer the logging transaction's. xmin is 32-bit but
        // txid_current() carries an epoch, hence the modulo: txid 4294967301 compares as 5.
        // StockNo, from the row or the image, names the record.
        const QString sql = QStringLiteral(
            "WITH last AS (SELECT DISTINCT ON (key) key, op, xid, new_row, coalesce(new_row, old_row) ->> 'StockNo' AS stock "
            "FROM tavro_before WHERE change_id = $1 AND tab = '%1' ORDER BY key, seq DESC) "
            "SELECT last.key, coalesce(to_jsonb(t) ->> 'StockNo', last.stock) FROM last LEFT JOIN %2 t ON t.%3 = last.key "
            "WHERE CASE WHEN last.xid IS NULL THEN to_jsonb(t) IS DISTINCT FROM last.new_row "
            "WHEN last.op = 'D' THEN t.%3 IS NOT NULL "
            "ELSE t.%3 IS NULL OR t.xmin::text::bigint <> last.xid % 4294967296 END ORDER BY last.key")
                                .arg(table, quoted(table), quoted(Schema::keyColumnOf(table)));
        // Written for the server as it stands: run through the link's own statement.
        ServerLink::Result rows = link(catalogue).run(QString(sql).replace(QStringLiteral("$1"), QStringLiteral("?")), {id}, kDoing);
        // count covers every conflicting row in every table, while at most `most` names are kept.
        for (const QVariantList &r : std::as_const(rows.rows)) {
            ++count;
            if (names.size() < most)
                names << History::recordName(table, r.value(0).toLongLong(), r.value(1).toString());
        }
    }
    if (all)
        *all = count;
    return names;
}

} // namespace

// Runs the whole script as one execute, so nothing is bound or translated.
void prepare(Connection &catalogue)
{
    link(catalogue).execute(logStatements(), QStringLiteral("making the catalogue's undo log"));
}

// The check passes only if pg_trigger holds three triggers per table (4 tables expect 12) and
// tavro_before has xid; otherwise the log is made again before the change starts.
qint64 begin(Connection &catalogue, const QString &name)
{
    // Made with the catalogue; an older one gets them from the first change (by whoever may).
    const ServerLink::Result made = link(catalogue).run(
        QStringLiteral("SELECT (SELECT count(*) FROM pg_trigger WHERE tgname IN ('tavro_keep_inserted', 'tavro_keep_updated', 'tavro_keep_deleted')) = ? "
                       "AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass('tavro_before') AND attname = 'xid')"),
        {qlonglong(3 * Schema::tableNames().size())}, kDoing);
    if (!made.rows.value(0).value(0).toBool())
        prepare(catalogue);
    StatementRun add(catalogue, QStringLiteral("INSERT INTO tavro_changes (title) VALUES (?) RETURNING id"), {name}, kDoing);
    if (!add.next())
        throw Failure(ErrorNo::DatabaseError, QStringLiteral("The server did not start the change's undo log."));
    const qint64 id = add.value(0).toLongLong();
    // From here on, every write on this connection is logged under id; the link sets it again
    // after a reconnection.
    link(catalogue).setSessionSetting("tavro.change", QString::number(id), kDoing);
    return id;
}

void finish(Connection &catalogue, qint64 id)
{
    // Cleared first, so the bookkeeping below logs nothing.
    link(catalogue).setSessionSetting("tavro.change", QString(), kDoing);
    // Only finished changes are offered by last().
    StatementRun(catalogue, QStringLiteral("UPDATE tavro_changes SET finished = now() WHERE id = ?"), {id}, kDoing);
    // The last few changes stay undoable; older ones' rows are let go.
    StatementRun(catalogue, QStringLiteral("DELETE FROM tavro_before WHERE change_id IN (SELECT id FROM tavro_changes "
                                           "WHERE undone OR id < (SELECT min(id) FROM (SELECT id FROM tavro_changes WHERE NOT undone "
                                           "ORDER BY id DESC LIMIT 3) kept))"),
                 {}, kDoing);
}

// Returns the newest finished change that is not undone, or nullopt when there is none.
std::optional<Change> last(Connection &catalogue)
{
    StatementRun q(catalogue, QStringLiteral("SELECT id, title, to_char(started, 'YYYY-MM-DD\"T\"HH24:MI:SS') FROM tavro_changes "
                                             "WHERE finished IS NOT NULL AND NOT undone ORDER BY id DESC LIMIT 1"),
                   {}, kDoing);
    if (!q.next())
        return std::nullopt;
    return Change{q.value(0).toLongLong(), q.value(1).toString(), QDateTime::fromString(q.value(2).toString(), Qt::ISODate)};
}

// Same rows that restore() refuses on, so a caller can warn before trying.
QStringList changedSince(Connection &catalogue, qint64 id, int most, int *all)
{
    return conflicts(catalogue, id, most, all);
}

// The guard is declared before the Transaction, so it runs after t is gone, on every exit
// including a throw. A failure while it clears tavro.bulk is swallowed, so it cannot replace the
// exception already in flight.
void restore(Connection &catalogue, qint64 id)
{
    // The rows put back are written to the history once, as the undo of the change.
    History::beginBulk(catalogue);
    const auto quiet = qScopeGuard([&catalogue] {
        try {
            catalogue.server()->setSessionSetting("tavro.bulk", QString(), kDoing);
        } catch (const Failure &) {
        }
    });
    // The tables are locked before the conflict check, so its answer still holds when the rows are
    // written back; other writers wait until commit.
    Transaction t(catalogue, QStringLiteral("undoing the change"));
    // Nobody changes a row of it while it is put back.
    for (const QString &table : Schema::tableNames())
        link(catalogue).execute(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoted(table)).toUtf8(), kDoing);
    // One conflict is enough to refuse; the message names up to five records. With 7 conflicts it
    // lists 5 and adds " and 2 more".
    int all = 0;
    const QStringList changed = conflicts(catalogue, id, 5, &all);
    if (all > 0)
        throw Failure(ErrorNo::RecordChanged,
                      QStringLiteral("The change cannot be undone: %1 of its records %2 changed since, on this or another machine (%3%4). "
                                     "Nothing was put back.")
                          .arg(all)
                          .arg(all == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                          .arg(changed.join(QStringLiteral(", ")))
                          .arg(all > changed.size() ? QStringLiteral(" and %1 more").arg(all - changed.size()) : QString()));
    // Back to front, so that a row the change touched twice ends as it first was.
    ServerLink::Result rows = link(catalogue).run(
        QStringLiteral("SELECT tab, key, op, old_row::text FROM tavro_before WHERE change_id = ? ORDER BY seq DESC"), {id}, kDoing);
    // Example: a key updated and then deleted by the change. Its D image (the row after the
    // update) is inserted first, then its U image sets it back to the original.
    for (const QVariantList &r : std::as_const(rows.rows)) {
        const QString table = r.value(0).toString();
        const qint64 key = r.value(1).toLongLong();
        const QString op = r.value(2).toString();
        const QString keyColumn = quoted(Schema::keyColumnOf(table));
        if (op == QLatin1String("I")) {
            link(catalogue).run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(table), keyColumn), {key}, kDoing);
            continue;
        }
        // The column list comes from the catalogue's own schema. jsonb_populate_record gives a row
        // of the table's type, and columns missing from the image become NULL. OVERRIDING SYSTEM
        // VALUE lets an identity key take its old value again.
        QStringList columns;
        for (const ColumnInfo &c : catalogue.columns(table).all())
            columns << quoted(c.name);
        const QString list = columns.join(QStringLiteral(", "));
        if (op == QLatin1String("D"))
            link(catalogue).run(QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE SELECT %2 FROM jsonb_populate_record(NULL::%1, ?::jsonb)")
                                    .arg(quoted(table), list),
                                {r.value(3).toString()}, kDoing);
        else
            link(catalogue).run(QStringLiteral("UPDATE %1 SET (%2) = (SELECT %2 FROM jsonb_populate_record(NULL::%1, ?::jsonb)) WHERE %3 = ?")
                                    .arg(quoted(table), list, keyColumn),
                                {r.value(3).toString(), key}, kDoing);
    }
    // Undone changes drop out of last(), and their images are removed here; finish() also prunes
    // undone changes.
    StatementRun(catalogue, QStringLiteral("UPDATE tavro_changes SET undone = true WHERE id = ?"), {id}, kDoing);
    StatementRun(catalogue, QStringLiteral("DELETE FROM tavro_before WHERE change_id = ?"), {id}, kDoing);
    StatementRun title(catalogue, QStringLiteral("SELECT title FROM tavro_changes WHERE id = ?"), {id}, kDoing);
    const QString name = title.next() ? title.value(0).toString() : QString();
    // The count is the number of replayed images, one per logged row operation, not the number of
    // distinct rows.
    History::endBulk(catalogue, QStringLiteral("Undo %1").arg(name), qint64(rows.rows.size()));
    t.commit();
}

} // namespace tavro::ServerUndo
