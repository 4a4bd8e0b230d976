// The browser as the program gets it: a module loaded on the first web view a window asks for,
// bound to the program's own libraries. This test is built as the program is (exporting its
// symbols, without the browser engine) and loads the module that the program ships.
#include "base/appvalues.h"
#include "base/widgets/prompts.h"
#include "base/widgets/webview.h"
#include "browser/webloader.h"
#include "fixtures/scriptedprompts.h"
#include "fixtures/testenv.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUrl>

using namespace tavro;

class WebModuleTest : public QObject
{
    Q_OBJECT
    AppValues values;
    test::ScriptedPrompts prompts;

private slots:
    void init()
    {
        prompts.reset();
        values.prompts = &prompts;
    }
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    // Nothing is loaded before a window asks; then a real web view and the browser window, in
    // the frame of the window that opened it, on the page asked for.
    void theModuleIsLoadedOnFirstUse()
    {
        installWebViews(QStringLiteral(TAVRO_WEB_MODULE_FILE));
        QVERIFY(webViewHooks().create && webViewHooks().openBrowser);
        QVERIFY(!engineLoaded());

        QWidget box;
        QWidget *view = webViewHooks().create(&box);
        QVERIFY(engineLoaded());
        QCOMPARE(view->metaObject()->className(), "QWebEngineView");

        const QString page = test::writeFile(test::scratchFolder() + QStringLiteral("/supplier.html"),
                                             "<html><head><title>Supplier page</title></head><body>Prices.</body></html>");
        QMdiArea frame;
        frame.resize(900, 700);
        frame.show();
        webViewHooks().openBrowser(&frame, values, QUrl::fromLocalFile(page).toString());
        QCOMPARE(frame.subWindowList().size(), 1);
        QWidget *browser = frame.subWindowList().first()->widget();
        QCOMPARE(browser->objectName(), QStringLiteral("frmBrowser"));
        QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QStringLiteral("Supplier page"), 30000);
        frame.closeAllSubWindows();
    }

    // A module that is not there leaves the program without a browser; one that cannot be
    // loaded says why, where the web view or the window would have been.
    void aModuleThatCannotBeLoaded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a library") << QByteArray("not a shared library\n");
        QTest::newRow("empty") << QByteArray("");
    }
    void aModuleThatCannotBeLoaded()
    {
        QFETCH(QByteArray, content);
        const QString path = test::scratchFolder() + QStringLiteral("/module-%1.so").arg(QTest::currentDataTag()).replace(u' ', u'-');
        QFile::remove(path);
        if (QByteArray(QTest::currentDataTag()) != "missing")
            test::writeFile(path, content);
        installWebViews(path);
        if (!QFileInfo::exists(path)) {
            QVERIFY(!webViewHooks().create && !webViewHooks().openBrowser);
            return;
        }
        QWidget box;
        auto *said = qobject_cast<QLabel *>(webViewHooks().create(&box));
        QVERIFY(said);
        QVERIFY2(said->text().startsWith(QStringLiteral("The web browser could not be started: ")), qPrintable(said->text()));
        QVERIFY(said->text().contains(QFileInfo(path).fileName()));
        webViewHooks().navigate(said, QUrl(QStringLiteral("http://127.0.0.1/")));   // nothing to do, nothing broken
        prompts.expectMessage(said->text(), Prompts::Ok, Prompts::Critical);
        QWidget owner;
        webViewHooks().openBrowser(&owner, values, QStringLiteral("http://127.0.0.1/"));
    }

private:
    // Whether the module (and with it the browser engine) is mapped into this process.
    static bool engineLoaded()
    {
        const QString module = QFileInfo(QStringLiteral(TAVRO_WEB_MODULE_FILE)).canonicalFilePath();
        return test::readFile(QStringLiteral("/proc/self/maps")).contains(module.toUtf8());
    }
};

TAVRO_WEB_TEST_MAIN(WebModuleTest)
#include "tst_webmodule.moc"
