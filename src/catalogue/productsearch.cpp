// What the Products window finds: the quick and the detailed search, and the commands that work
// on the products found (the import wizard, Delete All, Edit All Items).

#include "catalogue/productswindow.h"
#include "catalogue/productswindow_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/scancatcher.h"
#include "base/widgets/waitfor.h"
#include "base/widgets/webview.h"
#include "data/connection.h"
#include "data/criteria.h"
#include "import/importwizard.h"
#include "search/bulkeditwindow.h"
#include "search/searchwindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <memory>

namespace tavro {

using namespace productswindow;

void ProductsWindow::showHeldSearch()
{
    const Recordset *rs = recordset();
    if (!rs || !rs->isOpen() || rs->filter().isEmpty())
        return;
    lblStatus->setText(rs->recordCount() > 0 ? QString::number(rs->recordCount()) + QStringLiteral(" - Matches Found")
                                             : QStringLiteral("No Matches Found"));
}

void ProductsWindow::quickSearch()
{
    Trap trap(procedure(logged::quickSearch));
    if (!leaveRecord())
        return;
    const QString text = txtSrch->text();
    if (text.isEmpty()) {
        values().searchFilter.clear();
        findProducts();
        unsetCursor();
        return;
    }
    trap([&] {
        // A stock number typed (or scanned) whole goes to its product first; then the first that
        // contains the text, from the first record on; past the end when nothing matches, and
        // then back to the first.
        Recordset *const rs = recordset();
        Passing passing(*this);
        const QString code = ScanCatcher::cleaned(text);
        if (!code.isEmpty() && rs->findFirst(QStringLiteral("[StockNo] = ") + Criteria::quote(code)))
            return;
        if (rs->recordCount() > 0)
            rs->moveFirst();
        rs->find(QStringLiteral("[StockNo] like ") + Criteria::quote(QLatin1Char('*') + text + QLatin1Char('*')));
        if (rs->absolutePosition() < 1)
            rs->moveFirst();
    });
}

void ProductsWindow::findScanned(const QString &code)
{
    Trap trap(procedure(logged::quickSearch));
    Recordset *const rs = recordset();
    if (!rs || !rs->isOpen() || !leaveRecord())
        return;
    bool found = false;
    trap([&] {
        Passing passing(*this);
        found = rs->findFirst(QStringLiteral("[StockNo] = ") + Criteria::quote(code));
    });
    if (!found && trap.lastDescription().isEmpty()) {
        const QString search = values().searchFilter.isEmpty() ? QString() : QStringLiteral(" among the products the search shows");
        lblStatus->setText(QStringLiteral("No product has the stock number %1%2.").arg(code.left(60), search));
        QApplication::beep();
    }
}

void ProductsWindow::resetSearch()
{
    Trap trap(procedure(logged::resetSearch));
    if (!leaveRecord())
        return;
    values().searchFilter.clear();
    txtSrch->clear();
    quickSearch();
}

void ProductsWindow::findProducts()
{
    Trap trap(procedure(logged::findProducts));
    if (!leaveRecord())
        return;
    Hourglass hourglass(true);
    Recordset *const rs = recordset();
    if (!rs || !rs->isOpen())
        return;
    const QString filter = values().searchFilter;
    const bool gridShown = grddatagrid->isVisible();
    QString refused;
    {
        Passing passing(*this);
        if (filter.isEmpty()) {
            trap([&] { rs->setFilter(QString()); });
            if (gridShown)
                trap([&] { m_gridRS->setFilter(QString()); });
        } else if (!trap([&] { rs->setFilter(filter); })) {
            // A search the catalogue cannot read leaves every product shown, and says why.
            refused = trap.lastDescription();
            trap([&] { rs->setFilter(QString()); });
            if (gridShown)
                trap([&] { m_gridRS->setFilter(QString()); });
        } else if (gridShown) {
            trap([&] { m_gridRS->setFilter(filter); });
        }
        if (refused.isEmpty() && rs->recordCount() > 0) {
            if (values().sortText.isEmpty())
                values().sortText = QStringLiteral("StockNo");
            if (gridShown)
                trap([&] { m_gridRS->setSort(values().sortText); });
            trap([&] { rs->setSort(values().sortText); });
        }
    }
    if (!refused.isEmpty())
        lblStatus->setText(QStringLiteral("The search could not be used, so all products are shown: ") + refused);
    else
        showHeldSearch();
}

void ProductsWindow::detailedSearch()
{
    Trap trap(procedure(logged::detailedSearch));
    if (!leaveRecord())
        return;
    const QPointer<ProductsWindow> self(this);
    AppValues &shared = values();
    shared.detailedSearch = true;
    trap([&] {
        // The window may be closed while the search is open, taking its child with it.
        QPointer<SearchWindow> search = new SearchWindow(shared, this);
        search->setAttribute(Qt::WA_DeleteOnClose, false);
        search->load();
        search->exec();
        delete search.data();
    });
    shared.detailedSearch = false;
    if (!self || m_closed)
        return;
    findProducts();
    unsetCursor();
}

void ProductsWindow::openImportWizard() { openWizard(1); }

void ProductsWindow::openDeleteAll() { openWizard(0); }

void ProductsWindow::openWizard(int mode)
{
    Trap trap(procedure(mode == 1 ? QString::fromLatin1(logged::openImportWizard) : QString::fromLatin1(logged::openDeleteAll)));
    // The wizard writes the products this window shows: what was typed goes in first.
    if (refuseWhenReadOnly() || !leaveRecord() || !connection())
        return;
    const QPointer<ProductsWindow> self(this);
    AppValues &shared = values();   // the frame's, which outlives this window
    shared.wizardMode = mode;
    QPointer<ImportWizard> wizard = new ImportWizard(shared, connection()->path(), this);
    wizard->setShownSearch(recordset()->filter());
    wizard->setAttribute(Qt::WA_DeleteOnClose, false);
    wizard->load();
    wizard->show();
    waitUntil([&wizard] { return !wizard || !wizard->isVisible(); });
    if (wizard)
        wizard->deleteLater();
    if (!self || m_closed)
        return;
    reloadProducts();
}

void ProductsWindow::editAllItems()
{
    Trap trap(procedure(logged::editAllItems));
    // The bulk edit writes the products this window shows: what was typed goes in first.
    if (refuseWhenReadOnly() || !leaveRecord())
        return;
    const QPointer<ProductsWindow> self(this);
    AppValues &shared = values();   // the frame's, which outlives this window
    shared.bulkEditOpen = true;
    QPointer<BulkEditWindow> edit;
    trap([&] {
        edit = new BulkEditWindow(shared);
        edit->load();
        showChildWindow(this, edit);
    });
    // Nothing of this window is touched while it waits: it may be closed meanwhile.
    waitUntil([&shared, &edit] { return !shared.bulkEditOpen || !edit; }, edit);
    shared.bulkEditOpen = false;
    if (!self || m_closed)
        return;
    reloadProducts();
}

} // namespace tavro
