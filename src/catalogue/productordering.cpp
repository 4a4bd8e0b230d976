// Ordering from the Products window: Order Item puts the product on an order line of the Orders
// window, Order Done finishes the order and opens its invoice.

#include "catalogue/productswindow.h"
#include "catalogue/productswindow_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"
#include "base/widgets/webview.h"
#include "data/connection.h"
#include "data/criteria.h"
#include "data/values.h"
#include "trading/invoicewindow.h"
#include "trading/ordering.h"
#include "trading/orderswindow.h"
#include "trading/stockchanges.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace tavro {

using namespace productswindow;

namespace {
const QString kShippingPrompt = QStringLiteral(
    "What Shipping Method For This Order?\r\n\r\n1 = Regular Mail\r\n2 = UPS\r\n3 = Other Method 1\r\n4 = Other Method 2\r\n\r\n"
    "Other = Enter Your Own Number:\r\nFor Set Amounts Use The Dollar ($) Sign\r\nFor Percentages (%) Use Whole Numebrs Like 5 For 5%");
} // namespace

bool ProductsWindow::orderOpen() const { return !Command2->isHidden(); }

void ProductsWindow::showOrderOpen(bool open)
{
    Command2->setVisible(open);
    for (QPushButton *b : {cmdEditRec, cmdDAll, cmdAdd, cmdEdit, cmdDelete})
        b->setVisible(!open);
}

void ProductsWindow::orderItem()
{
    Trap trap(procedure(logged::orderItem));
    Recordset *rs = recordset();
    if (m_ordering || refuseWhenReadOnly() || !leaveRecord() || !rs || !rs->isOpen() || rs->bof() || rs->eof())
        return;
    // One line at a time: while it waits in the Orders window, neither order command starts.
    m_ordering = true;
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    const QPointer<ProductsWindow> self(this);
    const auto done = qScopeGuard([self] {
        if (self) {
            self->m_ordering = false;
            self->Command1->setEnabled(true);
            self->Command2->setEnabled(true);
        }
    });
    AppValues &shared = values();   // the frame's, which outlives this window
    Prompts &ask = *shared.prompts;
    shared.pendingCriterion.clear();
    // The product as it is now: the window may be moved while the line waits.
    QString stockNo, name, packing, supplier, pid;
    Money costEach;
    if (!trap([&] {
            stockNo = rs->value(QStringLiteral("StockNo")).toString();
            name = rs->value(QStringLiteral("ProdName")).toString();
            packing = rs->value(QStringLiteral("Packaging")).toString();
            supplier = rs->value(QStringLiteral("Supplier")).toString();
            pid = rs->value(QStringLiteral("PID")).toString();
            costEach = Money::fromDouble(rs->value(QStringLiteral("Cost1")).toDouble());
        }))
        return;
    const bool wasOpen = orderOpen();
    // Back to how the window was when the command gave up after a refused number.
    auto giveUp = [&] {
        if (!wasOpen && shared.orderNumber.isEmpty())
            showOrderOpen(false);
    };
    while (true) {
        if (shared.orderNumber.isEmpty()) {
            const QString number = ask.input(this, QStringLiteral("Enter The Order Number/ID Below"), QStringLiteral("Order Number/ID"));
            if (!self)
                return;
            if (number.isEmpty())
                return giveUp();
            shared.orderNumber = number;
            shared.newOrder = true;
        } else {
            shared.newOrder = false;
        }
        std::optional<int> quantity;
        while (!quantity) {
            const QString answer = ask.input(this, QStringLiteral("Order How Many?"), QStringLiteral("How Many?"), QStringLiteral("1"));
            if (!self)
                return;
            if (answer.isEmpty())
                return giveUp();
            quantity = parseQuantity(answer);
            if (!quantity)
                ask.message(this, QStringLiteral("\"%1\" is not a quantity: type a whole number from 1 to 32767.").arg(answer.left(40)),
                            Prompts::OkOnly | Prompts::Exclamation);
        }
        const QString shippingAnswer = ask.input(this, kShippingPrompt, QStringLiteral("How Many?"));
        if (!self)
            return;
        const std::optional<ShippingChoice> shipping = parseShipping(shippingAnswer);
        if (!shipping)
            return giveUp();

        // Past what money holds, nothing is ordered.
        const SupplierTerms terms = supplierTerms(*connection(), supplier);
        if (const QString tooLarge = moneyOutOfRange(costEach, *quantity, terms, *shipping); !tooLarge.isEmpty()) {
            ask.message(this, tooLarge, Prompts::OkOnly | Prompts::Exclamation);
            return giveUp();
        }
        const OrderLine line = priceLine(costEach, *quantity, terms, *shipping);
        showOrderOpen(true);
        // This window's own line: the step it shares with its Orders window alone.
        const auto step = std::make_shared<int>(0);
        QPointer<OrdersWindow> orders;
        trap([&] {
            orders = new OrdersWindow(shared);
            orders->setCataloguePath(cataloguePath());
            orders->askForCatalogueLine(step);
            orders->load();
            showChildWindow(this, orders);
            orders->activate();
        });
        waitUntil([&step, &orders] { return *step != 1 || !orders; }, orders);
        if (!self || m_closed)
            return;
        if (*step == 2) {
            // The number is taken: ask for another one.
            showOrderOpen(wasOpen);
            continue;
        }
        if (*step != 7 || !orders)
            return;
        const QString orderNumber = shared.orderNumber;
        trap([&] { orders->fillNewLine({orderNumber, pid.toLongLong(), stockNo, name, packing, QDate::currentDate(), line, terms.taxRate}); });
        *step = 2;
        waitUntil([&step, &orders] { return *step != 2 || !orders; }, orders);
        if (!self || m_closed)
            return;
        // The saved line wrote the product's On Order and Notes with it: show them.
        if (*step == 3 && !hasTyped() && !editFlag() && !addFlag())
            trap([&] {
                Passing passing(*this);
                if (rs->findFirst(QStringLiteral("[PID] = ") + Criteria::quote(pid)))
                    rs->resync();
            });
        if (!terms.found)
            lblStatus->setText(QStringLiteral("The supplier \"%1\" is not in the Supplier table: the line was priced without discount, "
                                              "fees, shipping rate or tax.")
                                   .arg(supplier));
        return;
    }
}

void ProductsWindow::orderDone()
{
    Trap trap(procedure(logged::orderDone));
    if (m_ordering)
        return;   // a line still waits in the Orders window
    AppValues &shared = values();
    // The invoice is worked out from the order's lines as saved in the file.
    const QString order = shared.orderNumber;
    OrderTotals totals;
    if (!trap([&] { totals = invoiceTotals(*connection(), order); })) {
        lblStatus->setText(QStringLiteral("The invoice could not be worked out: ") + trap.lastDescription());
        return;
    }
    const QPointer<ProductsWindow> self(this);
    QPointer<InvoiceWindow> invoice;
    trap([&] { invoice = InvoiceWindow::showDefault(shared, this, cataloguePath()); });
    if (!self)
        return;
    if (!invoice || !invoice->startInvoice(totals)) {
        // The order stays open: nothing was written, and Order Done can be pressed again.
        shared.prompts->message(this,
                                QStringLiteral("The invoice of order %1 could not be started: %2 The order stays open; press Order Done "
                                               "again when the Invoice window can take it.")
                                    .arg(order, invoice ? invoice->lblStatus->text() : trap.lastDescription()),
                                Prompts::OkOnly | Prompts::Exclamation);
        return;
    }
    shared.orderNumber.clear();
    shared.newOrder = false;
    showOrderOpen(false);
}

} // namespace tavro
