#pragma once

#include <QVariant>

namespace tavro {

// A product's stock figures after a sale: Inventory goes down and No. Sold up by the quantity
// sold, each read as the leading number of what the box holds (blank is 0, "12 pcs" is 12).
struct StockAfterSale
{
    qint64 inventory = 0;
    qint64 sold = 0;
};
StockAfterSale applySale(const QVariant &inventory, const QVariant &sold, int quantity);

} // namespace tavro
