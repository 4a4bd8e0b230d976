/*
 * A record form over Inventory stock lots with an added Sales button. Selling requires that the
 * current record can be left, that a lot is current and that its On Hand is a number. It then asks
 * how many were sold until parseSold accepts the answer or the user cancels. The lot's bookmark,
 * stock number, quantity and cost each are handed as an offer to the shared Sales window. The
 * window may be destroyed while a prompt is open, so a guarded pointer is checked after each
 * prompt.
 */
#include "trading/inventorywindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/prompts.h"
#include "trading/saleswindow.h"
#include "trading/receiving.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char sellFromLot[] = "cmdSales_Click";
} // namespace logged

// Field indexes are the column positions in the select: Product Id 0, Cost 1, Number 5.
constexpr int kStockNo = 0, kCostEach = 1, kOnHand = 5;

RecordFormSpec inventorySpec()
{
    const QString lot = QStringLiteral("Stock Lot"), prices = QStringLiteral("Prices");
    using F = FieldFormat;
    return {QStringLiteral("frmInventory"), QStringLiteral("Inventory"),
            QStringLiteral("select [Product Id],Cost,[Date In],[Date Sold],Description,Number,Retail,Wholesale from Inventory "
                           "Order by [Product Id]"),
            {{kStockNo, QStringLiteral("Product Id"), QStringLiteral("Stock No.:"), F::Plain, lot},
             {4, QStringLiteral("Description"), QStringLiteral("Description:"), F::Plain, lot},
             {kOnHand, QStringLiteral("Number"), QStringLiteral("On Hand:"), F::Plain, lot},
             {2, QStringLiteral("Date In"), QStringLiteral("Date In:"), F::Date, lot},
             {3, QStringLiteral("Date Sold"), QStringLiteral("Date Sold:"), F::Date, lot},
             {kCostEach, QStringLiteral("Cost"), QStringLiteral("Actual Cost Each:"), F::Money, prices},
             {7, QStringLiteral("Wholesale"), QStringLiteral("Wholesale:"), F::Money, prices},
             {6, QStringLiteral("Retail"), QStringLiteral("Retail:"), F::Money, prices}},
            {lot, prices},
            QStringLiteral("stock lot")};
}

} // namespace

InventoryWindow::InventoryWindow(AppValues &values, QWidget *parent) : RecordForm(values, inventorySpec(), parent)
{
    cmdSales = new QPushButton(QStringLiteral("Sales"), this);
    cmdSales->setObjectName(QStringLiteral("cmdSales"));
    outerLayout()->addWidget(cmdSales);
    connect(cmdSales, &QPushButton::clicked, this, &InventoryWindow::sellFromLot);
}

void InventoryWindow::sellFromLot()
{
    Trap trap(procedure(logged::sellFromLot));
    AppValues &shared = values();
    Prompts &ask = *shared.prompts;
    Recordset *rs = recordset();
    // A read-only form or a record that cannot be left stops the command here; any message comes
    // from those calls.
    if (refuseWhenReadOnly() || !leaveRecord())
        return;
    // bof or eof means there is no current lot, as with an empty table.
    if (!rs || !rs->isOpen() || rs->bof() || rs->eof()) {
        ask.message(this, QStringLiteral("There is no stock lot to sell from."), Prompts::OkOnly | Prompts::Critical);
        return;
    }
    const QString onHandText = fieldText(kOnHand);
    // The On Hand text is read once. It is the default answer, the limit given to parseSold and
    // the figure quoted in error messages.
    const auto onHand = Values::toNumber(onHandText);
    if (!onHand) {
        ask.message(this, QStringLiteral("This lot's On Hand (\"%1\") is not a number; correct it before selling from it.").arg(onHandText),
                    Prompts::OkOnly | Prompts::Critical);
        return;
    }
    // self becomes null when the window is deleted during a prompt. After that no member may be
    // touched, so each prompt is followed by a check.
    const QPointer<InventoryWindow> self(this);
    SoldAnswer sold;
    // Each rejected answer shows a message and asks again with the On Hand text as the default. An
    // empty answer ends the loop as a cancel.
    while (sold.kind != SoldAnswer::Kind::Ok) {
        const QString answer = ask.input(this, QStringLiteral("Enter How Many You Sold Below"), QStringLiteral("Sold Item"), onHandText);
        if (!self || answer.isEmpty())
            return;   // Cancel leaves without a sale
        sold = parseSold(answer, *onHand);
        switch (sold.kind) {
        case SoldAnswer::Kind::NotANumber:
            ask.message(this, QStringLiteral("You Must Enter A Number!"), Prompts::OkOnly | Prompts::Critical);
            break;
        case SoldAnswer::Kind::TooLarge:
        case SoldAnswer::Kind::OutOfRange:
            // TooLarge quotes the trimmed text because the number could not be held. OutOfRange
            // quotes the parsed number: with 5 on hand, a rejected 9 reads "9 - Is Not A valid
            // Number... You Only Show 5 Items In Your Inventory".
            ask.message(this,
                        (sold.kind == SoldAnswer::Kind::TooLarge ? answer.trimmed() : QString::number(sold.number))
                            + QStringLiteral(" - Is Not A valid Number... You Only Show ") + onHandText + QStringLiteral(" Items In Your Inventory"),
                        Prompts::OkOnly | Prompts::Critical);
            break;
        case SoldAnswer::Kind::Ok: break;
        }
        if (!self)
            return;
    }
    // The sale is one change, written when the Sales window saves it: the lot, the product
    // and the sale together. Until then nothing here changes.
    SalesWindow::Offer offer;
    // The bookmark lets the Sales window find this lot again even after this form has moved to
    // another record.
    offer.lotKey = rs->bookmark();
    offer.stockNo = fieldText(kStockNo);
    offer.quantity = sold.number;
    // A Cost that cannot be read as money counts as 0 each.
    offer.costEach = Money::fromDouble(Values::parseMoney(fieldText(kCostEach)).value_or(0));
    QPointer<SalesWindow> sales;
    // sales stays null when the window could not be made, and then no offer is made.
    trap([&] { sales = SalesWindow::showDefault(shared, this, cataloguePath()); });
    // sales is checked again after offerSale because that call may delete the window before its
    // status line is read.
    if (sales && !sales->offerSale(offer) && sales)
        ask.message(this, QStringLiteral("The Sales window could not start the sale: %1").arg(sales->lblStatus->text()),
                    Prompts::OkOnly | Prompts::Exclamation);
}

} // namespace tavro
