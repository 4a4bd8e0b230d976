#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tavro {

// What the browser window decides without a browser: its address list, when a supplier's
// member login may be filled, and how a text becomes an address.
namespace BrowserRules {

// The address list after a visit: the address moves to the top and is never listed twice.
QStringList visited(QStringList list, const QString &address);

// The title of the supplier members page that gets the automatic login, in any letter case.
bool isMemberLoginTitle(const QString &title);

// Two addresses of one site: the same scheme, host and port (a port not written is the
// scheme's own). The same host on another port, or over http instead of https, is another site.
bool sameOrigin(const QUrl &a, const QUrl &b);

// The login goes only to the supplier's own site: both values set and the page on the origin of
// the supplier's address (so never over plain http when that address is https).
bool mayFillLogin(const QUrl &page, const QUrl &supplierSite, const QString &user, const QString &password);
// ... and only when the form is sent there too: a form on the supplier's page may post anywhere.
bool mayPostLogin(const QUrl &formAction, const QUrl &supplierSite);

// The script that answers the address the page's first form is sent to.
QString formActionScript();
// The script that fills "MemberNo" and "PassWord" of the page's first form and submits it, but
// only while that form is still sent to `action` (the page's own scripts may change it). The
// values are written as script strings, so no value can break out of them.
QString loginScript(const QString &user, const QString &password, const QString &action);

// An address as the address list and the caption may show it: the password never appears
// (a form sent by GET puts it in the address, so such an address loses its query).
QString shownAddress(const QUrl &address, const QString &password);
QString shownTitle(const QString &title, const QString &password);

// The search filter that finds one supplier by name: "name = 'O''Brien Supply'".
QString supplierFilter(const QString &name);

// A typed or stored address: web addresses (http, https, ftp) as they are, a local path as a
// file address, anything else left to the browser.
QUrl addressFor(const QString &text);

} // namespace BrowserRules
} // namespace tavro
