#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QTimer;
class QToolBar;
class QWebEngineView;

namespace tavro {

class AppValues;

// A web browser beside the catalogue: supplier sites, pictures on the web, with an address
// list and the automatic login on the supplier's member page.
class BrowserWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserWindow(AppValues &values, QWidget *parent = nullptr);

    // The address the window opens on; set before load().
    QString StartingAddress;

    void load();
    void goToAddress();
    void runToolbarButton(const QString &key);
    void updateTitle();
    void addressReached();
    void pageLoaded();
    // Opens an address as the address box does.
    void navigate(const QString &address);

    QSize sizeHint() const override { return {900, 650}; }

    // The pages the window opens for Home and Search (settings with defaults).
    static QUrl homePage(const AppValues &values);
    static QUrl searchPage(const AppValues &values);

    QToolBar *tbToolBar = nullptr;
    QLabel *lblAddress = nullptr;
    QComboBox *cboAddress = nullptr;
    QWebEngineView *brwWebBrowser = nullptr;
    QTimer *timTimer = nullptr;

signals:
    // After each page has come in and the login (if any) has been sent.
    void pageReady(bool loginSent);

private:
    void showPageTitle();
    void sendLogin();

    AppValues &m_values;
    bool m_dontNavigate = false;
    bool m_busy = false;
    // The member login is sent at most once for each press of the WebPage button: a login page
    // that comes again after it means the site refused it, which the user is told once.
    enum class Login { NotAsked, Allowed, Sent, Refused };
    Login m_login = Login::NotAsked;
};

} // namespace tavro
