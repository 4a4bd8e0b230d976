/*
 * A window for taking a stock count. It picks or names a count and a scope of products, and counts
 * one unit per scanned or typed stock number. Counts can also be typed in the grid, and the whole
 * count is applied in one bulk change. Its own connection is opened on first need by connected()
 * and shared by every command. Each change ends in showCount, which rereads the count's rows,
 * redraws the grid and lists what is still uncounted. It keeps m_rows in step with the grid, so a
 * grid row number indexes m_rows.
 */
#include "trading/stockcountwindow.h"

#include "base/widgets/commanddenial.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "trading/orderwindows.h"
#include "base/widgets/scancatcher.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/statement.h"
#include "forms/bulkchange.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavro {

namespace {
// Grid columns in display order; Columns is their number.
enum Column { Stock, Name, Expected, Counted, Difference, Columns };
const QString kEverything = QStringLiteral("Everything");
const QString kSearch = QStringLiteral("The products the search shows");
} // namespace

StockCountWindow::StockCountWindow(AppValues &values, QWidget *parent) : QWidget(parent), m_values(values)
{
    setObjectName(QStringLiteral("frmStockCount"));
    setWindowTitle(QStringLiteral("Stock Count"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Count:"), this));
    cboCount = new QComboBox(this);
    cboCount->setObjectName(QStringLiteral("cboCount"));
    cboCount->setEditable(true);
    cboCount->setMinimumContentsLength(22);
    top->addWidget(cboCount);
    top->addWidget(new QLabel(QStringLiteral("Of:"), this));
    cboScope = new QComboBox(this);
    cboScope->setObjectName(QStringLiteral("cboScope"));
    cboScope->setMinimumContentsLength(24);
    top->addWidget(cboScope, 1);
    layout->addLayout(top);

    auto *scan = new QHBoxLayout;
    scan->addWidget(new QLabel(QStringLiteral("Scan or type a stock number (Enter counts one more):"), this));
    txtCode = new QLineEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    scan->addWidget(txtCode, 1);
    layout->addLayout(scan);

    grdCount = new QTableWidget(0, Columns, this);
    grdCount->setObjectName(QStringLiteral("grdCount"));
    grdCount->setHorizontalHeaderLabels({QStringLiteral("Stock #"), QStringLiteral("Name"), QStringLiteral("Expected"), QStringLiteral("Counted"),
                                         QStringLiteral("Difference")});
    grdCount->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    grdCount->verticalHeader()->hide();
    layout->addWidget(grdCount, 1);

    lblNotCounted = new QLabel(this);
    lblNotCounted->setObjectName(QStringLiteral("lblNotCounted"));
    lblNotCounted->setWordWrap(true);
    layout->addWidget(lblNotCounted);
    const ToolWindowFoot foot = addToolWindowFoot(this, layout, QStringLiteral("&Apply"), QStringLiteral("cmdApply"));
    lblStatus = foot.status;
    cmdRefresh = foot.refresh;
    cmdApply = foot.command;
    cmdClose = foot.close;

    // If connecting fails, the scope list stays empty and the count list holds only today's name;
    // the status line already has the reason from connected().
    if (connected()) {
        try {
            for (const QString &name : StockCount::names(*m_connection))
                cboCount->addItem(name);
            cboScope->addItem(kEverything);
            cboScope->addItem(kSearch);
            StatementRun cats(*m_connection, QStringLiteral("SELECT DISTINCT Catagory FROM Products WHERE Catagory IS NOT NULL ORDER BY Catagory"), {},
                              QStringLiteral("listing the catagories"));
            while (cats.next())
                cboScope->addItem(QStringLiteral("Catagory %1").arg(cats.value(0).toString()), QStringList{QStringLiteral("Catagory"), cats.value(0).toString()});
            StatementRun sups(*m_connection, QStringLiteral("SELECT DISTINCT Supplier FROM Products WHERE Supplier IS NOT NULL ORDER BY Supplier"), {},
                              QStringLiteral("listing the suppliers"));
            while (sups.next())
                cboScope->addItem(QStringLiteral("Supplier %1").arg(sups.value(0).toString()), QStringList{QStringLiteral("Supplier"), sups.value(0).toString()});
        } catch (const Failure &f) {
            lblStatus->setText(f.description());
        }
    }
    // Today's count name goes at the top only if no count by that name exists. Index 0 is then
    // that name; otherwise it is the first existing count in name order.
    const QString today = QStringLiteral("Count of ") + QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
    if (cboCount->findText(today) < 0)
        cboCount->insertItem(0, today);
    cboCount->setCurrentIndex(0);

    // The signals are connected after the lists are filled, so filling them never calls showCount;
    // it is called once at the end instead.
    connect(txtCode, &QLineEdit::returnPressed, this, [this] {
        const QString code = ScanCatcher::cleaned(txtCode->text());
        txtCode->clear();
        if (!code.isEmpty())
            countOne(code);
    });
    connect(new ScanCatcher(this), &ScanCatcher::scanned, this, &StockCountWindow::countOne);
    connect(grdCount, &QTableWidget::cellChanged, this, &StockCountWindow::countTyped);
    connect(cboCount, &QComboBox::currentTextChanged, this, &StockCountWindow::showCount);
    connect(cboScope, &QComboBox::currentIndexChanged, this, &StockCountWindow::showCount);
    connect(cmdRefresh, &QPushButton::clicked, this, &StockCountWindow::showCount);
    connect(cmdApply, &QPushButton::clicked, this, &StockCountWindow::apply);
    // The window opens ready for the scanner: its codes go to the stock number box.
    setFocusProxy(txtCode);
    txtCode->setFocus();
    showCount();
}

StockCountWindow::~StockCountWindow() = default;

bool StockCountWindow::connected()
{
    if (m_connection)
        return true;
    try {
        // The connection is kept only once it has opened; a Failure drops it so that the next call
        // tries again.
        m_connection = std::make_shared<Connection>();
        m_connection->open(m_values.databasePath);
        // Counting is anyone's; applying the count changes the catalogue in bulk.
        if (const Rights &rights = m_connection->rights(); !rights.mayChangeCatalogue())
            denyCommand(cmdApply, rights.mayNot(QStringLiteral("apply a stock count: a manager applies it")));
        return true;
    } catch (const Failure &f) {
        m_connection.reset();
        lblStatus->setText(QStringLiteral("The catalogue could not be opened: ") + f.description());
        return false;
    }
}

QString StockCountWindow::countName() const
{
    return cboCount->currentText().trimmed();
}

QString StockCountWindow::scopeCondition(QVariantList &binds) const
{
    const QStringList scope = cboScope->currentData().toStringList();
    // Everything and the search entry carry no data, so they give no condition and bind nothing; a
    // catagory entry binds its value to Catagory = ?.
    if (scope.size() != 2)
        return QString();
    binds << scope.at(1);
    return scope.at(0) == QLatin1String("Catagory") ? QStringLiteral("Catagory = ?") : QStringLiteral("Supplier = ?");
}

void StockCountWindow::countOne(const QString &stockNo)
{
    // With an empty count name nothing is counted.
    if (!connected() || countName().isEmpty())
        return;
    try {
        const qint64 pid = StockCount::productOf(*m_connection, stockNo);
        if (pid == 0) {
            // The stock number is cut to 60 characters in messages, so a long wrong scan does not
            // flood the status line.
            lblStatus->setText(QStringLiteral("No product has the stock number %1: nothing was counted.").arg(stockNo.left(60)));
            QApplication::beep();
            return;
        }
        const qint64 now = StockCount::count(*m_connection, countName(), pid);
        lblStatus->setText(QStringLiteral("%1 counted: %2.").arg(stockNo.left(60)).arg(now));
    } catch (const Failure &f) {
        lblStatus->setText(QStringLiteral("The count was not written: ") + f.description());
        return;
    }
    showCount();
}

void StockCountWindow::countTyped(int row, int column)
{
    // Ignores changes made while showCount fills the grid, changes to any column but Counted, and
    // rows outside m_rows.
    if (m_filling || column != Counted || row < 0 || row >= m_rows.size() || !connected())
        return;
    const StockCount::Row &r = m_rows.at(row);
    bool ok = false;
    const qint64 typed = grdCount->item(row, Counted)->text().trimmed().toLongLong(&ok);
    try {
        // Counts from 0 to 1000000 are written as a set count; anything else, such as "abc" or -1,
        // only sets the status text.
        if (!ok || typed < 0 || typed > 1000000)
            lblStatus->setText(QStringLiteral("\"%1\" is not a count for %2: type a whole number from 0 up.")
                                   .arg(grdCount->item(row, Counted)->text().left(20), r.stockNo));
        else
            StockCount::count(*m_connection, countName(), r.pid, typed);
    } catch (const Failure &f) {
        lblStatus->setText(QStringLiteral("The count was not written: ") + f.description());
    }
    // Redrawing in both cases puts the stored count back in the cell when the typed text was
    // refused.
    showCount();
}

void StockCountWindow::showCount()
{
    if (!connected())
        return;
    // m_rows is emptied first, so if reading fails the grid is drawn with no rows rather than
    // stale ones.
    m_rows.clear();
    QString notCounted;
    try {
        Hourglass hourglass(true);
        m_rows = StockCount::rows(*m_connection, countName());
        // What is still to count among the products chosen.
        QSet<qint64> done;
        for (const StockCount::Row &r : std::as_const(m_rows))
            done.insert(r.pid);
        QStringList first;
        qint64 left = 0;
        // The search scope is read through a Recordset with the search filter applied, skipping
        // products already in the count. With an empty filter the search entry falls to the branch
        // below, where it has no condition and covers every product.
        if (cboScope->currentText() == kSearch && !m_values.searchFilter.isEmpty()) {
            Recordset shown(*m_connection);
            shown.open(QStringLiteral("select PID, StockNo from [Products] order by StockNo"));
            shown.setFilter(m_values.searchFilter);
            if (shown.recordCount() > 0)
                for (shown.moveFirst(); !shown.eof(); shown.moveNext())
                    if (!done.contains(shown.value(0).toLongLong()) && ++left <= 20)
                        first << shown.value(1).toString();
        } else {
            // Counted and counted up in the catalogue: the products themselves are not read.
            QVariantList binds;
            const QString scope = scopeCondition(binds);
            const StockCount::Uncounted open = StockCount::uncounted(*m_connection, countName(), scope, binds, 20);
            left = open.count;
            first = open.first;
        }
        // With 25 left, the text gives 25, lists 20 stock numbers and ends with ", ...".
        notCounted = left == 0 ? QStringLiteral("Everything chosen is counted.")
                               : QStringLiteral("%1 not yet counted: %2%3").arg(left).arg(first.join(QStringLiteral(", ")), left > 20 ? QStringLiteral(", ...") : QString());
    } catch (const Failure &f) {
        lblStatus->setText(f.description());
    }
    // m_filling and the signal blocker together keep the new items from reaching countTyped.
    m_filling = true;
    const QSignalBlocker quiet(grdCount);
    grdCount->setRowCount(int(m_rows.size()));
    qint64 plus = 0, minus = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const StockCount::Row &r = m_rows.at(i);
        const QStringList cells{r.stockNo, r.name, QString::number(r.expected), QString::number(r.counted),
                                r.difference() > 0 ? QStringLiteral("+%1").arg(r.difference()) : QString::number(r.difference())};
        for (int c = 0; c < Columns; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c != Counted)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c >= Expected)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdCount->setItem(i, c, item);
        }
        (r.difference() > 0 ? plus : minus) += r.difference();
    }
    m_filling = false;
    lblNotCounted->setText(notCounted);
    cmdApply->setEnabled(!m_rows.isEmpty());
    // A denied Apply keeps the tooltip its denial set.
    if (!isDenied(cmdApply))
        cmdApply->setToolTip(QStringLiteral("%1 products counted: %2 more and %3 fewer than expected").arg(m_rows.size()).arg(plus).arg(-minus));
}

void StockCountWindow::apply()
{
    // The window deletes itself on close, and it can be closed while the prompts below wait, so
    // self is checked after each of them before the window is used again.
    const QPointer<StockCountWindow> self(this);
    if (!connected() || m_rows.isEmpty())
        return;
    qint64 plus = 0, minus = 0;
    for (const StockCount::Row &r : std::as_const(m_rows))
        (r.difference() > 0 ? plus : minus) += r.difference();
    Prompts &ask = *m_values.prompts;
    if (ask.message(this, QStringLiteral("Apply \"%1\": %2 products counted, %3 more and %4 fewer than expected?\r\n"
                                         "Each product's stock changes by its difference only, so what was sold while counting stays sold.")
                              .arg(countName())
                              .arg(m_rows.size())
                              .arg(plus)
                              .arg(-minus),
                    Prompts::YesNo | Prompts::Question, QStringLiteral("Stock Count"))
            != Prompts::Yes
        || !self)
        return;
    StockCount::Applied done;
    QString failed;
    // The catalogue stays open for the change even if the window is closed while it asks.
    const std::shared_ptr<Connection> connection = m_connection;
    // The name is read now, while the window is known to exist.
    const QString name = countName();
    {
        // The BulkChange lives only for this block, so it ends before the result is reported; when
        // proceed() declines, nothing is applied.
        BulkChange change(m_values, this, *connection, QStringLiteral("Stock Count"));
        if (!change.proceed() || !self)
            return;
        try {
            Hourglass hourglass(true);
            done = StockCount::apply(*connection, name);
        } catch (const Failure &f) {
            // The Failure is kept as text so its message is shown after the bulk change has ended.
            failed = f.description();
        }
    }
    if (!self)
        return;
    if (!failed.isEmpty())
        ask.message(this, QStringLiteral("The count was not applied; nothing was changed: ") + failed, Prompts::OkOnly | Prompts::Exclamation);
    else
        ask.message(this, QStringLiteral("The count was applied to %1 products: %2 added, %3 taken off. Undo Last Bulk Change takes it back.")
                              .arg(done.products)
                              .arg(done.added)
                              .arg(done.removed),
                    Prompts::OkOnly | Prompts::Information, QStringLiteral("Stock Count"));
    // The result message waits too, so the window is checked once more before it is redrawn.
    if (self)
        showCount();
}

} // namespace tavro
