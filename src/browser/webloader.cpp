// The embedded browser for supplier sites and pictures given as web addresses. Its engine is
// large: linked into the program, the loader relocating it and the hundred libraries it pulls in
// took a good part of every start, for a window most starts never open. It lives in a module of
// its own, loaded the first time a window asks for a web view.
#include "browser/webloader.h"

#include "base/appvalues.h"
#include "base/widgets/prompts.h"
#include "base/widgets/webview.h"

#include <QFileInfo>
#include <QLabel>
#include <QLibrary>

namespace tavro {

namespace {

struct Engine
{
    QString path;
    WebViewHooks hooks;
    QString failure; // why the module could not be loaded, once it was tried
    bool tried = false;
};

Engine &engine()
{
    static Engine e;
    return e;
}

// Loads the module once; true when its web views are there to use.
bool loadEngine()
{
    Engine &e = engine();
    if (!e.tried) {
        e.tried = true;
        QLibrary module(e.path);
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        using Install = void (*)(WebViewHooks &);
        const auto install = reinterpret_cast<Install>(module.resolve("tavro_web_views"));
        if (install)
            install(e.hooks);
        else
            e.failure = module.errorString();
    }
    return bool(e.hooks.create);
}

QString failureText()
{
    return QStringLiteral("The web browser could not be started: %1").arg(engine().failure);
}

} // namespace

void installWebViews(const QString &modulePath)
{
    engine() = Engine{modulePath, {}, {}, false};
    WebViewHooks &hooks = webViewHooks();
    hooks = {};
    if (!QFileInfo::exists(modulePath))
        return;
    hooks.create = [](QWidget *parent) -> QWidget * {
        if (loadEngine())
            return engine().hooks.create(parent);
        auto *said = new QLabel(failureText(), parent);
        said->setWordWrap(true);
        return said;
    };
    hooks.navigate = [](QWidget *view, const QUrl &address) {
        if (engine().hooks.navigate)
            engine().hooks.navigate(view, address);
    };
    hooks.openBrowser = [](QWidget *owner, AppValues &values, const QString &address) {
        if (loadEngine())
            engine().hooks.openBrowser(owner, values, address);
        else if (values.prompts)
            values.prompts->message(owner, failureText(), Prompts::Critical);
    };
}

} // namespace tavro
