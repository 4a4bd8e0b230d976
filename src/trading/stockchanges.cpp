/*
 * Writes what a saved sale or order line means for the stock tables, and works out an order's
 * invoice. Each writer reads the saved row back by the dialect's row key and changes stock by
 * relative SQL updates. When nothing may be saved it throws a Failure naming the reason.
 * invoiceTotals only reads.
 */
#include "trading/stockchanges.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "data/values.h"

#include <QDate>

namespace tavro {

bool recordSale(Connection &c, qint64 saleKey, qint64 lotKey)
{
    const QString key = c.dialect().rowKey();
    const QString doing = QStringLiteral("recording the sale");
    qint64 quantity = 0;
    {
        // The quantity is the Number Sold as saved, not what the form showed when the offer was
        // made.
        StatementRun sale(c, QStringLiteral("SELECT [Number Sold] FROM Sales WHERE %1 = ?").arg(key), {saleKey}, doing);
        if (!sale.next())
            throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("it could not be read back."));
        quantity = sale.value(0).toLongLong();
    }
    // A negative count would raise the lot, so it is refused before any table changes.
    if (quantity < 0)
        throw Failure(ErrorNo::ConstraintFailed, QStringLiteral("Number Sold cannot be below 0."));
    // Only what the lot holds now can be sold: another window may have sold from it meanwhile.
    // The lot names its product as it is lowered (one statement: a till's sale is a round trip
    // fewer); it is read only to say why it could not be.
    QString stockNo;
    {
        // The WHERE clause makes the lowering and the check one step: with the lot at 3 and 5
        // sold, 3 >= 5 fails, no row changes and nothing is returned.
        StatementRun lower(c,
                           QStringLiteral("UPDATE Inventory SET Number = coalesce(Number, 0) - ? WHERE %1 = ? AND coalesce(Number, 0) >= ? "
                                          "RETURNING [Product Id]")
                               .arg(key),
                           {quantity, lotKey, quantity}, doing);
        if (lower.next()) {
            stockNo = lower.value(0).toString();
        } else {
            // Reached only when the update changed nothing. A missing lot and a short one get
            // different reasons, such as "the lot of X has only 3 on hand now, not 5".
            StatementRun lot(c, QStringLiteral("SELECT [Product Id], coalesce(Number, 0) FROM Inventory WHERE %1 = ?").arg(key), {lotKey}, doing);
            if (!lot.next())
                throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("the stock lot of this sale is no longer in the catalogue."));
            throw Failure(ErrorNo::ConstraintFailed, QStringLiteral("the lot of %1 has only %2 on hand now, not %3.")
                                                   .arg(lot.value(0).toString())
                                                   .arg(lot.value(1).toLongLong())
                                                   .arg(quantity));
        }
    }
    // The subquery picks at most one product row for the stock number, so only one product changes
    // even when several share it. No match changes none, which the return value reports instead of
    // a Failure.
    StatementRun product(c,
                         QStringLiteral("UPDATE Products SET Inventory = coalesce(Inventory, 0) - ?, NoSold = coalesce(NoSold, 0) + ? "
                                        "WHERE PID = (SELECT PID FROM Products WHERE StockNo = ? ORDER BY StockNo LIMIT 1)"),
                         {quantity, quantity, stockNo}, doing);
    c.noteWrite();
    return product.changes() > 0;
}

void recordOrderLine(Connection &c, qint64 lineKey, qint64 productKey, double taxRate)
{
    const QString key = c.dialect().rowKey();
    const QString doing = QStringLiteral("saving the order line");
    qint64 quantity = 0;
    QString orderId;
    {
        // The line takes its tax rate and is read back in one statement.
        StatementRun line(c, QStringLiteral("UPDATE Orders SET TaxRate = ? WHERE %1 = ? RETURNING NumberOrdered, [Order ID]").arg(key),
                          {taxRate, lineKey}, doing);
        // No row here means the line key matched nothing in Orders.
        if (!line.next())
            throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("it could not be read back."));
        quantity = line.value(0).toLongLong();
        orderId = line.value(1).toString();
    }
    // The note reads like "<short date> - Ordered 4 Items. Order Number: 1001" with a CRLF ending,
    // and is added to Notes by the expression noteAppendedSql builds.
    const QString line = Values::formatShortDate(QDate::currentDate()) + QStringLiteral(" - Ordered ") + QString::number(quantity)
                       + QStringLiteral(" Items. Order Number: ") + orderId + QStringLiteral("\r\n");
    StatementRun product(c,
                         QStringLiteral("UPDATE Products SET OnOrder = coalesce(OnOrder, 0) + ?, Notes = %1 WHERE PID = ?")
                             .arg(Values::noteAppendedSql(QStringLiteral("Notes"))),
                         {quantity, line, productKey}, doing);
    // Unlike recordSale, a missing product here stops the save.
    if (product.changes() == 0)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("the product of this line is no longer in the catalogue."));
    c.noteWrite();
}

void checkOrderedNotBelowReceived(Connection &c, qint64 lineKey)
{
    StatementRun line(c, QStringLiteral("SELECT coalesce(NumberOrdered, 0), coalesce(Received, 0) FROM Orders WHERE %1 = ?").arg(c.dialect().rowKey()),
                      {lineKey}, QStringLiteral("saving the order line"));
    // A line that cannot be found passes; one ordered 3 with 5 received fails, naming the 5.
    if (line.next() && line.value(0).toLongLong() < line.value(1).toLongLong())
        throw Failure(ErrorNo::ConstraintFailed, QStringLiteral("# Ordered cannot be less than the %1 already received.")
                                               .arg(line.value(1).toLongLong()));
}

OrderTotals invoiceTotals(Connection &c, const QString &orderId)
{
    OrderTotals t;
    t.orderId = orderId;
    // Each amount is rounded to whole cents before it is added, so every total is a sum of rounded
    // figures.
    auto cents = [](const QVariant &v) { return Money::fromDouble(v.toDouble()).roundedToCents(); };
    StatementRun lines(c, QStringLiteral("SELECT Cost, Discount, Shipping, Fees, coalesce(TaxRate, 0) FROM Orders WHERE [Order ID] = ?"),
                       {orderId}, QStringLiteral("working out the invoice"));
    auto &m = t.money;
    while (lines.next()) {
        const Money cost = cents(lines.value(0)), discount = cents(lines.value(1));
        m[OrderTotals::TotalOrder] += cost;
        m[OrderTotals::Discount] += discount;
        m[OrderTotals::Shipping] += cents(lines.value(2));
        m[OrderTotals::Fees] += cents(lines.value(3));
        // Tax is worked per line on that line's cost less discount, at its own rate.
        m[OrderTotals::Tax] += taxOn(cost - discount, lines.value(4).toDouble());
    }
    m[OrderTotals::SubTotal] = m[OrderTotals::TotalOrder] - m[OrderTotals::Discount];
    m[OrderTotals::GrandTotal] = m[OrderTotals::Shipping] + m[OrderTotals::Tax] + m[OrderTotals::Fees] + m[OrderTotals::SubTotal];
    return t;
}

} // namespace tavro
