#pragma once

#include "trading/ordering.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavro {

class Connection;

// What runs low: a product whose stock on hand plus on order is at or below its re-order level
// (a level of 0 or none means never), not discontinued, orderable.
struct ReorderLine
{
    qint64 pid = 0;
    QString stockNo, name, packaging, supplier;
    qint64 onHand = 0, onOrder = 0, level = 0, minimumOrder = 0;
    Money costEach;   // Cost1, the price an order line is made at
    int quantity = 0; // what to order: suggested, then as the user changes it (0 leaves it out)
};

// Enough to bring on hand plus on order above the level, and at least the minimum order.
int suggestedQuantity(qint64 onHand, qint64 onOrder, qint64 level, qint64 minimumOrder);

// The products that run low, by supplier then stock number, each with its suggested quantity.
QList<ReorderLine> lowProducts(Connection &connection);

// One supplier's order as the Re-Order window shows its total: the lines priced with the
// supplier's terms and the shipping chosen, as Order Item prices them, and the invoice's
// figures worked out from them.
struct SupplierOrder
{
    QString supplier;
    SupplierTerms terms;
    QList<ReorderLine> lines;
    OrderTotals totals;
};
QList<SupplierOrder> supplierOrders(Connection &connection, const QList<ReorderLine> &lines, const ShippingChoice &shipping);

// The orders made: one number each, and the products left out because they were ordered
// (their On Order changed) since the window was filled.
struct MadeOrders
{
    QStringList orderIds;
    QStringList leftOut;   // stock numbers
    int lines = 0;
};
// Writes one purchase order per supplier, all of a supplier's lines, their products' On Order
// and Notes and the order's invoice in one transaction. `firstNumber` is the first order's
// number (the next count up from it, a number taken is passed over); empty: the next free
// numbers after the highest numeric one.
MadeOrders makeOrders(Connection &connection, const QList<ReorderLine> &lines, const ShippingChoice &shipping, const QString &firstNumber);

} // namespace tavro
