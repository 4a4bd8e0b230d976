/*
 * Pricing rules for purchase order lines and the figures the order windows show. A supplier's
 * terms are read from the Supplier table by name, and the answers to the shipping and quantity
 * prompts are parsed into typed values. moneyOutOfRange is asked before priceLine builds a line's
 * cost, discount, fees and shipping. taxOn and the net cost functions round through the money
 * display format so their results match what the boxes show.
 */
#include "trading/ordering.h"

#include "data/connection.h"
#include "data/statement.h"

#include <cmath>

namespace tavro {

SupplierTerms supplierTerms(Connection &connection, const QString &supplierName)
{
    SupplierTerms terms;
    // A blank name returns default terms with found false, without querying.
    if (supplierName.trimmed().isEmpty())
        return terms;
    // COLLATE NOCASE with LIMIT 1 takes the first row whose name matches regardless of case, so
    // duplicate names yield a single set of terms.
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
    c.typed = *number;
    // A '$' anywhere makes the number an amount. Otherwise 1 to 4 pick a supplier rate and any
    // other number is a percentage of its own: "$3" is 3 dollars, "3" is rate 3, "3.5" is 3.5%.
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
    // toInt rejects fractions such as "2.5", and zero, negatives and values above 32767 are
    // refused.
    if (!ok || n < 1 || n > 32767)
        return std::nullopt;
    return n;
}

OrderLine priceLine(Money costEach, int quantity, const SupplierTerms &terms, const ShippingChoice &shipping)
{
    OrderLine line;
    line.quantity = quantity;
    line.costEach = costEach;
    // The cost is multiplied exactly in units. The percentages apply to it: a cost of 40 with a
    // discount of 10 gives 40 x 0.10 = 4.
    line.cost = Money::fromUnits(costEach.units() * quantity);
    line.discount = line.cost * (terms.discountPercent * 0.01);
    line.fees = terms.fees;
    switch (shipping.kind) {
    case ShippingChoice::Kind::SetAmount: line.shipping = shipping.amount; break;
    // A method from 1 to 4 indexes shippingPercent 0 to 3.
    case ShippingChoice::Kind::Method: line.shipping = line.cost * (terms.shippingPercent[shipping.method - 1] * 0.01); break;
    case ShippingChoice::Kind::OwnPercent: line.shipping = line.cost * (shipping.percent * 0.01); break;
    }
    return line;
}

QString moneyOutOfRange(Money costEach, int quantity, const SupplierTerms &terms, const ShippingChoice &shipping)
{
    const auto tooLarge = [](const QString &what, const QString &value) {
        return QStringLiteral("%1, %2, is more than the catalogue can hold; nothing was ordered.").arg(what, value);
    };
    // The check is done in double before any Money is built, so a product that is too large is
    // caught. The form !(x < limit) also rejects NaN.
    const double cost = costEach.toDouble() * quantity;
    if (!(std::fabs(cost) < kLargestAmount))
        return tooLarge(QStringLiteral("The line's cost (%1 x %2)").arg(Values::formatMoney(costEach.toDouble())).arg(quantity),
                        Values::formatMoney(cost));
    // For a set amount the shipping is the typed amount; for a rate or a percentage it is derived
    // from the cost. The typed number is checked as well, because a huge percentage may overflow.
    double ship = shipping.typed;
    if (shipping.kind == ShippingChoice::Kind::Method)
        ship = cost * terms.shippingPercent[shipping.method - 1] * 0.01;
    else if (shipping.kind == ShippingChoice::Kind::OwnPercent)
        ship = cost * shipping.typed * 0.01;
    if (!std::isfinite(shipping.typed) || std::fabs(shipping.typed) >= kLargestAmount || !(std::fabs(ship) < kLargestAmount))
        return tooLarge(QStringLiteral("The shipping"), QString::number(shipping.typed, 'g', 6));
    return QString();
}

Money taxOn(Money subTotal, double taxRate)
{
    // A rate that is zero, negative or not a number gives no tax. Otherwise, for example, 19.99 at
    // 0.07 is 1.3993, which is written as money and read back in whole cents.
    if (!(taxRate > 0))
        return Money();
    // As "$#,###.##" writes it, read back as a number: whole cents, nothing for "$.".
    return Money::fromDouble(Values::parseMoney(Values::formatComputedMoney((subTotal * taxRate).toDouble())).value_or(0));
}

namespace {
// The line's net cost: gross cost plus shipping plus the fees per item, less the discount (the
// order of the old formula: fees / quantity first).
double netCostOf(double gross, double shipping, double fees, double ordered, double discount)
{
    // The fees are spread over the quantity, so ordered must not be 0. For example, fees 10 over 4
    // items, shipping 5, gross 100 and discount 10 give 2.5 + 5 + 100 - 10 = 97.5.
    return fees / ordered + shipping + gross - discount;
}
} // namespace

std::optional<double> netCost(const QString &grossCost, const QString &shipping, const QString &fees, const QString &ordered,
                              const QString &discount)
{
    const auto g = Values::parseMoney(grossCost), s = Values::parseMoney(shipping), f = Values::parseMoney(fees),
               n = Values::toNumber(ordered), d = Values::parseMoney(discount);
    // Any box that is empty or not a number, or an ordered quantity of 0, gives no value, so the
    // computed box is not filled.
    if (!g || !s || !f || !n || !d || *n == 0)
        return std::nullopt;
    return netCostOf(*g, *s, *f, *n, *d);
}

Money lineNetCostEach(const QVariant &cost, const QVariant &shipping, const QVariant &fees, const QVariant &discount,
                      const QVariant &ordered)
{
    const double n = ordered.toDouble();
    if (!(n > 0))
        return Money();
    // As the two computed boxes show it: the net cost in cents, then each item's share of it.
    auto shown = [](double v) { return Values::parseMoney(Values::formatComputedMoney(v)).value_or(0); };
    // The amount is rounded to cents twice, as the two boxes show it: first the net cost (97.5),
    // then its share per item (97.5 / 4 = 24.375, written in cents).
    const double net = shown(netCostOf(cost.toDouble(), shipping.toDouble(), fees.toDouble(), n, discount.toDouble()));
    return Money::fromDouble(shown(net / n));
}

std::optional<double> netCostEach(const QString &net, const QString &ordered)
{
    const auto c = Values::parseMoney(net);
    const auto n = Values::toNumber(ordered);
    if (!c || !n || *n == 0)
        return std::nullopt;
    // Unlike lineNetCostEach, this per-item share is not rounded to cents.
    return *c / *n;
}

} // namespace tavro
