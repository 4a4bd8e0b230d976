// The browser engine's side of the web views: built as a module of its own, which the program
// loads the first time a window asks for a web view (see webloader.cpp).
#include "base/widgets/webview.h"

#include "base/widgets/childwindow.h"
#include "browser/browserwindow.h"

#include <QUrl>
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT void tavro_web_views(tavro::WebViewHooks &hooks)
{
    using namespace tavro;
    hooks.create = [](QWidget *parent) -> QWidget * { return new QWebEngineView(parent); };
    hooks.navigate = [](QWidget *view, const QUrl &address) {
        if (auto *web = qobject_cast<QWebEngineView *>(view))
            web->load(address);
    };
    hooks.openBrowser = [](QWidget *owner, AppValues &values, const QString &address) {
        auto *browser = new BrowserWindow(values);
        // Without an address of its own the window opens on its start page.
        browser->StartingAddress = address.isEmpty() ? BrowserWindow::homePage(values).toString() : address;
        showChildWindow(owner, browser);
        browser->load();
    };
}
