/*
 * Builds the program's first screen. Main starts counting the products of the catalogue about to
 * be opened, shows the splash and forces it to paint, then builds the frame, gives it its
 * child-window makers and loads it. Next it prepares the tip of the day, closes the splash, shows
 * the frame and runs the tip modally over it. Each step runs in its own trap, so a step that fails
 * does not stop the ones after it; only building the frame itself happens outside a trap.
 */
#include "shell/startup.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "shell/mainwindow.h"
#include "shell/splashscreen.h"
#include "shell/tipwindow.h"
#include "base/programfolder.h"
#include "data/countahead.h"
#include "catalogue/productswindow.h"
#include "forms/categorieswindow.h"
#include "forms/setupwindow.h"
#include "forms/supplierwindow.h"
#include "trading/inventorywindow.h"
#include "trading/invoicewindow.h"
#include "trading/saleswindow.h"
#include "trading/reorderwindow.h"
#include "trading/stockcountwindow.h"
#include "trading/orderswindow.h"

#include <QApplication>
#include <QPointer>

namespace tavro {

void PrepareForm(QWidget *form, AppValues &values)
{
    Trap trap = Trap::silent();
    trap([&] { values.setProgramFolder(programFolder()); });
    // Children that set no font of their own already follow the form's font; nothing to copy.
    Q_UNUSED(form);
}

namespace {
// A maker for a window that must be loaded after it is built; the reorder and stock-count windows
// are made without a load call.
template <class Form>
MainWindow::ChildFactory recordWindow()
{
    return [](AppValues &values) -> QWidget * {
        auto *form = new Form(values);
        form->load();
        return form;
    };
}
} // namespace

void registerChildWindows(MainWindow &frame)
{
    frame.setChildFactory(QStringLiteral("mnuDataCatagory"), recordWindow<CategoriesWindow>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmSetup"), recordWindow<SetupWindow>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmSupplier"), recordWindow<SupplierWindow>());
    frame.setChildFactory(QStringLiteral("mnuDataProducts"), recordWindow<ProductsWindow>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmOrders"), recordWindow<OrdersWindow>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmInvoice"), recordWindow<InvoiceWindow>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmInventory"), recordWindow<InventoryWindow>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmSales"), recordWindow<SalesWindow>());
    frame.setChildFactory(QStringLiteral("mnuDataReorder"), [](AppValues &values) -> QWidget * { return new ReorderWindow(values); });
    frame.setChildFactory(QStringLiteral("mnuDataStockCount"), [](AppValues &values) -> QWidget * { return new StockCountWindow(values); });
}

std::unique_ptr<MainWindow> Main(AppValues &values)
{
    Trap trap(moduleProcedure(QStringLiteral("Main")));
    // The products of the catalogue about to be shown are counted while the frame is built.
    trap([&] {
        CountAhead::start(values.startingPath.isEmpty() ? MainWindow::catalogueUsedLast(values) : values.startingPath,
                          QStringLiteral("Products"));
    });
    QPointer<SplashScreen> splash;
    trap([&] {
        splash = new SplashScreen;
        splash->show();
        splash->repaint();
        // Lets the splash reach the screen before the frame's slower build holds up the event
        // loop.
        QCoreApplication::processEvents();
    });
    auto frame = std::make_unique<MainWindow>(values);
    trap([&] {
        registerChildWindows(*frame);
        frame->load();
    });
    QPointer<TipWindow> tip;
    // Kept apart from the pointer: a closed tip is only deleted later, so tip can still be set
    // after the window was closed.
    bool tipLoaded = false;
    trap([&] {
        tip = new TipWindow(values, frame.get());
        tip->setAttribute(Qt::WA_DeleteOnClose);
        tipLoaded = tip->load();
        if (!tipLoaded)
            tip->close();
    });
    trap([&] {
        // The splash is closed only once the frame and tip are built, so it covers the whole wait.
        if (splash)
            splash->close();
    });
    trap([&] { frame->show(); });
    // Tips switched off is what the user asked for: nothing to show, nothing to log.
    if (tipLoaded && tip) {
        trap([&] {
            tip->setModal(true);
            tip->exec();
        });
    }
    return frame;
}

} // namespace tavro
