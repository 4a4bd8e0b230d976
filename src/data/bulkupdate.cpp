/*
 * Changes or deletes many rows of one table, picked out by row key. A caller gets the keys
 * matching a condition with keys(), then hands them to apply() or remove(), often a part at a time
 * through inParts(). Each of those builds one statement with a placeholder per key. When a batch
 * transaction is open, statements join it; otherwise each runs in its own transaction through
 * runTransaction. productsOfSearch turns a search filter into the condition, falling back to
 * suppliers' fields.
 */
#include "data/bulkupdate.h"

#include <QElapsedTimer>

#include "data/connection.h"
#include "base/errors.h"
#include "data/values.h"
#include "data/sqldialect.h"
#include "data/statement.h"


namespace tavro {

BulkUpdate::BulkUpdate(Connection &connection, const QString &table) : m_connection(connection)
{
    // Every statement below quotes this resolved name, and every column lookup goes through
    // m_columns.
    m_table = connection.resolveTable(table);
    m_columns = connection.columns(m_table);
}

// An empty condition selects every row. The keys come back in row-key order, so the parts made
// from them follow that order too.
QVector<qint64> BulkUpdate::keys(const SqlCondition &where)
{
    const QString key = m_connection.dialect().rowKey();
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(key, Schema::quoteIdentifier(m_table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY ") + key;
    StatementRun q(m_connection, sql, where.binds, QStringLiteral("finding the products to change"));
    QVector<qint64> out;
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

QVariant BulkUpdate::storageValue(const QString &column, const QVariant &value) const
{
    // A name the table lacks is a Failure, not a silent skip.
    const ColumnInfo *c = m_columns.find(column);
    if (!c)
        throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field named \"%1\" in %2.").arg(column, m_table));
    return Values::storageValue(*c, value);
}

void BulkUpdate::apply(const QVector<qint64> &rows, const QList<ColumnChange> &changes)
{
    // With nothing to do, no statement runs.
    if (rows.isEmpty() || changes.isEmpty())
        return;
    QStringList sets;
    QVariantList binds;
    auto col = [&](const QString &name) {
        const ColumnInfo *c = m_columns.find(name);
        if (!c)
            throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field named \"%1\" in %2.").arg(name, m_table));
        return Schema::quoteIdentifier(c->name);
    };
    // Binds are added in the order their ? marks appear, so the SET binds come first and the row
    // keys come last.
    for (const ColumnChange &change : changes) {
        const QString c = col(change.column);
        switch (change.kind) {
        case ColumnChange::Kind::Set:
            sets << c + QStringLiteral(" = ?");
            binds << storageValue(change.column, change.value);
            break;
        case ColumnChange::Kind::AppendNote: {
            // Under the notes a row has; as the notes of a row that has none.
            const QString note = change.value.toString();
            // Notes "a" plus note "b" give "a\r\nb". Null or empty notes plus "b" give "b". An
            // empty note on a row without notes leaves it as it is.
            sets << QStringLiteral("%1 = CASE WHEN %1 IS NOT NULL AND %1 <> '' THEN %1 || ? || ? "
                                   "WHEN ? <> '' THEN ? ELSE %1 END").arg(c);
            binds << QStringLiteral("\r\n") << note << note << note;
            break;
        }
        // Takes a fraction off Retail: Retail 20 with fraction 0.25 gives 20 - 5 = 15, rounded by
        // the dialect. Rows whose Retail is null keep their value.
        case ColumnChange::Kind::PercentOffRetail: {
            const QString retail = col(QStringLiteral("Retail"));
            sets << QStringLiteral("%1 = CASE WHEN %2 IS NOT NULL THEN %3 ELSE %1 END")
                        .arg(c, retail, m_connection.dialect().rounded(QStringLiteral("%1 - %1 * ?").arg(retail), 4));
            binds << change.fraction;
            break;
        }
        // With value "pics", StockNo "A1" and extension ".jpg" this gives "pics/A1.jpg". A null
        // StockNo gives "pics/.jpg".
        case ColumnChange::Kind::PicturePath: {
            const QString stockNo = col(QStringLiteral("StockNo"));
            sets << QStringLiteral("%1 = ? || '/' || coalesce(%2, '') || ?").arg(c, stockNo);
            binds << change.value.toString() << change.extension;
            break;
        }
        }
    }
    // One ? per row key, which takes about two characters each.
    QString placeholders;
    placeholders.reserve(int(rows.size()) * 2);
    for (int i = 0; i < rows.size(); ++i) {
        placeholders += i ? QStringLiteral(",?") : QStringLiteral("?");
        binds << rows.at(i);
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (%4)")
                            .arg(Schema::quoteIdentifier(m_table), sets.join(QStringLiteral(", ")), m_connection.dialect().rowKey(), placeholders);
    m_connection.noteWrite();
    const QString doing = QStringLiteral("changing the products");
    auto update = [&] { StatementRun(m_connection, sql, binds, doing); };
    // Inside a batch the update joins the open transaction and is not wrapped or retried on its
    // own.
    if (m_batch)
        update();
    else
        runTransaction(m_connection, doing, update);   // again when the server undid it for a deadlock
}

BulkUpdate::~BulkUpdate()
{
    // A destructor must not throw, so a failed commit here is dropped.
    try {
        commitBatch();
    } catch (...) {
    }
}

void BulkUpdate::beginBatch()
{
    // Calling it while a batch is open does nothing, so one transaction is shared.
    if (!m_batch)
        m_batch = std::make_unique<Transaction>(m_connection, QStringLiteral("changing the products"));
}

void BulkUpdate::commitBatch()
{
    if (!m_batch)
        return;
    // Moved out first: m_batch is empty even if the commit throws, so the next beginBatch starts
    // afresh.
    std::unique_ptr<Transaction> batch = std::move(m_batch);
    batch->commit();
}

// Returns how many rows were stepped. With 2500 rows and partRows 1000 the parts are 1000, 1000
// and 500, and `after` sees 1000, 2000 and 2500. If it returns false at 1000, the result is 1000.
// partRows must be above zero, or start never advances.
int BulkUpdate::inParts(const QVector<qint64> &rows, int partRows, const std::function<void(const QVector<qint64> &)> &step,
                        const std::function<bool(int done)> &after, Commit commit)
{
    int done = 0;
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    const bool shared = commit == Commit::EachSecond;
    if (shared)
        beginBatch();
    for (qsizetype start = 0; start < rows.size(); start += partRows) {
        const QVector<qint64> part = rows.mid(start, partRows);
        step(part);
        done += int(part.size());
        // A second's work is committed at a time; what stops the run is committed first.
        if (shared && sinceCommit.elapsed() >= kCommitMs) {
            commitBatch();
            beginBatch();
            sinceCommit.restart();
        }
        if (!after(done))
            break;
    }
    // Commits whatever is still open, a batch the caller began included.
    commitBatch();
    return done;
}

int BulkUpdate::remove(const QVector<qint64> &rows)
{
    if (rows.isEmpty())
        return 0;
    QString placeholders;
    placeholders.reserve(int(rows.size()) * 2);
    QVariantList binds;
    for (int i = 0; i < rows.size(); ++i) {
        placeholders += i ? QStringLiteral(",?") : QStringLiteral("?");
        binds << rows.at(i);
    }
    m_connection.noteWrite();
    const QString doing = QStringLiteral("deleting the products");
    int removed = 0;
    auto remove = [&] {
        StatementRun run(m_connection, QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                                           .arg(Schema::quoteIdentifier(m_table), m_connection.dialect().rowKey(), placeholders),
                         binds, doing);
        // The count the database reports, which can be fewer than the keys given when some rows
        // are already gone.
        removed = run.changes();
    };
    if (m_batch)
        remove();
    else
        runTransaction(m_connection, doing, remove);
    return removed;
}

SqlCondition productsOfSearch(const QString &searchFilter, Connection &connection)
{
    // A blank filter gives an empty condition, which stands for every product.
    if (searchFilter.trimmed().isEmpty())
        return {};
    const QString products = connection.resolveTable(QStringLiteral("Products"));
    try {
        return Criteria::compile(searchFilter, connection.columns(products), products, connection.textIndex());
    } catch (const Failure &f) {
        // Only a field unknown to Products sends the filter to suppliers; any other failure
        // stands.
        if (f.number() != ErrorNo::UnknownField)
            throw;
        // The filter may be about suppliers: the products of those suppliers.
        const QString suppliers = connection.resolveTable(QStringLiteral("Supplier"));
        SqlCondition c;
        try {
            c = Criteria::compile(searchFilter, connection.columns(suppliers), suppliers);
        } catch (const Failure &) {
            // If the suppliers do not take the filter either, the error about Products is the one
            // reported.
            throw f;
        }
        // Products whose Supplier is the Name of a matching supplier; the supplier condition's
        // binds are kept.
        c.sql = QStringLiteral("\"Supplier\" IN (SELECT \"Name\" FROM %1 WHERE %2)").arg(Schema::quoteIdentifier(suppliers), c.sql);
        return c;
    }
}

} // namespace tavro
