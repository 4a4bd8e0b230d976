/*
 * Qt Test cases for frmMain, the frame window. They cover how MDIForm_Load places the frame and
 * picks its catalogue, what closing it writes to the Settings section and reads back at the next
 * load, and how its toolbar keys and menu items dispatch. Every test shares one ScriptedPrompts
 * and one AppValues: init clears the stored settings, resets the script and points values.prompts
 * at it. cleanup fails the test with prompts.problems() whenever prompts.done() is false. Each
 * test builds its frame over the same values and calls MDIForm_Load before inspecting it; where a
 * Products window is wanted, registerChildWindows is called on the frame before the load.
 */
#include "base/appvalues.h"
#include "base/errors.h"
#include "shell/frmmain.h"
#include "data/connection.h"
#include "shell/frmtip.h"
#include "catalogue/products.h"
#include "shell/startup.h"
#include "fixtures/scriptedprompts.h"
#include "base/programfolder.h"
#include "base/settings.h"
#include "fixtures/testenv.h"
#include "fixtures/fixturecatalogue.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

using namespace tavro;
using tavro::test::ScriptedPrompts;

class TestFrmMain : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    AppValues values;

    // Reads one key of the Settings section and gives "<absent>" when the key was never written,
    // so an assertion can tell a key not saved from one saved with a value.
    static QString setting(const char *key) { return Settings::get(QStringLiteral("Settings"), QString::fromLatin1(key), QStringLiteral("<absent>")); }

private slots:
    void init()
    {
        // Every test starts with no stored settings, so a load takes the first-run defaults unless
        // the test saves keys first.
        test::clearSettings();
        prompts.reset();
        // The frame asks its questions through values.prompts, so every message and input it
        // raises must be scripted on this object.
        values.prompts = &prompts;
        values.tipFromMenu = false;
    }
    // Runs after the test function returns, after its local frames are closed and destroyed, so
    // prompts raised during teardown are checked too.
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    void firstRunUsesTheDefaults()
    {
        frmMain frame(values);
        frame.MDIForm_Load();
        // With nothing stored, integer division puts the frame at 66,66 (1000/15) and makes it 433
        // by 433 (6500/15).
        QCOMPARE(frame.pos(), QPoint(1000 / 15, 1000 / 15));
        QCOMPARE(frame.size(), QSize(6500 / 15, 6500 / 15));
        QVERIFY(!frame.statusBar()->isHidden());
        QVERIFY(!frame.toolbar()->isHidden());
        // The toolbar list is checked by position: 18 entries, the Products text at index 3 and
        // the restore-text-boxes tooltip at index 14.
        QCOMPARE(frame.toolbarButtons().size(), 18);
        QCOMPARE(frame.toolbarButtons().at(3)->text(), QStringLiteral("Products"));
        QCOMPARE(frame.toolbarButtons().at(14)->toolTip(), QStringLiteral("Restore All Text Boxes To Visable"));
        // The demo catalogue under TAVRO_HOME becomes both values.databasePath and the caption,
        // and the pictures folder is TAVRO_HOME's pictures subfolder with a trailing slash.
        const QString expected = qEnvironmentVariable("TAVRO_HOME") + QStringLiteral("/tavrodemo.db");
        QCOMPARE(values.databasePath, expected);
        QCOMPARE(frame.windowTitle(), expected);
        QCOMPARE(values.picturesFolder, qEnvironmentVariable("TAVRO_HOME") + QStringLiteral("/pictures/"));
    }

    // The inner scope destroys the first frame before the second one loads, so only what close()
    // wrote to the settings carries over.
    void settingsSurviveARestart()
    {
        {
            frmMain frame(values);
            frame.MDIForm_Load();
            frame.move(200, 100);
            frame.resize(500, 400);
            frame.menuItem(QStringLiteral("mnuViewStatusBar"))->trigger();
            frame.menuItem(QStringLiteral("mnuBText"))->trigger();
            values.databasePath = QStringLiteral("/somewhere/else.db");
            frame.close();
        }
        // Stored geometry is the pixel value times 15: x 200 gives 3000, y 100 gives 1500 and
        // width 500 gives 7500. One toggle each stores StatusVis and ButtonTxt as False, while
        // ButtonVis stays True.
        QCOMPARE(setting("MainLeft"), QStringLiteral("3000"));
        QCOMPARE(setting("MainTop"), QStringLiteral("1500"));
        QCOMPARE(setting("MainWidth"), QStringLiteral("7500"));
        QCOMPARE(setting("StatusVis"), QStringLiteral("False"));
        QCOMPARE(setting("ButtonVis"), QStringLiteral("True"));
        QCOMPARE(setting("ButtonTxt"), QStringLiteral("False"));
        // DBName comes from values.databasePath as it stands at close, not from the path that was
        // opened at load.
        QCOMPARE(setting("DBName"), QStringLiteral("/somewhere/else.db"));

        frmMain again(values);
        again.MDIForm_Load();
        // The second load rebuilds the position from those numbers, hides the status bar and
        // leaves its menu item unchecked to match.
        QCOMPARE(again.pos(), QPoint(200, 100));
        QVERIFY(again.statusBar()->isHidden());
        QVERIFY(!again.menuItem(QStringLiteral("mnuViewStatusBar"))->isChecked());
        again.menuItem(QStringLiteral("mnuViewStatusBar"))->trigger();   // the first click shows it
        QVERIFY(!again.statusBar()->isHidden());
        QVERIFY(!again.menuItem(QStringLiteral("mnuBText"))->isChecked());
        // With button text off, every non-null button has empty text but keeps its tooltip; null
        // entries in the list are skipped.
        for (QToolButton *b : again.toolbarButtons()) {
            if (!b)
                continue;
            QVERIFY(b->text().isEmpty());
            QVERIFY(!b->toolTip().isEmpty());
        }
        QCOMPARE(again.windowTitle(), QStringLiteral("/somewhere/else.db"));
    }

    // programFolder() reads TAVRO_HOME when it runs, and the old value is restored right after so
    // later tests keep their own home. The result ends in a slash, and the new folder is filled
    // with the demo catalogue, the tips file, pictures and Supplier.
    void aNewProgramFolderIsFilledLikeTheDefaultOne()
    {
        const QByteArray before = qgetenv("TAVRO_HOME");
        const QString folder = test::scratchFolder() + QStringLiteral("/chosen home");
        qputenv("TAVRO_HOME", folder.toUtf8());
        const QString home = programFolder();
        qputenv("TAVRO_HOME", before);
        QCOMPARE(home, folder + QLatin1Char('/'));
        for (const char *name : {"tavrodemo.db", "TIPOFDAY.TXT", "pictures", "Supplier"})
            QVERIFY2(QFileInfo::exists(home + QLatin1String(name)), name);
    }

    // With startup tips off and no database path, Main() must return a frame without creating the
    // error log. The log is removed first, so any file found was written by this start; its text
    // is printed on failure.
    void aStartWithTipsOffLogsNothing()
    {
        Settings::save(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"), QStringLiteral("0"));
        QFile::remove(errorLogPath());
        values.databasePath.clear();
        std::unique_ptr<frmMain> frame = Main(values);
        QVERIFY(frame);
        QVERIFY2(!QFileInfo::exists(errorLogPath()), qPrintable(test::readFile(errorLogPath())));
        frame->close();
    }

    // An empty DBName falls back to the demo catalogue, and a MainLeft that is not a number falls
    // back to the default left of 1000/15, which is 66 pixels.
    void emptyStoredPathFallsBackToTheDemo()
    {
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), QString());
        Settings::save(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QStringLiteral("not a number"));
        frmMain frame(values);
        frame.MDIForm_Load();
        QVERIFY(values.databasePath.endsWith(QStringLiteral("/tavrodemo.db")));
        QCOMPARE(frame.pos().x(), 1000 / 15);
    }

    // Closing a minimised frame writes neither the database name nor the geometry. DBName keeps
    // the /kept.db saved beforehand although values now holds /changed.db, and MainLeft is never
    // written.
    void exitWhileMinimisedWritesNothing()
    {
        Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), QStringLiteral("/kept.db"));
        frmMain frame(values);
        frame.MDIForm_Load();
        values.databasePath = QStringLiteral("/changed.db");
        frame.showMinimized();
        QVERIFY(frame.isMinimized());
        frame.close();
        QCOMPARE(setting("DBName"), QStringLiteral("/kept.db"));
        QCOMPARE(setting("MainLeft"), QStringLiteral("<absent>"));
    }

    // An unknown key opens nothing. LIGHTON opens exactly one visible tip window as a child of the
    // frame and leaves values.tipFromMenu false.
    void toolbarKeysRunTheirCommands()
    {
        frmMain frame(values);
        frame.MDIForm_Load();
        frame.Toolbar1_ButtonClick(QStringLiteral("NO SUCH KEY"));
        QVERIFY(frame.findChildren<frmTip *>().isEmpty());
        frame.Toolbar1_ButtonClick(QStringLiteral("LIGHTON"));
        const auto tips = frame.findChildren<frmTip *>();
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
        frmMain frame(values);
        frame.MDIForm_Load();
        // Both help items show the same no-help message, with OK only, an information icon and the
        // frame's caption as its title. The message is scripted before the trigger because it is
        // asked during it.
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
        // A stored HideText(12) of False hides text box 12, and LabelName(24) relabels label 24
        // when the Products window opens at load. QTRY_VERIFY retries while events run, since the
        // box need not be hidden when show() returns.
        Settings::save(QStringLiteral("Settings"), QStringLiteral("HideText(12)"), QStringLiteral("False"));
        Settings::save(QStringLiteral("Settings"), QStringLiteral("LabelName(24)"), QStringLiteral("List:"));
        frmMain frame(values);
        registerChildWindows(frame);
        frame.MDIForm_Load();                           // opens the Products window at start
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto *products = frame.findChild<Products *>();
        QVERIFY(products);
        QTRY_VERIFY(products->txtFields(12)->isHidden());
        QCOMPARE(products->lblLabels(24)->text(), QStringLiteral("List:"));
        // The restore keys act on the active subwindow, so the first one is made active. RESTORE
        // then shows box 12 again and stores "true"; RESTORELABELS puts label 24 back to "Retail:"
        // and stores that.
        frame.mdiArea()->setActiveSubWindow(frame.mdiArea()->subWindowList().first());
        frame.Toolbar1_ButtonClick(QStringLiteral("RESTORE"));
        frame.Toolbar1_ButtonClick(QStringLiteral("RESTORELABELS"));
        QVERIFY(!products->txtFields(12)->isHidden());
        QCOMPARE(products->lblLabels(24)->text(), QStringLiteral("Retail:"));
        QCOMPARE(setting("HideText(12)"), QStringLiteral("true"));
        QCOMPARE(setting("LabelName(24)"), QStringLiteral("Retail:"));
        frame.close();
    }

    // Without registerChildWindows no Products window opens, so both restore keys have nothing to
    // act on. The stored keys keep their values and no HideText(0) is written.
    void restoreCommandsWithoutAChildChangeNothing()
    {
        Settings::save(QStringLiteral("Settings"), QStringLiteral("HideText(7)"), QStringLiteral("False"));
        Settings::save(QStringLiteral("Settings"), QStringLiteral("LabelName(12)"), QStringLiteral("Remarks:"));
        frmMain frame(values);
        frame.MDIForm_Load();
        frame.Toolbar1_ButtonClick(QStringLiteral("RESTORE"));
        frame.Toolbar1_ButtonClick(QStringLiteral("RESTORELABELS"));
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
        auto frame = std::make_unique<frmMain>(values);
        registerChildWindows(*frame);
        frame->MDIForm_Load();
        frame->show();
        QPointer<Products> products = frame->findChild<Products *>();
        QVERIFY(products);
        // File > Exit while the Products window waits for the bulk edit or the supplier window.
        QTimer::singleShot(150, frame.get(), [&] { frame->mnuFileExit_Click(); });
        // This relies on each click handler running its own event loop while it waits: only then
        // can the 150 ms timer fire and run File > Exit before the handler returns. Afterward the
        // frame is hidden, values.bulkEditOpen is false, and the QPointer turns null once the
        // Products window's deletion has run.
        if (bulkEdit)
            products->cmdEditRec_Click();
        else
            products->txtFields_Supplier_Click();
        QVERIFY(frame->isHidden());
        QTRY_VERIFY(!products);
        QVERIFY(!values.bulkEditOpen);
    }
};

// The .moc include below supplies the meta-object code for the Q_OBJECT class declared in this
// file.
TAVRO_TEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
