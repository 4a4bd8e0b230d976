// The real embedded browser for pictures given as web addresses. Created only when first
// needed: the engine costs a noticeable moment on first use.
#include "base/widgets/webview.h"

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
}

} // namespace tavro
