/*
 * Builds the browser window and drives it from the web view's signals. Each navigation starts a
 * 250 ms timer that shows "Working..." until loadFinished clears m_busy. loadFinished then records
 * the address in the list and checks for the supplier login page. load() turns a pending login
 * request into Allowed, and pageLoaded asks the page for its form action through sendLogin. The
 * asynchronous answer fills and submits the form and marks the login Sent, so a returning login
 * page is taken as refused. pageReady tells whether a login went out.
 */
#include "browser/browserwindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/settings.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "browser/browserrules.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char load[] = "Form_Load";
constexpr char addressReached[] = "NavigateComplete2";
constexpr char pageLoaded[] = "brwWebBrowser_DownloadComplete";
} // namespace logged

const QString kForm = QStringLiteral("frmBrowser");
} // namespace

BrowserWindow::BrowserWindow(AppValues &values, QWidget *parent) : QWidget(parent), m_values(values)
{
    setObjectName(kForm);
    // The window deletes itself on close, which is why sendLogin's callback holds it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    tbToolBar = new QToolBar(this);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each key is the button's text, object name and tooltip, and also the string runToolbarButton
    // compares; renaming one here means renaming it there.
    const struct { const char *key; QStyle::StandardPixmap icon; } buttons[] = {
        {"Back", QStyle::SP_ArrowBack}, {"Forward", QStyle::SP_ArrowForward}, {"Stop", QStyle::SP_BrowserStop},
        {"Refresh", QStyle::SP_BrowserReload}, {"Home", QStyle::SP_DirHomeIcon}, {"Search", QStyle::SP_FileDialogContentsView},
    };
    for (const auto &b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction *action = tbToolBar->addAction(style()->standardIcon(b.icon), key);
        action->setObjectName(key);
        action->setToolTip(key);
        connect(action, &QAction::triggered, this, [this, key] { runToolbarButton(key); });
    }
    outer->addWidget(tbToolBar);

    auto *picAddress = new QHBoxLayout;
    lblAddress = new QLabel(QStringLiteral("&Address:"), this);
    cboAddress = new QComboBox(this);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setEditable(true);
    // Typing adds nothing to the list: only addressReached and load fill it.
    cboAddress->setInsertPolicy(QComboBox::NoInsert);
    cboAddress->setAccessibleName(QStringLiteral("Address"));
    lblAddress->setBuddy(cboAddress);
    picAddress->addWidget(lblAddress);
    picAddress->addWidget(cboAddress, 1);
    outer->addLayout(picAddress);
    connect(cboAddress, &QComboBox::activated, this, [this] { goToAddress(); });
    // An editable box that inserts nothing does not answer Enter by itself.
    connect(cboAddress->lineEdit(), &QLineEdit::returnPressed, this, [this] { goToAddress(); });

    brwWebBrowser = new QWebEngineView(this);
    brwWebBrowser->setObjectName(QStringLiteral("brwWebBrowser"));
    outer->addWidget(brwWebBrowser, 1);
    // m_busy is what updateTitle reads to choose between "Working..." and the page title.
    connect(brwWebBrowser, &QWebEngineView::loadStarted, this, [this] { m_busy = true; });
    // The success flag is ignored; the address is recorded before the login check, so the list
    // already holds the page when pageReady follows.
    connect(brwWebBrowser, &QWebEngineView::loadFinished, this, [this](bool) {
        m_busy = false;
        addressReached();
        pageLoaded();
    });

    timTimer = new QTimer(this);
    timTimer->setInterval(250);
    connect(timTimer, &QTimer::timeout, this, &BrowserWindow::updateTitle);
}

QUrl BrowserWindow::homePage(const AppValues &values)
{
    const QString set = Settings::get(QStringLiteral("Options"), QStringLiteral("Browser Home"));
    if (!set.isEmpty())
        return BrowserRules::addressFor(set);
    return QUrl::fromLocalFile(values.programFolder + QStringLiteral("start.html"));
}

QUrl BrowserWindow::searchPage(const AppValues &values)
{
    const QString set = Settings::get(QStringLiteral("Options"), QStringLiteral("Browser Search"));
    return set.isEmpty() ? homePage(values) : BrowserRules::addressFor(set);
}

void BrowserWindow::load()
{
    Trap trap(formProcedure(kForm, logged::load));
    Hourglass hourglass;
    // std::exchange reads and clears the shared request in one step, so one request allows the
    // login for this window only.
    if (std::exchange(m_values.supplierLoginAsked, false))
        m_login = Login::Allowed;
    trap([&] {
        if (StartingAddress.isEmpty())
            return;
        cboAddress->setEditText(StartingAddress);
        // While the flag is set goToAddress returns at once, so filling the box by code never
        // starts a second load.
        m_dontNavigate = true;
        // The list shows the address with the password masked, while the load below uses the real
        // one.
        cboAddress->insertItem(0, BrowserRules::shownAddress(BrowserRules::addressFor(StartingAddress), m_values.supplierPassword));
        cboAddress->setCurrentIndex(0);
        m_dontNavigate = false;
        timTimer->start();
        brwWebBrowser->load(BrowserRules::addressFor(StartingAddress));
    });
}

void BrowserWindow::navigate(const QString &address)
{
    const QUrl url = BrowserRules::addressFor(address);
    // Blank text gives an empty address from addressFor, which is ignored here.
    if (!url.isValid() || url.isEmpty())
        return;
    timTimer->start();
    brwWebBrowser->load(url);
}

void BrowserWindow::goToAddress()
{
    Trap trap = Trap::silent();
    if (m_dontNavigate)
        return;
    trap([&] { navigate(cboAddress->currentText()); });
}

void BrowserWindow::runToolbarButton(const QString &key)
{
    Trap trap = Trap::silent();
    // The timer starts before any button runs; Stop then stops it again at once and shows the
    // title itself.
    timTimer->start();
    trap([&] {
        if (key == QStringLiteral("Back"))
            brwWebBrowser->back();
        else if (key == QStringLiteral("Forward"))
            brwWebBrowser->forward();
        else if (key == QStringLiteral("Refresh"))
            brwWebBrowser->reload();
        else if (key == QStringLiteral("Home"))
            brwWebBrowser->load(homePage(m_values));
        else if (key == QStringLiteral("Search"))
            brwWebBrowser->load(searchPage(m_values));
        else if (key == QStringLiteral("Stop")) {
            timTimer->stop();
            brwWebBrowser->stop();
            showPageTitle();
        }
    });
}

// The caption is the page's title, never with the password in it.
void BrowserWindow::showPageTitle() { setWindowTitle(BrowserRules::shownTitle(brwWebBrowser->title(), m_values.supplierPassword)); }

void BrowserWindow::updateTitle()
{
    // Polled every 250 ms: while a load runs the caption reads "Working...", and the first tick
    // after it ends stops the timer and shows the masked title.
    if (!m_busy) {
        timTimer->stop();
        showPageTitle();
    } else {
        setWindowTitle(QStringLiteral("Working..."));
    }
}

void BrowserWindow::addressReached()
{
    Trap trap(formProcedure(kForm, logged::addressReached));
    trap([&] {
        showPageTitle();
        const QString address = BrowserRules::shownAddress(brwWebBrowser->url(), m_values.supplierPassword);
        QStringList list;
        // The list is read back from the box, reordered by visited and written again under
        // m_dontNavigate, so the current address ends up at index 0.
        for (int i = 0; i < cboAddress->count(); ++i)
            list.append(cboAddress->itemText(i));
        list = BrowserRules::visited(list, address);
        m_dontNavigate = true;
        cboAddress->clear();
        cboAddress->addItems(list);
        cboAddress->setCurrentIndex(0);
        m_dontNavigate = false;
    });
}

void BrowserWindow::pageLoaded()
{
    Trap trap(formProcedure(kForm, logged::pageLoaded));
    bool waitForForm = false;
    trap([&] {
        if (!BrowserRules::isMemberLoginTitle(brwWebBrowser->title()))
            return;
        // Nothing in this class leaves Refused except load() with a new request, so this message
        // appears once.
        if (m_login == Login::Sent) {
            // The login page again: the site did not take it. Nothing more is sent.
            m_login = Login::Refused;
            if (m_values.prompts)
                m_values.prompts->message(this,
                                          QStringLiteral("The supplier's site refused the login with the member number and password "
                                                         "kept for this supplier; they were not sent again. Check them in the "
                                                         "Supplier window."),
                                          Prompts::OkOnly | Prompts::Exclamation);
            return;
        }
        if (m_login == Login::Allowed
            && BrowserRules::mayFillLogin(brwWebBrowser->url(), QUrl(m_values.supplierSite), m_values.supplierUserName,
                                          m_values.supplierPassword)) {
            sendLogin();
            // With the login under way, pageReady comes from sendLogin's callback instead;
            // otherwise it is emitted below with false.
            waitForForm = true;
        }
    });
    if (!waitForForm)
        emit pageReady(false);
}

// The login goes only where the page's form is sent to the supplier's own site; the address is
// asked of the page first, and the fill checks it again just before it submits.
void BrowserWindow::sendLogin()
{
    // The page answers asynchronously, possibly after the window has closed and deleted itself.
    const QPointer<BrowserWindow> self(this);
    brwWebBrowser->page()->runJavaScript(BrowserRules::formActionScript(), [self](const QVariant &answer) {
        if (!self)
            return;
        const QString action = answer.toString();
        AppValues &v = self->m_values;
        // m_login is checked again because another page may have taken the login while this script
        // ran.
        const bool send = self->m_login == Login::Allowed && BrowserRules::mayPostLogin(QUrl(action), QUrl(v.supplierSite));
        if (send) {
            // Marked Sent before the fill runs, so the login page coming back is seen as a
            // refusal.
            self->m_login = Login::Sent;
            self->brwWebBrowser->page()->runJavaScript(BrowserRules::loginScript(v.supplierUserName, v.supplierPassword, action));
        }
        // False when the form posts away from the supplier's site or the login was already taken.
        emit self->pageReady(send);
    });
}

} // namespace tavro
