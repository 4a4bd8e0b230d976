#pragma once

#include "trading/ordering.h"

#include <QString>

namespace tavro {

class Connection;

// The changes one saved record brings to the other tables. Each runs inside the transaction
// that saves the record, reads the record as it was saved, and changes stock relatively
// (Inventory = Inventory - ?), so that two windows, or two copies of the program, both count.
// A Failure says plainly why nothing may be saved; the caller's transaction then undoes all.

// A sale saved in the Sales window from a stock lot: the lot's Number falls by the Number Sold
// saved (never below 0), the product's Inventory falls and its No. Sold rises by as much.
// Returns false when the stock number is not in the catalogue (the lot and the sale still count).
bool recordSale(Connection &connection, qint64 saleKey, qint64 lotKey);

// An order line the catalogue started, as saved: the product's OnOrder rises by its
// NumberOrdered, its Notes get a dated line naming that quantity and the order, and the line
// keeps its supplier's tax rate for the invoice.
void recordOrderLine(Connection &connection, qint64 lineKey, qint64 productKey, double taxRate);

// A line's # Ordered may not go below what was received of it already.
void checkOrderedNotBelowReceived(Connection &connection, qint64 lineKey);

// The invoice of an order, from its saved lines in the file: every amount in whole cents, the
// tax worked out line by line at each line's own rate, so that the parts add up to the Grand
// Total exactly.
OrderTotals invoiceTotals(Connection &connection, const QString &orderId);

} // namespace tavro
