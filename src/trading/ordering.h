#pragma once

#include "data/values.h"

#include <QString>
#include <array>
#include <optional>

namespace tavro {

class AppValues;
class Connection;

// A supplier's terms for an order line, as the Supplier table holds them: the discount as a
// whole-number percentage, other charges as an amount, four shipping rates as percentages of
// the line's cost, and the sales tax as a fraction (0.07 for 7%).
struct SupplierTerms
{
    bool found = false;   // false: the product's supplier is not in the Supplier table
    double discountPercent = 0;
    Money fees;
    std::array<double, 4> shippingPercent{};
    double taxRate = 0;
};

// The terms of the supplier named (matched without regard to case); no terms when there is
// no such supplier.
SupplierTerms supplierTerms(Connection &connection, const QString &supplierName);

// What the user answered to the shipping question.
struct ShippingChoice
{
    enum class Kind { SetAmount, Method, OwnPercent };
    Kind kind = Kind::OwnPercent;
    Money amount;      // SetAmount
    int method = 0;    // Method: 1 to 4
    double percent = 0; // OwnPercent
    double typed = 0;   // the number as typed
};
// Nothing when the answer is not a number ("$7.50" is one).
std::optional<ShippingChoice> parseShipping(const QString &answer);

// A quantity to order: a whole number from 1 to 32767, or nothing.
std::optional<int> parseQuantity(const QString &answer);

// One order line priced from the product and its supplier's terms.
struct OrderLine
{
    int quantity = 0;
    Money costEach;    // the product's Cost1 (WtPrice)
    Money cost;        // costEach x quantity
    Money discount;
    Money fees;
    Money shipping;
};
OrderLine priceLine(Money costEach, int quantity, const SupplierTerms &terms, const ShippingChoice &shipping);
// The largest amount an order line may hold: sums of such amounts stay exact.
constexpr double kLargestAmount = Values::kLargestMoney;
// Names the value when a line's money would be past what the catalogue can hold (a cost each
// times the quantity, a shipping amount or percentage); empty when everything fits. Asked
// before the line is priced.
QString moneyOutOfRange(Money costEach, int quantity, const SupplierTerms &terms, const ShippingChoice &shipping);

// The totals of an order's invoice, by the Invoice column they go to.
struct OrderTotals
{
    enum Slot { OrderId = 0, Discount = 1, GrandTotal = 2, Shipping = 3, SubTotal = 4, Fees = 5, Tax = 6, TotalOrder = 7 };
    QString orderId;
    std::array<Money, 8> money{};   // slot 0 unused
};
// The tax as the order windows write it: the sub total times the rate, in whole cents.
Money taxOn(Money subTotal, double taxRate);

// The Orders window's computed boxes: the line's net cost (gross cost plus shipping plus the
// fees per item, less the discount) and the net cost of one item; nothing where a box is
// empty, not a number, or the quantity is 0.
std::optional<double> netCost(const QString &grossCost, const QString &shipping, const QString &fees, const QString &ordered,
                              const QString &discount);
std::optional<double> netCostEach(const QString &netCost, const QString &ordered);
// The same worked out from a line's stored figures, an empty one counting as 0; 0 when the
// quantity is 0 or empty.
Money lineNetCostEach(const QVariant &cost, const QVariant &shipping, const QVariant &fees, const QVariant &discount,
                      const QVariant &ordered);

} // namespace tavro
