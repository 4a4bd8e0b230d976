/*
 * A record form over the Sales table whose net profit box (index 7) is tied to no column and is
 * only ever worked out from the price, cost and expenses. When it is activated while the shared
 * values hold a pending sale, it starts one new record filled with the stock number, quantity,
 * today's date and total cost. Otherwise activation only returns to the first record. Saving that
 * pre-filled record clears the pending sale; a save that fails leaves it pending. The profit is
 * recomputed after each move and each change to another field.
 */
#include "trading/frmsales.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "trading/orderwindows.h"
#include "trading/receiving.h"

#include <QDate>
#include <QLineEdit>
#include <QPointer>

namespace tavro {

namespace {
// Field indexes are the column positions in the select: Cost 1, Expenses 3, Price Sold 5. Index 7
// lies past the seven columns, so the profit field has an empty column name.
constexpr int kCost = 1, kExpenses = 3, kPriceSold = 5, kProfit = 7;

RecordFormSpec salesSpec()
{
    const QString sale = QStringLiteral("Sale"), money = QStringLiteral("Money");
    using F = FieldFormat;
    return {QStringLiteral("frmSales"), QStringLiteral("Sales"),
            QStringLiteral("select [Sales Product ID],Cost,[Date Sold],Expenses,[Number Sold],[Price Sold],[Where Sold] from Sales "
                           "Order by [Sales Product ID]"),
            {{0, QStringLiteral("Sales Product ID"), QStringLiteral("Stock No.:"), F::Plain, sale},
             {4, QStringLiteral("Number Sold"), QStringLiteral("Number Sold:"), F::Plain, sale},
             {2, QStringLiteral("Date Sold"), QStringLiteral("Date Sold:"), F::Date, sale},
             {6, QStringLiteral("Where Sold"), QStringLiteral("Where Sold:"), F::Plain, sale},
             {kPriceSold, QStringLiteral("Price Sold"), QStringLiteral("Total Price Sold For:"), F::Money, money},
             {kCost, QStringLiteral("Cost"), QStringLiteral("Cost:"), F::Money, money},
             {kExpenses, QStringLiteral("Expenses"), QStringLiteral("Expenses:"), F::Money, money},
             {kProfit, QString(), QStringLiteral("Net Profit:"), F::Plain, money}},
            {sale, money},
            QStringLiteral("sale")};
}
} // namespace

frmSales::frmSales(AppValues &values, QWidget *parent) : RecordForm(values, salesSpec(), parent)
{
    // qobject_cast gives null when the field is not a QLineEdit, and then nothing is made
    // read-only.
    if (auto *box = qobject_cast<QLineEdit *>(txtFields(kProfit)))
        box->setReadOnly(true);   // worked out from the sale, never typed
}

frmSales *frmSales::showDefault(AppValues &values, QWidget *owner) { return showSharedWindow<frmSales>(values, owner); }

void frmSales::onActivate()
{
    Trap trap = Trap::silent();
    AppValues &shared = values();
    Recordset *rs = adoPrimaryRS();
    if (!rs || !rs->isOpen())
        return;
    // With no pending sale, the form moves to the first record only when nothing is being added or
    // edited and the current record can be left. An empty recordset is not moved.
    if (!shared.pendingSale) {
        if (!addFlag() && !editFlag() && leaveRecord())
            trap([&] {
                if (rs->recordCount() > 0)
                    rs->moveFirst();
            });
        return;
    }
    // One pre-filled sale per pending sale: while it is being added, activations add nothing.
    if (m_offeringSale && addFlag())
        return;
    cmdAdd_Click();
    // When the add did not start, the pending sale stays as it is and a later activation tries
    // again.
    if (!addFlag())
        return;
    m_offeringSale = true;
    setFieldText(0, shared.pendingStockNo);
    setFieldText(4, QString::number(shared.soldQuantity));
    setFieldText(2, QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
    // The total cost is cost each times the quantity sold, written with up to 15 significant
    // digits. For example, 2.5 each with 4 sold writes "10".
    setFieldText(kCost, QString::number((Money::fromUnits(shared.pendingCostEach) * double(shared.soldQuantity)).toDouble(), 'g', 15));
    shared.pendingSaleQuantity = shared.soldQuantity;
}

void frmSales::cmdUpdate_Click()
{
    // This is read before the base save, because a successful save leaves add mode and addFlag
    // would then be false.
    const bool offered = m_offeringSale && addFlag();
    RecordForm::cmdUpdate_Click();
    if (addFlag())
        return;   // not saved: the sale waits, with what was typed
    m_offeringSale = false;
    if (offered) {
        // The pending sale is cleared only when the pre-filled record is saved, so an ordinary new
        // sale never drops a pending one.
        values().soldQuantity = 0;
        values().pendingCostEach = 0;
        values().pendingSale = false;
    }
}

void frmSales::afterMove()
{
    // Each sale shows its own profit, or none: never the one of the sale shown before.
    if (auto *box = qobject_cast<QLineEdit *>(txtFields(kProfit)))
        box->clear();
    computeNetProfit();
}

void frmSales::txtFields_Change(int index)
{
    // The profit box's own changes are skipped by index. m_computing stops other changes that
    // arrive during a recompute from starting another one.
    if (index != kProfit && !m_computing)
        computeNetProfit();
}

void frmSales::computeNetProfit()
{
    m_computing = true;
    // When netProfit gives no value, the box keeps its text, which after a move is empty.
    if (const auto profit = netProfit(fieldText(kPriceSold), fieldText(kCost), fieldText(kExpenses)))
        if (auto *box = qobject_cast<QLineEdit *>(txtFields(kProfit)))
            box->setText(Values::formatComputedMoney(*profit));
    m_computing = false;
}

} // namespace tavro
