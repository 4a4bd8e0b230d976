/*
 * Runs the real browser window against a small HTTP server on this machine to check the member
 * login end to end. The form is filled and sent only on the supplier's own host, scheme and port,
 * with both values set, and only when supplierLoginAsked is set. A refused login is sent once and
 * reported once through the scripted prompts, and the password never reaches the address list.
 * SupplierSite serves the pages and records every post in sent. Each test sets the supplier values
 * in AppValues before open(), then waits on pageReady, on sent or on the window title. cleanup
 * uses prompts.done() to check that the prompts went as scripted.
 */
#include "base/appvalues.h"
#include "browser/browserwindow.h"
#include "fixtures/scriptedprompts.h"
#include "fixtures/testenv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

using namespace tavro;

// A small web server on this machine: a supplier's member login page, the page its form is
// sent to, and any other page; it remembers what was sent to it.
class SupplierSite : public QObject
{
public:
    SupplierSite()
    {
        // Listening on LocalHost with no port picks a free one; at() reads it back, so every
        // address the tests build points at this server.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be waiting at once, so all are taken; each socket is
            // answered when data arrives and deleted once it disconnects.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString at(const QString &host, const QString &path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path);
    }
    QStringList sent;

private:
    void answer(QTcpSocket *socket)
    {
        // A request can arrive over several reads, so its bytes collect per socket in m_pending
        // until the head and the whole body are there.
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = request.left(end);
        // The body length comes from a Content-Length header found in any letter case, read up to
        // the next carriage return; with no header the body is empty. Example: a head ending at
        // offset 100 with length 23 waits for 127 bytes.
        const qsizetype length = head.toLower().contains("content-length:")
            ? head.mid(head.toLower().indexOf("content-length:") + 15).split('\r').first().trimmed().toInt() : 0;
        if (request.size() < end + 4 + length)
            return;
        const QByteArray body = request.mid(end + 4, length);
        // The path is the second space-separated word of the request line, "/enter" in "POST
        // /enter HTTP/1.1".
        const QByteArray path = head.split(' ').value(1);
        QByteArray page;
        // /login posts to /enter, which lets the member in; /refusing posts to /refused, which
        // answers with the login page again; /elsewhere posts to another site.
        auto loginPage = [this](const QByteArray &action) {
            return "<html><head><title>RUR | Members Directory | Member Login</title></head><body><form method='post' action='" + action
                + "'><input name='MemberNo'><input name='PassWord' type='password'></form></body></html>";
        };
        if (head.startsWith("POST")) {
            // Each post is recorded as its path, a space and the raw form body, which is the exact
            // text the tests compare, such as "/refused MemberNo=42&PassWord=wrong".
            sent.append(QString::fromUtf8(path + ' ' + body));
            page = path.startsWith("/refused") ? loginPage("/refused")
                                               : "<html><head><title>Welcome back</title></head><body>In.</body></html>";
        } else if (path.startsWith("/login")) {
            page = loginPage("/enter");
        } else if (path.startsWith("/refusing")) {
            page = loginPage("/refused");
        } else if (path.startsWith("/elsewhere")) {
            // This form posts to the same server under the host name localhost, which is another
            // site when the supplier is set at 127.0.0.1.
            page = loginPage(at(QStringLiteral("localhost"), QStringLiteral("/collect")).toUtf8());
        } else {
            // Any other page is titled "Page " plus its path, which the tests read back from the
            // window title.
            page = "<html><head><title>Page " + path + "</title></head><body>A page.</body></html>";
        }
        // With "Connection: close" and a disconnect after the write, each request has its own
        // connection, so its pending buffer is dropped here.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " + QByteArray::number(page.size())
                      + "\r\n\r\n" + page);
        socket->disconnectFromHost();
        m_pending.remove(socket);
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

class BrowserWindowTest : public QObject
{
    Q_OBJECT
    AppValues values;
    test::ScriptedPrompts prompts;

    // The supplier is the site's 127.0.0.1 address, with member number 42 and this password.
    void memberOf(const SupplierSite &site, const QString &password)
    {
        values.supplierSite = site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/"));
        values.supplierUserName = QStringLiteral("42");
        values.supplierPassword = password;
    }
    std::unique_ptr<BrowserWindow> open(const QString &address)
    {
        auto w = std::make_unique<BrowserWindow>(values);
        // The unique_ptr owns the window, so delete on close stays off to keep Qt from deleting it
        // a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // The starting address is set before the window is shown and load() is called.
        w->StartingAddress = address;
        w->show();
        w->load();
        return w;
    }

private slots:
    void init()
    {
        prompts.reset();
        values.prompts = &prompts;
        values.supplierSite.clear();
        values.supplierUserName.clear();
        values.supplierPassword.clear();
        values.supplierLoginAsked = true;   // as the WebPage button opens the window
    }
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    void theMemberLoginIsFilledOnTheSuppliersOwnSite()
    {
        SupplierSite site;
        memberOf(site, QStringLiteral("s3 cret&"));
        auto w = open(site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/login")));
        QTRY_COMPARE_WITH_TIMEOUT(site.sent.size(), 1, 20000);
        // The password "s3 cret&" arrives form-encoded, the space as "+" and "&" as "%26", so the
        // post is compared byte for byte.
        QCOMPARE(site.sent.first(), QStringLiteral("/enter MemberNo=42&PassWord=s3+cret%26"));
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("Welcome back"), 20000);
        // No entry of the address list holds any part of the password.
        for (int i = 0; i < w->cboAddress->count(); ++i)
            QVERIFY(!w->cboAddress->itemText(i).contains(QStringLiteral("cret")));
    }

    void noLoginElsewhereOrWithoutBothValues()
    {
        SupplierSite site;
        memberOf(site, QStringLiteral("s3cret"));
        // The same page under another host name is another site.
        auto w = open(site.at(QStringLiteral("localhost"), QStringLiteral("/login")));
        QSignalSpy ready(w.get(), &BrowserWindow::pageReady);
        QVERIFY(ready.wait(20000));
        // The first argument of pageReady is false here, as in every case in these tests where no
        // login is filled.
        QCOMPARE(ready.first().first().toBool(), false);
        // The site is then moved to localhost so the host matches, but the password is cleared;
        // both values are needed, so nothing is filled.
        values.supplierSite = site.at(QStringLiteral("localhost"), QStringLiteral("/"));
        values.supplierPassword.clear();
        w->navigate(site.at(QStringLiteral("localhost"), QStringLiteral("/login?again")));
        QVERIFY(ready.wait(20000));
        QCOMPARE(ready.last().first().toBool(), false);
        // The short wait gives a late post time to reach the server before checking that none
        // came.
        QTest::qWait(300);
        QVERIFY(site.sent.isEmpty());
    }

    // A form on the supplier's own page that is sent to another site gets nothing.
    void noLoginForAFormSentElsewhere()
    {
        SupplierSite site;
        memberOf(site, QStringLiteral("s3cret"));
        auto w = open(site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/elsewhere")));
        QSignalSpy ready(w.get(), &BrowserWindow::pageReady);
        QVERIFY(ready.wait(20000));
        QCOMPARE(ready.first().first().toBool(), false);
        QTest::qWait(300);
        QVERIFY(site.sent.isEmpty());
    }

    // A login the site refuses is sent once; the login page coming back is told, once.
    void aRefusedLoginIsSentOnceAndTold()
    {
        SupplierSite site;
        memberOf(site, QStringLiteral("wrong"));
        // This message, with its Ok button and style, is the one prompt the test allows; cleanup
        // fails if it is missing or shown with other text.
        prompts.expectMessage(QStringLiteral("The supplier's site refused the login with the member number and password kept for this "
                                             "supplier; they were not sent again. Check them in the Supplier window."),
                              Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        auto w = open(site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/refusing")));
        // The single refused post brings the login page back, which raises the message.
        QTRY_VERIFY_WITH_TIMEOUT(prompts.done(), 20000);
        QSignalSpy ready(w.get(), &BrowserWindow::pageReady);
        // Opening the refusing page again must neither send the values nor show the message a
        // second time, so sent still holds only the first post.
        w->navigate(site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/refusing?again")));
        QVERIFY(ready.wait(20000));
        QTest::qWait(500);
        QCOMPARE(site.sent, QStringList({QStringLiteral("/refused MemberNo=42&PassWord=wrong")}));
    }

    // A window the WebPage button did not open sends no login.
    void noLoginWithoutTheWebPageButton()
    {
        SupplierSite site;
        memberOf(site, QStringLiteral("s3cret"));
        // With supplierLoginAsked off, even the supplier's own login page with both values set
        // gets nothing.
        values.supplierLoginAsked = false;
        auto w = open(site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/login")));
        QSignalSpy ready(w.get(), &BrowserWindow::pageReady);
        QVERIFY(ready.wait(20000));
        QCOMPARE(ready.first().first().toBool(), false);
        // Enter in the address box goes to what was typed.
        w->cboAddress->lineEdit()->clear();
        // Typing into the combo's line edit and pressing Return navigates there, as the "Page
        // /typed" title shows.
        QTest::keyClicks(w->cboAddress->lineEdit(), site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/typed")));
        QTest::keyClick(w->cboAddress->lineEdit(), Qt::Key_Return);
        QVERIFY(ready.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("Page /typed"), 20000);
        QVERIFY(site.sent.isEmpty());
    }

    void theAddressListKeepsEachPageOnce()
    {
        SupplierSite site;
        auto w = open(site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/a")));
        QSignalSpy ready(w.get(), &BrowserWindow::pageReady);
        QVERIFY(ready.wait(20000));
        // Visiting /b and then /a again leaves two entries in first-visit order, while the title
        // shows the last page.
        for (const char *path : {"/b", "/a"}) {
            w->navigate(site.at(QStringLiteral("127.0.0.1"), QString::fromLatin1(path)));
            QVERIFY(ready.wait(20000));
        }
        QStringList list;
        for (int i = 0; i < w->cboAddress->count(); ++i)
            list.append(w->cboAddress->itemText(i));
        QCOMPARE(list, QStringList({site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/a")), site.at(QStringLiteral("127.0.0.1"), QStringLiteral("/b"))}));
        QCOMPARE(w->windowTitle(), QStringLiteral("Page /a"));
    }
};

TAVRO_WEB_TEST_MAIN(BrowserWindowTest)
#include "tst_browserwindow.moc"
