#pragma once

#include <functional>

class QWidget;
class QUrl;

namespace tavro {

// The embedded web view the windows use for pictures on the web. The program installs a real
// browser engine at start-up; without one (as in tests) windows show the address as text.
struct WebViewHooks
{
    std::function<QWidget *(QWidget *parent)> create;
    std::function<void(QWidget *view, const QUrl &address)> navigate;
};
WebViewHooks &webViewHooks();

} // namespace tavro
