/*
 * Turns a sale into new stock figures: Inventory less the quantity, No. Sold plus it.
 */
#include "catalogue/stock.h"

#include "data/values.h"

namespace tavro {

StockAfterSale applySale(const QVariant &inventory, const QVariant &sold, int quantity)
{
    return {qint64(Values::leadingNumber(inventory.toString())) - quantity, qint64(Values::leadingNumber(sold.toString())) + quantity};
}

} // namespace tavro
