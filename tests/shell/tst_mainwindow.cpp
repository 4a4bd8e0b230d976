/*
 * Qt Test cases for MainWindow, the frame window, and for what its File, View and Tools commands
 * do to the catalogue. They cover placement and settings across a restart, the procedure names in
 * the error log, and catalogues opened from files, .mdb files and server addresses. They also
 * cover copies saved to a file or a server, bulk changes undone, products exported, paths given at
 * start and the browser window. Every test shares one ScriptedPrompts and one AppValues, prepared
 * in init by test::startFrameTest. A test scripts each expected message, input or file dialog in
 * the order it will come, then runs the command. cleanup fails the test whenever the script was
 * not used up cleanly.
 */
#include "base/appvalues.h"
#include "data/bulkundo.h"
#include "base/errors.h"
#include "import/tableexport.h"
#include "shell/mainwindow.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/serverlink.h"
#include "shell/tipwindow.h"
#include "catalogue/productswindow.h"
#include "forms/supplierwindow.h"
#include "search/bulkeditwindow.h"
#include "trading/orderswindow.h"
#include "shell/startup.h"
#include "fixtures/scriptedprompts.h"
#include "base/programfolder.h"
#include "base/settings.h"
#include "fixtures/testenv.h"
#include "fixtures/fixturecatalogue.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/webview.h"

#include <QAction>
#include <csignal>
#include <sys/resource.h>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

using namespace tavro;
using tavro::test::ScriptedPrompts;

class TestMainWindow : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    AppValues values;

    // Reads one Settings key and gives "<absent>" for a key never written, so a missing key can be
    // told from a saved one.
    static QString setting(const char *key) { return Settings::get(QStringLiteral("Settings"), QString::fromLatin1(key), QStringLiteral("<absent>")); }

private slots:
    void init()
    {
        // Every test hands the shared script and values to test::startFrameTest before it builds a
        // frame.
        test::startFrameTest(prompts, values);
    }
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    void firstRunUsesTheDefaults()
    {
        MainWindow frame(values);
        frame.load();
        // With nothing stored, integer division gives a position of 66,66 and a size of 433 by
        // 433.
        QCOMPARE(frame.pos(), QPoint(1000 / 15, 1000 / 15));
        QCOMPARE(frame.size(), QSize(6500 / 15, 6500 / 15));
        QVERIFY(!frame.statusBar()->isHidden());
        QVERIFY(!frame.toolbar()->isHidden());
        // The toolbar is checked by index: 18 entries, Products text at 3, the restore-text-boxes
        // tooltip at 14.
        QCOMPARE(frame.toolbarButtons().size(), 18);
        QCOMPARE(frame.toolbarButtons().at(3)->text(), QStringLiteral("Products"));
        QCOMPARE(frame.toolbarButtons().at(14)->toolTip(), QStringLiteral("Restore All Text Boxes To Visable"));
        // The demo catalogue in TAVRO_HOME is both the open path and the caption; pictures live in
        // its pictures subfolder with a trailing slash.
        const QString expected = qEnvironmentVariable("TAVRO_HOME") + QStringLiteral("/tavrodemo.db");
        QCOMPARE(values.databasePath, expected);
        QCOMPARE(frame.windowTitle(), expected);
        QCOMPARE(values.picturesFolder, qEnvironmentVariable("TAVRO_HOME") + QStringLiteral("/pictures/"));
    }

    void settingsSurviveARestart()
    {
        {
            // This frame is destroyed at the end of the inner scope, so the second frame sees only
            // what close() stored.
            MainWindow frame(values);
            frame.load();
            frame.move(200, 100);
            frame.resize(500, 400);
            frame.menuItem(QStringLiteral("mnuViewStatusBar"))->trigger();
            frame.menuItem(QStringLiteral("mnuBText"))->trigger();
            values.databasePath = QStringLiteral("/somewhere/else.db");
            frame.close();
        }
        // Each stored number is the pixel value times 15: 200 to 3000, 100 to 1500, 500 to 7500.
        // Toggling the status bar and button text once stores both as False.
        QCOMPARE(setting("MainLeft"), QStringLiteral("3000"));
        QCOMPARE(setting("MainTop"), QStringLiteral("1500"));
        QCOMPARE(setting("MainWidth"), QStringLiteral("7500"));
        QCOMPARE(setting("StatusVis"), QStringLiteral("False"));
        QCOMPARE(setting("ButtonVis"), QStringLiteral("True"));
        QCOMPARE(setting("ButtonTxt"), QStringLiteral("False"));
        QCOMPARE(setting("DBName"), QStringLiteral("/somewhere/else.db"));

        MainWindow again(values);
        again.load();
        // The reload takes its position from the stored numbers and starts with the status bar
        // hidden and its menu item unchecked.
        QCOMPARE(again.pos(), QPoint(200, 100));
        QVERIFY(again.statusBar()->isHidden());
        QVERIFY(!again.menuItem(QStringLiteral("mnuViewStatusBar"))->isChecked());
        again.menuItem(QStringLiteral("mnuViewStatusBar"))->trigger();   // the first click shows it
        QVERIFY(!again.statusBar()->isHidden());
        QVERIFY(!again.menuItem(QStringLiteral("mnuBText"))->isChecked());
        // Null entries are skipped; every real button shows no text, yet its tooltip remains.
        for (QToolButton *b : again.toolbarButtons()) {
            if (!b)
                continue;
            QVERIFY(b->text().isEmpty());
            QVERIFY(!b->toolTip().isEmpty());
        }
        QCOMPARE(again.windowTitle(), QStringLiteral("/somewhere/else.db"));
    }

    void aNewProgramFolderIsFilledLikeTheDefaultOne()
    {
        // TAVRO_HOME is set only around the programFolder() call and restored at once. The new
        // folder gets a trailing slash and the demo catalogue, tips file, pictures and Supplier
        // entries.
        const QByteArray before = qgetenv("TAVRO_HOME");
        const QString folder = test::scratchFolder() + QStringLiteral("/chosen home");
        qputenv("TAVRO_HOME", folder.toUtf8());
        const QString home = programFolder();
        qputenv("TAVRO_HOME", before);
        QCOMPARE(home, folder + QLatin1Char('/'));
        for (const char *name : {"tavrodemo.db", "TIPOFDAY.TXT", "pictures", "Supplier"})
            QVERIFY2(QFileInfo::exists(home + QLatin1String(name)), name);
    }

    void aStartWithTipsOffLogsNothing()
    {
        // The error log is removed before Main() runs, so any log found afterwards came from a
        // start with tips off and no path.
        Settings::save(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"), QStringLiteral("0"));
        QFile::remove(errorLogPath());
        values.databasePath.clear();
        std::unique_ptr<MainWindow> frame = Main(values);
        QVERIFY(frame);
        QVERIFY2(!QFileInfo::exists(errorLogPath()), qPrintable(test::readFile(errorLogPath())));
        frame->close();
    }

    // The error log names a failed command with the procedure names it has always written, so
    // that a shop's old logs and new ones read alike.
    void theLogNamesFailedCommandsAsItAlwaysHas_data()
    {
        // Each row loads one window on a file of 200 copies of a text line, which is not a
        // catalogue. The log must then hold CRLF, two spaces, "In", two spaces and the logged
        // name. The bulk edit window logs under Products with a lowercase form_load.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("logged");
        QTest::newRow("products") << "products" << "(Form) Products::Sub Form_Load";
        QTest::newRow("orders") << "orders" << "(Form) frmOrders::Sub Form_Load";
        QTest::newRow("supplier") << "supplier" << "(Form) frmSupplier::Sub Form_Load";
        QTest::newRow("bulk edit") << "bulk edit" << "(Form) Products::Sub form_load";
        QTest::newRow("orders refresh") << "orders refresh" << "(Form) frmOrders::Sub cmdRefresh_Click";
    }
    void theLogNamesFailedCommandsAsItAlwaysHas()
    {
        QFETCH(QString, window);
        QFETCH(QString, logged);
        QFile::remove(errorLogPath());
        // test::writeFile returns the path it wrote, which becomes the catalogue path every window
        // below loads.
        values.databasePath = test::writeFile(test::scratchFolder() + QStringLiteral("/not a catalogue.db"),
                                              QByteArray("these are not the pages of a catalogue\n").repeated(200));
        // shown owns whichever window is built, so that window is deleted when the row ends.
        std::unique_ptr<QWidget> shown;
        if (window == QLatin1String("products")) {
            auto *w = new ProductsWindow(values);
            shown.reset(w);
            w->load();
        } else if (window == QLatin1String("orders") || window == QLatin1String("orders refresh")) {
            auto *w = new OrdersWindow(values);
            shown.reset(w);
            w->load();
            // The orders refresh row also calls refresh() after load, and its name must appear in
            // the log.
            if (window == QLatin1String("orders refresh"))
                w->refresh();
        } else if (window == QLatin1String("supplier")) {
            auto *w = new SupplierWindow(values);
            shown.reset(w);
            w->load();
        } else {
            auto *w = new BulkEditWindow(values);
            shown.reset(w);
            w->load();
        }
        const QString log = test::readFile(errorLogPath());
        // The log is printed in full when the expected line is missing.
        QVERIFY2(log.contains(QStringLiteral("\r\n  In  ") + logged), qPrintable(log));
    }

    void emptyStoredPathFallsBackToTheDemo()
    {
        // An empty DBName falls back to the demo catalogue, and an unreadable MainLeft falls back
        // to 66 pixels (1000/15).
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), QString());
        Settings::save(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QStringLiteral("not a number"));
        MainWindow frame(values);
        frame.load();
        QVERIFY(values.databasePath.endsWith(QStringLiteral("/tavrodemo.db")));
        QCOMPARE(frame.pos().x(), 1000 / 15);
    }

    void exitWhileMinimisedWritesNothing()
    {
        // A minimised frame writes nothing at close: DBName keeps /kept.db and MainLeft stays
        // absent.
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), QStringLiteral("/kept.db"));
        MainWindow frame(values);
        frame.load();
        values.databasePath = QStringLiteral("/changed.db");
        frame.showMinimized();
        QVERIFY(frame.isMinimized());
        frame.close();
        QCOMPARE(setting("DBName"), QStringLiteral("/kept.db"));
        QCOMPARE(setting("MainLeft"), QStringLiteral("<absent>"));
    }

    void toolbarKeysRunTheirCommands()
    {
        MainWindow frame(values);
        frame.load();
        // An unknown key opens nothing; LIGHTON opens one visible TipWindow child and leaves
        // tipFromMenu false.
        frame.runToolbarButton(QStringLiteral("NO SUCH KEY"));
        QVERIFY(frame.findChildren<TipWindow *>().isEmpty());
        frame.runToolbarButton(QStringLiteral("LIGHTON"));
        const auto tips = frame.findChildren<TipWindow *>();
        QCOMPARE(tips.size(), 1);
        QVERIFY(tips.first()->isVisible());
        QVERIFY(!values.tipFromMenu);
        tips.first()->close();
    }

    void helpHasNoHelpFile_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("contents") << "mnuHelpContents";
        QTest::newRow("search") << "mnuHelpSearchForHelpOn";
    }
    void helpHasNoHelpFile()
    {
        QFETCH(QString, item);
        MainWindow frame(values);
        frame.load();
        // Both help items raise the same information message with the caption as its title, so it
        // is scripted before the trigger.
        prompts.expectMessage(
            QStringLiteral("Unable to display Help Contents. There is no Help associated with this project."),
            Prompts::Ok, Prompts::OkOnly | Prompts::Information, frame.windowTitle());
        frame.menuItem(item)->trigger();
    }

    void restoreCommandsActOnTheActiveProductsWindow()
    {
        const QString path = test::scratchFolder() + QStringLiteral("/frame.db");
        QFile::remove(path);
        Connection::createCatalogue(path);
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), path);
        // Stored HideText(12) False and LabelName(24) "List:" take effect when the Products window
        // opens during load, which needs registerChildWindows before it.
        Settings::save(QStringLiteral("Settings"), QStringLiteral("HideText(12)"), QStringLiteral("False"));
        Settings::save(QStringLiteral("Settings"), QStringLiteral("LabelName(24)"), QStringLiteral("List:"));
        MainWindow frame(values);
        registerChildWindows(frame);
        frame.load();                           // opens the Products window at start
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto *products = frame.findChild<ProductsWindow *>();
        QVERIFY(products);
        QTRY_VERIFY(products->txtFields(12)->isHidden());
        QCOMPARE(products->lblLabels(24)->text(), QStringLiteral("List:"));
        // The restore keys work on the active subwindow. Afterward box 12 is shown and stored as
        // "true", and label 24 reads and is stored as "Retail:".
        frame.mdiArea()->setActiveSubWindow(frame.mdiArea()->subWindowList().first());
        frame.runToolbarButton(QStringLiteral("RESTORE"));
        frame.runToolbarButton(QStringLiteral("RESTORELABELS"));
        QVERIFY(!products->txtFields(12)->isHidden());
        QCOMPARE(products->lblLabels(24)->text(), QStringLiteral("Retail:"));
        QCOMPARE(setting("HideText(12)"), QStringLiteral("true"));
        QCOMPARE(setting("LabelName(24)"), QStringLiteral("Retail:"));
        frame.close();
    }

    void restoreCommandsWithoutAChildChangeNothing()
    {
        // No child windows are registered, so no Products window exists. Both keys leave the
        // stored values alone and write no HideText(0).
        Settings::save(QStringLiteral("Settings"), QStringLiteral("HideText(7)"), QStringLiteral("False"));
        Settings::save(QStringLiteral("Settings"), QStringLiteral("LabelName(12)"), QStringLiteral("Remarks:"));
        MainWindow frame(values);
        frame.load();
        frame.runToolbarButton(QStringLiteral("RESTORE"));
        frame.runToolbarButton(QStringLiteral("RESTORELABELS"));
        QCOMPARE(setting("HideText(7)"), QStringLiteral("False"));
        QCOMPARE(setting("LabelName(12)"), QStringLiteral("Remarks:"));
        QCOMPARE(setting("HideText(0)"), QStringLiteral("<absent>"));
    }
    void exitWhileAWindowWaitsIsSafe_data()
    {
        QTest::addColumn<bool>("bulkEdit");
        QTest::newRow("Edit All Items open") << true;
        QTest::newRow("supplier pick open") << false;
    }
    void exitWhileAWindowWaitsIsSafe()
    {
        QFETCH(bool, bulkEdit);
        values.databasePath = test::productCatalogue();
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), values.databasePath);
        auto frame = std::make_unique<MainWindow>(values);
        registerChildWindows(*frame);
        frame->load();
        frame->show();
        QPointer<ProductsWindow> products = frame->findChild<ProductsWindow *>();
        QVERIFY(products);
        // File > Exit while the Products window waits for the bulk edit or the supplier window.
        QTimer::singleShot(150, frame.get(), [&] { frame->exitProgram(); });
        // The 150 ms timer can fire during these calls only because each waits in its own event
        // loop, so File > Exit runs while that window waits. Afterward the frame is hidden, the
        // Products window is deleted (the QPointer turns null) and bulkEditOpen is false.
        if (bulkEdit)
            products->editAllItems();
        else
            products->pickSupplier();
        QVERIFY(frame->isHidden());
        QTRY_VERIFY(!products);
        QVERIFY(!values.bulkEditOpen);
    }
    // A catalogue on a server, opened from the File menu: an empty database is made a catalogue
    // only when the user says so, the password is asked once and kept nowhere, and the next
    // start opens the same server catalogue.
    void openACatalogueOnAServer()
    {
        const QString file = test::productCatalogue();
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), file);
        // An empty database of a login with a password.
        const QString database = QStringLiteral("shop%1").arg(QCoreApplication::applicationPid());
        ServerLink admin(test::serverAddress());
        admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database), {}, QStringLiteral("setting up"));
        admin.run(QStringLiteral("CREATE DATABASE %1 OWNER tavro_password").arg(database), {}, QStringLiteral("setting up"));
        // The address is rewritten to log in as tavro_password, the owner of the new database,
        // instead of tavro.
        const QString address = test::serverAddress(database).replace(QStringLiteral("//tavro@"), QStringLiteral("//tavro_password@"));
        const QString prompt = QStringLiteral("The address of the catalogue on the server, such as postgresql://ann@shop-server:5432/shop");
        const QString question = QStringLiteral("The database %1 holds no tables. Make a new catalogue in it?").arg(address);
        {
            MainWindow frame(values);
            registerChildWindows(frame);
            frame.load();
            // Not a server address; then No to making a catalogue: nothing changes.
            prompts.expectInput(prompt, QStringLiteral("shop-server/shop"))
                .expectMessage(QStringLiteral("\"shop-server/shop\" is not the address of a server: it starts with postgresql://"));
            frame.openServerCatalogue();
            // A proper address brings the password question and then the offer to make a
            // catalogue. Answering No keeps the open file and leaves the server database empty.
            prompts.expectInput(prompt, address)
                .expectInput(QStringLiteral("The password for the catalogue at %1:").arg(address), QStringLiteral("right horse"))
                .expectMessage(question, Prompts::No);
            frame.openServerCatalogue();
            QCOMPARE(values.databasePath, file);
            QVERIFY(isEmptyServerDatabase(address));
            // Yes: the tables are made, a Products window opens on the server, the password is
            // not asked again (it was kept for this run), the caption shows the address.
            prompts.expectInput(prompt, address).expectMessage(question, Prompts::Yes);
            // The third try is scripted without the password question, because the one given
            // before is kept for this run. Yes makes the tables and switches the path and the
            // caption to the address, and a Products window appears once events run.
            frame.openServerCatalogue();
            QCOMPARE(values.databasePath, address);
            QCOMPARE(frame.windowTitle(), address);
            QTRY_VERIFY(frame.findChild<ProductsWindow *>());
            QVERIFY(prompts.done());
            frame.close();
        }
        // Closing stores the server address as DBName, and the password text appears nowhere in
        // the error log.
        QCOMPARE(setting("DBName"), address);
        QVERIFY(!test::readFile(errorLogPath()).contains("horse"));
        // The kept passwords are dropped before the next test.
        ServerLink::forgetPasswords();
    }

    // A shop moves the demo catalogue onto a server in one step, and a copy of the server's
    // comes back into a file with every table as it was.
    void moveACatalogueToAServerAndBack()
    {
        // test::newServerDatabase gives the address of an empty server database. Copying the demo
        // into it leaves values.databasePath on the demo file, and the StockNo column, ordered by
        // PID, matches on both sides.
        const QString server = test::newServerDatabase();
        MainWindow frame(values);
        registerChildWindows(frame);
        frame.load();
        const QString demo = values.databasePath;
        QVERIFY(demo.endsWith(QStringLiteral("tavrodemo.db")));
        prompts
            .expectInput(QStringLiteral("The address of an empty database on the server to copy the catalogue into, such as "
                                        "postgresql://ann@shop-server:5432/shop"),
                         server)
            .expectMessage(QStringLiteral("The catalogue was copied to %1. Open it there with File > Open Database On A Server.").arg(server),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information);
        frame.saveCatalogueOnServer();
        QCOMPARE(values.databasePath, demo);
        QCOMPARE(test::column(server, QStringLiteral("SELECT StockNo FROM Products ORDER BY PID")),
                 test::column(demo, QStringLiteral("SELECT StockNo FROM Products ORDER BY PID")));

        // From the server, File > Save DataBase As writes a catalogue file again: every table of
        // it holds what the demo's does, row for row.
        values.databasePath = server;
        // With the server as the open catalogue, Save As writes a file, and no -wal file may be
        // left beside the copy.
        const QString copy = test::scratchFolder() + QStringLiteral("/from the server.db");
        QFile::remove(copy);
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, copy);
        frame.saveCatalogueAs();
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-wal")));
        // Every schema table is compared whole, ordered by rowid, with | between fields, newlines
        // between rows and <null> for nulls, so a null never matches an empty text.
        for (const QString &table : Schema::tableNames()) {
            const QString all = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(Schema::quoteIdentifier(table));
            QCOMPARE(test::joined(copy, all, QStringLiteral("|"), QStringLiteral("\n"), QStringLiteral("<null>")),
                     test::joined(demo, all, QStringLiteral("|"), QStringLiteral("\n"), QStringLiteral("<null>")));
            // Every demo table except Setup must hold rows, so each of those comparisons covers
            // real data.
            QVERIFY2(test::scalar(demo, QStringLiteral("SELECT count(*) FROM %1").arg(Schema::quoteIdentifier(table))).toInt() > 0
                         || table == QLatin1String("Setup"),
                     qPrintable(table));
        }
    }

    void openDatabaseAndSaveACopy()
    {
        // Two separate copies of the fixture catalogue; the second's product A1 is renamed so
        // windows on the two files can be told apart.
        const QString first = test::productCatalogue();
        const QString second = test::productCatalogue();
        test::exec(second, QStringLiteral("UPDATE Products SET ProdName = 'Second file' WHERE StockNo = 'A1'"));
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), first);
        auto frame = std::make_unique<MainWindow>(values);
        registerChildWindows(*frame);
        frame->load();
        frame->show();
        // Lists the Products windows among the frame's subwindows, read afresh on each call.
        auto products = [&] {
            QList<ProductsWindow *> all;
            for (QMdiSubWindow *sub : frame->mdiArea()->subWindowList())
                if (auto *p = qobject_cast<ProductsWindow *>(sub->widget()))
                    all << p;
            return all;
        };
        QCOMPARE(products().size(), 1);
        // Cancel changes nothing.
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, QString());
        // Answering the open dialog with no file keeps the path and the single window.
        frame->openCatalogue();
        QCOMPARE(values.databasePath, first);
        QCOMPARE(products().size(), 1);
        // A second file: a second window on it, the first window still on its own.
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, second);
        // The second file opens in a new window beside the first. Field 22 shows "Lamp shade" in
        // one and "Second file" in the other, and the names are sorted so the window order does
        // not matter.
        frame->openCatalogue();
        QCOMPARE(frame->windowTitle(), second);
        QCOMPARE(products().size(), 2);
        QStringList names;
        for (ProductsWindow *p : products())
            names << p->fieldText(22);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("Lamp shade"), QStringLiteral("Second file")}));

        // Save As while the windows are open, with something typed and not yet saved.
        ProductsWindow *active = products().constLast();
        // Text typed in field 21 of the last window and not yet saved still reaches the copy, as
        // ProdDesc of A1. The copy replaces an older file of that name, passes the integrity
        // check, holds 8 products, and the program stays on the second file.
        active->setFieldText(21, QStringLiteral("typed, not saved"));
        const QString copy = test::scratchFolder() + QStringLiteral("/copy of second.db");
        test::writeFile(copy, "an older file of that name");
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, copy);
        frame->saveCatalogueAs();
        QCOMPARE(test::scalar(copy, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(test::scalar(copy, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 8);
        QCOMPARE(test::scalar(copy, QStringLiteral("SELECT ProdName || '/' || ProdDesc FROM Products WHERE StockNo = 'A1'")).toString(),
                 QStringLiteral("Second file/typed, not saved"));
        QCOMPARE(values.databasePath, second);                   // the program goes on with its file

        // Where nothing can be written, and onto the catalogue itself: a message, both files as they were.
        const QByteArray before = test::readFile(second);
        // Save As refuses a folder that does not exist and the open catalogue itself, each with an
        // exclamation message and nothing written.
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, QStringLiteral("/no such folder/tavro copy.db"))
            .expectMessage(QStringLiteral("The catalogue could not be saved as \"/no such folder/tavro copy.db\": the folder does not exist."),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        frame->saveCatalogueAs();
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, second)
            .expectMessage(QStringLiteral("The catalogue could not be saved as \"%1\": that is the catalogue itself. Choose another name.")
                               .arg(second),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        frame->saveCatalogueAs();
        // Nor onto its log, shared memory or journal, which are part of it.
        for (const char *part : {"-wal", "-shm", "-journal"}) {
            prompts.expectFile(ScriptedPrompts::Kind::SaveFile, second + QLatin1String(part))
                .expectMessage(QStringLiteral("The catalogue could not be saved as \"%1%2\": that file belongs to the open catalogue. "
                                              "Choose another name.")
                                   .arg(second, QLatin1String(part)),
                               Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
            frame->saveCatalogueAs();
        }
        // After every refusal, no journal file exists, the catalogue is byte for byte as it was,
        // and the missing folder was not created.
        QVERIFY(!QFileInfo::exists(second + QStringLiteral("-journal")));
        QCOMPARE(test::readFile(second), before);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/no such folder")));

        frame->closeActiveWindow();                           // closes the active window
        QCOMPARE(products().size(), 1);
        frame->close();
    }

    // An Access file is copied once into a catalogue beside it (asked first); one that is not a
    // catalogue, or cannot be read, gets its message and nothing opens.
    void openingAnAccessFile_data()
    {
        // The declined row expects only the copy question. The two accepted rows, one for an .mdb
        // with none of the catalogue's tables and one for a damaged .mdb, also expect the critical
        // message in the third column.
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("declined") << "good/jet4_types.mdb" << int(Prompts::No) << "";
        QTest::newRow("not a catalogue") << "good/jet4_types.mdb" << int(Prompts::Yes)
                                         << "This file has none of a catalogue's tables (Products, Supplier, Catagory, Setup, Inventory, Sales, Orders, Invoice), "
                                            "so it cannot be opened as one. Bring its products in with Add Options, Import From Data Base, instead.";
        QTest::newRow("damaged") << "damaged/corrupt_jet3_catalog.mdb" << int(Prompts::Yes)
                                 << "This file could not be read as an Access database: the reader gave up (offset 8796093007872 is beyond EOF). "
                                    "The file is probably damaged. Access's Compact and Repair may mend it; or save the table from Access as "
                                    "a text file and bring it in with Text Files.";
    }
    void openingAnAccessFile()
    {
        QFETCH(QString, sample);
        QFETCH(int, answer);
        QFETCH(QString, message);
        const QString first = test::productCatalogue();
        values.databasePath = first;
        // The sample is copied into the scratch folder as old shop.mdb, so the converted old
        // shop.db would land beside it there; both are removed first.
        const QString access = test::scratchFolder() + QStringLiteral("/old shop.mdb");
        QFile::remove(access);
        QVERIFY(QFile::copy(QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/") + sample, access));
        const QString converted = test::scratchFolder() + QStringLiteral("/old shop.db");
        QFile::remove(converted);
        MainWindow frame(values);
        registerChildWindows(frame);
        // The copy question names both files and comes with Yes/No buttons and a question icon;
        // its answer is taken from the row.
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, access)
            .expectMessage(QStringLiteral("old shop.mdb is an Access database. It will be copied into a new catalogue old shop.db beside it; "
                                          "the Access file is not changed.\r\n\r\nCopy it now?"),
                           Prompts::Answer(answer), Prompts::YesNo | Prompts::Question);
        if (!message.isEmpty())
            prompts.expectMessage(message, Prompts::Ok, Prompts::OkOnly | Prompts::Critical);
        frame.openCatalogue();
        // No row opens anything: the path stays on the first catalogue, no subwindow exists, and
        // neither old shop.db nor its .converting work file is left.
        QCOMPARE(values.databasePath, first);
        QVERIFY(frame.mdiArea()->subWindowList().isEmpty());
        QVERIFY(!QFileInfo::exists(converted));
        QVERIFY(!QFileInfo::exists(converted + QStringLiteral(".converting")));

        // Copied before: the catalogue beside it opens without a question.
        QFile::copy(first, converted);
        // Once old shop.db exists beside the .mdb, opening the .mdb opens that file with no
        // question.
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, access);
        frame.openCatalogue();
        QCOMPARE(values.databasePath, converted);
    }

    // Tools > Undo Last Bulk Change names the change, asks, and puts the catalogue back; a change
    // the program stopped in is offered for undo at the next start.
    void bulkChangesAreUndone()
    {
        // The Connection and BulkUndo are scoped, so both are gone before the frame uses the file.
        const QString path = test::productCatalogue();
        values.databasePath = path;
        {
            Connection c;
            c.open(path);
            BulkUndo undo(path);
            // begin records the catalogue before a change labelled Delete All; finish marks it
            // complete after every product is deleted.
            QVERIFY(undo.begin(c, QStringLiteral("Delete All")));
            test::exec(path, QStringLiteral("DELETE FROM Products"));
            undo.finish();
        }
        MainWindow frame(values);
        // The frame is never loaded here, yet the mnuUndoBulk action must already exist.
        QAction *item = frame.findChild<QAction *>(QStringLiteral("mnuUndoBulk"));
        QVERIFY(item);
        // The question quotes the label and the start time read back from BulkUndo(path).last().
        // Yes brings back all 8 products, and last() is empty afterwards.
        prompts.expectMessage(QStringLiteral("Put the catalogue back as it was before \"Delete All\" of %1?\r\n"
                                             "Everything changed in it since then is lost.")
                                  .arg(BulkUndo(path).last()->started.toString(QStringLiteral("MM/dd/yyyy h:mm AP"))),
                              Prompts::Yes, Prompts::YesNo | Prompts::Question);
        frame.undoBulkChange();
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT COUNT(*) FROM Products")).toInt(), 8);
        QVERIFY(!BulkUndo(path).last());

        // Stopped in the middle of a bulk edit: at the next start the program says so.
        {
            // finish is never called, so the journal is left as if the program had stopped. The
            // update touches products with PID below 4, and the message counts 3 records.
            Connection c;
            c.open(path);
            BulkUndo undo(path);
            QVERIFY(undo.begin(c, QStringLiteral("Edit All Items")));
            test::exec(path, QStringLiteral("UPDATE Products SET Notes = 'half' WHERE PID < 4"));
        }
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), path);
        // How far it got is counted in the file: three products differ from the copy.
        prompts.expectMessage(QStringLiteral("\"Edit All Items\", started %1, did not finish: the program stopped during it, and part of the "
                                             "catalogue may be changed. 3 records of the catalogue differ from before it.\r\n\r\nPut the "
                                             "catalogue back as it was before it? (No keeps what it did.)")
                                  .arg(BulkUndo(path).interrupted()->started.toString(QStringLiteral("MM/dd/yyyy h:mm AP"))),
                              Prompts::Yes, Prompts::YesNo | Prompts::Exclamation);
        // Loading with DBName on this catalogue asks at start. Yes removes every "half" note and
        // clears the interrupted record.
        MainWindow next(values);
        next.load();
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT COUNT(*) FROM Products WHERE Notes = 'half'")).toInt(), 0);
        QVERIFY(!BulkUndo(path).interrupted());

        // An import that came to its end on a full disk, which could not note its end: the next
        // start says so (not that the program stopped), and still offers to put it back. (The
        // system's file size limit makes the writes fail as a full disk does.)
        {
            // This change is finished, but the undo journal cannot be written while the file size
            // limit is tight.
            Connection c;
            c.open(path);
            BulkUndo undo(path);
            QVERIFY(undo.begin(c, QStringLiteral("Price Lists")));
            test::exec(path, QStringLiteral("UPDATE Products SET Notes = 'imported' WHERE PID < 3"));
            ::signal(SIGXFSZ, SIG_IGN);
            // SIGXFSZ is ignored so that a write past the limit fails with an error instead of
            // ending the process. The soft limit is lowered to 100 bytes with the hard limit kept,
            // only while finish(&c) runs, and then restored.
            rlimit was {};
            ::getrlimit(RLIMIT_FSIZE, &was);
            const rlimit tight{rlim_t(100), was.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &tight);
            undo.finish(&c);
            ::setrlimit(RLIMIT_FSIZE, &was);
        }
        // This start's message says the change came to its end but its end could not be noted, and
        // it counts 2 records. Answering No keeps both "imported" notes, and the interrupted
        // record is cleared all the same.
        prompts.expectMessage(QStringLiteral("\"Price Lists\", started %1, came to its end, but its end could not be noted (the undo journal could "
                                             "not be written; the disk may have been full), "
                                             "and part of the catalogue may be changed. 2 records of the catalogue differ from before it."
                                             "\r\n\r\nPut the catalogue back as it was before it? (No keeps what it did.)")
                                  .arg(BulkUndo(path).interrupted()->started.toString(QStringLiteral("MM/dd/yyyy h:mm AP"))),
                              Prompts::No, Prompts::YesNo | Prompts::Exclamation);
        MainWindow third(values);
        third.load();
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT COUNT(*) FROM Products WHERE Notes = 'imported'")).toInt(), 2);
        QVERIFY(!BulkUndo(path).interrupted());
    }

    // File > Export Products writes what the Products window's search finds, as a CSV file a
    // spreadsheet opens right (a byte-order mark, CRLF, quotes where needed, the divider
    // chosen), or as a workbook.
    void productsAreExported()
    {
        const QString path = test::productCatalogue();
        values.databasePath = path;
        // values.searchFilter limits the export to the 3 products the search finds.
        values.searchFilter = QStringLiteral("Retail > '20'");
        MainWindow frame(values);
        const QString csv = test::scratchFolder() + QStringLiteral("/export.csv");
        QFile::remove(csv);
        // For the .csv name the divider is asked and answered with a semicolon; for the .xlsx name
        // below, no divider question is scripted.
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, csv)
            .expectInput(QStringLiteral("Which divider between the fields: a comma, a semicolon, or Tab?"), QStringLiteral(";"))
            .expectMessage(QStringLiteral("3 products written to %1.").arg(csv), Prompts::Ok, Prompts::OkOnly | Prompts::Information);
        frame.exportTable();
        const QByteArray written = test::readFile(csv);
        // The file starts with a three-byte prefix and then the semicolon-separated header. Four
        // CRLF line ends are the header plus the 3 rows.
        QVERIFY(written.startsWith("\xEF\xBB\xBFPID;Supplier;StockNo;ProdName;"));
        QCOMPARE(written.count("\r\n"), 4);
        QVERIFY2(written.contains("AB12-X;Desk lamp;Lamp with clamp;") && written.contains(";35;"), written.constData());
        QVERIFY(!written.contains("Lamp shade"));   // not found by the search

        const QString book = test::scratchFolder() + QStringLiteral("/export.xlsx");
        QFile::remove(book);
        // With the filter cleared, all 8 products go to the workbook, whose first two bytes are
        // checked.
        values.searchFilter.clear();
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, book)
            .expectMessage(QStringLiteral("8 products written to %1.").arg(book), Prompts::Ok, Prompts::OkOnly | Prompts::Information);
        frame.exportTable();
        QVERIFY(test::readFile(book).startsWith("PK"));

        // Another table, its every record; a supplier's web password is never written.
        test::exec(path, QStringLiteral("UPDATE Supplier SET UserName = 'shop', PassWord = 'secret horse' WHERE Name = 'Zed'"));
        // TableExport::write is called directly on a Connection for the whole Supplier table and
        // reports 3 rows.
        const QString suppliers = test::scratchFolder() + QStringLiteral("/suppliers.csv");
        {
            Connection c;
            c.open(path);
            QCOMPARE(TableExport::write(c, QStringLiteral("Supplier"), QString(), suppliers, TableExport::Format::Csv).rows, 3);
        }
        const QByteArray listed = test::readFile(suppliers);
        // The header runs from UserName straight to TaxRate with no PassWord column, no PassWord
        // value is written, and no hidden .export work file is left in the scratch folder.
        QVERIFY(listed.contains(",UserName,TaxRate\r\n") && listed.contains("shop"));
        QVERIFY(!listed.contains("secret") && !listed.contains("PassWord"));
        QVERIFY(QDir(test::scratchFolder()).entryList({QStringLiteral(".export*")}, QDir::Hidden | QDir::Files).isEmpty());
    }

    void aCatalogueNamedOnTheCommandLineIsOpened()
    {
        // A path given at start wins over the stored DBName, becomes the caption, and is cleared
        // from values.startingPath once used.
        const QString named = test::productCatalogue();
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), QStringLiteral("/somewhere/else.db"));
        values.startingPath = named;
        MainWindow frame(values);
        frame.load();
        QCOMPARE(values.databasePath, named);
        QCOMPARE(frame.windowTitle(), named);
        QVERIFY(values.startingPath.isEmpty());
    }

    // A server's address on the command line opens the catalogue there; one that cannot be
    // reached is said plainly, and the catalogue used last opens (and stays the one kept).
    void aServerNamedOnTheCommandLineIsOpened()
    {
        const QString file = test::productCatalogue();
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), file);
        // The new server database is opened once through a Connection, in its own scope, before
        // the frame starts.
        const QString address = test::newServerDatabase();
        {
            Connection c;
            c.open(address);
        }
        values.startingPath = address;
        {
            MainWindow frame(values);
            frame.load();
            // The path kept and shown is ServerLink::shownAddress of the address, not the address
            // as given. Checking the prompts here ties any stray prompt to this first half.
            QCOMPARE(values.databasePath, ServerLink::shownAddress(address));
            QCOMPARE(frame.windowTitle(), ServerLink::shownAddress(address));
            QVERIFY2(prompts.done(), qPrintable(prompts.problems()));
        }
        const QString away = QStringLiteral("postgresql://tavro@127.0.0.1:1/shop");
        const Failure unreachable = test::failureOf([&] { isEmptyServerDatabase(away); });
        QVERIFY(unreachable.number() != 0);
        prompts.expectMessage(unreachable.description(), Prompts::Ok, Prompts::OkOnly | Prompts::Critical);
        // The path is cleared so that the file that opens can only come from the stored DBName.
        values.databasePath.clear();
        values.startingPath = away;
        MainWindow frame(values);
        frame.load();
        QCOMPARE(values.databasePath, file);
        QVERIFY2(prompts.done(), qPrintable(prompts.problems()));
    }

    // View > Web Browser opens the browser inside the frame, where File > Exit closes it too.
    void theBrowserIsAChildOfTheFrame()
    {
        // The browser hook is replaced by one that makes a plain widget deleted on close and shows
        // it through showChildWindow. The hook is cleared right after use.
        values.databasePath = test::productCatalogue();
        QPointer<QWidget> browser;
        webViewHooks().openBrowser = [&browser](QWidget *owner, AppValues &, const QString &) {
            browser = new QWidget;
            browser->setAttribute(Qt::WA_DeleteOnClose);
            showChildWindow(owner, browser);
        };
        MainWindow frame(values);
        frame.load();
        frame.show();
        frame.showWebBrowser();
        webViewHooks().openBrowser = nullptr;
        // The widget is not a top-level window: its parent is a subwindow of the frame's MDI area.
        // exitProgram closes it, and the QPointer turns null once it is deleted.
        QVERIFY(browser);
        QVERIFY(!browser->isWindow());
        QCOMPARE(qobject_cast<QMdiSubWindow *>(browser->parentWidget())->mdiArea(), frame.mdiArea());
        frame.exitProgram();
        QTRY_VERIFY(!browser);
    }

    // An Access file named on the command line is treated as File > Open Database treats it:
    // asked about, and when it cannot become a catalogue the one used last opens and is kept.
    void anAccessFileNamedOnTheCommandLineIsAskedAbout()
    {
        // The prompts are scripted before the frame exists because load itself asks: first the
        // copy question, answered Yes, then the not-a-catalogue message.
        const QString stored = test::productCatalogue();
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), stored);
        const QString access = test::scratchFolder() + QStringLiteral("/named.mdb");
        QFile::remove(access);
        QVERIFY(QFile::copy(QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/good/jet4_types.mdb"), access));
        values.startingPath = access;
        prompts
            .expectMessage(QStringLiteral("named.mdb is an Access database. It will be copied into a new catalogue named.db beside it; "
                                          "the Access file is not changed.\r\n\r\nCopy it now?"),
                           Prompts::Yes, Prompts::YesNo | Prompts::Question)
            .expectMessage(QStringLiteral("This file has none of a catalogue's tables (Products, Supplier, Catagory, Setup, Inventory, Sales, "
                                          "Orders, Invoice), so it cannot be opened as one. Bring its products in with Add Options, Import "
                                          "From Data Base, instead."),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Critical);
        {
            MainWindow frame(values);
            registerChildWindows(frame);
            frame.load();
            // After the refusal the stored catalogue is open in one subwindow. DBName still names
            // it after close, and no named.db is left.
            QCOMPARE(values.databasePath, stored);
            QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);
            frame.close();
        }
        QCOMPARE(Settings::get(QStringLiteral("Settings"), QStringLiteral("DBName")), stored);
        QVERIFY(!QFileInfo::exists(test::scratchFolder() + QStringLiteral("/named.db")));
    }
};

// The .moc include below supplies the meta-object code for the Q_OBJECT class declared in this
// file.
TAVRO_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
