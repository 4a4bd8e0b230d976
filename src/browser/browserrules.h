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

// The login goes only to the supplier's own site: both values set, the page on the host of the
// supplier's address, and never over plain http when the supplier's address is https.
bool mayFillLogin(const QUrl &page, const QUrl &supplierSite, const QString &user, const QString &password);

// The script that fills "MemberNo" and "PassWord" of the page's first form and submits it.
// The values are written as script strings, so no value can break out of them.
QString loginScript(const QString &user, const QString &password);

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
