/*
 * Checks the rules in BrowserRules that the browser window relies on, each called directly with no
 * window. They cover the address list that keeps one entry per address, whether a page may be
 * given the supplier's member number and password and whether its form may be sent, and how those
 * values are written into a script. They also cover how the password is kept out of the shown
 * address and title, and how a supplier name or typed text becomes a filter or an address. The
 * login test needs all three checks to agree with each row's expected result.
 */
#include "browser/browserrules.h"
#include "fixtures/testenv.h"

using namespace tavro;

class BrowserRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void theAddressListKeepsEachAddressOnce()
    {
        QStringList list;
        for (const char *visit : {"http://a/", "http://b/", "http://a/"})
            list = BrowserRules::visited(list, QString::fromLatin1(visit));
        QCOMPARE(list, QStringList({"http://a/", "http://b/"}));
        // The list compares the text as given, so a different letter case in the host is a third
        // entry.
        QCOMPARE(BrowserRules::visited(list, QStringLiteral("http://A/")).size(), 3);   // letters count
    }

    // The member login: the title in any case, both values set, and only the supplier's own site.
    void theLoginGoesOnlyWhereItBelongs_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QString>("action");   // where the page's form is sent; the page itself when empty
        const QString title = QStringLiteral("RUR | Members Directory | Member Login");
        QTest::newRow("the supplier's page") << title << "http://shop.example/login" << "http://shop.example/" << "42" << "pw" << true << "";
        QTest::newRow("title in lower case") << title.toLower() << "http://shop.example/x" << "http://Shop.Example" << "42" << "pw" << true << "";
        QTest::newRow("no user name") << title << "http://shop.example/login" << "http://shop.example/" << "" << "pw" << false << "";
        QTest::newRow("no password") << title << "http://shop.example/login" << "http://shop.example/" << "42" << "" << false << "";
        QTest::newRow("another site with the same title") << title << "http://copycat.example/login" << "http://shop.example/" << "42"
                                                          << "pw" << false << "";
        // Scheme must match in both directions: this row and the one after refuse http against
        // https.
        QTest::newRow("plain http for an https supplier") << title << "http://shop.example/login" << "https://shop.example/" << "42"
                                                          << "pw" << false << "";
        QTest::newRow("no address for the supplier") << title << "http://shop.example/login" << "" << "42" << "pw" << false << "";
        QTest::newRow("https page for an http supplier") << title << "https://shop.example/login" << "http://shop.example/" << "42"
                                                         << "pw" << false << "";
        QTest::newRow("the same host on another port") << title << "http://shop.example:8080/login" << "http://shop.example/" << "42"
                                                       << "pw" << false << "";
        QTest::newRow("the port written out") << title << "https://shop.example:443/login" << "https://shop.example/" << "42" << "pw"
                                              << true << "";
        // Rows with an action test where the form is sent: it must have the site's scheme, host
        // and port, while host case, path and query are free, as the last of these rows shows.
        QTest::newRow("a form sent to another host") << title << "http://shop.example/login" << "http://shop.example/" << "42" << "pw"
                                                     << false << "http://collector.example/steal";
        QTest::newRow("a form sent over http from https") << title << "https://shop.example/login" << "https://shop.example/" << "42"
                                                          << "pw" << false << "http://shop.example/in";
        QTest::newRow("a form sent to another port") << title << "http://shop.example/login" << "http://shop.example/" << "42" << "pw"
                                                     << false << "http://shop.example:81/in";
        QTest::newRow("a form sent to the supplier") << title << "https://shop.example/login" << "https://shop.example/" << "42" << "pw"
                                                     << true << "https://SHOP.example/members/in?x=1";
        QTest::newRow("another title") << "Welcome" << "http://shop.example/login" << "http://shop.example/" << "42" << "pw" << false << "";
    }
    void theLoginGoesOnlyWhereItBelongs()
    {
        QFETCH(QString, title);
        QFETCH(QString, page);
        QFETCH(QString, site);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, fill);
        QFETCH(QString, action);
        // With no action the form is taken to post back to its own page, so the page address is
        // checked a second time as the target.
        QCOMPARE(BrowserRules::isMemberLoginTitle(title) && BrowserRules::mayFillLogin(QUrl(page), QUrl(site), user, password)
                     && BrowserRules::mayPostLogin(QUrl(action.isEmpty() ? page : action), QUrl(site)),
                 fill);
    }

    void valuesCannotBreakOutOfTheLoginScript()
    {
        // The user name carries double quotes and a closing parenthesis, and the password a
        // backslash, a newline and a closing script tag.
        const QString script = BrowserRules::loginScript(QStringLiteral("O'Brien\"); alert(1); (\""), QStringLiteral("p\\w\n</script>"),
                                                         QStringLiteral("https://shop.example/in%1"));
        // Each double quote inside the value becomes \" while the single quote stays, so the whole
        // value remains one double-quoted string.
        QVERIFY(script.contains(QStringLiteral("\"O'Brien\\\"); alert(1); (\\\"\"")));
        // The backslash is doubled and the newline written as \n; the "</script>" text stays
        // inside the string.
        QVERIFY(script.contains(QStringLiteral("\"p\\\\w\\n</script>\"")));
    }

    void passwordsAreNeverShown()
    {
        // When the password appears in the query, the whole query is dropped; a query without it
        // is shown unchanged.
        QCOMPARE(BrowserRules::shownAddress(QUrl(QStringLiteral("http://shop.example/in?MemberNo=42&PassWord=s3cret")), QStringLiteral("s3cret")),
                 QStringLiteral("http://shop.example/in"));
        QCOMPARE(BrowserRules::shownAddress(QUrl(QStringLiteral("http://shop.example/in?q=lamps")), QStringLiteral("s3cret")),
                 QStringLiteral("http://shop.example/in?q=lamps"));
        // Even with no password given, a password in the user part of the address is removed,
        // keeping "me@".
        QCOMPARE(BrowserRules::shownAddress(QUrl(QStringLiteral("http://me:pw@shop.example/")), QString()), QStringLiteral("http://me@shop.example/"));
        // In a title the password text is replaced by four stars.
        QCOMPARE(BrowserRules::shownTitle(QStringLiteral("Welcome s3cret"), QStringLiteral("s3cret")), QStringLiteral("Welcome ****"));
    }

    void addressesAndFilters()
    {
        // The name is put in single quotes with its own quote doubled.
        QCOMPARE(BrowserRules::supplierFilter(QStringLiteral("O'Brien Supply")), QStringLiteral("name = 'O''Brien Supply'"));
        QCOMPARE(BrowserRules::addressFor(QStringLiteral("https://shop.example/a")).toString(), QStringLiteral("https://shop.example/a"));
        QCOMPARE(BrowserRules::addressFor(QStringLiteral("www.example.com")).toString(), QStringLiteral("http://www.example.com"));
        QCOMPARE(BrowserRules::addressFor(QStringLiteral("/tmp/a b.jpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.jpg")));
        QVERIFY(BrowserRules::addressFor(QStringLiteral("  ")).isEmpty());
    }
};

TAVRO_TEST_MAIN(BrowserRulesTest)
#include "tst_browserrules.moc"
