#include "shell/startup.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "shell/frmmain.h"
#include "shell/frmsplash.h"
#include "shell/frmtip.h"
#include "base/programfolder.h"
#include "catalogue/products.h"
#include "forms/catagory.h"
#include "forms/frmsetup.h"
#include "forms/frmsupplier.h"
#include "trading/frminventory.h"
#include "trading/frminvoice.h"
#include "trading/frmsales.h"
#include "trading/frmorders.h"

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
template <class Form>
frmMain::ChildFactory recordWindow()
{
    return [](AppValues &values) -> QWidget * {
        auto *form = new Form(values);
        form->Form_Load();
        return form;
    };
}
} // namespace

void registerChildWindows(frmMain &frame)
{
    frame.setChildFactory(QStringLiteral("mnuDataCatagory"), recordWindow<Catagory>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmSetup"), recordWindow<frmSetup>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmSupplier"), recordWindow<frmSupplier>());
    frame.setChildFactory(QStringLiteral("mnuDataProducts"), recordWindow<Products>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmOrders"), recordWindow<frmOrders>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmInvoice"), recordWindow<frmInvoice>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmInventory"), recordWindow<frmInventory>());
    frame.setChildFactory(QStringLiteral("mnuDatafrmSales"), recordWindow<frmSales>());
}

std::unique_ptr<frmMain> Main(AppValues &values)
{
    Trap trap(moduleProcedure(QStringLiteral("Main")));
    QPointer<frmSplash> splash;
    trap([&] {
        splash = new frmSplash;
        splash->show();
        splash->repaint();
        QCoreApplication::processEvents();
    });
    auto frame = std::make_unique<frmMain>(values);
    trap([&] {
        registerChildWindows(*frame);
        frame->MDIForm_Load();
    });
    QPointer<frmTip> tip;
    bool tipLoaded = false;
    trap([&] {
        tip = new frmTip(values, frame.get());
        tip->setAttribute(Qt::WA_DeleteOnClose);
        tipLoaded = tip->Form_Load();
        if (!tipLoaded)
            tip->close();
    });
    trap([&] {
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
