/*
 * Builds the program's main frame: a central area that holds the child form windows, a menu bar, a
 * fixed tool bar and a three-panel status bar with a clock. The constructor must build the menus
 * before the tool bar, because each tool bar button looks up its menu command by name in the table
 * of menu items and copies that command's enabled state. Form commands stay off until
 * setChildFactory registers a factory for them. load restores the frame's placement, bar
 * visibility and starting catalogue from the settings group; savePlacement writes them back when
 * closeEvent lets the frame close. Hooks for the server password prompt, search-index progress and
 * record history are set here, and the destructor clears the first two.
 */
#include "shell/mainwindow.h"
#include "shell/toolbaricons.h"
#include "shell/mainwindow_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/settings.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "base/widgets/webview.h"
#include "catalogue/productswindow.h"
#include "data/cataloguecopy.h"
#include "data/countahead.h"
#include "data/serverlink.h"
#include "data/textindex.h"
#include "forms/fieldrestorer.h"
#include "reports/reportcontrol.h"
#include "shell/aboutdialog.h"
#include "shell/startup.h"
#include "shell/tipwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace tavro {

using namespace mainwindow;

namespace {

// The settings group that every placement, bar and catalogue key below is read from and saved to.
const QString kSettings = QStringLiteral("Settings");

// One place on the tool bar; an entry with a null caption is a separator and its other fields are
// not read.
struct ButtonSpec
{
    const char *caption;  // nullptr for a separator
    // The key becomes the button's "Key" property and the lookup key for its command in
    // m_keyCommands.
    const char *key;
    const char *toolTip;
    ToolbarPicture icon;  // unused for a separator
    const char *menuItem; // the menu command the key runs
};

// The tool bar, in order; separators count as buttons.
const ButtonSpec kButtons[18] = {
    {"Save", "Save", "Save", ToolbarPicture::Save, "mnuFileSaveAs"},
    {"Open", "Open", "Open", ToolbarPicture::Open, "mnuFileOpen"},
    {nullptr, nullptr, nullptr, ToolbarPicture::Save, nullptr},
    {"Products", "BOOKS05", "Open Products Form", ToolbarPicture::Products, "mnuDataProducts"},
    {"Supplier", "BOOK01B", "Open The Supplier Form", ToolbarPicture::Supplier, "mnuDatafrmSupplier"},
    {"Sales", "NOTE04", "Open The Sales Form", ToolbarPicture::Sales, "mnuDatafrmSales"},
    {"Orders", "FILES07", "Open The Orders Form", ToolbarPicture::Orders, "mnuDatafrmOrders"},
    {"Invoice", "CRDFLE06", "Open The Invoice Form", ToolbarPicture::Invoice, "mnuDatafrmInvoice"},
    {"Inventory", "FILES09", "Open The Inventory Form", ToolbarPicture::Inventory, "mnuDatafrmInventory"},
    {"Catagory", "NOTE06", "Open The Catagory Form", ToolbarPicture::Categories, "mnuDataCatagory"},
    {"Setup", "BOOK06", "Open The Setup Form", ToolbarPicture::Setup, "mnuDatafrmSetup"},
    {nullptr, nullptr, nullptr, ToolbarPicture::Save, nullptr},
    {"Tips", "LIGHTON", "Open The Tip Of The Day Box", ToolbarPicture::Tips, "mnuHelpTip"},
    {nullptr, nullptr, nullptr, ToolbarPicture::Save, nullptr},
    {"Text", "RESTORE", "Restore All Text Boxes To Visable", ToolbarPicture::RestoreText, "mnuRestore"},
    {"Labels", "RESTORELABELS", "Resore Labels To Original Names", ToolbarPicture::RestoreLabels, "mnuRestoreLabels"},
    {nullptr, nullptr, nullptr, ToolbarPicture::Save, nullptr},
    {"Exit", "IMAGE1", "Close Program", ToolbarPicture::Exit, "mnuFileExit"},
};
} // namespace

// Report is created before the menus exist, with the child area as its parent.
MainWindow::MainWindow(AppValues &values, QWidget *parent) : QMainWindow(parent), m_values(values)
{
    setObjectName(QStringLiteral("frmMain"));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its previews open as child windows of the frame.
    Report = new ReportControl(values, m_mdi);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    // A catalogue on a server asks for its password once, when ~/.pgpass does not hold it.
    ServerLink::setPasswordPrompt([this](const QString &shown) {
        // The address shown to the user is put into the question; whatever the prompt returns is
        // handed back to the server link.
        return m_values.prompts->password(this, QStringLiteral("The password for the catalogue at %1:").arg(shown));
    });
    // A catalogue opened without its search index gets it, once, with the progress in sight
    // (a million products take a while).
    TextIndexes::setProgress([this](const QString &what, qint64 done, qint64 total) { showIndexProgress(what, done, total); });
    // A record window drops its hourglass when it first becomes the active child.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sub) {
        // The signal also fires with a null window when no child is active any more, hence the
        // check.
        if (sub)
            if (auto *form = qobject_cast<RecordForm *>(sub->widget()))
                form->activate();
    });
    // buildMenus has to run first: buildToolbar fetches each button's command from m_items and
    // would dereference a missing one.
    buildMenus();
    // Any record form that asks for history is routed to this frame's showHistoryOf; the form's
    // own widget argument is not used.
    RecordForm::historyOpener() = [this](QWidget *, const QString &table, qint64 key, const QString &name) { showHistoryOf(table, key, name); };
    buildToolbar();
    buildStatusBar();
}

// The password and progress hooks capture this frame, so they are emptied before it goes.
MainWindow::~MainWindow()
{
    ServerLink::setPasswordPrompt({});
    TextIndexes::setProgress({});
}

// Called repeatedly by the index builder. The bar runs from 0 to 1000: 250000 of 1000000 done
// gives 250. When done reaches total the dialog is deleted; the QPointer then reads null, so a
// later index run makes a fresh one.
void MainWindow::showIndexProgress(const QString &what, qint64 done, qint64 total)
{
    if (done >= total) {
        // Deleting through an empty QPointer deletes nothing, so a finished report with no dialog
        // open is harmless.
        delete m_indexProgress.data();
        return;
    }
    if (!m_indexProgress) {
        // Nothing can be stopped half-way: the index is made in one transaction.
        m_indexProgress = new QProgressDialog(what, QString(), 0, 1000, this);
        m_indexProgress->setWindowTitle(QStringLiteral("Search Index"));
        m_indexProgress->setObjectName(QStringLiteral("dlgIndexProgress"));
        m_indexProgress->setWindowModality(Qt::ApplicationModal);
        // With no minimum duration and no auto close or reset, the dialog shows at once and stays
        // until the done-equals-total call deletes it.
        m_indexProgress->setMinimumDuration(0);
        m_indexProgress->setAutoClose(false);
        m_indexProgress->setAutoReset(false);
    }
    m_indexProgress->setLabelText(what);
    m_indexProgress->setValue(total > 0 ? int(done * 1000 / total) : 0);
    // The work runs on this thread, so events are pumped to repaint the dialog; user input is left
    // out so nothing can be clicked while the index is built.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Registers the action under its object name in m_items, where the tool bar, load, the toggle
// slots and menuItem() find it. With no slot the caller connects the action itself, as the form,
// report and window items do.
QAction *MainWindow::addItem(QMenu *menu, const QString &name, const QString &caption, void (MainWindow::*slot)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    m_items.insert(name, action);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    // Each top-level menu gets an object name as well as a caption, so it can be found by name
    // like the items.
    auto menu = [&](const QString &name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(name);
        return m;
    };
    // Menu captions carry no access keys; "&" would make one.
    QMenu *file = menu(QStringLiteral("mnuFile"), QStringLiteral("File"));
    addItem(file, QStringLiteral("mnuFileOpen"), QStringLiteral("Open Database"), &MainWindow::openCatalogue)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addItem(file, QStringLiteral("mnuFileOpenServer"), QStringLiteral("Open Database On A Server"), &MainWindow::openServerCatalogue);
    addItem(file, QStringLiteral("mnuFileSaveAs"), QStringLiteral("Save DataBase As"), &MainWindow::saveCatalogueAs);
    addItem(file, QStringLiteral("mnuFileSaveAsServer"), QStringLiteral("Save DataBase On A Server"), &MainWindow::saveCatalogueOnServer);
    addItem(file, QStringLiteral("mnuFileExport"), QStringLiteral("Export"), &MainWindow::exportTable);
    file->addSeparator()->setObjectName(QStringLiteral("mnuFileBar1"));
    addItem(file, QStringLiteral("mnuFileClose"), QStringLiteral("Close Active Form"), &MainWindow::closeActiveWindow);
    file->addSeparator()->setObjectName(QStringLiteral("mnuFileBar5"));
    addItem(file, QStringLiteral("mnuFileExit"), QStringLiteral("Exit"), &MainWindow::exitProgram);

    QMenu *view = menu(QStringLiteral("mnuView"), QStringLiteral("View"));
    // The three View items are checkable and start ticked; load later sets each tick from the
    // settings, and each slot reads its tick when triggered.
    for (auto [name, caption, slot] : {
             std::tuple{"mnuViewStatusBar", "Status Bar", &MainWindow::toggleStatusBar},
             std::tuple{"mnuButtonBar", "Button Bar", &MainWindow::toggleButtonBar},
             std::tuple{"mnuBText", "Button Text", &MainWindow::toggleButtonText}}) {
        QAction *a = addItem(view, QString::fromLatin1(name), QString::fromLatin1(caption), slot);
        a->setCheckable(true);
        a->setChecked(true);
    }
    view->addSeparator()->setObjectName(QStringLiteral("mnuViewBar0"));
    addItem(view, QStringLiteral("mnuViewWebBrowser"), QStringLiteral("Web Browser"), &MainWindow::showWebBrowser);

    QMenu *forms = menu(QStringLiteral("mnuData"), QStringLiteral("Forms"));
    const std::pair<const char *, const char *> formItems[] = {
        {"mnuDataCatagory", "Catagory"}, {"mnuDatafrmInventory", "Inventory"},
        {"mnuDatafrmInvoice", "Invoice"}, {"mnuDatafrmOrders", "Orders"},
        {"mnuDatafrmSales", "Sales"}, {"mnuDatafrmSetup", "Setup"},
        {"mnuDatafrmSupplier", "Supplier"}, {"mnuDataProducts", "Products"}, {"mnuDataReorder", "Re-Order"},
        {"mnuDataStockCount", "Stock Count"}};
    // Each form item captures its name, its logged procedure name (the item name with "_Click"
    // added) and whether to yield, by value, for the moment it is clicked.
    for (const auto &[name, caption] : formItems) {
        const QString item = QString::fromLatin1(name);
        QAction *a = addItem(forms, item, QString::fromLatin1(caption));
        // Products, Supplier, Setup and Sales let the pointer paint before the window loads.
        const bool yield = item == QLatin1String("mnuDataProducts") || item == QLatin1String("mnuDatafrmSupplier")
            || item == QLatin1String("mnuDatafrmSetup") || item == QLatin1String("mnuDatafrmSales");
        // The procedure name is the one the trap in openForm reports under.
        const QString procedure = formProcedure(logged::form, item + QStringLiteral("_Click"));
        connect(a, &QAction::triggered, this, [this, item, procedure, yield] { openForm(item, procedure, yield); });
    }

    QMenu *reports = menu(QStringLiteral("mnuReports"), QStringLiteral("Reports"));
    // Each report item runs its report by number: 1 to 5 the cost price lists, then the rest.
    auto addReport = [&](int number, const QString &caption) {
        // Report items are named mnuR1 to mnuR10 after their number, which runReport uses as a
        // one-based index into kReports.
        QAction *action = addItem(reports, QStringLiteral("mnuR%1").arg(number), caption, nullptr);
        connect(action, &QAction::triggered, this, [this, number] { runReport(number); });
    };
    // Numbers 1 to 5 are the cost lists, 6 to 9 come from the array below, and 10 is the re-order
    // list: ten reports, matching kReports.
    for (int i = 1; i <= 5; ++i)
        addReport(i, QStringLiteral("Cost %1 Price List").arg(i));
    reports->addSeparator()->setObjectName(QStringLiteral("mnusep"));
    const char *more[] = {"Retail Price List", "Catagory Report", "Inventory Report", "Orders Report"};
    for (int i = 0; i < 4; ++i)
        addReport(i + 6, QString::fromLatin1(more[i]));
    addReport(10, QStringLiteral("Re-Order List"));
    reports->addSeparator();
    addItem(reports, QStringLiteral("mnuLabels"), QStringLiteral("Print Labels..."), &MainWindow::printLabels);

    QMenu *tools = menu(QStringLiteral("mnuTools"), QStringLiteral("Tools"));
    addItem(tools, QStringLiteral("mnuRestore"), QStringLiteral("Restore Text Boxes"), &MainWindow::restoreFields);
    addItem(tools, QStringLiteral("mnuRestoreLabels"), QStringLiteral("Restore Label Names"),
            &MainWindow::restoreLabels);
    tools->addSeparator();
    addItem(tools, QStringLiteral("mnuUndoBulk"), QStringLiteral("Undo Last Bulk Change"), &MainWindow::undoBulkChange);
    // The command names the change it would undo, and is off when there is none.
    connect(tools, &QMenu::aboutToShow, this, &MainWindow::showUndoBulk);
    tools->addSeparator();
    addItem(tools, QStringLiteral("mnuHistory"), QStringLiteral("History"), &MainWindow::showHistory);
    addItem(tools, QStringLiteral("mnuPeople"), QStringLiteral("People"), &MainWindow::showPeople);
    // Each menu follows what the catalogue's login may do, asked once per catalogue.
    for (QMenu *m : {tools, reports, forms}) {
        m->setToolTipsVisible(true);
        connect(m, &QMenu::aboutToShow, this, &MainWindow::applyCatalogueRights);
    }

    m_windowMenu = menu(QStringLiteral("mnuWindow"), QStringLiteral("Window"));
    connect(addItem(m_windowMenu, QStringLiteral("mnuWindowCascade"), QStringLiteral("Cascade")),
            &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    connect(addItem(m_windowMenu, QStringLiteral("mnuWindowTileHorizontal"), QStringLiteral("Tile Horizontal")),
            &QAction::triggered, this, [this] {
                // Stack the children one above the other, each as wide as the frame.
                const auto children = m_mdi->subWindowList();
                if (children.isEmpty())
                    return;
                const QRect area = m_mdi->viewport()->rect();
                const int h = area.height() / children.size();
                for (int i = 0; i < children.size(); ++i) {
                    // A maximised or minimised child is restored first so the new geometry takes
                    // effect.
                    children[i]->showNormal();
                    children[i]->setGeometry(0, i * h, area.width(), h);
                }
            });
    connect(addItem(m_windowMenu, QStringLiteral("mnuWindowTileVertical"), QStringLiteral("Tile Vertical")),
            &QAction::triggered, this, [this] {
                const auto children = m_mdi->subWindowList();
                if (children.isEmpty())
                    return;
                const QRect area = m_mdi->viewport()->rect();
                // Same split across the width: 900 pixels for four children gives 225 each, at x
                // 0, 225, 450 and 675.
                const int w = area.width() / children.size();
                for (int i = 0; i < children.size(); ++i) {
                    children[i]->showNormal();
                    children[i]->setGeometry(i * w, 0, w, area.height());
                }
            });
    connect(addItem(m_windowMenu, QStringLiteral("mnuWindowArrangeIcons"), QStringLiteral("Arrange Icons")),
            &QAction::triggered, this, [this] {
                // Line the minimised children up along the bottom edge.
                int x = 0;
                const int bottom = m_mdi->viewport()->height();
                // Only minimised children move; each is placed right after the previous one's
                // width, its bottom on the viewport's bottom edge.
                for (QMdiSubWindow *w : m_mdi->subWindowList()) {
                    if (!w->isMinimized())
                        continue;
                    w->move(x, bottom - w->height());
                    x += w->width();
                }
            });
    // The list of open windows at the bottom of this menu is rebuilt each time it opens.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::refreshWindowMenu);

    QMenu *help = menu(QStringLiteral("mnuHelp"), QStringLiteral("Help"));
    addItem(help, QStringLiteral("mnuHelpContents"), QStringLiteral("Contents"), &MainWindow::showHelpContents);
    addItem(help, QStringLiteral("mnuHelpSearchForHelpOn"), QStringLiteral("Search"),
            &MainWindow::searchHelp);
    addItem(help, QStringLiteral("mnuHelpTip"), QStringLiteral("Tip Of The Day"), &MainWindow::showTipOfTheDay);
    help->addSeparator()->setObjectName(QStringLiteral("mnuHelpBar0"));
    addItem(help, QStringLiteral("mnuHelpAbout"), QStringLiteral("About"), &MainWindow::showAbout);

    // Commands whose windows this build does not have stay off until they exist.
    m_items.value(QStringLiteral("mnuViewWebBrowser"))->setEnabled(bool(webViewHooks().openBrowser));
    // Every form item starts off; setChildFactory turns on the ones that get a window factory, and
    // the tool bar buttons follow through enabledChanged.
    for (const auto &[name, caption] : formItems)
        m_items.value(QString::fromLatin1(name))->setEnabled(false);
}

// The actions added last time, separator included, are deleted first so the list never grows on
// repeated opens. With no children only the three arrange commands remain.
void MainWindow::refreshWindowMenu()
{
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const auto children = m_mdi->subWindowList();
    if (children.isEmpty())
        return;
    m_windowListActions.append(m_windowMenu->addSeparator());
    int n = 1;
    for (QMdiSubWindow *w : children) {
        // The "&" makes the running number the access key: "&1 Products", "&2 Sales" and so on.
        // The active child is the ticked one.
        QAction *a = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // The lambda captures the child pointer; since the list is rebuilt at every opening, it
        // only holds windows that were open when the menu was shown.
        connect(a, &QAction::triggered, m_mdi, [this, w] { m_mdi->setActiveSubWindow(w); });
        m_windowListActions.append(a);
    }
}

// Walks all 18 entries of kButtons. m_buttons gets one entry per place, null for a separator, so
// m_buttons[i] always matches kButtons[i].
void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(24, 24));
    for (int i = 0; i < 18; ++i) {
        const ButtonSpec &design = kButtons[i];
        if (!design.caption) {
            m_toolbar->addSeparator();
            m_buttons.append(nullptr);
            continue;
        }
        auto *button = new QToolButton(m_toolbar);
        const QString key = QString::fromLatin1(design.key);
        // Object names count every place from 1, separators included: Products, the fourth entry,
        // is Toolbar1_4.
        button->setObjectName(QStringLiteral("Toolbar1_%1").arg(i + 1));
        button->setProperty("Key", key);
        // The "Tag" keeps the caption so applyButtonText can put it back after it has been
        // blanked.
        button->setProperty("Tag", QString::fromLatin1(design.caption)); // the stored label
        button->setText(QString::fromLatin1(design.caption));
        button->setToolTip(QString::fromLatin1(design.toolTip));
        button->setAccessibleName(QString::fromLatin1(design.toolTip));
        button->setIcon(toolbarIcon(design.icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        QAction *command = m_items.value(QString::fromLatin1(design.menuItem));
        m_keyCommands.insert(key, command);
        // The key, not the action, is captured; runToolbarButton looks the command up again on
        // each click.
        connect(button, &QToolButton::clicked, this, [this, key] { runToolbarButton(key); });
        // A button is usable exactly when the command it runs is.
        button->setEnabled(command->isEnabled());
        connect(command, &QAction::enabledChanged, button, &QToolButton::setEnabled);
        m_toolbar->addWidget(button);
        m_buttons.append(button);
    }
}

// The title panel stretches; date and time are permanent widgets kept at the right end.
void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    m_titlePanel = new QLabel(QString::fromLatin1(kDisplayTitle), bar);
    m_datePanel = new QLabel(bar);
    m_timePanel = new QLabel(bar);
    m_titlePanel->setObjectName(QStringLiteral("sbStatusBar_Panel1"));
    m_datePanel->setObjectName(QStringLiteral("sbStatusBar_Panel2"));
    m_timePanel->setObjectName(QStringLiteral("sbStatusBar_Panel3"));
    for (QLabel *panel : {m_titlePanel, m_datePanel, m_timePanel}) {
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
    }
    bar->addWidget(m_titlePanel, 1);
    // A server that cannot be reached is said here once, for as long as it lasts, rather than
    // in a message at every move of every window.
    connect(&ServerState::instance(), &ServerState::changed, this, [this](bool reachable, const QString &why) {
        m_titlePanel->setText(reachable ? QString::fromLatin1(kDisplayTitle)
                                        : QStringLiteral("The server cannot be reached: what you typed stays in its window; save it "
                                                         "when the server is back."));
        m_titlePanel->setToolTip(why);
    });
    bar->addPermanentWidget(m_datePanel);
    bar->addPermanentWidget(m_timePanel);
    // The clock ticks every 15 seconds, so the shown minute can trail the real one by up to that
    // long; the direct call below fills the panels before the first tick.
    m_clock = new QTimer(this);
    m_clock->setInterval(15000);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::updateClock);
    m_clock->start();
    updateClock();
}

void MainWindow::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_datePanel->setText(now.toString(QStringLiteral("M/d/yyyy")));
    // "AP" makes the hour 12-hour with AM or PM.
    m_timePanel->setText(now.toString(QStringLiteral("h:mm AP")));
}

// Each step goes through the trap on its own, in this order: labels flag, form preparation,
// placement, stale copies, bars, catalogue, button text, interrupted change, Products window,
// title.
void MainWindow::load()
{
    Trap trap(formProcedure(logged::form, logged::load));
    trap([&] { m_values.restoreLabels = true; });
    trap([&] { PrepareForm(this, m_values); });
    // Defaults are in twips and converted to pixels first, so a key whose stored value is not a
    // number throws and leaves that default in place.
    const int px[4] = {1000, 1000, 6500, 6500};
    const char *keys[4] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
    int geometry[4];
    for (int i = 0; i < 4; ++i) {
        geometry[i] = Settings::twipsToPixels(px[i]);
        trap([&] {
            const QString stored = Settings::get(kSettings, QString::fromLatin1(keys[i]), QString::number(px[i]));
            const auto number = Settings::toNumber(stored);
            if (!number)
                throw Failure(ErrorNo::TypeMismatch, QStringLiteral("Type mismatch"));
            geometry[i] = Settings::twipsToPixels(*number);
        });
    }
    trap([&] { move(geometry[0], geometry[1]); });
    // The size is never restored below 200 by 150 pixels, whatever is stored.
    trap([&] { resize(std::max(geometry[2], 200), std::max(geometry[3], 150)); });
    // A Save As that a killed program left half-made, wherever it was writing, goes now.
    Trap::silent()([&] { removeStaleCopiesWhereCopiesWereMade(); });

    // A missing key reads as "True"; a value that is not a boolean throws, leaving the bar as
    // built and its tick checked.
    auto readBool = [&](const char *key, const std::function<void(bool)> &apply) {
        trap([&] {
            const auto b = Settings::toBool(Settings::get(kSettings, QString::fromLatin1(key), QStringLiteral("True")));
            if (!b)
                throw Failure(ErrorNo::TypeMismatch, QStringLiteral("Type mismatch"));
            apply(*b);
        });
    };
    // The View menu's ticks follow the bars from the start.
    readBool("StatusVis", [&](bool v) {
        statusBar()->setVisible(v);
        m_items.value(QStringLiteral("mnuViewStatusBar"))->setChecked(v);
    });
    readBool("ButtonVis", [&](bool v) {
        m_toolbar->setVisible(v);
        m_items.value(QStringLiteral("mnuButtonBar"))->setChecked(v);
    });
    // Setting a tick does not trigger its action, so the text setting only takes effect at the
    // applyButtonText step below.
    readBool("ButtonTxt", [&](bool v) { m_items.value(QStringLiteral("mnuBText"))->setChecked(v); });

    trap([&] {
        m_values.databasePath = catalogueUsedLast(m_values);
        // A file named on the command line is opened as File > Open Database opens it (an
        // Access file is copied into a catalogue, asked first), a server's address as File >
        // Open Database On A Server opens it; one that cannot be opened leaves the catalogue
        // used last, which is what the next start opens too.
        const QString named = std::exchange(m_values.startingPath, QString());
        if (ServerLink::isServerAddress(named)) {
            if (canOpenServer(named))
                m_values.databasePath = ServerLink::shownAddress(named);
        } else if (!named.isEmpty()) {
            const QString catalogue = catalogueFor(named);
            if (!catalogue.isEmpty() && canOpen(catalogue))
                m_values.databasePath = catalogue;
        }
    });
    trap([&] { applyButtonText(); });
    // A bulk change the program was stopped in the middle of: say so before anything shows it.
    trap([&] { offerInterruptedChange(); });
    trap([&] {
        // Products opens on start only when a factory for it has been registered.
        if (m_factories.contains(QStringLiteral("mnuDataProducts")))
            openForm(QStringLiteral("mnuDataProducts"), formProcedure(logged::form, logged::openProducts), true);
    });
    // The frame's title shows the catalogue path that ended up open.
    trap([&] { setWindowTitle(m_values.databasePath); });
    // A count made ahead of a catalogue the window did not show is of no more use.
    CountAhead::drop();
}

// The stored DBName wins; an empty or missing one falls back to the demo catalogue in the program
// folder, joined without adding a separator.
QString MainWindow::catalogueUsedLast(const AppValues &values)
{
    const QString fallback = values.programFolder + QStringLiteral("tavrodemo.db");
    const QString path = Settings::get(kSettings, QStringLiteral("DBName"), fallback);
    return path.isEmpty() ? fallback : path;
}

// Runs on every activation but acts only while restoreLabels is set, which load sets at its start:
// the first activation after load brings the View ticks into line with the bars and clears the
// flag.
void MainWindow::activate()
{
    Trap trap = Trap::silent();
    trap([&] {
        if (!m_values.restoreLabels)
            return;
        m_items.value(QStringLiteral("mnuViewStatusBar"))->setChecked(!statusBar()->isHidden());
        m_items.value(QStringLiteral("mnuButtonBar"))->setChecked(!m_toolbar->isHidden());
        m_values.restoreLabels = false;
    });
}

// Nothing is saved while minimised, so the minimised frame's position and size never replace the
// last normal ones.
void MainWindow::savePlacement()
{
    Trap trap(formProcedure(logged::form, logged::savePlacement));
    if (isMinimized())
        return;
    const QRect frame = geometry();
    // Pixels go back to twips, the inverse of the conversion in load, so the frame reopens where
    // it was.
    trap([&] { Settings::save(kSettings, QStringLiteral("MainLeft"), QString::number(Settings::pixelsToTwips(pos().x()))); });
    trap([&] { Settings::save(kSettings, QStringLiteral("MainTop"), QString::number(Settings::pixelsToTwips(pos().y()))); });
    trap([&] { Settings::save(kSettings, QStringLiteral("MainWidth"), QString::number(Settings::pixelsToTwips(frame.width()))); });
    trap([&] { Settings::save(kSettings, QStringLiteral("MainHeight"), QString::number(Settings::pixelsToTwips(frame.height()))); });
    trap([&] { Settings::save(kSettings, QStringLiteral("StatusVis"), Settings::fromBool(!statusBar()->isHidden())); });
    trap([&] { Settings::save(kSettings, QStringLiteral("ButtonVis"), Settings::fromBool(!m_toolbar->isHidden())); });
    trap([&] { Settings::save(kSettings, QStringLiteral("ButtonTxt"),
                              Settings::fromBool(m_items.value(QStringLiteral("mnuBText"))->isChecked())); });
    // DBName is what catalogueUsedLast reads at the next start.
    trap([&] { Settings::save(kSettings, QStringLiteral("DBName"), m_values.databasePath); });
    // Written last, after every key has been set.
    trap([&] { Settings::sync(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Children unload first; one that refuses to close keeps the frame open.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    // Placement is saved only once every child has closed and the frame is really going.
    savePlacement();
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    // The frame's own activation runs activate, which is what syncs the View ticks after load.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activate();
    QMainWindow::changeEvent(event);
}

// Called with a button's key. The command still runs only if enabled, even though a button for a
// disabled command is itself off.
void MainWindow::runToolbarButton(const QString &key)
{
    Trap trap = Trap::silent();
    QAction *command = m_keyCommands.value(key);
    if (!command)
        return; // a key that names no command does nothing
    Hourglass hourglass(true);
    trap([&] {
        if (command->isEnabled())
            command->trigger();
    });
}

// Reads the Button Text tick and shows or blanks every button's caption; null separator entries
// are skipped.
void MainWindow::applyButtonText()
{
    const bool show = m_items.value(QStringLiteral("mnuBText"))->isChecked();
    for (QToolButton *b : std::as_const(m_buttons)) {
        if (!b)
            continue;
        b->setText(show ? b->property("Tag").toString() : QString());
        b->setToolButtonStyle(show ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    }
}

// A checkable action flips its tick before triggered fires, so this reads the new state.
void MainWindow::toggleStatusBar()
{
    statusBar()->setVisible(m_items.value(QStringLiteral("mnuViewStatusBar"))->isChecked());
}

void MainWindow::toggleButtonBar()
{
    m_toolbar->setVisible(m_items.value(QStringLiteral("mnuButtonBar"))->isChecked());
}

void MainWindow::toggleButtonText()
{
    Trap trap(formProcedure(logged::form, logged::toggleButtonText));
    Hourglass hourglass(true);
    trap([&] { applyButtonText(); });
}

// Both Help commands share this message and differ only in the procedure name their trap reports
// under.
void MainWindow::showNoHelp(const QString &procedure)
{
    // The program has no help file; both Help commands say so.
    Trap trap(procedure);
    trap([&] {
        m_values.prompts->message(this,
            QStringLiteral("Unable to display Help Contents. There is no Help associated with this project."),
            Prompts::OkOnly | Prompts::Information, windowTitle());
    });
}

void MainWindow::showHelpContents() { showNoHelp(formProcedure(logged::form, logged::showHelpContents)); }

void MainWindow::searchHelp() { showNoHelp(formProcedure(logged::form, logged::searchHelp)); }

// tipFromMenu is true while the tip window loads and is reset after, whether or not it shows.
void MainWindow::showTipOfTheDay()
{
    Trap trap(formProcedure(logged::form, logged::showTipOfTheDay));
    trap([&] { m_values.tipFromMenu = true; });
    {
        Hourglass hourglass(true);
        trap([&] {
            auto *tip = new TipWindow(m_values, this);
            // With delete-on-close, closing a window whose load failed also frees it.
            tip->setAttribute(Qt::WA_DeleteOnClose);
            if (tip->load())
                tip->show();
            else
                tip->close();
        });
    }
    m_values.tipFromMenu = false;
}

void MainWindow::showAbout()
{
    Trap trap(formProcedure(logged::form, logged::showAbout));
    trap([&] {
        // Built on the stack and run modally, so it is destroyed when exec returns.
        AboutDialog about(m_values, this);
        {
            // The pointer is the hourglass while the box loads, the normal one while it shows.
            Hourglass hourglass(true);
            about.load();
        }
        about.exec();
    });
}

void MainWindow::showWebBrowser()
{
    Trap trap = Trap::silent();
    Hourglass hourglass(true);
    // The hook may be unset, in which case the menu item was also turned off in buildMenus.
    if (webViewHooks().openBrowser)
        trap([&] { webViewHooks().openBrowser(this, m_values, m_values.supplierWebAddress); });
}

namespace {
// Each report's template, and the table positions it reads from the catalogue.
struct ReportCommand
{
    // Joined directly to the program folder to form the template's path.
    const char *file;
    // Report 8, inventory.rpt, is at index 7 and reads positions 1 and 6.
    std::initializer_list<int> positions;
};
const ReportCommand kReports[10] = {
    {"cost1.rpt", {4}}, {"cost2.rpt", {4}}, {"cost3.rpt", {4}}, {"cost4.rpt", {4}}, {"cost5.rpt", {4}},
    {"retail.rpt", {4}}, {"catagory.rpt", {0, 4}}, {"inventory.rpt", {1, 6}}, {"orders.rpt", {0, 1, 2}},
    {"reorder.rpt", {4}},
};
} // namespace

// The number is one-based: report 1 reads kReports[0]. The wait cursor set here is removed in
// showReport.
void MainWindow::runReport(int number)
{
    Trap trap = Trap::silent();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const ReportCommand &report = kReports[number - 1];
    // Every run reads the catalogue open now, so a report after File > Open Database reads the new file.
    for (int position : report.positions)
        trap([&] { Report->setDataFiles(position, m_values.databasePath); });
    // The template path is set after the data files.
    trap([&] { Report->setReportFileName(m_values.programFolder + QString::fromLatin1(report.file)); });
    showReport();
}

// Runs the prepared report, then restores the cursor runReport overrode, even if a step failed in
// its trap.
void MainWindow::showReport()
{
    Trap trap = Trap::silent();
    trap([&] { Report->setDestination(0); });
    trap([&] { Report->setWindowControls(true); });
    trap([&] { Report->setAction(1); });
    QApplication::restoreOverrideCursor();
}

void MainWindow::closeActiveWindow()
{
    Trap trap = Trap::silent();
    // With no active child nothing happens; a child may still refuse to close.
    if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
        trap([&] { sub->close(); });
}

// close() goes through closeEvent, so a child that refuses to close keeps the program running.
void MainWindow::exitProgram()
{
    Trap trap(formProcedure(logged::form, logged::exitProgram));
    Hourglass hourglass(true);
    trap([&] { close(); });
}

void MainWindow::restoreFields()
{
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    if (!active)
        return;
    Hourglass hourglass(true);
    // Only children whose widget is a FieldRestorer take part; for any other the command does
    // nothing.
    if (auto *restorer = dynamic_cast<FieldRestorer *>(active->widget()))
        Trap::silent()([&] { restorer->restoreTextBoxes(); });
}

void MainWindow::restoreLabels()
{
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    if (!active)
        return;
    Hourglass hourglass(true);
    if (auto *restorer = dynamic_cast<FieldRestorer *>(active->widget()))
        Trap::silent()([&] { restorer->restoreLabelNames(); });
}

// A second factory for the same item replaces the first. Enabling the menu item also enables its
// tool bar button through enabledChanged.
void MainWindow::setChildFactory(const QString &menuItem, ChildFactory factory)
{
    m_factories.insert(menuItem, std::move(factory));
    if (QAction *a = m_items.value(menuItem))
        a->setEnabled(true);
}

// The frame wraps the widget and owns it from here; with delete-on-close, closing the child frees
// both.
QWidget *MainWindow::openChild(QWidget *child)
{
    QMdiSubWindow *sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Children sit at the top left corner of the frame's client area, at their natural size;
    // the area scrolls when the frame is smaller.
    sub->move(0, 0);
    child->show();
    // The frame takes its size hint after the child is shown.
    sub->resize(sub->sizeHint());
    sub->show();
    return child;
}

// An item with no factory does nothing; a factory that returns null opens no window. yield is
// passed on to the hourglass for the forms chosen in buildMenus.
void MainWindow::openForm(const QString &menuItem, const QString &procedure, bool yield)
{
    Trap trap(procedure);
    const ChildFactory factory = m_factories.value(menuItem);
    if (!factory)
        return;
    Hourglass hourglass(yield);
    trap([&] {
        if (QWidget *child = factory(m_values))
            openChild(child);
    });
}

} // namespace tavro
