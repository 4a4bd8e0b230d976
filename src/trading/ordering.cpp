#include "trading/ordering.h"

#include "base/appvalues.h"
#include "data/connection.h"
#include "data/statement.h"

#include <cmath>

namespace tavro {

SupplierTerms supplierTerms(Connection &connection, const QString &supplierName)
{
    SupplierTerms terms;
    if (supplierName.trimmed().isEmpty())
        return terms;
    StatementRun q(connection,
                   QStringLiteral("SELECT Discounts, OtherChgs, Ship1, Ship2, Ship3, Ship4, TaxRate FROM Supplier "
                                  "WHERE Name = ? COLLATE NOCASE LIMIT 1"),
                   {supplierName.trimmed()}, QStringLiteral("reading the supplier's terms"));
    if (!q.next())
        return terms;
    terms.found = true;
    terms.discountPercent = q.value(0).toDouble();
    terms.fees = Money::fromDouble(q.value(1).toDouble());
    for (int i = 0; i < 4; ++i)
        terms.shippingPercent[i] = q.value(2 + i).toDouble();
    terms.taxRate = q.value(6).toDouble();
    return terms;
}

std::optional<ShippingChoice> parseShipping(const QString &answer)
{
    const QString t = answer.trimmed();
    const auto number = Values::toNumber(t);
    if (!number)
        return std::nullopt;
    ShippingChoice c;
    if (t.contains(QLatin1Char('$'))) {
        c.kind = ShippingChoice::Kind::SetAmount;
        c.amount = Money::fromDouble(*number);
    } else if (*number == 1 || *number == 2 || *number == 3 || *number == 4) {
        c.kind = ShippingChoice::Kind::Method;
        c.method = int(*number);
    } else {
        c.kind = ShippingChoice::Kind::OwnPercent;
        c.percent = *number;
    }
    return c;
}

std::optional<int> parseQuantity(const QString &answer)
{
    bool ok = false;
    const int n = answer.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 32767)
        return std::nullopt;
    return n;
}

OrderLine priceLine(Money costEach, int quantity, const SupplierTerms &terms, const ShippingChoice &shipping)
{
    OrderLine line;
    line.quantity = quantity;
    line.costEach = costEach;
    line.cost = Money::fromUnits(costEach.units() * quantity);
    line.discount = line.cost * (terms.discountPercent * 0.01);
    line.fees = terms.fees;
    switch (shipping.kind) {
    case ShippingChoice::Kind::SetAmount: line.shipping = shipping.amount; break;
    case ShippingChoice::Kind::Method: line.shipping = line.cost * (terms.shippingPercent[shipping.method - 1] * 0.01); break;
    case ShippingChoice::Kind::OwnPercent: line.shipping = line.cost * (shipping.percent * 0.01); break;
    }
    return line;
}

Money taxOn(Money subTotal, double taxRate)
{
    if (!(taxRate > 0))
        return Money();
    // As "$#,###.##" writes it, read back as a number: whole cents, nothing for "$.".
    return Money::fromDouble(Values::parseMoney(Values::formatComputedMoney((subTotal * taxRate).toDouble())).value_or(0));
}

OrderTotals totalsOf(const AppValues &values)
{
    OrderTotals t;
    t.orderId = values.orderTotalsId;
    for (int i = 1; i < 8; ++i)
        t.money[i] = Money::fromUnits(values.orderTotals[i]);
    return t;
}

void keepTotals(AppValues &values, const OrderTotals &totals)
{
    values.orderTotalsId = totals.orderId;
    for (int i = 0; i < 8; ++i)
        values.orderTotals[i] = i == 0 ? 0 : totals.money[i].units();
}

void addLine(OrderTotals &totals, const QString &orderId, const OrderLine &line, double taxRate)
{
    if (totals.empty())
        totals.orderId = orderId;
    if (totals.orderId != orderId)
        return;   // the totals of an order not yet invoiced stay as they are
    auto &m = totals.money;
    m[OrderTotals::Discount] += line.discount;
    m[OrderTotals::TotalOrder] += line.cost;
    m[OrderTotals::Shipping] += line.shipping;
    m[OrderTotals::SubTotal] = m[OrderTotals::TotalOrder] - m[OrderTotals::Discount];
    m[OrderTotals::Fees] += line.fees;
    m[OrderTotals::Tax] = taxOn(m[OrderTotals::SubTotal], taxRate);
    m[OrderTotals::GrandTotal] = m[OrderTotals::Shipping] + m[OrderTotals::Tax] + m[OrderTotals::Fees] + m[OrderTotals::SubTotal];
}

std::optional<double> netCost(const QString &grossCost, const QString &shipping, const QString &fees, const QString &ordered,
                              const QString &discount)
{
    const auto g = Values::parseMoney(grossCost), s = Values::parseMoney(shipping), f = Values::parseMoney(fees),
               n = Values::toNumber(ordered), d = Values::parseMoney(discount);
    if (!g || !s || !f || !n || !d || *n == 0)
        return std::nullopt;
    return *f / *n + *s + *g - *d;
}

std::optional<double> netCostEach(const QString &net, const QString &ordered)
{
    const auto c = Values::parseMoney(net);
    const auto n = Values::toNumber(ordered);
    if (!c || !n || *n == 0)
        return std::nullopt;
    return *c / *n;
}

} // namespace tavro
