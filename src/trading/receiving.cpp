/*
 * Receives order lines into stock and parses two answers typed in the Inventory and Sales windows.
 * receiveLines sorts the lines by stock number and runs receiveLine for each inside one
 * runTransaction, which is handed a write key so that a save already written is not written again.
 * receiveLine works through the shared Connection in a fixed order: the Orders row, then a read of
 * the product, then the product's Inventory lot, then the Products row. lineDue, parseSold and
 * netProfit stand alone and share no state with the rest.
 */
#include "trading/receiving.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/sqldialect.h"
#include "data/statement.h"

namespace tavro {

// Reads the line's NumberOrdered and Received by its row key; the dialect supplies the key
// column's name.
LineDue lineDue(Connection &connection, qint64 lineKey)
{
    StatementRun q(connection,
                   QStringLiteral("SELECT NumberOrdered, Received FROM Orders WHERE %1 = ?").arg(connection.dialect().rowKey()),
                   {lineKey}, QStringLiteral("reading the order line"));
    // When no row matches, or a column is null, the figures stay at 0, so due() is 0 for a missing
    // line.
    LineDue d;
    if (q.next()) {
        d.ordered = q.value(0).toInt();
        d.received = q.value(1).toInt();
    }
    return d;
}

bool receiveLine(Connection &c, const LineToReceive &line)
{
    const QString key = c.dialect().rowKey();
    const QString doing = QStringLiteral("receiving the order");
    // A date that is not valid is stored as SQL null rather than as formatted text.
    const QVariant date = line.dateReceived.isValid() ? QVariant(Values::formatStorageDate(line.dateReceived)) : QVariant();
    // The line first: when another machine received it meanwhile, nothing is received twice.
    {
        QString sql = QStringLiteral("UPDATE Orders SET [Date Received] = ?, Received = coalesce(Received, 0) + ? WHERE %1 = ?").arg(key);
        QVariantList binds{date, line.quantity, line.lineKey};
        // With a receivedBefore of 0 or more the update only matches while Received still holds
        // that figure, so the update and the check happen in one statement.
        if (line.receivedBefore >= 0) {
            sql += QStringLiteral(" AND coalesce(Received, 0) = ?");
            binds << line.receivedBefore;
        }
        StatementRun received(c, sql, binds, doing);
        // Example: receivedBefore is 3 but another machine has raised Received to 5, so no row
        // matches, changes() is 0 and the Failure stops before stock or product are touched.
        if (line.receivedBefore >= 0 && received.changes() == 0)
            throw Failure(ErrorNo::RecordChanged, QStringLiteral("the line of %1 was received elsewhere meanwhile (or deleted); nothing was "
                                                                 "received. Refresh shows it as it is now.")
                                                      .arg(line.stockNo));
    }
    // Then its lot, then its product: a sale changes them in the same order.
    QVariant retail;
    // -1 marks "no product with this stock number"; it decides both the Products update and the
    // return value.
    qint64 pid = -1;
    {
        StatementRun product(c, QStringLiteral("SELECT PID, Retail FROM Products WHERE StockNo = ? ORDER BY StockNo LIMIT 1"),
                             {line.stockNo}, doing);
        if (product.next()) {
            pid = product.value(0).toLongLong();
            retail = product.value(1);
        }
    }
    // -1 marks "no lot yet"; otherwise it holds the row key of the first lot found.
    qint64 lot = -1;
    {
        StatementRun existing(c, QStringLiteral("SELECT %1 FROM Inventory WHERE [Product Id] = ? ORDER BY [Product Id], %1 LIMIT 1").arg(key),
                              {line.stockNo}, doing);
        if (existing.next())
            lot = existing.value(0).toLongLong();
    }
    // An existing lot grows by the quantity; without one a new lot is made from the line's figures
    // and the product's Retail, which stays null when there is no product.
    if (lot >= 0) {
        StatementRun(c, QStringLiteral("UPDATE Inventory SET Number = coalesce(Number, 0) + ? WHERE %1 = ?").arg(key), {line.quantity, lot},
                     doing);
    } else {
        StatementRun(c,
                     QStringLiteral("INSERT INTO Inventory ([Product Id], Number, Description, Wholesale, Retail, [Date In], Cost) "
                                    "VALUES (?,?,?,?,?,?,?)"),
                     {line.stockNo, line.quantity, line.description, line.wholesale.toDouble(), retail, date, line.costEach.toDouble()},
                     doing);
    }
    // Inventory rises and OnOrder falls by the same quantity, and a dated "Received Item" line is
    // appended to Notes.
    if (pid >= 0) {
        StatementRun(c,
                     QStringLiteral("UPDATE Products SET Inventory = coalesce(Inventory, 0) + ?, OnOrder = coalesce(OnOrder, 0) - ?, Notes = %1 "
                                    "WHERE PID = ?")
                         .arg(Values::noteAppendedSql(QStringLiteral("Notes"))),
                     {line.quantity, line.quantity, Values::formatShortDate(line.dateReceived) + QStringLiteral(" - Received Item\r\n"), pid},
                     doing);
    }
    c.noteWrite();
    // The Orders row and the lot are written even when this returns false.
    return pid >= 0;
}

QStringList receiveLines(Connection &connection, const QList<LineToReceive> &lines, const QString &writeKey)
{
    // A key already recorded as written means the earlier save went through, so nothing is
    // received and no stock number is named.
    if (WriteKeys::wasWritten(connection, writeKey))
        return {};
    QList<LineToReceive> ordered = lines;
    // Case-insensitive order by stock number; the stable sort keeps lines with equal stock numbers
    // in the order they were given.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const LineToReceive &a, const LineToReceive &b) { return a.stockNo.compare(b.stockNo, Qt::CaseInsensitive) < 0; });
    QStringList missing;
    runTransaction(connection, QStringLiteral("receiving the order"), [&] {
        // Cleared at the start of the body, so a body that runs again does not name a stock number
        // twice.
        missing.clear();
        for (const LineToReceive &line : std::as_const(ordered))
            if (!receiveLine(connection, line))
                missing << line.stockNo;
    }, writeKey.isEmpty() ? WriteKeys::make(connection) : writeKey);
    // Named in the order of the order's lines.
    QStringList inLineOrder;
    // Walks the caller's lines rather than the sorted ones and skips repeats, so each missing
    // stock number is named once, where it first appears.
    for (const LineToReceive &line : lines)
        if (missing.contains(line.stockNo) && !inLineOrder.contains(line.stockNo))
            inLineOrder << line.stockNo;
    return inLineOrder;
}

SoldAnswer parseSold(const QString &answer, double onHand)
{
    SoldAnswer a;
    // An answer that is not a number leaves the default kind, NotANumber.
    const auto n = Values::toNumber(answer);
    if (!n)
        return a;
    try {
        // A Failure from toInteger16 is reported as TooLarge instead of being passed on.
        a.number = Values::toInteger16(*n);
    } catch (const Failure &) {
        a.kind = SoldAnswer::Kind::TooLarge;
        return a;
    }
    // Example: with onHand 5, an answer of 7 or -1 is OutOfRange, while 0 through 5 are Ok.
    a.kind = a.number < 0 || a.number > onHand ? SoldAnswer::Kind::OutOfRange : SoldAnswer::Kind::Ok;
    return a;
}

std::optional<double> netProfit(const QString &priceSold, const QString &cost, const QString &expenses)
{
    const auto p = Values::parseMoney(priceSold), c = Values::parseMoney(cost), e = Values::parseMoney(expenses);
    if (!p || !c || !e)
        return std::nullopt;
    // Example: boxes reading 10, 4 and 1.5 give 10 - 4 - 1.5 = 4.5; any box that fails to parse
    // gives no value.
    return *p - *c - *e;
}

} // namespace tavro
