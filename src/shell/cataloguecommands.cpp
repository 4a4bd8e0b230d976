// The main window's commands on the catalogue file itself: open another, save a copy under another
// name, and undo the last bulk change (or an interrupted one found at the start).

#include "shell/mainwindow.h"
#include <climits>
#include <QStatusBar>
#include <QProgressDialog>
#include "import/tableexport.h"
#include "shell/mainwindow_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"
#include "catalogue/productswindow.h"
#include "data/bulkundo.h"
#include "data/cataloguecopy.h"
#include "data/connection.h"
#include "data/serverlink.h"
#include "import/catalogueconversion.h"
#include "import/databasesource.h"
#include "data/recordset.h"
#include "reports/labelsdialog.h"
#include "shell/busywindow.h"
#include "shell/historywindow.h"
#include "shell/peoplewindow.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/commanddenial.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace tavro {

using namespace mainwindow;

void MainWindow::showUndoBulk()
{
    QAction *undo = m_items.value(QStringLiteral("mnuUndoBulk"));
    std::optional<BulkUndo::Change> last;
    Trap::silent()([&] { last = BulkUndo(m_values.databasePath).last(); });
    undo->setEnabled(last.has_value());
    undo->setText(last ? QStringLiteral("Undo Last Bulk Change (%1, %2)").arg(last->name, last->started.toString(QStringLiteral("MM/dd/yyyy h:mm AP")))
                       : QStringLiteral("Undo Last Bulk Change"));
}

// Puts the catalogue back as it was before a change, and every window on it reads it again.
void MainWindow::undoChange(const BulkUndo::Change &change)
{
    Hourglass hourglass(true);
    try {
        Connection catalogue;
        catalogue.open(m_values.databasePath);
        BulkUndo(m_values.databasePath).restore(catalogue, change);
    } catch (const Failure &f) {
        m_values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Exclamation);
        return;
    }
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *products = qobject_cast<ProductsWindow *>(sub->widget()))
            products->reloadProducts();
}

void MainWindow::undoBulkChange()
{
    Trap trap(formProcedure(logged::form, logged::undoBulkChange));
    std::optional<BulkUndo::Change> last;
    trap([&] { last = BulkUndo(m_values.databasePath).last(); });
    if (!last)
        return;
    // What was typed in the open windows goes in first, and is then undone with the rest.
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *form = qobject_cast<RecordForm *>(sub->widget()))
            form->leaveRecord();
    QString question = QStringLiteral("Put the catalogue back as it was before \"%1\" of %2?\r\n"
                                      "Everything changed in it since then is lost.")
                           .arg(last->name, last->started.toString(QStringLiteral("MM/dd/yyyy h:mm AP")));
    // Saves made since the change ended (here, in another window, by another copy of the
    // program) would go with it: name them.
    bool refused = false;
    trap([&] {
        Connection catalogue;
        catalogue.open(m_values.databasePath);
        int all = 0;
        const QStringList since = BulkUndo(m_values.databasePath).writtenSince(catalogue, *last, 5, &all);
        // On a server other machines may have worked on those records: they are never taken
        // back, and the server refuses the undo (saying which they are) without asking.
        refused = catalogue.isServer() && all > 0;
        if (all > 0)
            question += QStringLiteral("\r\n\r\nThat includes %1 record%2 saved after it ended: %3%4.")
                            .arg(all)
                            .arg(all == 1 ? QString() : QStringLiteral("s"))
                            .arg(since.join(QStringLiteral(", ")))
                            .arg(all > since.size() ? QStringLiteral(" and %1 more").arg(all - since.size()) : QString());
    });
    if (!refused && m_values.prompts->message(this, question, Prompts::YesNo | Prompts::Question) != Prompts::Yes)
        return;
    undoChange(*last);
}

void MainWindow::offerInterruptedChange()
{
    BulkUndo undo(m_values.databasePath);
    Trap::silent()([&] { undo.tidy(); });
    const std::optional<BulkUndo::Change> cut = undo.interrupted();
    if (!cut)
        return;
    // How far it got is counted in the file itself: the records that differ from the copy.
    QString howFar = cut->progressText().isEmpty() ? QString() : QStringLiteral(" ") + cut->progressText();
    Trap::silent()([&] {
        Connection catalogue;
        catalogue.open(m_values.databasePath);
        const qint64 changed = undo.changedRecords(catalogue, *cut);
        if (changed >= 0)
            howFar = QStringLiteral(" %1 record%2 of the catalogue differ%3 from before it.")
                         .arg(changed)
                         .arg(changed == 1 ? QString() : QStringLiteral("s"))
                         .arg(changed == 1 ? QStringLiteral("s") : QString());
    });
    // A change that came to its end but could not note it (the disk was full) is told as such,
    // not as one the program stopped in.
    const QString what = cut->endNote.isEmpty()
        ? QStringLiteral("did not finish: the program stopped during it, and part of the catalogue may be changed.")
        : QStringLiteral("came to its end, but its end could not be noted (%1), and part of the catalogue may be changed.").arg(cut->endNote);
    const QString question = QStringLiteral("\"%1\", started %2, %3%4\r\n\r\nPut the catalogue back as it was before it? "
                                            "(No keeps what it did.)")
                                 .arg(cut->name, cut->started.toString(QStringLiteral("MM/dd/yyyy h:mm AP")), what, howFar);
    if (m_values.prompts->message(this, question, Prompts::YesNo | Prompts::Exclamation) == Prompts::Yes)
        undoChange(*cut);
    else
        undo.keep(*cut);
}

void MainWindow::openCatalogue()
{
    Trap trap = Trap::silent();
    trap([&] {
        const QString path = m_values.prompts->openFileName(this, QStringLiteral("Open Database"),
                                                            QFileInfo(m_values.databasePath).absolutePath(),
                                                            QStringLiteral("Catalogues (*.db);;Access Databases (*.mdb *.accdb);;All Files (*)"));
        if (path.isEmpty())
            return;
        const QString catalogue = catalogueFor(path);
        if (catalogue.isEmpty() || !canOpen(catalogue))
            return;
        // Windows already open keep their file; the ones opened from now on read this one.
        m_values.databasePath = catalogue;
        openForm(QStringLiteral("mnuDataProducts"), formProcedure(logged::form, logged::openCatalogue), true);
    });
    setWindowTitle(m_values.databasePath);
}

// A server address typed by the user; empty when cancelled, left as it was, or not an address
// (which is said).
QString MainWindow::askServerAddress(const QString &prompt, const QString &title, const QString &start)
{
    const QString typed = m_values.prompts->input(this, prompt, title, start).trimmed();
    if (typed.isEmpty() || typed == start)
        return QString();
    if (!ServerLink::isServerAddress(typed)) {
        m_values.prompts->message(this, QStringLiteral("\"%1\" is not the address of a server: it starts with postgresql://").arg(typed),
                                  Prompts::OkOnly | Prompts::Exclamation);
        return QString();
    }
    return typed;
}

// A catalogue on a database server: its address in libpq's own form. The password is asked for
// when the server wants one, and what is kept (the caption, the settings) is the address without it.
void MainWindow::openServerCatalogue()
{
    Trap trap = Trap::silent();
    trap([&] {
        const QString last = ServerLink::isServerAddress(m_values.databasePath) ? m_values.databasePath : QStringLiteral("postgresql://");
        const QString typed = askServerAddress(QStringLiteral("The address of the catalogue on the server, such as "
                                                              "postgresql://ann@shop-server:5432/shop"),
                                               QStringLiteral("Open Database On A Server"), last);
        if (typed.isEmpty() || !canOpenServer(typed))
            return;
        m_values.databasePath = ServerLink::shownAddress(typed);
        openForm(QStringLiteral("mnuDataProducts"), formProcedure(logged::form, logged::openCatalogue), true);
    });
    setWindowTitle(m_values.databasePath);
}

// An empty database becomes a catalogue only when the user says so; one that cannot be used
// is refused with the server's reason, and the catalogue open now stays the current one.
bool MainWindow::canOpenServer(const QString &address)
{
    try {
        if (isEmptyServerDatabase(address)
            && m_values.prompts->message(this, QStringLiteral("The database %1 holds no tables. Make a new catalogue in it?")
                                                   .arg(ServerLink::shownAddress(address)),
                                         Prompts::YesNo | Prompts::Question)
                   != Prompts::Yes)
            return false;
        Connection probe;
        probe.open(address, Connection::Access::Check);
        return true;
    } catch (const Failure &f) {
        m_values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Critical);
        return false;
    }
}

// A file that is not a catalogue is refused before any window is pointed at it, and the
// catalogue open now stays the current one. An empty file becomes a new catalogue only when
// its name says it is one; an empty text file chosen by mistake is left as it is.
bool MainWindow::canOpen(const QString &path)
{
    try {
        if (checkCatalogueFile(path) == CatalogueFileKind::Empty
            && QFileInfo(path).suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) != 0)
            throw Failure(ErrorNo::NotACatalogue,
                          QStringLiteral("\"%1\" is not a catalogue: it is empty.").arg(QFileInfo(path).fileName()));
        Connection probe;
        probe.open(path, Connection::Access::Check);
        return true;
    } catch (const Failure &f) {
        m_values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Exclamation);
        return false;
    }
}

// The catalogue to open for a chosen file: the file itself, or for an Access file the catalogue
// it is copied into once (beside it, asked first). Empty when nothing is to be opened.
QString MainWindow::catalogueFor(const QString &path)
{
    if (AccessFile::checkHeader(path) == AccessFile::Header::NotAccess)
        return path;
    const QString target = convertedCataloguePath(path);
    if (QFileInfo::exists(target))
        return target;
    const QPointer<MainWindow> self(this);
    const QString question = QStringLiteral("%1 is an Access database. It will be copied into a new catalogue %2 beside it; "
                                            "the Access file is not changed.\r\n\r\nCopy it now?")
                                 .arg(QFileInfo(path).fileName(), QFileInfo(target).fileName());
    if (m_values.prompts->message(this, question, Prompts::YesNo | Prompts::Question) != Prompts::Yes || !self)
        return QString();
    try {
        Hourglass hourglass(true);
        AccessFile file(path);
        convertToCatalogue(file, target, [&self] {
            yieldToEvents();
            return !self.isNull();
        });
    } catch (const Failure &failure) {
        if (self && !failure.description().isEmpty())
            m_values.prompts->message(this, failure.description(), Prompts::OkOnly | Prompts::Critical);
        return QString();
    }
    return self ? target : QString();
}

void MainWindow::saveCatalogueAs()
{
    Trap trap(formProcedure(logged::form, logged::saveCatalogueAs));
    // What was typed in the open windows goes into the file before it is copied.
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *form = qobject_cast<RecordForm *>(sub->widget()))
            form->leaveRecord();
    const QString folder = ServerLink::isServerAddress(m_values.databasePath) ? QDir::homePath() : QFileInfo(m_values.databasePath).absolutePath();
    QString target = m_values.prompts->saveFileName(this, QStringLiteral("Save As"), folder, QStringLiteral("DataBase Files (*.db)"));
    if (target.isEmpty())
        return;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".db");
    const QPointer<MainWindow> self(this);
    QPointer<BusyWindow> busy = new BusyWindow(m_values.databasePath, target, this);
    busy->show();
    Hourglass hourglass(true);
    QString failed;
    try {
        Connection source;
        source.open(m_values.databasePath);
        copyCatalogue(source, target, [&busy](int done, int total) {
            if (!busy)
                return false;   // the window was closed: stop
            busy->setProgress(done, total);
            yieldToEvents();
            return !busy.isNull();
        });
    } catch (const Failure &f) {
        failed = f.description();
        ReportError(formProcedure(logged::form, logged::saveCatalogueAs), f.number(), f.description());
    }
    if (busy)
        busy->close();
    if (self && !failed.isEmpty())
        m_values.prompts->message(this, failed, Prompts::OkOnly | Prompts::Exclamation);
}

void MainWindow::exportTable()
{
    Trap trap(formProcedure(logged::form, logged::exportTable));
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *form = qobject_cast<RecordForm *>(sub->widget()))
            form->leaveRecord();
    const QPointer<MainWindow> self(this);
    // The table of the window in front (its rows, all of them); the products the Products
    // window's search shows when it is in front, or when no record window is.
    QString table = QStringLiteral("Products");
    QString filter = m_values.searchFilter;
    if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
        if (auto *form = qobject_cast<RecordForm *>(sub->widget()); form && form->recordset() && form->recordset()->isOpen()
                                                                     && form->recordset()->table().compare(table, Qt::CaseInsensitive) != 0) {
            table = form->recordset()->table();
            filter.clear();
        }
    const QString title = QStringLiteral("Export ") + table;
    const QString folder = ServerLink::isServerAddress(m_values.databasePath) ? QDir::homePath() : QFileInfo(m_values.databasePath).absolutePath();
    QString target = m_values.prompts->saveFileName(this, title, folder,
                                                    QStringLiteral("Excel Workbook (*.xlsx);;Text Divided By Commas (*.csv)"));
    if (target.isEmpty() || !self)
        return;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".xlsx");
    const bool csv = QFileInfo(target).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0;
    QChar divider = QLatin1Char(',');
    if (csv) {
        const QString typed = m_values.prompts->input(this, QStringLiteral("Which divider between the fields: a comma, a semicolon, or Tab?"),
                                                      title, QStringLiteral(","));
        if (!self || typed.isEmpty())
            return;
        if (typed.trimmed().compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
            divider = QLatin1Char('\t');
        else if (typed.trimmed() == QLatin1String(";") || typed.trimmed() == QLatin1String(","))
            divider = typed.trimmed().at(0);
        else {
            m_values.prompts->message(this, QStringLiteral("Sorry, that is not a valid choice!"), Prompts::OkOnly | Prompts::Critical);
            return;
        }
    }
    QProgressDialog progress(QStringLiteral("Writing %1 to %2...").arg(table, QFileInfo(target).fileName()), QStringLiteral("Cancel"), 0, 1, this);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    TableExport::Result result;
    QString failed;
    try {
        Hourglass hourglass(true);
        Connection catalogue;
        catalogue.open(m_values.databasePath);
        result = TableExport::write(catalogue, table, filter, target,
                                    csv ? TableExport::Format::Csv : TableExport::Format::Xlsx, divider, [&](qint64 done, qint64 total) {
                                        progress.setMaximum(int(std::max<qint64>(1, std::min<qint64>(total, INT_MAX))));
                                        progress.setValue(int(std::min<qint64>(done, INT_MAX)));
                                        yieldToEvents();
                                        return self && !progress.wasCanceled();
                                    });
    } catch (const Failure &f) {
        failed = f.description();
        ReportError(formProcedure(logged::form, logged::exportTable), f.number(), f.description());
    }
    if (!self)
        return;
    progress.close();
    if (!failed.isEmpty()) {
        m_values.prompts->message(this, failed, Prompts::OkOnly | Prompts::Exclamation);
        return;
    }
    if (result.stopped) {
        statusBar()->showMessage(QStringLiteral("Export cancelled: nothing was written."), 8000);
        return;
    }
    const bool products = table.compare(QLatin1String("Products"), Qt::CaseInsensitive) == 0;
    QString done = QStringLiteral("%1 %2%3 written to %4.")
                       .arg(result.rows)
                       .arg(products ? QStringLiteral("product") : QStringLiteral("record"))
                       .arg(result.rows == 1 ? QString() : QStringLiteral("s"))
                       .arg(QDir::toNativeSeparators(target));
    if (result.cut > 0)
        done += QStringLiteral("\r\n%1 text%2 longer than a spreadsheet cell holds (32,767 characters) %3 cut there.")
                    .arg(result.cut)
                    .arg(result.cut == 1 ? QString() : QStringLiteral("s"))
                    .arg(result.cut == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    m_values.prompts->message(this, done, Prompts::OkOnly | Prompts::Information, title);
}

void MainWindow::printLabels()
{
    Trap trap(formProcedure(logged::form, logged::printLabels));
    const QPointer<MainWindow> self(this);
    LabelChoices choices;
    // The current product of the Products window, when it is open.
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *products = qobject_cast<ProductsWindow *>(sub->widget()); products && products->recordset() && products->recordset()->isOpen()) {
            products->leaveRecord();
            const Recordset *rs = products->recordset();
            if (!rs->bof() && !rs->eof())
                trap([&] {
                    choices.productPid = rs->value(QStringLiteral("PID")).toLongLong();
                    choices.productText = QStringLiteral("%1  %2").arg(rs->value(QStringLiteral("StockNo")).toString(),
                                                                       rs->value(QStringLiteral("ProdName")).toString().left(40));
                });
        }
    // The products the search shows (every product when there is none), in its order.
    const QString path = m_values.databasePath, filter = m_values.searchFilter;
    const QString sort = m_values.sortText.isEmpty() ? QStringLiteral("StockNo") : m_values.sortText;
    const auto openShown = [path, filter, sort](Connection &c, Recordset &rows) {
        c.open(path);
        rows.open(ProductsWindow::formStatement());
        if (!filter.isEmpty())
            rows.setFilter(filter);
        rows.setSort(sort);
    };
    if (!trap([&] {
            Hourglass hourglass(true);
            Connection c;
            Recordset rows(c);
            openShown(c, rows);
            choices.shownCount = rows.recordCount();
        }))
        return;
    AppValues &values = m_values;
    choices.shown = [openShown, &values, this] {
        QList<LabelDocument::Wanted> wanted;
        try {
            Hourglass hourglass(true);
            Connection c;
            Recordset rows(c);
            openShown(c, rows);
            if (rows.recordCount() > 0)
                for (rows.moveFirst(); !rows.eof(); rows.moveNext())
                    wanted.append({rows.value(QStringLiteral("PID")).toLongLong(), 1});
        } catch (const Failure &f) {
            values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Exclamation);
        }
        return wanted;
    };
    if (self)
        askAndShowLabels(m_values, m_mdi, choices);
}

// Moves a shop to a server: every record of the catalogue open now is copied into a database
// on the server, in one transaction, the row counts checked. The catalogue open now stays open.
void MainWindow::saveCatalogueOnServer()
{
    Trap trap(formProcedure(logged::form, logged::saveCatalogueAs));
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *form = qobject_cast<RecordForm *>(sub->widget()))
            form->leaveRecord();
    const QString typed = askServerAddress(QStringLiteral("The address of an empty database on the server to copy the catalogue into, such "
                                                          "as postgresql://ann@shop-server:5432/shop"),
                                           QStringLiteral("Save DataBase On A Server"), QStringLiteral("postgresql://"));
    if (typed.isEmpty())
        return;
    const QString shown = ServerLink::shownAddress(typed);
    const QPointer<MainWindow> self(this);
    QPointer<BusyWindow> busy = new BusyWindow(m_values.databasePath, shown, this);
    busy->show();
    Hourglass hourglass(true);
    QString said;
    try {
        Connection source, target;
        source.open(m_values.databasePath);
        target.open(typed);
        copyCatalogueRecords(source, target, [&busy](int done, int total) {
            if (!busy)
                return false;
            busy->setProgress(done, total);
            yieldToEvents();
            return !busy.isNull();
        });
        said = QStringLiteral("The catalogue was copied to %1. Open it there with File > Open Database On A Server.").arg(shown);
    } catch (const Failure &f) {
        said = f.description();
        ReportError(formProcedure(logged::form, logged::saveCatalogueAs), f.number(), f.description());
    }
    if (busy)
        busy->close();
    if (self)
        m_values.prompts->message(this, said, Prompts::OkOnly | Prompts::Information);
}

} // namespace tavro

namespace tavro {

void MainWindow::applyCatalogueRights()
{
    if (m_rightsOf == m_values.databasePath)
        return;
    Rights rights;
    bool server = false;
    Trap::silent()([&] {
        if (!ServerLink::isServerAddress(m_values.databasePath))
            return;
        server = true;
        Connection catalogue;
        catalogue.open(m_values.databasePath);
        rights = catalogue.rights();
    });
    m_rightsOf = m_values.databasePath;
    const QStringList costs{QStringLiteral("mnuR1"), QStringLiteral("mnuR2"), QStringLiteral("mnuR3"), QStringLiteral("mnuR4"),
                            QStringLiteral("mnuR5"), QStringLiteral("mnuR10"), QStringLiteral("mnuDataReorder")};
    for (const QString &name : costs + QStringList{QStringLiteral("mnuUndoBulk"), QStringLiteral("mnuHistory"), QStringLiteral("mnuPeople")})
        allowCommand(m_items.value(name));
    if (!rights.mayReadCosts())
        for (const QString &name : costs)
            denyCommand(m_items.value(name), rights.mayNot(QStringLiteral("see the products' costs")));
    if (!rights.mayChangeCatalogue())
        denyCommand(m_items.value(QStringLiteral("mnuUndoBulk")), rights.mayNot(QStringLiteral("undo a bulk change")));
    if (!rights.mayReadHistory())
        denyCommand(m_items.value(QStringLiteral("mnuHistory")), rights.mayNot(QStringLiteral("read the catalogue's history")));
    if (!server)
        denyCommand(m_items.value(QStringLiteral("mnuPeople")),
                    QStringLiteral("A catalogue file has no logins: it is one person's, and its file's permissions say who may use it."));
    else if (!rights.mayManagePeople())
        denyCommand(m_items.value(QStringLiteral("mnuPeople")), rights.mayNot(QStringLiteral("change who may use the catalogue: only an owner may")));
    showUndoBulk();
}

void MainWindow::showPeople()
{
    Trap trap(formProcedure(logged::form, logged::showPeople));
    trap([&] {
        auto *people = new PeopleWindow(m_values);
        people->load();
        showChildWindow(this, people);
    });
}

void MainWindow::showHistory()
{
    showHistoryOf(QString(), 0, QString());
}

void MainWindow::showHistoryOf(const QString &table, qint64 key, const QString &name)
{
    Trap trap(formProcedure(logged::form, logged::showHistory));
    trap([&] {
        auto *history = new HistoryWindow(m_values);
        if (!table.isEmpty())
            history->showRecord(table, key, name);
        history->load();
        showChildWindow(this, history);
    });
}

} // namespace tavro
