/*
 * Runs the Sales record form. An offer from a stock lot starts a pre-filled new sale. When that
 * sale is saved, saveAlongside calls recordSale on the same connection, so the lot and the product
 * change with it. afterChangesSaved then reports a product that was not found and drops the offer,
 * while afterCancel drops it unsaved. Net Profit is no column: it is recomputed whenever another
 * field changes or the form moves, and m_computing keeps its own text change from starting another
 * computation.
 */
#include "trading/saleswindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "trading/orderwindows.h"
#include "trading/receiving.h"
#include "trading/stockchanges.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char form[] = "frmSales";
constexpr char offerSale[] = "Form_Activate";
} // namespace logged

// Field indexes equal to the column positions in the select below for Cost, Expenses and Price
// Sold. kProfit lies past the seven selected columns, so it names the computed Net Profit box,
// whose spec entry has no column name.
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

SalesWindow::SalesWindow(AppValues &values, QWidget *parent) : RecordForm(values, salesSpec(), parent)
{
    if (auto *box = qobject_cast<QLineEdit *>(txtFields(kProfit)))
        box->setReadOnly(true);   // worked out from the sale, never typed
}

SalesWindow *SalesWindow::showDefault(AppValues &values, QWidget *owner, const QString &catalogue)
{
    return showSharedWindow<SalesWindow>(values, owner, catalogue);
}

void SalesWindow::onActivate()
{
    Trap trap = Trap::silent();
    Recordset *rs = recordset();
    // The form goes back to its first record only when nothing is being added, edited or typed, so
    // activating the window never throws away a sale in progress.
    if (!rs || !rs->isOpen() || addFlag() || editFlag() || hasTyped())
        return;
    trap([&] {
        if (rs->recordCount() > 0)
            rs->moveFirst();
    });
}

bool SalesWindow::offerSale(const Offer &offer)
{
    Trap trap(formProcedure(logged::form, logged::offerSale));
    if (refuseWhenReadOnly())
        return false;
    // A sale offered before is saved first, with its own stock change.
    if (!leaveRecord())
        return false;
    // addRecord may leave the form not adding, so the flag is checked before the offer is kept:
    // m_offer is set only once a new record exists for it.
    addRecord();
    if (!addFlag())
        return false;
    m_offer = offer;
    setFieldText(0, offer.stockNo);
    setFieldText(4, QString::number(offer.quantity));
    setFieldText(2, QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
    // The cost field holds the lot's whole cost: for 4 units at 2.50 each it reads 10.
    setFieldText(kCost, QString::number((offer.costEach * double(offer.quantity)).toDouble(), 'g', 15));
    return true;
}

void SalesWindow::saveAlongside(const QList<Recordset::WrittenRow> &rows)
{
    if (!m_offer)
        return;
    // The key of the last added row among those written is taken as the new sale; with none added,
    // nothing of the offer is recorded.
    qint64 saleKey = -1;
    for (const Recordset::WrittenRow &r : rows)
        if (r.added)
            saleKey = r.key;
    if (saleKey < 0)
        return;
    // A Failure thrown by recordSale leaves here before m_offerSaved is set, so the offer is kept
    // for another save.
    m_productFound = recordSale(*connection(), saleKey, m_offer->lotKey);
    m_offerSaved = true;
}

void SalesWindow::afterChangesSaved()
{
    if (!m_offerSaved)
        return;
    m_offerSaved = false;
    if (!m_productFound)
        lblStatus->setText(QStringLiteral("The sold product %1 is not in the catalogue: the sale and its lot were saved, no product was "
                                          "changed.")
                               .arg(m_offer->stockNo));
    // Dropping the offer here keeps a later save of the same form from lowering the lot a second
    // time.
    m_offer.reset();
}

void SalesWindow::afterCancel()
{
    // Nothing of a sale that was not saved reaches the lot or the product.
    m_offer.reset();
}

void SalesWindow::afterMove()
{
    // Each sale shows its own profit, or none: never the one of the sale shown before.
    if (auto *box = qobject_cast<QLineEdit *>(txtFields(kProfit)))
        box->clear();
    computeNetProfit();
}

void SalesWindow::fieldChanged(int index)
{
    if (index != kProfit && !m_computing)
        computeNetProfit();
}

void SalesWindow::computeNetProfit()
{
    m_computing = true;
    // When netProfit gives no value the box keeps what it had, which after a move is the empty
    // text afterMove left.
    if (const auto profit = netProfit(fieldText(kPriceSold), fieldText(kCost), fieldText(kExpenses)))
        if (auto *box = qobject_cast<QLineEdit *>(txtFields(kProfit)))
            box->setText(Values::formatComputedMoney(*profit));
    m_computing = false;
}

} // namespace tavro
