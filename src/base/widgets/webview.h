#pragma once

#include <functional>

class QWidget;
class QUrl;
class QString;

namespace tavro {
class AppValues;
}

namespace tavro {

// The embedded web view the windows use for pictures on the web. The program installs a real
// browser engine at start-up; without one (as in tests) windows show the address as text.
struct WebViewHooks
{
    std::function<QWidget *(QWidget *parent)> create;
    std::function<void(QWidget *view, const QUrl &address)> navigate;
    // Opens the browser window on an address beside `owner` (the program installs it; tests
    // note what would have been opened).
    std::function<void(QWidget *owner, AppValues &values, const QString &address)> openBrowser;
};
WebViewHooks &webViewHooks();

} // namespace tavro
