/*
 * Shows the Re-Order window: the low products grouped by supplier in a tree, each line with an
 * editable, checkable quantity, and each supplier row carrying its order totals. fill reads
 * lowProducts into m_lines and builds one top-level row per supplier with the lines beneath it;
 * every line row stores its index in m_lines. chosenLines merges the grid's checks and quantities
 * into a copy of m_lines, which showTotals passes to supplierOrders, pairing the g-th order with
 * the g-th top-level row. m_filling, together with signal blockers, keeps the window's own text
 * changes from re-entering lineChanged and showTotals. makeOrders writes the chosen lines and then
 * fills the window again.
 */
#include "trading/reorderwindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "trading/orderwindows.h"
#include "data/connection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavro {

namespace {
// Money is multiplied in whole units before formatting; a quantity of 0 shows an empty cell rather
// than a zero cost.
QString lineCost(const ReorderLine &l)
{
    return l.quantity > 0 ? Values::formatMoney(Money::fromUnits(l.costEach.units() * l.quantity).toDouble()) : QString();
}

// Columns comes last, so it equals the number of columns.
enum Column { Include, Stock, Name, OnHand, OnOrder, Level, Minimum, Quantity, CostEach, LineCost, Columns };
// Rows are regrouped under suppliers, so this index is the only link from a grid row back to its
// ReorderLine.
constexpr int kLineRole = Qt::UserRole + 1;   // the line's index in m_lines
} // namespace

ReorderWindow::ReorderWindow(AppValues &values, QWidget *parent) : QWidget(parent), m_values(values)
{
    setObjectName(QStringLiteral("frmReorder"));
    setWindowTitle(QStringLiteral("Re-Order"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Shipping for the orders:"), this));
    cboShipping = new QComboBox(this);
    cboShipping->setObjectName(QStringLiteral("cboShipping"));
    // The list order matters: shipping() turns the index back into a method by adding 1.
    for (const char *method : {"1 = Regular Mail", "2 = UPS", "3 = Other Method 1", "4 = Other Method 2"})
        cboShipping->addItem(QString::fromLatin1(method));
    top->addWidget(cboShipping);
    top->addStretch(1);
    layout->addLayout(top);

    grdReorder = new QTreeWidget(this);
    grdReorder->setObjectName(QStringLiteral("grdReorder"));
    grdReorder->setColumnCount(Columns);
    grdReorder->setHeaderLabels({QStringLiteral("Order"), QStringLiteral("Stock #"), QStringLiteral("Name"), QStringLiteral("On Hand"),
                                 QStringLiteral("On Order"), QStringLiteral("Re-Order"), QStringLiteral("Min Order"),
                                 QStringLiteral("Quantity"), QStringLiteral("Cost Each"), QStringLiteral("Line Cost")});
    // AnyKeyPressed lets typing into a cell start editing it without a double click first.
    grdReorder->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    grdReorder->header()->setStretchLastSection(false);
    grdReorder->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    layout->addWidget(grdReorder, 1);

    const ToolWindowFoot foot = addToolWindowFoot(this, layout, QStringLiteral("&Make Orders"), QStringLiteral("cmdMakeOrders"));
    lblStatus = foot.status;
    cmdRefresh = foot.refresh;
    cmdMakeOrders = foot.command;
    cmdClose = foot.close;

    connect(cmdRefresh, &QPushButton::clicked, this, &ReorderWindow::fill);
    connect(cmdMakeOrders, &QPushButton::clicked, this, &ReorderWindow::makeOrders);
    // A different shipping method reprices every supplier's totals from the grid as it stands.
    connect(cboShipping, &QComboBox::currentIndexChanged, this, [this] { showTotals(chosenLines()); });
    connect(grdReorder, &QTreeWidget::itemChanged, this, &ReorderWindow::lineChanged);
    resize(980, 600);
    // Fills at once, so the window opens showing what runs low.
    fill();
}

ReorderWindow::~ReorderWindow() = default;

ShippingChoice ReorderWindow::shipping() const
{
    ShippingChoice s;
    s.kind = ShippingChoice::Kind::Method;
    // Index 0 is method 1, matching the "1 = Regular Mail" entry, and the same figure is stored as
    // the typed method.
    s.method = cboShipping->currentIndex() + 1;
    s.typed = s.method;
    return s;
}

void ReorderWindow::fill()
{
    // Cleared first, so a failed read leaves an empty grid rather than the old lines.
    m_lines.clear();
    try {
        Hourglass hourglass(true);
        // The connection is opened on the first fill, and again after a failure has dropped it.
        if (!m_connection) {
            m_connection = std::make_unique<Connection>();
            m_connection->open(m_values.databasePath);
        }
        m_lines = lowProducts(*m_connection);
    } catch (const Failure &f) {
        // Dropping the connection also makes showTotals return early, so the error stays in the
        // status bar.
        m_connection.reset();
        lblStatus->setText(QStringLiteral("What runs low could not be read: ") + f.description());
    }
    // The blocker silences itemChanged while rows are built; m_filling is raised as well because
    // showTotals checks it.
    m_filling = true;
    const QSignalBlocker quiet(grdReorder);
    grdReorder->clear();
    // Each supplier's lines are made first and put under it at once.
    QTreeWidgetItem *group = nullptr;
    QList<QTreeWidgetItem *> items;
    const auto putLines = [&] {
        if (group)
            group->addChildren(items);
        items.clear();
    };
    QString supplier;
    for (int i = 0; i < m_lines.size(); ++i) {
        const ReorderLine &l = m_lines.at(i);
        // Groups start on the same case-insensitive supplier change that supplierOrders uses, so
        // groups and orders line up one to one.
        if (!group || l.supplier.compare(supplier, Qt::CaseInsensitive) != 0) {
            putLines();
            supplier = l.supplier;
            group = new QTreeWidgetItem(grdReorder);
            group->setFirstColumnSpanned(true);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
        }
        auto *item = new QTreeWidgetItem(QStringList{QString(), l.stockNo, l.name, QString::number(l.onHand), QString::number(l.onOrder),
                                                     QString::number(l.level), QString::number(l.minimumOrder), QString::number(l.quantity),
                                                     Values::formatMoney(l.costEach.toDouble()), lineCost(l)});
        // The index is stored on column 0 under a role of its own, apart from the text the user
        // sees or edits.
        item->setData(0, kLineRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        // A line suggested at 0 starts unchecked, so it is left out unless the user checks it.
        item->setCheckState(Include, l.quantity > 0 ? Qt::Checked : Qt::Unchecked);
        for (int c = OnHand; c < Columns; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    putLines();
    grdReorder->expandAll();
    m_filling = false;
    // Widths from the headings and the widest figures a column holds, not by measuring every line.
    const QFontMetrics fm(grdReorder->font());
    // Example: a column whose heading is narrower than three quarters of "$00,000.00" gets that
    // width; the Stock column is at least eight "W"s wide and the check column at least 48 pixels.
    const int figure = fm.horizontalAdvance(QStringLiteral("$00,000.00"));
    for (int c = 0; c < Columns; ++c)
        if (c != Name)
            grdReorder->setColumnWidth(c, std::max(fm.horizontalAdvance(grdReorder->headerItem()->text(c)) + 24,
                                                   c == Stock ? fm.horizontalAdvance(QStringLiteral("WWWWWWWW")) : c == Include ? 48 : figure * 3 / 4));
    // Runs after m_filling is back to false; otherwise showTotals would return without doing
    // anything.
    showTotals(m_lines);
}

QList<ReorderLine> ReorderWindow::chosenLines() const
{
    // Starts from m_lines so that fields the grid cannot change, such as cost and supplier, come
    // through as they were read.
    QList<ReorderLine> out = m_lines;
    for (int g = 0; g < grdReorder->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = grdReorder->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            const QTreeWidgetItem *item = group->child(i);
            ReorderLine &l = out[item->data(0, kLineRole).toInt()];
            bool ok = false;
            const int typed = item->text(Quantity).trimmed().toInt(&ok);
            // Example: a checked row showing "12" gives 12; an unchecked row, text such as "abc",
            // or "0" gives 0; anything above 32767 is capped there.
            l.quantity = item->checkState(Include) == Qt::Checked && ok && typed > 0 ? std::min(typed, 32767) : 0;
        }
    }
    return out;
}

void ReorderWindow::lineChanged(QTreeWidgetItem *item, int column)
{
    // Changes made while filling are ignored, as are supplier rows, which have no parent.
    if (m_filling || !item->parent())
        return;
    if (column == Quantity) {
        // A quantity that is not a whole number from 0 to 32767 goes back to what it was.
        bool ok = false;
        const int typed = item->text(Quantity).trimmed().toInt(&ok);
        const ReorderLine &l = m_lines.at(item->data(0, kLineRole).toInt());
        // The text goes back to the quantity held in m_lines, which is the suggested figure from
        // the last fill, not the last good figure typed.
        if (!ok || typed < 0 || typed > 32767) {
            lblStatus->setText(QStringLiteral("\"%1\" is not a quantity for %2: type a whole number from 0 to 32767.")
                                   .arg(item->text(Quantity).left(20), l.stockNo));
            const bool was = m_filling;
            // Raised around the setText so that the itemChanged it fires returns at the first
            // check instead of re-entering this method.
            m_filling = true;
            item->setText(Quantity, QString::number(l.quantity));
            m_filling = was;
        }
    }
    // Runs for a check-box change too, so unchecking a line empties its line cost and reprices its
    // supplier.
    const QList<ReorderLine> lines = chosenLines();
    const bool was = m_filling;
    m_filling = true;
    item->setText(LineCost, lineCost(lines.at(item->data(0, kLineRole).toInt())));
    m_filling = was;
    showTotals(lines);
}

void ReorderWindow::showTotals(const QList<ReorderLine> &lines)
{
    // Nothing is priced during a fill or without a connection; the status text already set stays.
    if (m_filling || !m_connection)
        return;
    QList<SupplierOrder> orders;
    try {
        orders = supplierOrders(*m_connection, lines, shipping());
    } catch (const Failure &f) {
        lblStatus->setText(f.description());
        return;
    }
    const bool was = m_filling;
    m_filling = true;
    const QSignalBlocker quiet(grdReorder);
    int ordered = 0;
    // Pairs groups and orders by position, which holds only while both come from lines grouped the
    // same way.
    for (int g = 0; g < grdReorder->topLevelItemCount() && g < orders.size(); ++g) {
        const SupplierOrder &o = orders.at(g);
        const auto &m = o.totals.money;
        int count = 0;
        for (const ReorderLine &l : o.lines)
            count += l.quantity > 0;
        ordered += count;
        const QString name = o.supplier.isEmpty() ? QStringLiteral("(no supplier)") : o.supplier;
        grdReorder->topLevelItem(g)->setText(
            0, count == 0 ? QStringLiteral("%1 - nothing to order").arg(name)
                          : QStringLiteral("%1 - %2 line%3: Total Order %4, Discount %5, Shipping %6, Other Fees %7, Tax %8, Grand Total %9%10")
                                .arg(name)
                                .arg(count)
                                .arg(count == 1 ? QString() : QStringLiteral("s"))
                                .arg(Values::formatMoney(m[OrderTotals::TotalOrder].toDouble()),
                                     Values::formatMoney(m[OrderTotals::Discount].toDouble()),
                                     Values::formatMoney(m[OrderTotals::Shipping].toDouble()),
                                     Values::formatMoney(m[OrderTotals::Fees].toDouble()), Values::formatMoney(m[OrderTotals::Tax].toDouble()),
                                     Values::formatMoney(m[OrderTotals::GrandTotal].toDouble()),
                                     o.terms.found ? QString() : QStringLiteral(" (not in the Supplier table: no terms)")));
    }
    m_filling = was;
    // Make Orders is enabled only when at least one line has a quantity above 0.
    cmdMakeOrders->setEnabled(ordered > 0);
    lblStatus->setText(m_lines.isEmpty() ? QStringLiteral("Nothing runs low: every product with a re-order level has more on hand and on order.")
                                         : QStringLiteral("%1 products run low; %2 to order from %3 suppliers.")
                                               .arg(m_lines.size())
                                               .arg(ordered)
                                               .arg(orders.size()));
}

void ReorderWindow::makeOrders()
{
    // The window deletes itself on close, so after each prompt the pointer shows whether it still
    // exists before anything else is touched.
    const QPointer<ReorderWindow> self(this);
    Prompts &ask = *m_values.prompts;
    // Lines are taken before any prompt, so the orders are made from the grid as it was when the
    // button was pressed.
    const QList<ReorderLine> lines = chosenLines();
    const Prompts::Answer free = ask.message(this, QStringLiteral("Give the orders the next free order numbers?\r\n"
                                                                  "Yes: the next numbers after the highest in use. No: type the first yourself."),
                                             Prompts::YesNoCancel | Prompts::Question, QStringLiteral("Make Orders"));
    if (!self || free == Prompts::Cancel)
        return;
    QString first;
    // An empty first number means "the next free numbers"; when the user chose to type one, an
    // empty answer cancels instead.
    if (free == Prompts::No) {
        first = ask.input(this, QStringLiteral("Enter The Order Number/ID Below") + QStringLiteral("\r\n(the next orders count up from it)"),
                          QStringLiteral("Order Number/ID"));
        if (!self || first.trimmed().isEmpty())
            return;
    }
    MadeOrders made;
    try {
        Hourglass hourglass(true);
        made = tavro::makeOrders(*m_connection, lines, shipping(), first);
    } catch (const Failure &f) {
        // Each supplier's order has its own transaction, so orders written before the failure
        // remain, and the window is read again to show them.
        if (self)
            ask.message(this, QStringLiteral("The orders could not be made: %1\r\nThe orders made before it are kept; read again to see what is "
                                             "still low.").arg(f.description()),
                        Prompts::OkOnly | Prompts::Exclamation);
        if (self)
            fill();
        return;
    }
    if (!self)
        return;
    QString said = made.orderIds.isEmpty() ? QStringLiteral("No order was made.")
                                           : QStringLiteral("%1 order%2 made (%3), %4 line%5.")
                                                 .arg(made.orderIds.size())
                                                 .arg(made.orderIds.size() == 1 ? QStringLiteral(" was") : QStringLiteral("s were"))
                                                 .arg(made.orderIds.join(QStringLiteral(", ")))
                                                 .arg(made.lines)
                                                 .arg(made.lines == 1 ? QString() : QStringLiteral("s"));
    if (!made.leftOut.isEmpty())
        said += QStringLiteral("\r\nLeft out, because they were ordered since this window was filled: ") + made.leftOut.join(QStringLiteral(", "));
    ask.message(this, said, Prompts::OkOnly | Prompts::Information, QStringLiteral("Make Orders"));
    // Filled again so that products just ordered, whose On Order has risen, drop out of the list.
    if (self)
        fill();
}

} // namespace tavro
