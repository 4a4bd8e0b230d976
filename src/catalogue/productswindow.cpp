
#include "catalogue/productswindow.h"

#include "base/widgets/commanddenial.h"
#include "catalogue/productswindow_p.h"

#include "base/appvalues.h"
#include "base/widgets/scancatcher.h"
#include "base/errors.h"
#include "base/settings.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"
#include "base/widgets/webview.h"
#include "browser/browserrules.h"
#include "catalogue/recordsetmodel.h"
#include "data/connection.h"
#include "data/criteria.h"
#include "data/serverlink.h"
#include "data/statement.h"
#include "data/values.h"
#include "forms/supplierwindow.h"
#include "import/importwizard.h"
#include "search/bulkeditwindow.h"
#include "search/searchwindow.h"
#include "trading/invoicewindow.h"
#include "trading/ordering.h"
#include "trading/orderswindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace tavro {

using namespace productswindow;

QString ProductsWindow::formStatement()
{
    return QStringLiteral("select PID,Catagory,Cost1,Cost2,Cost3,Cost4,Cost5,Disco,Inventory,MinOrdR,MinOrdW,NoSold,Notes,"
                          "OnOrder,OnSpecial,Orderable,OutStock,Packaging,PageNo,Picture,Price,ProdDesc,ProdName,ReOrder,"
                          "Retail,Ship1,Ship2,StockNo,Supplier,Taxable,Weight from Products order by StockNo");
}

QString ProductsWindow::gridStatement()
{
    return QStringLiteral("select StockNo,ProdName,Catagory,Cost1,Retail,Cost2,Cost3,Cost4,Cost5,Disco,Inventory,MinOrdR,MinOrdW,"
                          "NoSold,Notes,OnOrder,OnSpecial,Orderable,OutStock,Packaging,PageNo,Picture,Price,ProdDesc,ReOrder,Ship1,"
                          "Ship2,Supplier,Taxable,Weight,PID from Products order by StockNo");
}

namespace {

RecordFormSpec productsSpec()
{
    const QString identity = QStringLiteral("Identity"), prices = QStringLiteral("Prices"), stock = QStringLiteral("Stock"),
                  supply = QStringLiteral("Supplier and Shipping"), notes = QStringLiteral("Notes"),
                  path = QStringLiteral("Picture Path");
    using F = FieldFormat;
    return {QStringLiteral("Products"), QStringLiteral("Product Details"), ProductsWindow::formStatement(),
            {{27, QStringLiteral("StockNo"), QStringLiteral("Stock #:"), F::Plain, identity},
             {22, QStringLiteral("ProdName"), QStringLiteral("Name:"), F::Plain, identity},
             {21, QStringLiteral("ProdDesc"), QStringLiteral("Desc:"), F::Plain, identity},
             {18, QStringLiteral("PageNo"), QStringLiteral("Page:"), F::Plain, identity},
             {2, QStringLiteral("Cost1"), QStringLiteral("Cost 1:"), F::Money, prices},
             {3, QStringLiteral("Cost2"), QStringLiteral("Cost 2:"), F::Money, prices},
             {4, QStringLiteral("Cost3"), QStringLiteral("Cost 3:"), F::Money, prices},
             {5, QStringLiteral("Cost4"), QStringLiteral("Cost 4:"), F::Money, prices},
             {6, QStringLiteral("Cost5"), QStringLiteral("Cost 5:"), F::Money, prices},
             {24, QStringLiteral("Retail"), QStringLiteral("Retail:"), F::Money, prices},
             {20, QStringLiteral("Price"), QStringLiteral("Sales Price:"), F::Money, prices},
             {7, QStringLiteral("Disco"), QStringLiteral("Disco:"), F::CheckBox, prices},
             {14, QStringLiteral("OnSpecial"), QStringLiteral("On Special:"), F::CheckBox, prices},
             {15, QStringLiteral("Orderable"), QStringLiteral("Orderable:"), F::CheckBox, prices},
             {29, QStringLiteral("Taxable"), QStringLiteral("Taxable:"), F::CheckBox, prices},
             {8, QStringLiteral("Inventory"), QStringLiteral("Inventory:"), F::Plain, stock},
             {11, QStringLiteral("NoSold"), QStringLiteral("No. Sold:"), F::Plain, stock},
             {13, QStringLiteral("OnOrder"), QStringLiteral("On Order:"), F::Plain, stock},
             {16, QStringLiteral("OutStock"), QStringLiteral("Stock Status:"), F::Plain, stock},
             {28, QStringLiteral("Supplier"), QStringLiteral("  Supplier:"), F::Plain, supply, QStringLiteral("cmdSup_0")},
             {1, QStringLiteral("Catagory"), QStringLiteral("Catagory:"), F::Plain, supply},
             {9, QStringLiteral("MinOrdR"), QStringLiteral("Min Ord R:"), F::Plain, supply},
             {10, QStringLiteral("MinOrdW"), QStringLiteral("Min Ord W:"), F::Plain, supply},
             {17, QStringLiteral("Packaging"), QStringLiteral("Packaging:"), F::Plain, supply},
             {23, QStringLiteral("ReOrder"), QStringLiteral("Re-Order:"), F::Plain, supply},
             {25, QStringLiteral("Ship1"), QStringLiteral("Shipping 1:"), F::Plain, supply},
             {26, QStringLiteral("Ship2"), QStringLiteral("Shipping 2:"), F::Plain, supply},
             {30, QStringLiteral("Weight"), QStringLiteral("Weight:"), F::Plain, supply},
             {12, QStringLiteral("Notes"), QStringLiteral("Notes:"), F::MultiLine, notes},
             {kPictureBox, QStringLiteral("Picture"), QString(), F::Plain, path}},
            {identity, prices, stock, supply, notes, path},
            QStringLiteral("product")};
}

QString key(const char *name, int index) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index); }
} // namespace

ProductsWindow::ProductsWindow(AppValues &values, QWidget *parent) : RecordForm(values, productsSpec(), parent)
{
    cmdAdd->setText(QStringLiteral("&Add 1 New"));
    cmdEdit->setText(QStringLiteral("&Edit This"));
    cmdDelete->setText(QStringLiteral("&Delete This"));
    cmdRefresh->setText(QStringLiteral("&Refresh All"));
    // Each box carries its design visibility and each label its design caption, for the
    // Tools menu to go back to.
    for (int i = 0; i <= 30; ++i) {
        if (QWidget *box = txtFields(i))
            box->setProperty("Tag", i == kPictureBox ? QStringLiteral("false") : QStringLiteral("true"));
        if (QLabel *label = lblLabels(i)) {
            label->setProperty("Tag", label->text());
            label->installEventFilter(this);
        }
    }
    buildExtras();
}

ProductsWindow::~ProductsWindow()
{
    if (grddatagrid)
        grddatagrid->setModel(nullptr);
    m_gridRS.reset();
}

QCheckBox *ProductsWindow::chkFields(int index) const { return qobject_cast<QCheckBox *>(txtFields(index)); }

void ProductsWindow::buildExtras()
{
    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    cmdSup0 = labelButton(kSupplierBox);
    cmdSup0->setToolTip(QStringLiteral("Click To Edit Supplier Information"));
    button(cmdSup1, "cmdSup_1", QStringLiteral("WebPage"))->setToolTip(QStringLiteral("Click To Edit Supplier Information"));

    // The picture sits to the right of the fields.
    auto *picturePanel = new QVBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(240, 240);
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setAccessibleName(QStringLiteral("Product picture"));
    Image1->installEventFilter(this);
    picturePanel->addWidget(Image1, 1);
    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(button(cmdShowPic, "cmdShowPic", QStringLiteral("Show Pic")));
    pictureButtons->addWidget(button(cmdShowPicPath, "cmdShowPicPath", QStringLiteral("Picture Path Hide/Show")));
    picturePanel->addLayout(pictureButtons);
    picturePanel->addWidget(cmdSup1);
    // Identity above stock, then prices, then supplier and shipping, then the picture with its
    // path box under it: four columns that fit a laptop screen.
    auto place = [this](const char *frame, int row, int column, int rows) {
        if (auto *box = findChild<QWidget *>(QString::fromLatin1(frame)))
            groupsGrid()->addWidget(box, row, column, rows, 1, Qt::AlignTop);
    };
    place("Frame_Identity", 0, 0, 1);
    place("Frame_Stock", 1, 0, 1);
    place("Frame_Prices", 0, 1, 2);
    place("Frame_Supplier_and_Shipping", 0, 2, 2);
    // The picture path box goes straight under the picture; its own frame is not needed.
    if (auto *pathFrame = findChild<QWidget *>(QStringLiteral("Frame_Picture_Path"))) {
        QWidget *pathBox = txtFields(kPictureBox);
        pathBox->setParent(this);
        picturePanel->addWidget(pathBox);
        groupsGrid()->removeWidget(pathFrame);
        delete pathFrame;
    }
    groupsGrid()->addLayout(picturePanel, 0, 3, 2, 1);
    groupsGrid()->setRowStretch(1, 1);

    // Searching, the grid and the bulk commands.
    auto *search = new QHBoxLayout;
    txtSrch = new QLineEdit(this);
    txtSrch->setObjectName(QStringLiteral("txtSrch"));
    txtSrch->setAccessibleName(QStringLiteral("Quick Search"));
    search->addWidget(txtSrch, 1);
    search->addWidget(button(cmdSearch, "cmdSearch", QStringLiteral("Quick Search")));
    search->addWidget(button(cmdReset, "cmdReset", QStringLiteral("Reset Data")));
    search->addWidget(button(cmdDetSearch, "cmdDetSearch", QStringLiteral("Advanced Search")));
    search->addWidget(button(cmdGrid, "cmdGrid", QStringLiteral("Show Grid")));
    outerLayout()->addLayout(search);
    auto *more = new QHBoxLayout;
    more->addWidget(button(Command1, "Command1", QStringLiteral("Order Item")));
    more->addWidget(button(Command2, "Command2", QStringLiteral("Order Done")));
    more->addWidget(button(cmdEditRec, "cmdEditRec", QStringLiteral("Edit All Items")));
    more->addWidget(button(cmdAddAll, "cmdAddAll", QStringLiteral("Add Options")));
    more->addWidget(button(cmdDAll, "cmdDAll", QStringLiteral("Delete All")));
    outerLayout()->addLayout(more);
    Command2->hide();

    grddatagrid = new QTableView(this);
    grddatagrid->setObjectName(QStringLiteral("grddatagrid"));
    grddatagrid->setAccessibleName(QStringLiteral("Products Grid"));
    grddatagrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grddatagrid->setSelectionMode(QAbstractItemView::SingleSelection);
    grddatagrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grddatagrid->verticalHeader()->setDefaultSectionSize(grddatagrid->fontMetrics().height() + 6);
    grddatagrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grddatagrid->horizontalHeader()->setDefaultSectionSize(110);
    grddatagrid->hide();
    // The view takes its model when it is first shown: a hidden grid costs nothing at load.
    m_gridModel = new RecordsetModel(nullptr, this);
    connect(grddatagrid, &QTableView::clicked, this, [this](const QModelIndex &index) { gridRowClicked(index.row()); });

    connect(cmdGrid, &QPushButton::clicked, this, &ProductsWindow::toggleGrid);
    connect(cmdSearch, &QPushButton::clicked, this, &ProductsWindow::quickSearch);
    connect(txtSrch, &QLineEdit::returnPressed, this, &ProductsWindow::quickSearch);
    connect(cmdReset, &QPushButton::clicked, this, &ProductsWindow::resetSearch);
    connect(cmdDetSearch, &QPushButton::clicked, this, &ProductsWindow::detailedSearch);
    connect(cmdEditRec, &QPushButton::clicked, this, &ProductsWindow::editAllItems);
    connect(cmdAddAll, &QPushButton::clicked, this, &ProductsWindow::openImportWizard);
    connect(cmdDAll, &QPushButton::clicked, this, &ProductsWindow::openDeleteAll);
    connect(cmdSup0, &QPushButton::clicked, this, [this] { showSupplier(0); });
    connect(cmdSup1, &QPushButton::clicked, this, [this] { showSupplier(1); });
    connect(cmdShowPic, &QPushButton::clicked, this, &ProductsWindow::showPicture);
    connect(Command1, &QPushButton::clicked, this, &ProductsWindow::orderItem);
    connect(Command2, &QPushButton::clicked, this, &ProductsWindow::orderDone);
    txtSrch->installEventFilter(this);
    // Ctrl+F goes to the quick search; a scanner's code goes to its product from anywhere else.
    auto *findKey = new QShortcut(QKeySequence::Find, this, [this] { txtSrch->setFocus(Qt::ShortcutFocusReason); }, Qt::WidgetWithChildrenShortcut);
    findKey->setObjectName(QStringLiteral("keyFind"));
    connect(new ScanCatcher(this), &ScanCatcher::scanned, this, &ProductsWindow::findScanned);
    connect(cmdShowPicPath, &QPushButton::clicked, this, &ProductsWindow::showPicturePath);
    if (auto *supplier = qobject_cast<QLineEdit *>(txtFields(kSupplierBox)))
        supplier->installEventFilter(this);
}

bool ProductsWindow::openRecordsets(Trap &trap)
{
    m_formReady = false;
    // The grid's recordset reads through the connection the main one is about to replace.
    m_gridModel->setRecordset(nullptr);
    m_gridRS.reset();
    const bool opened = openPrimary(trap);
    m_gridRS = std::make_unique<Recordset>(*connection());
    trap([&] {
        if (connection()->isOpen())
            m_gridRS->open(gridStatement());
    });
    m_gridModel->setRecordset(m_gridRS.get());
    setRecordCommandsEnabled(opened);
    m_seenVersion = opened ? connection()->dataVersion() : -1;
    return opened;
}

void ProductsWindow::setRecordCommandsEnabled(bool enabled)
{
    // A window without a catalogue offers no record commands.
    for (QPushButton *b : {cmdAdd, cmdRefresh, cmdSearch, cmdReset})
        b->setEnabled(enabled);
    txtSrch->setEnabled(enabled);
}

void ProductsWindow::load()
{
    Trap trap(procedure(logged::load));
    trap([&] {
        if (!ServerLink::isServerAddress(values().databasePath) && !QFileInfo::exists(values().databasePath))
            values().prompts->message(this, QStringLiteral("Can't find the database file") + values().databasePath,
                                      Prompts::OkOnly);
    });
    RecordForm::load();
    values().detailedSearch = false;
    m_formReady = true;
    values().restoreLabels = true;
    if (QWidget *box = txtFields(kPictureBox))
        box->hide();
}

void ProductsWindow::denyWindowCommands(const Rights &rights)
{
    if (!rights.mayChangeCatalogue()) {
        denyCommand(cmdEditRec, rights.mayNot(QStringLiteral("change products in bulk")));
        denyCommand(cmdAddAll, rights.mayNot(QStringLiteral("import into the catalogue")));
        denyCommand(cmdDAll, rights.mayNot(QStringLiteral("delete all products")));
    }
    if (!rights.mayReadCosts())
        denyCommand(Command1, rights.mayNot(QStringLiteral("order from the catalogue, which prices the line from the product's cost; "
                                                           "add the line in the Orders window")));
}

void ProductsWindow::reloadProducts()
{
    Trap trap(procedure(logged::load));
    Hourglass hourglass(true);
    // The reload keeps the search the window had, in the order it had.
    const Recordset *before = recordset();
    const QString filter = before && before->isOpen() ? before->filter() : QString();
    const QString sort = before && before->isOpen() ? before->sort() : QString();
    {
        Passing passing(*this);
        if (!openRecordsets(trap)) {
            showLoadFailure(trap);
        } else {
            if (!filter.isEmpty())
                trap([&] { recordset()->setFilter(filter); });
            if (!sort.isEmpty())
                trap([&] { recordset()->setSort(sort); });
        }
        values().detailedSearch = false;
        m_formReady = true;
    }
    showHeldSearch();
}

void ProductsWindow::onActivate()
{
    Trap trap(procedure(logged::activate));
    // What other windows wrote meanwhile (a sale, a receipt, an order line) shows at once; the
    // record is read again only when something was written, and then shows its picture itself.
    Recordset *rs = recordset();
    const qint64 version = connection() && connection()->isOpen() ? connection()->dataVersion() : -1;
    const bool written = version != m_seenVersion;
    m_seenVersion = version;
    if (written && rs && rs->isOpen() && !rs->bof() && !rs->eof() && !addFlag() && !editFlag() && !hasTyped()) {
        // The same record read again: what the status line said of it (a read-only catalogue,
        // a failed save) still holds. (On a server any commit anywhere moves the version.)
        const QString said = lblStatus->text();
        const int position = rs->absolutePosition();
        {
            Passing passing(*this);
            trap([&] { rs->resync(); });
        }
        if (rs->isOpen() && rs->absolutePosition() == position && unreadable().isEmpty())
            lblStatus->setText(said);
        return;
    }
    trap([&] { showRecordPicture(); });
}

void ProductsWindow::afterMove()
{
    if (addFlag())
        return;
    // Four commands of this window go with the record window's own.
    const bool empty = !hasRecords();
    for (QPushButton *b : {cmdDetSearch, cmdShowPicPath, cmdEditRec, cmdDAll})
        b->setEnabled(!empty);
    if (empty)
        return;
    if (QLabel *disco = lblLabels(kDisco)) {
        QPalette p = disco->palette();
        const bool ticked = chkFields(kDisco) && chkFields(kDisco)->isChecked();
        p.setColor(QPalette::WindowText, ticked ? QColor(192, 0, 0) : QColor(Qt::black));
        disco->setPalette(p);
    }
    Trap trap(procedure(logged::recordMoved));
    trap([&] { followInGrid(); });
    trap([&] { showRecordPicture(); });
}

void ProductsWindow::followInGrid()
{
    // The grid's current row follows the form (a grid never shown has nothing to follow).
    Recordset *const rs = recordset();
    if (!grddatagrid->model() || !m_gridRS || !m_gridRS->isOpen() || m_gridRS->recordCount() == 0 || rs->bof() || rs->eof())
        return;
    m_gridRS->findFirst(QStringLiteral("[PID] = ") + Criteria::quote(rs->value(0).toString()));
    const int row = m_gridRS->absolutePosition() - 1;
    if (row >= 0) {
        const QSignalBlocker block(grddatagrid->selectionModel());
        grddatagrid->setCurrentIndex(m_gridModel->index(row, 0));
        grddatagrid->selectRow(row);
        grddatagrid->scrollTo(m_gridModel->index(row, 0));
    }
}

void ProductsWindow::addRecord()
{
    RecordForm::addRecord();
    if (!addFlag())
        return;
    Trap trap(procedure(logged::addRecord));
    trap([&] { clearPicture(); });
}

void ProductsWindow::afterSave(Trap &trap, bool)
{
    // The catalogue is read again with the window's search, and the product just saved shown.
    Hourglass hourglass(true);
    Recordset *const rs = recordset();
    QString savedPid;
    trap([&] { savedPid = rs->value(0).toString(); });
    {
        Passing passing(*this);
        readAgain(trap);
        if (!savedPid.isEmpty())
            trap([&] {
                if (!rs->findFirst(QStringLiteral("[PID] = ") + Criteria::quote(savedPid)))
                    rs->moveFirst();
            });
    }
    showHeldSearch();
}

void ProductsWindow::refresh()
{
    Trap trap(procedure(logged::refresh));
    if (!leaveRecord())
        return;
    Hourglass hourglass(true);
    {
        Passing passing(*this);
        readAgain(trap);
    }
    showHeldSearch();
}

void ProductsWindow::readAgain(Trap &trap)
{
    Recordset *const rs = recordset();
    if (!trap([&] { rs->requery(); }) && trap.lastNumber() == ErrorNo::ObjectClosed)
        trap([&] { rs->open(design().statement); });
    if (grddatagrid->isVisible())
        trap([&] { m_gridRS->requery(); });
}

void ProductsWindow::setButtons(bool browse)
{
    RecordForm::setButtons(browse);
    // The record commands stay away while an order is open.
    if (browse && orderOpen())
        for (QPushButton *b : {cmdAdd, cmdEdit, cmdDelete})
            b->hide();
}

void ProductsWindow::closeEvent(QCloseEvent *event)
{
    if (orderOpen()) {
        values().prompts->message(this, QStringLiteral("You Have An Open Order! Please Click On The 'Order Done' Button To Finish Your Last Order"),
                                  Prompts::OkOnly);
        event->ignore();
        return;
    }
    RecordForm::closeEvent(event);
    // Commands waiting for another window find out after their wait that this one is gone.
    m_closed = event->isAccepted();
}

void ProductsWindow::toggleGrid()
{
    Trap trap(procedure(logged::toggleGrid));
    const bool show = grddatagrid->isHidden();
    if (show) {
        if (grddatagrid->model() != m_gridModel)
            grddatagrid->setModel(m_gridModel);
        // Columns the login may not read are not shown at all.
        for (int i = 0; i < m_gridRS->fieldCount(); ++i)
            grddatagrid->setColumnHidden(i, !m_gridRS->isReadable(i));
        // A grid shown after a search shows the same products as the form, in the same order.
        trap([&] {
            const Recordset *rs = recordset();
            if (m_gridRS->filter() != rs->filter())
                m_gridRS->setFilter(rs->filter());
            if (m_gridRS->sort() != rs->sort())
                m_gridRS->setSort(rs->sort());
        });
        grddatagrid->show();
        grddatagrid->raise();
        cmdGrid->setText(QStringLiteral("Hide Grid"));
        trap([&] { followInGrid(); });
    } else {
        grddatagrid->hide();
        cmdGrid->setText(QStringLiteral("Show Grid"));
    }
    placeGrid();
}

void ProductsWindow::placeGrid()
{
    // The grid lies over the fields, as tall as its state says, and leaves the status line
    // and the buttons below it free (its own Hide Grid button among them).
    const int bottom = cmdFirst->y() > 0 ? cmdFirst->y() - 4 : height();
    const int h = std::min(bottom, Settings::twipsToPixels(grddatagrid->isHidden() ? kGridHiddenTwips : kGridShownTwips));
    grddatagrid->setGeometry(0, std::max(0, bottom - h), width(), h);
}

void ProductsWindow::resizeEvent(QResizeEvent *event)
{
    RecordForm::resizeEvent(event);
    placeGrid();
}

void ProductsWindow::gridRowClicked(int row)
{
    Trap trap(procedure(logged::gridRowClicked));
    m_gridClicked = true;
    trap([&] { m_gridRS->moveTo(row + 1); });
    gridRowChanged();
}

void ProductsWindow::gridRowChanged()
{
    Trap trap(procedure(logged::gridRowChanged));
    if (!m_gridClicked)
        return;
    if (!leaveRecord()) {
        m_gridClicked = false;
        return;
    }
    trap([&] {
        Recordset *const rs = recordset();
        const QString pid = m_gridRS->value(QStringLiteral("PID")).toString();
        Passing passing(*this);
        rs->moveFirst();
        rs->find(QStringLiteral("[PID] = ") + Criteria::quote(pid));
        if (rs->absolutePosition() < 1)
            rs->moveFirst();
    });
    trap([&] { toggleGrid(); });
    m_gridClicked = false;
}

void ProductsWindow::paintEvent(QPaintEvent *event)
{
    // The stored label names and hidden boxes apply at the first paint.
    if (!m_layoutApplied)
        applyStoredLayout();
    RecordForm::paintEvent(event);
}

void ProductsWindow::applyStoredLayout()
{
    m_layoutApplied = true;
    Trap trap = Trap::silent();
    const QString section = QStringLiteral("Settings");
    for (int i = 0; i <= 30; ++i) {
        if (QLabel *label = lblLabels(i))
            trap([&] { label->setText(Settings::get(section, key("LabelName", i), label->text())); });
        if (QWidget *box = txtFields(i))
            trap([&] {
                // Without a stored choice a box keeps its design visibility (the picture path starts hidden).
                const auto shown = Settings::toBool(Settings::get(section, key("HideText", i), box->property("Tag").toString()));
                if (shown)
                    box->setVisible(*shown);
            });
    }
    values().restoreLabels = false;
    unsetCursor();
}

void ProductsWindow::renameLabel(int index)
{
    QLabel *label = lblLabels(index);
    if (!label)
        return;
    const QString answer = values().prompts->input(
        this, QStringLiteral("Enter The Name You Want For This Label - Blank or Cancel To Hide The Label"),
        QStringLiteral("Change Label Name"), label->text());
    // The Tag keeps the design caption, so "Restore Label Names" goes back to the original
    // name however many times the label was renamed.
    label->setText(answer);
    Settings::save(QStringLiteral("Settings"), key("LabelName", index), answer);
}

void ProductsWindow::hideBox(int index)
{
    QWidget *box = txtFields(index);
    if (!box)
        return;
    const bool hide = values().prompts->message(this, QStringLiteral("Hide This Text Box?"), Prompts::YesNo | Prompts::Question)
        == Prompts::Yes;
    Settings::save(QStringLiteral("Settings"), key("HideText", index), hide ? QStringLiteral("False") : QStringLiteral("True"));
    box->setVisible(!hide);
}

// Puts every control of an array back to the design state in its Tag and stores that state.
template <class Control, class Apply>
static void restoreFromTags(Control *(ProductsWindow::*control)(int) const, const ProductsWindow &form, const char *settingKey, Apply apply)
{
    Trap trap = Trap::silent();
    for (int i = 0; i <= 30; ++i) {
        Control *c = (form.*control)(i);
        if (!c)
            continue;
        const QString tag = c->property("Tag").toString();
        trap([&] { apply(c, tag); });
        trap([&] { Settings::save(QStringLiteral("Settings"), key(settingKey, i), tag); });
    }
}

void ProductsWindow::restoreTextBoxes()
{
    restoreFromTags<QWidget>(&ProductsWindow::txtFields, *this, "HideText",
                             [](QWidget *box, const QString &tag) { box->setVisible(tag == QLatin1String("true")); });
}

void ProductsWindow::restoreLabelNames()
{
    restoreFromTags<QLabel>(&ProductsWindow::lblLabels, *this, "LabelName", [](QLabel *label, const QString &tag) { label->setText(tag); });
}

void ProductsWindow::pickSupplier()
{
    Trap trap(procedure(logged::pickSupplier));
    if (m_picking)
        return;
    m_picking = true;
    editRecord();
    const QPointer<ProductsWindow> self(this);
    AppValues &shared = values();   // the frame's, which outlives this window
    std::optional<QString> chosen;
    trap([&] { chosen = SupplierWindow::pick(shared, this, fieldText(kSupplierBox)); });
    if (!self || m_closed)
        return;   // closed while the supplier window was open
    m_picking = false;
    // Closing the supplier window without Close or Cancel picks nothing; the product stays in Edit.
    if (!chosen)
        return;
    trap([&] {
        setFieldText(kSupplierBox, *chosen);
        updateRecord();
    });
}

void ProductsWindow::showSupplier(int index)
{
    Trap trap(procedure(logged::showSupplier));
    AppValues &shared = values();
    const QString supplier = fieldText(kSupplierBox);
    if (index == 0) {
        // The Supplier window gets its own filter; the search this window shows stays as it is,
        // so Delete All and Edit All Items still act on the products shown here.
        shared.supplierFilter = BrowserRules::supplierFilter(supplier);
        trap([&] {
            auto *form = new SupplierWindow(shared);
            form->load();
            showChildWindow(this, form);
        });
        return;
    }
    QString url, user, password;
    trap([&] {
        // A login that may not read the supplier's web login opens the site without it.
        const bool login = connection()->rights().mayRead(QStringLiteral("Supplier"), QStringLiteral("PassWord"));
        StatementRun found(*connection(), login ? QStringLiteral("SELECT URL, UserName, PassWord FROM Supplier WHERE Name = ? ORDER BY SID LIMIT 1")
                                                : QStringLiteral("SELECT URL, NULL, NULL FROM Supplier WHERE Name = ? ORDER BY SID LIMIT 1"),
                           {supplier}, QStringLiteral("finding the supplier"));
        if (found.next()) {
            url = found.value(0).toString().trimmed();
            user = found.value(1).toString();
            password = found.value(2).toString();
        }
    });
    // The login belongs to the supplier's own address; without one the default address opens
    // (a setting; empty means the start page) and nothing is ever filled in.
    shared.supplierSite = url;
    shared.supplierWebAddress = url.isEmpty() ? Settings::get(QStringLiteral("Options"), QStringLiteral("Default Supplier Address")) : url;
    shared.supplierUserName = user;
    shared.supplierPassword = password;
    shared.supplierLoginAsked = true;
    if (webViewHooks().openBrowser)
        trap([&] { webViewHooks().openBrowser(this, shared, shared.supplierWebAddress); });
    shared.supplierLoginAsked = false;
}

bool ProductsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The quick search box selects all its text when it gets the focus.
    if (watched == txtSrch && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtSrch, &QLineEdit::selectAll);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::ContextMenu) {
        const bool right = event->type() == QEvent::ContextMenu
            || static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
        if (right) {
            for (int i = 0; i <= 30; ++i) {
                if (watched == lblLabels(i)) {
                    if (event->type() == QEvent::MouseButtonPress)
                        renameLabel(i);
                    return true;
                }
                // The check boxes have no text box to hide.
                if (watched == txtFields(i) && !qobject_cast<QCheckBox *>(watched)) {
                    if (event->type() == QEvent::MouseButtonPress)
                        hideBox(i);
                    return true;
                }
            }
        }
    }
    // The supplier is picked from the supplier window on a click; typing stays possible.
    if (event->type() == QEvent::MouseButtonRelease && watched == txtFields(kSupplierBox)
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QMetaObject::invokeMethod(this, &ProductsWindow::pickSupplier, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == Image1 && cmdShowPic->isEnabled())
        cmdShowPic->click();
    return RecordForm::eventFilter(watched, event);
}

} // namespace tavro
