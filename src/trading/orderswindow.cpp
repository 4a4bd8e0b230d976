/*
 * Edits purchase order lines through RecordForm and receives the stock they bring in. The Net Cost
 * and Net Cost Each boxes have no column: computeNetCost fills them from the typed costs whenever
 * another box changes. Receiving goes one of two ways. receiveAll takes every line still due on
 * the current order. By hand, Command2 reads R-Update, and each click receives one line (its count
 * typed, or built up by scans in m_scanned) into m_receivedByHand until the user stops; both ways
 * end by rereading and offering labels. A catalogue window starts a line through the step shared
 * in askForCatalogueLine, which onActivate, fillNewLine, saveAlongside, afterChangesSaved,
 * updateRecord and afterCancel move along; other windows pass an order through pendingCriterion.
 */
#include "trading/orderswindow.h"
#include "reports/labelsdialog.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/prompts.h"
#include "base/widgets/scancatcher.h"
#include "data/connection.h"
#include "data/criteria.h"
#include "data/statement.h"
#include "trading/invoicewindow.h"
#include "trading/orderwindows.h"
#include "trading/stockchanges.h"

#include <QApplication>
#include <QCloseEvent>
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
constexpr char refresh[] = "cmdRefresh_Click";
constexpr char receiveOrder[] = "command2_click";
constexpr char viewInvoice[] = "cmdsrch_click";
} // namespace logged

// Box indexes: the first number of each field entry in ordersSpec, by which txtFields, fieldText
// and setFieldText find a box. They run to 15 while the select has 14 columns, so they do not
// follow the select's column order.
constexpr int kOrderId = 0, kGrossCost = 2, kDateReceived = 4, kDescription = 5, kStockNo = 8, kWtPrice = 11, kOrdered = 6, kNetEach = 10, kDiscount = 12, kNet = 13, kFees = 14,
              kShipping = 15;

// The form's name, caption and select, then one entry per box (index, column, label, format,
// group), the two groups in order, and the noun for one record.
RecordFormSpec ordersSpec()
{
    // Each entry names its group with one of these two strings, and the group list at the end uses
    // the same two.
    const QString line = QStringLiteral("Order Line"), money = QStringLiteral("Costs");
    using F = FieldFormat;
    return {QStringLiteral("frmOrders"), QStringLiteral("Orders"),
            QStringLiteral("select [Order ID],[Back Ordered],Cost,[Date Ordered],[Date Received],Description,NumberOrdered,Packing,"
                           "ProductOrderID,TotalItems,WtPrice,Discount,Shipping,Fees from Orders Order by [Order ID],ProductOrderID"),
            {{0, QStringLiteral("Order ID"), QStringLiteral("Order ID:"), F::Plain, line},
             {8, QStringLiteral("ProductOrderID"), QStringLiteral("Stock No.:"), F::Plain, line},
             {kDescription, QStringLiteral("Description"), QStringLiteral("Name:"), F::Plain, line},
             {7, QStringLiteral("Packing"), QStringLiteral("Packing:"), F::Plain, line},
             {kOrdered, QStringLiteral("NumberOrdered"), QStringLiteral("# Ordered:"), F::Plain, line},
             {9, QStringLiteral("TotalItems"), QStringLiteral("Total Items:"), F::Plain, line},
             {1, QStringLiteral("Back Ordered"), QStringLiteral("Back Ordered:"), F::Plain, line},
             {3, QStringLiteral("Date Ordered"), QStringLiteral("Date Ordered:"), F::Date, line},
             {4, QStringLiteral("Date Received"), QStringLiteral("Date Received:"), F::Date, line},
             {11, QStringLiteral("WtPrice"), QStringLiteral("Gross Cost Each:"), F::Money, money},
             {kGrossCost, QStringLiteral("Cost"), QStringLiteral("Total Gross Cost:"), F::Money, money},
             {kDiscount, QStringLiteral("Discount"), QStringLiteral("Discounts:"), F::Money, money},
             {kFees, QStringLiteral("Fees"), QStringLiteral("Misc. Fee's:"), F::Money, money},
             {kShipping, QStringLiteral("Shipping"), QStringLiteral("Shipping:"), F::Money, money},
             {kNet, QString(), QStringLiteral("Net Cost:"), F::Plain, money},
             {kNetEach, QString(), QStringLiteral("Net Cost Each:"), F::Plain, money}},
            {line, money},
            QStringLiteral("order line")};
}

} // namespace

OrdersWindow::OrdersWindow(AppValues &values, QWidget *parent) : RecordForm(values, ordersSpec(), parent)
{
    for (int i : {kNet, kNetEach})
        if (auto *box = qobject_cast<QLineEdit *>(txtFields(i)))
            box->setReadOnly(true);   // worked out from the line, never typed
    // Makes a button, stores it in the member passed by reference and returns it, so each button
    // can be stored and laid out in one expression.
    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto *commands = new QHBoxLayout;
    // txtSrch and cmdSearch stay null until this call makes them, so it has to come before they
    // are added to the row.
    addOrderSearch(*this, txtSrch, cmdSearch, [this] { findOrder(); });
    commands->addWidget(txtSrch, 1);
    commands->addWidget(cmdSearch);
    commands->addWidget(button(Command1, "Command1", QStringLiteral("View Invoice")));
    commands->addWidget(button(Command2, "Command2", QStringLiteral("Receive")));
    // The search box, which takes the spare width, and the three buttons form one row below the
    // record's boxes.
    outerLayout()->addLayout(commands);
    connect(Command1, &QPushButton::clicked, this, &OrdersWindow::viewInvoice);
    connect(Command2, &QPushButton::clicked, this, &OrdersWindow::receiveOrder);
    // The catcher is a child of the window. receiveScanned ignores codes unless the window is
    // receiving by hand.
    connect(new ScanCatcher(this), &ScanCatcher::scanned, this, &OrdersWindow::receiveScanned);
}

OrdersWindow::~OrdersWindow()
{
    // The recordsets on the window's connection go before it does.
    m_lots.reset();
    m_products.reset();
}

// Goes through showSharedWindow, so a catalogue never gets a second Orders window.
OrdersWindow *OrdersWindow::showDefault(AppValues &values, QWidget *owner, const QString &catalogue)
{
    return showSharedWindow<OrdersWindow>(values, owner, catalogue);
}

// Both helper recordsets are dropped before openPrimary and made again after it on the
// connection() it leaves. They are made even when the primary fails, but are opened only when it
// succeeded. The result is the primary's.
bool OrdersWindow::openRecordsets(Trap &trap)
{
    m_lots.reset();
    m_products.reset();
    const bool opened = openPrimary(trap);
    m_products = std::make_unique<Recordset>(*connection());
    m_lots = std::make_unique<Recordset>(*connection());
    if (opened) {
        trap([&] { m_products->open(QStringLiteral("select StockNo,Inventory,Notes,OnOrder,Retail from Products order by StockNo")); });
        trap([&] {
            m_lots->open(QStringLiteral("select [Product Id],Number,Description,Wholesale,Retail,[Date in],[Date Sold],cost from Inventory "
                                        "order by [Product Id]"));
        });
    }
    return opened;
}

// The checks run in order, and the first that applies ends the call. A pending criterion is
// applied as a filter. Nothing happens unless the shared step is 1. An order number already used
// is refused. Otherwise a new record starts and the step becomes 7.
void OrdersWindow::onActivate()
{
    Trap trap(procedure(logged::activate));
    AppValues &shared = values();
    Recordset *rs = recordset();
    if (!rs || !rs->isOpen())
        return;
    // Another window asked for the lines of one order: show those, every time.
    if (!shared.pendingCriterion.isEmpty()) {
        // The criterion is not cleared here, so each activation applies it again until refresh
        // clears it.
        trap([&] { rs->setFilter(shared.pendingCriterion); });
        return;
    }
    if (!m_lineStep || *m_lineStep != 1)
        return;
    // With no records shown, the lookup is skipped and the line starts at once.
    if (shared.newOrder && rs->recordCount() > 0) {
        bool taken = false;
        trap([&] {
            StatementRun q(*connection(), QStringLiteral("SELECT 1 FROM Orders WHERE [Order ID] = ? LIMIT 1"), {shared.orderNumber},
                           QStringLiteral("looking for the order number"));
            taken = q.next();
        });
        // Suppose the asked order number is already in Orders. The user is told, the number is
        // cleared, the step becomes 2 and the window closes with no record added.
        if (taken) {
            shared.prompts->message(this, QStringLiteral("That Order Number Already Exists, Please Choose A Different One!"),
                                    Prompts::OkOnly | Prompts::Exclamation);
            shared.orderNumber.clear();
            *m_lineStep = 2;
            closeChildWindow(this);
            return;
        }
    }
    addRecord();
    *m_lineStep = 7;
}

// The step becomes 1 at once. Only the next onActivate acts on it.
void OrdersWindow::askForCatalogueLine(std::shared_ptr<int> step)
{
    m_lineStep = std::move(step);
    *m_lineStep = 1;
}

// Writes into the record that onActivate added. The money figures are stored as doubles, and
// TotalItems gets the same quantity as NumberOrdered.
void OrdersWindow::fillNewLine(const NewOrderLine &l)
{
    Recordset *rs = recordset();
    auto set = [&](const char *column, const QVariant &value) { rs->setValue(QString::fromLatin1(column), value); };
    set("NumberOrdered", l.line.quantity);
    set("Order ID", l.orderId);
    set("ProductOrderID", l.stockNo);
    set("Description", l.description);
    set("Packing", l.packing);
    set("Date Ordered", l.dateOrdered);
    set("Cost", l.line.cost.toDouble());
    set("TotalItems", l.line.quantity);
    set("WtPrice", l.line.costEach.toDouble());
    set("Discount", l.line.discount.toDouble());
    set("Fees", l.line.fees.toDouble());
    set("Shipping", l.line.shipping.toDouble());
    // saveAlongside needs the product key and tax rate to record the line once it is written.
    // saved stays false until that happens.
    m_catalogueLine = CatalogueLine{l.productKey, l.taxRate, false};
    // Without this the boxes would still show what the record held before these values were set.
    showCurrentRecord();
}

// Runs for each row a save wrote. Every row has its ordered count checked against what was
// received. An added row also gets the waiting catalogue line's product and tax rate.
void OrdersWindow::saveAlongside(const QList<Recordset::WrittenRow> &rows)
{
    for (const Recordset::WrittenRow &row : rows) {
        checkOrderedNotBelowReceived(*connection(), row.key);
        // Every try of the save records the line: a try the catalogue undid left nothing.
        if (row.added && m_catalogueLine) {
            recordOrderLine(*connection(), row.key, m_catalogueLine->productKey, m_catalogueLine->taxRate);
            m_catalogueLine->saved = true;
        }
    }
}

// Acts only once saveAlongside has marked the line saved. A step other than 2 is left as it is.
void OrdersWindow::afterChangesSaved()
{
    if (!m_catalogueLine || !m_catalogueLine->saved)
        return;
    m_catalogueLine.reset();
    // The catalogue waiting for this line finds it saved.
    if (m_lineStep && *m_lineStep == 2)
        *m_lineStep = 3;
}

// The computed boxes never start a recomputation. While computeNetCost writes, m_computing is set,
// so any change that writing causes does not start another run.
void OrdersWindow::fieldChanged(int index)
{
    if (index == kNet || index == kNetEach || m_computing)
        return;
    computeNetCost();
}

void OrdersWindow::computeNetCost()
{
    m_computing = true;
    auto text = [this](int i) { return fieldText(i); };
    auto show = [this](int i, double v) {
        if (auto *box = qobject_cast<QLineEdit *>(txtFields(i)))
            box->setText(Values::formatComputedMoney(v));
    };
    // Each box keeps its text when it cannot be worked out; the second uses what the first shows.
    if (const auto net = netCost(text(kGrossCost), text(kShipping), text(kFees), text(kOrdered), text(kDiscount)))
        show(kNet, *net);
    // The net cost each reads kNet after the line above has written it, so it follows the new net
    // cost. When that net cost could not be worked out, it uses whatever text was already there.
    if (const auto each = netCostEach(text(kNet), text(kOrdered)))
        show(kNetEach, *each);
    m_computing = false;
}

void OrdersWindow::setButtons(bool browse)
{
    RecordForm::setButtons(browse);
    // View Invoice shows only while browsing, never while a record is being edited.
    Command1->setVisible(browse);
}

// afterChangesSaved clears m_catalogueLine only when this save wrote the line. So a line pending
// before and gone after means this update saved it. A failed save leaves the line pending and the
// window open.
void OrdersWindow::updateRecord()
{
    const bool lineOfTheCatalogue = m_catalogueLine.has_value();
    RecordForm::updateRecord();
    // Saved, with its product's figures: the window goes back to the catalogue.
    if (lineOfTheCatalogue && !m_catalogueLine)
        closeChildWindow(this);
}

// A step of 2 becomes 0. Any other step is left as it is.
void OrdersWindow::afterCancel()
{
    // The catalogue's line dropped: the catalogue stops waiting, and the window goes back to it.
    if (!m_catalogueLine)
        return;
    m_catalogueLine.reset();
    if (m_lineStep && *m_lineStep == 2)
        *m_lineStep = 0;
    closeChildWindow(this);
}

// The computed boxes are cleared first. computeNetCost keeps a box's text when it cannot work the
// box out, so the deleted line's figures would otherwise stay on show.
void OrdersWindow::deleteRecord()
{
    RecordForm::deleteRecord();
    for (int i : {kNet, kNetEach})
        if (auto *box = qobject_cast<QLineEdit *>(txtFields(i)))
            box->clear();
    // The line now current shows its own net cost, where it can be worked out.
    computeNetCost();
}

void OrdersWindow::refresh()
{
    // Refresh shows every line again, whatever another window asked for: lifting the filter
    // reads them again.
    values().pendingCriterion.clear();
    Recordset *rs = recordset();
    // Without a filter, the base refresh rereads as usual.
    if (!rs || !rs->isOpen() || rs->filter().isEmpty()) {
        RecordForm::refresh();
        return;
    }
    Trap trap(procedure(logged::refresh));
    // When the record cannot be left, its typing is kept and so is the filter.
    if (leaveRecord())
        trap([&] { rs->setFilter(QString()); });
}

// Matches any Order ID that contains the typed text.
void OrdersWindow::findOrder() { searchOrderId(*this, txtSrch->text()); }

LineToReceive OrdersWindow::currentLine(const QDate &date) const
{
    // lineKey is the record's bookmark. quantity is the leading number of the # Ordered box, which
    // callers replace with what they mean to receive.
    LineToReceive l;
    l.lineKey = recordset()->bookmark();
    l.stockNo = fieldText(kStockNo);
    l.quantity = int(Values::leadingNumber(fieldText(kOrdered)));
    l.dateReceived = date;
    l.description = fieldText(kDescription);
    // The lot's cost from this line's own figures as stored, never from text another line
    // left in the computed boxes.
    const Recordset *rs = recordset();
    auto stored = [rs](const char *column) { return rs->value(QString::fromLatin1(column)); };
    l.costEach = lineNetCostEach(stored("Cost"), stored("Shipping"), stored("Fees"), stored("Discount"), stored("NumberOrdered"));
    l.wholesale = Money::fromDouble(stored("WtPrice").toDouble());
    return l;
}

// Command2's caption holds the mode. While it reads R-Update, a click receives the current line by
// hand. That check comes before leaveRecord because receiveCurrentByHand saves the typing itself,
// keeping the typed count out of the record.
void OrdersWindow::receiveOrder()
{
    Trap trap(procedure(logged::receiveOrder));
    if (refuseWhenReadOnly())
        return;
    if (Command2->text() == QLatin1String("R-Update")) {
        receiveCurrentByHand();
        return;
    }
    Recordset *rs = recordset();
    if (!leaveRecord() || !rs || !rs->isOpen() || rs->bof() || rs->eof())
        return;
    Prompts &ask = *values().prompts;
    const QString orderId = fieldText(kOrderId);
    const Prompts::Answer all = ask.message(this, QStringLiteral("Receive ALL Items For This Invoice: ") + orderId + QStringLiteral(" ?"),
                                            Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"));
    // No switches to receiving by hand: the button becomes R-Update, and each line is then
    // received on its own click.
    if (all == Prompts::Yes) {
        receiveAll();
        return;
    }
    ask.message(this, QStringLiteral("Enter The Date Received And Other Information For Each Item\r\nThen Click 'R-Update' Button"),
                Prompts::OkOnly);
    Command2->setText(QStringLiteral("R-Update"));
}

void OrdersWindow::receiveAll()
{
    Trap trap(procedure(logged::receiveOrder));
    Prompts &ask = *values().prompts;
    // self becomes null when the window is destroyed during a modal prompt. Each use of the window
    // after a prompt checks it first.
    const QPointer<OrdersWindow> self(this);
    const QString orderId = fieldText(kOrderId);
    QDate date;
    // Asks until the answer is a date. An unreadable answer is shown back, cut to 40 characters,
    // and the question is asked again.
    while (!date.isValid()) {
        const QString answer = ask.input(this, QStringLiteral("Enter Date Received Below."), QStringLiteral("Date Received"),
                                         QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
        if (!self)
            return;
        if (answer.isEmpty())
            return;   // Cancel receives nothing
        date = Values::parseDate(answer);
        if (!date.isValid())
            ask.message(this, QStringLiteral("\"%1\" is not a date: type it as MM/DD/YYYY.").arg(answer.left(40)),
                        Prompts::OkOnly | Prompts::Exclamation);
    }
    Recordset *rs = recordset();
    QList<LineToReceive> lines;
    int skipped = 0;
    {
        Passing passing(*this);
        if (!trap([&] {
                // The filter narrows the recordset to this order and stays on after receiving, as
                // afterReceiving keeps it.
                rs->setFilter(QStringLiteral("[order id] = ") + Criteria::quote(orderId));
                for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                    LineToReceive line = currentLine(date);
                    // Only what is still due: a line received before is not received twice.
                    const LineDue due = lineDue(*connection(), line.lineKey);
                    // Example: a line with 6 still due and 4 received before goes in with quantity
                    // 6 and receivedBefore 4. A line with nothing due only counts toward skipped.
                    if (due.due() <= 0) {
                        ++skipped;
                        continue;
                    }
                    line.quantity = due.due();
                    line.receivedBefore = due.received;
                    lines << line;
                }
            }))
            return;
    }
    QStringList missing;
    // receiveLines returns the stock numbers that have no product in the catalogue.
    const bool done = trap([&] { missing = receiveLines(*connection(), lines); });
    // Runs whether or not receiving succeeded, so the boxes show what was stored.
    afterReceiving();
    if (!done) {
        lblStatus->setText(QStringLiteral("Nothing was received: ") + trap.lastDescription());
        return;
    }
    reportMissing(missing, skipped);
    if (self)
        offerLabels(lines);
}

void OrdersWindow::receiveScanned(const QString &code)
{
    Trap trap(procedure(logged::receiveOrder));
    Recordset *rs = recordset();
    // Acts only while receiving by hand and on a current record.
    if (Command2->text() != QLatin1String("R-Update") || !rs || !rs->isOpen() || rs->bof() || rs->eof())
        return;
    // The line of this order that has the product scanned.
    const QString orderId = fieldText(kOrderId);
    const qint64 here = qint64(rs->bookmark());
    // Counting on another line leaves this one's # Ordered as stored: only R-Update receives.
    if (m_scanned.contains(here) && fieldText(kOrdered) == QString::number(m_scanned.value(here)))
        setFieldText(kOrdered, rs->value(QStringLiteral("NumberOrdered")).toString());
    if (!leaveRecord())
        return;
    bool found = false;
    trap([&] {
        Passing passing(*this);
        found = rs->findFirst(QStringLiteral("[Order ID] = ") + Criteria::quote(orderId) + QStringLiteral(" and [ProductOrderID] = ")
                              + Criteria::quote(code));
    });
    if (!found) {
        // A failed search leaves a description in the trap, so the status line speaks only when
        // the search ran and found no line.
        if (trap.lastDescription().isEmpty())
            lblStatus->setText(QStringLiteral("Order %1 has no line for the stock number %2.").arg(orderId.left(30), code.left(60)));
        QApplication::beep();
        return;
    }
    const qint64 line = qint64(rs->bookmark());
    // The count is per bookmark, so returning to a line adds to its earlier scans. The first scan
    // shows 1, the next 2.
    const int count = ++m_scanned[line];
    setFieldText(kOrdered, QString::number(count));
    lblStatus->setText(QStringLiteral("%1: %2 counted of the %3 ordered. Scan the next, or click R-Update when this line is counted.")
                           .arg(code.left(60))
                           .arg(count)
                           .arg(rs->value(QStringLiteral("NumberOrdered")).toString()));
}

void OrdersWindow::offerLabels(const QList<LineToReceive> &received)
{
    Trap trap(procedure(logged::receiveOrder));
    const QPointer<OrdersWindow> self(this);
    LabelChoices choices;
    qint64 units = 0;
    trap([&] {
        // Each line with a positive quantity looks up the product with the lowest PID for its
        // stock number. A line with no product gets no labels. Example: lines of 3 and 2 units,
        // both with products, give 5 labels.
        for (const LineToReceive &line : received) {
            if (line.quantity <= 0)
                continue;
            StatementRun product(*connection(), QStringLiteral("SELECT PID FROM Products WHERE StockNo = ? ORDER BY PID LIMIT 1"), {line.stockNo},
                                 QStringLiteral("finding the products received"));
            if (product.next()) {
                choices.received.append({product.value(0).toLongLong(), line.quantity});
                units += line.quantity;
            }
        }
    });
    // Nothing to offer, or the window is gone.
    if (choices.received.isEmpty() || !self)
        return;
    if (values().prompts->message(this, QStringLiteral("Print a label for each of the %1 items received?").arg(units),
                                  Prompts::YesNo | Prompts::Question, QStringLiteral("Labels"))
            != Prompts::Yes
        || !self)
        return;
    choices.receivedText = QStringLiteral("The items received: one label each (%1)").arg(units);
    // receivedText describes the received items as a choice in the labels dialog.
    askAndShowLabels(values(), this, choices);
}

void OrdersWindow::receiveCurrentByHand()
{
    Trap trap(procedure(logged::receiveOrder));
    Prompts &ask = *values().prompts;
    Recordset *rs = recordset();
    if (!rs || !rs->isOpen() || rs->bof() || rs->eof())
        return;
    // The # Ordered typed here is what arrived now; the line keeps what was ordered, so the
    // rest can still be received later. The other typing (the date) is saved first.
    const QString typedOrdered = fieldText(kOrdered);
    const QString storedOrdered = rs->value(QStringLiteral("NumberOrdered")).toString();
    // The stored number goes back into the box, so leaveRecord saves the date and other typing
    // without the count.
    if (typedOrdered != storedOrdered)
        setFieldText(kOrdered, storedOrdered);
    if (!leaveRecord()) {
        // The record could not be left, so the typed count is shown again for the user to retry.
        setFieldText(kOrdered, typedOrdered);
        return;
    }
    const QPointer<OrdersWindow> self(this);
    // The date is read after the save, as the record now holds it.
    LineToReceive line = currentLine(Values::parseDate(fieldText(kDateReceived)));
    line.quantity = int(Values::leadingNumber(typedOrdered));
    // A count of zero, or text with no leading number, receives nothing, but the user is still
    // asked about receiving more.
    bool receive = line.quantity > 0;
    trap([&] {
        const LineDue due = lineDue(*connection(), line.lineKey);
        line.receivedBefore = due.received;
        // Receiving more than is due needs a Yes. A due below zero is shown as 0.
        if (receive && line.quantity > due.due())
            receive = ask.message(this,
                                  QStringLiteral("Only %1 of this line's %2 are still due (%3 were received already). Receive %4 of %5 "
                                                 "all the same?")
                                      .arg(std::max(0, due.due()))
                                      .arg(due.ordered)
                                      .arg(due.received)
                                      .arg(line.quantity)
                                      .arg(line.stockNo),
                                  Prompts::YesNo | Prompts::Question)
                == Prompts::Yes;
    });
    if (!self)
        return;
    QStringList missing;
    if (receive) {
        const bool done = trap([&] { missing = receiveLines(*connection(), {line}); });
        if (!done)
            lblStatus->setText(QStringLiteral("The line was not received: ") + trap.lastDescription());
        else
            m_receivedByHand.append(line);
        if (done)
            m_scanned.remove(line.lineKey);
        if (done)
            trap([&] {
                // The line shows its date as stored.
                const Recordset::Bookmark at = rs->bookmark();
                Passing passing(*this);
                rs->requery();
                rs->setBookmark(at);
            });
    }
    // An empty list, as when nothing was received, shows no message.
    reportMissing(missing, 0);
    if (!self)
        return;
    // No ends the round. The button goes back to Receive, the lines are reread, the round's list
    // is taken (leaving it empty) and scans are dropped, then labels are offered. Yes keeps
    // receiving by hand.
    if (ask.message(this, QStringLiteral("Manually Receive More Items?"), Prompts::YesNo | Prompts::Question) == Prompts::No && self) {
        Command2->setText(QStringLiteral("Receive"));
        afterReceiving();
        const QList<LineToReceive> received = std::exchange(m_receivedByHand, {});
        m_scanned.clear();
        if (self)
            offerLabels(received);
    }
}

void OrdersWindow::afterReceiving()
{
    Trap trap(procedure(logged::receiveOrder));
    Passing passing(*this);
    trap([&] { recordset()->requery(); });
}

void OrdersWindow::reportMissing(const QStringList &stockNumbers, int skipped)
{
    QStringList said;
    if (skipped > 0)
        said << QStringLiteral("%1 line(s) of this order had nothing left to receive and were skipped.").arg(skipped);
    if (!stockNumbers.isEmpty())
        said << QStringLiteral("These stock numbers are not in the catalogue, so no product was changed for them (their stock lots "
                               "were made): %1")
                    .arg(stockNumbers.join(QStringLiteral(", ")));
    if (!said.isEmpty())
        values().prompts->message(this, said.join(QStringLiteral("\r\n\r\n")), Prompts::OkOnly | Prompts::Information);
}

void OrdersWindow::viewInvoice()
{
    Trap trap(procedure(logged::viewInvoice));
    // When the record cannot be left, no invoice window opens. Otherwise the shared Invoice window
    // of this catalogue opens and takes the pending order on activation.
    if (pendOrder(*this, values(), fieldText(kOrderId)))
        trap([&] { InvoiceWindow::showDefault(values(), this, cataloguePath()); });
}

} // namespace tavro
