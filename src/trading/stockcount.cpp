/*
 * Keeps stock counts in a tavro_counts table: one row per count name and product, holding the
 * units counted and the product's Inventory at its first count. The first count creates the table,
 * so every reader checks hasTable first and treats a missing table as no counts at all. count and
 * forget change single rows. apply turns a whole count into Inventory changes, lot changes and
 * Notes lines inside one transaction, then deletes the count.
 */
#include "trading/stockcount.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/sqldialect.h"
#include "data/schema.h"
#include "data/statement.h"
#include "data/values.h"

#include <QDate>

namespace tavro::StockCount {

namespace {
const QString kDoing = QStringLiteral("counting the stock");

// Whether a count was ever begun in this catalogue (the table is made by the first count).
bool hasTable(Connection &c)
{
    // A server is asked through information_schema in its current schema, a file database through
    // sqlite_master.
    StatementRun q(c, c.isServer() ? QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_name = 'tavro_counts' "
                                                    "AND table_schema = current_schema()")
                                    : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tavro_counts'"),
                   {}, kDoing);
    return q.next();
}

void makeTable(Connection &c)
{
    StatementRun(c, Schema::countsTableStatement(), {}, kDoing);
}
} // namespace

QStringList names(Connection &c)
{
    QStringList out;
    if (!hasTable(c))
        return out;
    StatementRun q(c, QStringLiteral("SELECT DISTINCT count_name FROM tavro_counts ORDER BY count_name"), {}, kDoing);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QList<Row> rows(Connection &c, const QString &count)
{
    QList<Row> out;
    if (!hasTable(c))
        return out;
    // The join drops counted rows whose product is no longer in Products.
    StatementRun q(c, QStringLiteral("SELECT t.pid, p.StockNo, p.ProdName, t.counted, t.expected FROM tavro_counts t JOIN Products p ON p.PID = t.pid "
                                     "WHERE t.count_name = ? ORDER BY p.StockNo, t.pid"),
                   {count}, kDoing);
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(), q.value(4).toLongLong()});
    return out;
}

Uncounted uncounted(Connection &c, const QString &count, const QString &scope, const QVariantList &binds, int most)
{
    QStringList where;
    // The scope's own values are bound first and the count name after, in the order the conditions
    // are joined: scope "Catagory = ?" with {"Tools"} gives WHERE Catagory = ? AND NOT EXISTS
    // (...) bound to {"Tools", count}.
    QVariantList all = binds;
    if (!scope.isEmpty())
        where << scope;
    // With no table nothing has been counted, so the NOT EXISTS clause and its value are left out
    // and every product in scope is uncounted.
    if (hasTable(c)) {
        where << QStringLiteral("NOT EXISTS (SELECT 1 FROM tavro_counts t WHERE t.count_name = ? AND t.pid = Products.PID)");
        all << count;
    }
    const QString condition = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    Uncounted out;
    StatementRun n(c, QStringLiteral("SELECT count(*) FROM Products") + condition, all, kDoing);
    if (n.next())
        out.count = n.value(0).toLongLong();
    // Both queries share the condition and values: the number is the whole total, the list at most
    // `most` stock numbers in stock number order.
    StatementRun first(c, QStringLiteral("SELECT StockNo FROM Products%1 ORDER BY StockNo LIMIT %2").arg(condition).arg(most), all, kDoing);
    while (first.next())
        out.first << first.value(0).toString();
    return out;
}

qint64 productOf(Connection &c, const QString &stockNo)
{
    // Of several products sharing a stock number, the lowest PID is taken.
    StatementRun q(c, QStringLiteral("SELECT PID FROM Products WHERE StockNo = ? ORDER BY PID LIMIT 1"), {stockNo}, kDoing);
    return q.next() ? q.value(0).toLongLong() : 0;
}

qint64 count(Connection &c, const QString &countName, qint64 pid, qint64 set, const QString &counter)
{
    // Made by the first count (on a server with the catalogue, where a clerk may not make tables).
    if (!hasTable(c))
        makeTable(c);
    // The time is stored in UTC ISO form. The insert takes its values from the product row, so a
    // PID that is gone inserts nothing. On conflict only counted and counted_at change, so
    // expected stays what Inventory was at the first count. A scan binds six values, with the +1
    // reading the stored count; a typed count binds seven, set twice.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // One statement: two counters scanning the same product at once both count.
    StatementRun(c, QStringLiteral("INSERT INTO tavro_counts (count_name, pid, counted, expected, counted_at, counter) "
                                   "SELECT ?, PID, ?, coalesce(Inventory, 0), ?, ? FROM Products WHERE PID = ? "
                                   "ON CONFLICT (count_name, pid) DO UPDATE SET counted = %1, counted_at = ?")
                     .arg(set >= 0 ? QStringLiteral("?") : QStringLiteral("tavro_counts.counted + 1")),
                 set >= 0 ? QVariantList{countName, set, now, counter, pid, set, now} : QVariantList{countName, 1, now, counter, pid, now}, kDoing);
    c.noteWrite();
    // The count is read back rather than computed, so it includes other counters' scans. No row
    // means the product was gone and had no earlier row in this count.
    StatementRun q(c, QStringLiteral("SELECT counted FROM tavro_counts WHERE count_name = ? AND pid = ?"), {countName, pid}, kDoing);
    if (!q.next())
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("the product is no longer in the catalogue."));
    return q.value(0).toLongLong();
}

void forget(Connection &c, const QString &countName, qint64 pid)
{
    if (!hasTable(c))
        return;
    StatementRun(c, QStringLiteral("DELETE FROM tavro_counts WHERE count_name = ? AND pid = ?"), {countName, pid}, kDoing);
    c.noteWrite();
}

Applied apply(Connection &c, const QString &countName)
{
    Applied done;
    if (!hasTable(c))
        return done;
    const QString key = c.dialect().rowKey();
    const QDate today = QDate::currentDate();
    runTransaction(c, QStringLiteral("applying the count"), [&] {
        // The totals start from zero inside the body so they describe only its own run.
        done = Applied();
        const QList<Row> counted = rows(c, countName);
        for (const Row &r : counted) {
            // For a row counted 12 with 14 expected the difference is -2: Inventory falls by 2 and
            // the note reads "Counted 12, was 14".
            const qint64 diff = r.difference();
            const QString note = Values::formatShortDate(today) + QStringLiteral(" - Counted %1, was %2\r\n").arg(r.counted).arg(r.expected);
            StatementRun(c, QStringLiteral("UPDATE Products SET Inventory = coalesce(Inventory, 0) + ?, Notes = %1 WHERE PID = ?")
                                .arg(Values::noteAppendedSql(QStringLiteral("Notes"))),
                         {diff, note, r.pid}, kDoing);
            ++done.products;
            if (diff < 0) {
                // A shortage comes off the oldest lots first, none below nothing.
                qint64 left = -diff;
                done.removed += left;
                QList<QPair<qint64, qint64>> lots;
                {
                    StatementRun q(c, QStringLiteral("SELECT %1, Number FROM Inventory WHERE [Product Id] = ? AND Number > 0 "
                                                     "ORDER BY [Date In], %1").arg(key),
                                   {r.stockNo}, kDoing);
                    while (q.next())
                        lots.append({q.value(0).toLongLong(), q.value(1).toLongLong()});
                }
                for (const auto &[lot, number] : lots) {
                    if (left <= 0)
                        break;
                    const qint64 take = std::min(left, number);
                    StatementRun(c, QStringLiteral("UPDATE Inventory SET Number = Number - ? WHERE %1 = ?").arg(key), {take, lot}, kDoing);
                    left -= take;
                }
            } else if (diff > 0) {
                // A surplus is a lot of its own, at the product's last lot's cost, or Cost 1.
                done.added += diff;
                QVariant cost, wholesale;
                {
                    // The newest lot gives cost and wholesale. Without one, cost falls back to the
                    // product's Cost1 while wholesale stays null.
                    StatementRun last(c, QStringLiteral("SELECT Cost, Wholesale FROM Inventory WHERE [Product Id] = ? ORDER BY [Date In] DESC, %1 DESC LIMIT 1")
                                             .arg(key),
                                      {r.stockNo}, kDoing);
                    if (last.next()) {
                        cost = last.value(0);
                        wholesale = last.value(1);
                    }
                }
                StatementRun product(c, QStringLiteral("SELECT Cost1, Retail, ProdName FROM Products WHERE PID = ?"), {r.pid}, kDoing);
                product.next();
                if (cost.isNull())
                    cost = product.value(0);
                // The new lot is dated today, holds the whole surplus and takes the product's name
                // and Retail.
                StatementRun(c, QStringLiteral("INSERT INTO Inventory ([Product Id], Number, Description, Cost, Wholesale, Retail, [Date In]) "
                                               "VALUES (?,?,?,?,?,?,?)"),
                             {r.stockNo, diff, product.value(2), cost, wholesale, product.value(1), today}, kDoing);
            }
        }
        // The count is deleted inside the same transaction, so a failed apply keeps it for another
        // try.
        StatementRun(c, QStringLiteral("DELETE FROM tavro_counts WHERE count_name = ?"), {countName}, kDoing);
        c.noteWrite();
    });
    return done;
}

} // namespace tavro::StockCount
