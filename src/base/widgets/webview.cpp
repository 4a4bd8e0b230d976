/*
 * Holds the single process-wide hooks, empty until something installs them.
 */
#include "base/widgets/webview.h"

namespace tavro {

WebViewHooks &webViewHooks()
{
    static WebViewHooks hooks;
    return hooks;
}

} // namespace tavro
