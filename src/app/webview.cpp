// The real embedded browser for pictures given as web addresses. Created only when first
// needed: the engine costs a noticeable moment on first use.
#include "base/widgets/webview.h"

#include "base/widgets/childwindow.h"
#include "browser/browserwindow.h"

#include <QUrl>
#include <QWebEngineView>

namespace tavro {

void installWebViews()
{
    webViewHooks().create = [](QWidget *parent) -> QWidget * { return new QWebEngineView(parent); };
    webViewHooks().navigate = [](QWidget *view, const QUrl &address) {
        if (auto *web = qobject_cast<QWebEngineView *>(view))
            web->load(address);
    };
    webViewHooks().openBrowser = [](QWidget *owner, AppValues &values, const QString &address) {
        auto *browser = new BrowserWindow(values);
        // Without an address of its own the window opens on its start page.
        browser->StartingAddress = address.isEmpty() ? BrowserWindow::homePage(values).toString() : address;
        showChildWindow(owner, browser);
        browser->load();
    };
}

} // namespace tavro
