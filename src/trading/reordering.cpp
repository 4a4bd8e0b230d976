/*
 * Finds the products that run low, prices the Re-Order window's lines per supplier, and writes
 * purchase orders from them. lowProducts reads the low rows in supplier order and attaches a
 * suggested quantity to each. supplierOrders groups adjacent lines by supplier and totals each
 * group with priceLine and the supplier's terms. makeOrders numbers one order per supplier, then
 * writes that supplier's Orders lines and its Invoice row in a transaction of its own. The query's
 * supplier ordering is what lets the grouping rely on adjacent lines.
 */
#include "trading/reordering.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "trading/stockchanges.h"

#include <QDate>
#include <QMap>
#include <algorithm>

namespace tavro {

namespace {
// The products that run low, as one statement both kinds of catalogue run.
const QString kLow = QStringLiteral(
    "SELECT PID, StockNo, ProdName, Packaging, Supplier, coalesce(Inventory, 0), coalesce(OnOrder, 0), ReOrder, coalesce(MinOrdW, 0), "
    "coalesce(Cost1, 0) FROM Products WHERE ReOrder > 0 AND coalesce(Inventory, 0) + coalesce(OnOrder, 0) <= ReOrder "
    "AND (Disco = 0 OR Disco IS NULL) AND (Orderable <> 0 OR Orderable IS NULL) ORDER BY Supplier, StockNo, PID");
} // namespace

// Example: level 10 with 4 on hand and 3 on order gives a gap of 10 - 7 + 1 = 4; with a minimum
// order of 6 the suggestion is 6, and with no minimum it is 4.
int suggestedQuantity(qint64 onHand, qint64 onOrder, qint64 level, qint64 minimumOrder)
{
    const qint64 gap = level - (onHand + onOrder) + 1;
    // A product already above its level gives a negative gap, which is clamped to 0; the top of
    // the range is the largest 16-bit signed figure.
    return int(std::clamp<qint64>(std::max(gap, minimumOrder), 0, 32767));
}

QList<ReorderLine> lowProducts(Connection &c)
{
    QList<ReorderLine> out;
    StatementRun q(c, kLow, {}, QStringLiteral("finding what runs low"));
    while (q.next()) {
        ReorderLine l;
        l.pid = q.value(0).toLongLong();
        l.stockNo = q.value(1).toString();
        l.name = q.value(2).toString();
        l.packaging = q.value(3).toString();
        l.supplier = q.value(4).toString();
        l.onHand = q.value(5).toLongLong();
        l.onOrder = q.value(6).toLongLong();
        l.level = q.value(7).toLongLong();
        l.minimumOrder = q.value(8).toLongLong();
        // Cost1 arrives as 0 when null, because the query wraps it in coalesce.
        l.costEach = Money::fromDouble(q.value(9).toDouble());
        l.quantity = suggestedQuantity(l.onHand, l.onOrder, l.level, l.minimumOrder);
        out.append(l);
    }
    return out;
}

QList<SupplierOrder> supplierOrders(Connection &c, const QList<ReorderLine> &lines, const ShippingChoice &shipping)
{
    QList<SupplierOrder> out;
    for (const ReorderLine &l : lines) {
        // A new group starts only when the supplier differs (case ignored) from the previous
        // line's, so a supplier that shows up again later, not next to its earlier lines, gets a
        // second group.
        if (out.isEmpty() || out.last().supplier.compare(l.supplier, Qt::CaseInsensitive) != 0) {
            SupplierOrder o;
            o.supplier = l.supplier;
            // Terms are read once per group, not once per line.
            o.terms = supplierTerms(c, l.supplier);
            out.append(o);
        }
        SupplierOrder &o = out.last();
        o.lines.append(l);
        // Lines with no quantity stay in the group for display but add nothing to the totals.
        if (l.quantity <= 0)
            continue;
        // As the invoice of an order works them out from its saved lines.
        const OrderLine line = priceLine(l.costEach, l.quantity, o.terms, shipping);
        auto &m = o.totals.money;
        // Each figure is rounded to cents line by line before it is summed, so the totals add up
        // the same way a saved order's rounded lines would.
        const Money cost = line.cost.roundedToCents(), discount = line.discount.roundedToCents();
        m[OrderTotals::TotalOrder] += cost;
        m[OrderTotals::Discount] += discount;
        m[OrderTotals::Shipping] += line.shipping.roundedToCents();
        m[OrderTotals::Fees] += line.fees.roundedToCents();
        // Tax is charged per line on the rounded cost less the rounded discount, at the supplier's
        // rate.
        m[OrderTotals::Tax] += taxOn(cost - discount, o.terms.taxRate);
        // SubTotal and GrandTotal are worked out again after every line, so they match the running
        // sums whenever the loop ends.
        m[OrderTotals::SubTotal] = m[OrderTotals::TotalOrder] - m[OrderTotals::Discount];
        m[OrderTotals::GrandTotal] = m[OrderTotals::Shipping] + m[OrderTotals::Tax] + m[OrderTotals::Fees] + m[OrderTotals::SubTotal];
    }
    return out;
}

MadeOrders makeOrders(Connection &c, const QList<ReorderLine> &lines, const ShippingChoice &shipping, const QString &firstNumber)
{
    const QString doing = QStringLiteral("making the orders");
    MadeOrders made;
    // The numbers: counted up from the one typed, or from the highest numeric one in use.
    qint64 next = 1;
    QString prefix;
    // Without a typed number, every Order ID in Orders and Invoice is read and next becomes one
    // more than the highest numeric one; with none it stays 1.
    if (firstNumber.trimmed().isEmpty()) {
        StatementRun highest(c, QStringLiteral("SELECT [Order ID] FROM Orders UNION SELECT [Order ID] FROM Invoice"), {}, doing);
        while (highest.next()) {
            bool ok = false;
            const qint64 n = highest.value(0).toString().trimmed().toLongLong(&ok);
            // IDs that are not numbers, such as "PO-17", are ignored here.
            if (ok && n >= next)
                next = n + 1;
        }
    } else {
        // "PO-17": "PO-" then 17, 18, ...
        const QString typed = firstNumber.trimmed();
        // Splits off the trailing digits: "PO-17" gives prefix "PO-" and 17, "42" gives no prefix
        // and 42, "ABC" gives prefix "ABC" and starts at 1.
        qsizetype digits = typed.size();
        while (digits > 0 && typed.at(digits - 1).isDigit())
            --digits;
        prefix = typed.left(digits);
        next = digits < typed.size() ? typed.mid(digits).toLongLong() : 1;
    }
    // Checks both tables, as the scan above does, so a number held only by an invoice is also
    // passed over.
    const auto taken = [&](const QString &id) {
        StatementRun q(c, QStringLiteral("SELECT 1 FROM Orders WHERE [Order ID] = ? UNION SELECT 1 FROM Invoice WHERE [Order ID] = ?"), {id, id}, doing);
        return q.next();
    };

    for (const SupplierOrder &order : supplierOrders(c, lines, shipping)) {
        QList<ReorderLine> wanted;
        for (const ReorderLine &l : order.lines)
            if (l.quantity > 0)
                wanted.append(l);
        // A supplier whose lines were all set to 0 takes no number.
        if (wanted.isEmpty())
            continue;
        QString orderId;
        // Example: with next at 17 and "PO-17" taken, the loop tries "PO-18"; if that is free it
        // is used and next is left at 19.
        do
            orderId = prefix + QString::number(next++);
        while (taken(orderId));
        QStringList leftOut;
        int written = 0;
        // A transaction per supplier: when a later supplier fails, the orders already written for
        // earlier ones stay.
        runTransaction(c, doing, [&] {
            // Reset at the start of the body, so a body that runs again counts from scratch.
            leftOut.clear();
            written = 0;
            for (const ReorderLine &l : std::as_const(wanted)) {
                // Ordered meanwhile (another window, another machine): not ordered twice.
                StatementRun now(c, QStringLiteral("SELECT coalesce(OnOrder, 0) FROM Products WHERE PID = ?"), {l.pid}, doing);
                // An OnOrder that no longer matches the figure read when the window filled, or a
                // product that is gone, leaves the line out rather than ordering it twice.
                if (!now.next() || now.value(0).toLongLong() != l.onOrder) {
                    leftOut << l.stockNo;
                    continue;
                }
                // The line as Order Item writes it, then recorded as a saved line is.
                const OrderLine line = priceLine(l.costEach, l.quantity, order.terms, shipping);
                StatementRun add(c, QStringLiteral("INSERT INTO Orders (NumberOrdered, [Order ID], ProductOrderID, Description, Packing, "
                                                   "[Date Ordered], Cost, TotalItems, WtPrice, Discount, Fees, Shipping) "
                                                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                                 {line.quantity, orderId, l.stockNo, l.name, l.packaging, QDate::currentDate(), line.cost.toDouble(),
                                  line.quantity, line.costEach.toDouble(), line.discount.toDouble(), line.fees.toDouble(),
                                  line.shipping.toDouble()},
                                 doing);
                recordOrderLine(c, add.lastInsertId(), l.pid, order.terms.taxRate);
                ++written;
            }
            // When every line was left out, no Invoice row is written for this number.
            if (written == 0)
                return;
            // The invoice figures are read back from the lines just saved, not taken from
            // supplierOrders' preview totals.
            const OrderTotals t = invoiceTotals(c, orderId);
            StatementRun(c, QStringLiteral("INSERT INTO Invoice ([Order ID], Discount, [Grand Total], Shipping, [Sub Total], [Sub Total2], Tax, "
                                           "[Total Order]) VALUES (?,?,?,?,?,?,?,?)"),
                         {orderId, t.money[OrderTotals::Discount].toDouble(), t.money[OrderTotals::GrandTotal].toDouble(),
                          t.money[OrderTotals::Shipping].toDouble(), t.money[OrderTotals::SubTotal].toDouble(),
                          t.money[OrderTotals::Fees].toDouble(), t.money[OrderTotals::Tax].toDouble(),
                          t.money[OrderTotals::TotalOrder].toDouble()},
                         doing);
        });
        made.leftOut += leftOut;
        if (written > 0) {
            made.orderIds << orderId;
            made.lines += written;
        } else {
            // Only the last number tried is handed back: after skipping a taken 17 and leaving 18
            // unused, the next supplier gets 18.
            --next;   // the number was not used
        }
    }
    return made;
}

} // namespace tavro
