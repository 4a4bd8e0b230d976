/*
 * A record form over the Invoice table, with one money field per total column, an Order ID search
 * box and a View Items button shown only while browsing. Other windows reach it in two ways:
 * startInvoice adds a record filled from an OrderTotals, and a pendingCriterion in the shared
 * values asks the next activation to find a record. View Items passes the current Order ID to
 * pendOrder and opens the shared Orders window.
 */
#include "trading/invoicewindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "data/criteria.h"
#include "trading/orderswindow.h"
#include "trading/ordering.h"
#include "trading/orderwindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char activate[] = "form_activate";
constexpr char viewItems[] = "command1_click";
} // namespace logged

// Field indexes equal both the column positions in the select and the OrderTotals slots (Tax is
// column 6 and slot 6). startInvoice depends on this match.
RecordFormSpec invoiceSpec()
{
    const QString invoice = QStringLiteral("Invoice");
    using F = FieldFormat;
    return {QStringLiteral("frmInvoice"), QStringLiteral("Invoice"),
            QStringLiteral("select [Order ID],Discount,[Grand Total],Shipping,[Sub Total],[Sub Total2],Tax,[Total Order] from Invoice "
                           "Order by [Order ID]"),
            {{0, QStringLiteral("Order ID"), QStringLiteral("Invoice #:"), F::Plain, invoice},
             {7, QStringLiteral("Total Order"), QStringLiteral("Total Order:"), F::Money, invoice},
             {1, QStringLiteral("Discount"), QStringLiteral("Discount:"), F::Money, invoice},
             {4, QStringLiteral("Sub Total"), QStringLiteral("Sub Total:"), F::Money, invoice},
             {6, QStringLiteral("Tax"), QStringLiteral("Tax:"), F::Money, invoice},
             {3, QStringLiteral("Shipping"), QStringLiteral("Shipping:"), F::Money, invoice},
             {5, QStringLiteral("Sub Total2"), QStringLiteral("Other Fee's:"), F::Money, invoice},
             {2, QStringLiteral("Grand Total"), QStringLiteral("Grand Total:"), F::Money, invoice}},
            {invoice},
            QStringLiteral("invoice")};
}

} // namespace

InvoiceWindow::InvoiceWindow(AppValues &values, QWidget *parent) : RecordForm(values, invoiceSpec(), parent)
{
    auto *commands = new QHBoxLayout;
    // addOrderSearch fills in txtSrch and cmdSearch, so they must exist before the layout below
    // adds them.
    addOrderSearch(*this, txtSrch, cmdSearch, [this] { findOrder(); });
    Command1 = new QPushButton(QStringLiteral("View Items"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    commands->addWidget(txtSrch, 1);
    commands->addWidget(cmdSearch);
    commands->addWidget(Command1);
    outerLayout()->addLayout(commands);
    connect(Command1, &QPushButton::clicked, this, &InvoiceWindow::viewItems);
}

InvoiceWindow *InvoiceWindow::showDefault(AppValues &values, QWidget *owner, const QString &catalogue)
{
    return showSharedWindow<InvoiceWindow>(values, owner, catalogue);
}

bool InvoiceWindow::startInvoice(const OrderTotals &totals)
{
    if (refuseWhenReadOnly() || !leaveRecord())
        return false;
    // addRecord may not enter add mode; in that case nothing has been filled in and false is
    // returned.
    addRecord();
    if (!addFlag())
        return false;
    setFieldText(0, totals.orderId);
    // Slots 1 to 7 go to the fields with the same index, each formatted as money. Slot 0 is
    // unused, and the order ID text fills field 0 instead.
    for (int i = 1; i < 8; ++i)
        setFieldText(i, Values::formatMoney(totals.money[i].toDouble()));
    return true;
}

void InvoiceWindow::onActivate()
{
    Trap trap(procedure(logged::activate));
    AppValues &shared = values();
    Recordset *rs = recordset();
    if (!rs || !rs->isOpen())
        return;
    // Another window asked for an order's invoice: go there once.
    if (!shared.pendingCriterion.isEmpty()) {
        // The request is copied and cleared before leaveRecord, so it is used at most once, even
        // when leaving fails or nothing matches.
        const QString criterion = shared.pendingCriterion;
        shared.pendingCriterion.clear();
        if (!leaveRecord())
            return;
        trap([&] {
            // The search starts from the first record. An empty recordset is not moved before
            // find.
            if (rs->recordCount() > 0)
                rs->moveFirst();
            rs->find(criterion);
        });
        // eof after the find means no invoice matched the criterion.
        if (rs->eof())
            lblStatus->setText(QStringLiteral("No Matches Found"));
    }
}

void InvoiceWindow::setButtons(bool browse)
{
    RecordForm::setButtons(browse);
    // View Items follows the base browse state, so it is hidden while a record is being added or
    // edited.
    Command1->setVisible(browse);
}

void InvoiceWindow::findOrder() { searchOrderId(*this, txtSrch->text()); }

void InvoiceWindow::viewItems()
{
    Trap trap(procedure(logged::viewItems));
    // The Orders window is opened only when pendOrder accepts the current Order ID.
    if (pendOrder(*this, values(), fieldText(0)))
        trap([&] { OrdersWindow::showDefault(values(), this, cataloguePath()); });
}

} // namespace tavro
