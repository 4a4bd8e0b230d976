/*
 * Makes the browser's decisions as plain functions on strings and addresses, with no engine. The
 * login flow calls them in order: isMemberLoginTitle and mayFillLogin on the loaded page,
 * formActionScript to learn where its form posts, mayPostLogin on that answer, then loginScript,
 * which checks the action once more before it submits. shownAddress and shownTitle keep the
 * password out of anything shown.
 */
#include "browser/browserrules.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace tavro::BrowserRules {

QStringList visited(QStringList list, const QString &address)
{
    // Removing every copy first keeps entries unique: visiting a on [b, a, c] gives [a, b, c].
    list.removeAll(address);
    list.prepend(address);
    return list;
}

bool isMemberLoginTitle(const QString &title)
{
    return title.toUpper() == QStringLiteral("RUR | MEMBERS DIRECTORY | MEMBER LOGIN");
}

namespace {
int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QStringLiteral("https") ? 443 : scheme == QStringLiteral("http") ? 80 : -1);
}
bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}
} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return isWeb(a) && isWeb(b) && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool mayFillLogin(const QUrl &page, const QUrl &supplierSite, const QString &user, const QString &password)
{
    return !user.isEmpty() && !password.isEmpty() && sameOrigin(page, supplierSite);
}

bool mayPostLogin(const QUrl &formAction, const QUrl &supplierSite) { return sameOrigin(formAction, supplierSite); }

QString formActionScript()
{
    return QStringLiteral("(function () { var form = document.forms[0]; return form ? String(form.action) : ''; })()");
}

namespace {
QString scriptString(const QString &value)
{
    // A JSON string is a script string; the array around it is dropped.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Compact JSON of a one-item array is ["..."]; dropping its first and last byte leaves a
    // quoted, escaped string literal.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}
} // namespace

QString loginScript(const QString &user, const QString &password, const QString &action)
{
    // Submitting through the prototype still works if the form holds a field named submit, which
    // would hide form.submit.
    return QStringLiteral("(function () {"
                          " var form = document.forms[0]; if (!form || String(form.action) !== %3) return false;"
                          " var user = form.elements['MemberNo'], password = form.elements['PassWord'];"
                          " if (user) user.value = %1; if (password) password.value = %2;"
                          " HTMLFormElement.prototype.submit.call(form); return true; })()")
        .arg(scriptString(user), scriptString(password), scriptString(action));
}

QString shownAddress(const QUrl &address, const QString &password)
{
    QUrl shown = address;
    shown.setPassword(QString());
    if (!password.isEmpty()) {
        const QString query = address.query(QUrl::FullyDecoded);
        const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(password));
        // The password is looked for in both the decoded and the percent-encoded query; any match
        // drops the whole query.
        if (query.contains(password) || address.query(QUrl::FullyEncoded).contains(encoded))
            shown.setQuery(QString());
    }
    return shown.toString();
}

QString shownTitle(const QString &title, const QString &password)
{
    if (password.isEmpty())
        return title;
    QString shown = title;
    return shown.replace(password, QStringLiteral("****"));
}

QString supplierFilter(const QString &name)
{
    QString quoted = name;
    // Doubling single quotes keeps the name inside the literal: O'Brien becomes name = 'O''Brien'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("name = '") + quoted + QLatin1Char('\'');
}

QUrl addressFor(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QUrl();
    const QUrl url(t);
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") || scheme == QStringLiteral("ftp")
        || scheme == QStringLiteral("file") || scheme == QStringLiteral("about"))
        return url;
    // A leading slash counts as a local path even when nothing is there yet; any other text is a
    // file only if it exists.
    if (t.startsWith(QLatin1Char('/')) || QFileInfo::exists(t))
        return QUrl::fromLocalFile(t);
    // "www.example.com": a web address without its scheme.
    return QUrl(QStringLiteral("http://") + t);
}

} // namespace tavro::BrowserRules
