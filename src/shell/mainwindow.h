#pragma once

#include "data/bulkundo.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <functional>

class QMdiArea;
class QMenu;
class QAction;
class QToolBar;
class QToolButton;
class QLabel;
class QTimer;
class QProgressDialog;

namespace tavro {
class ReportControl;
}

namespace tavro {

class AppValues;

// The main frame: menus, tool bar and status bar around the area that holds every child window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(AppValues &values, QWidget *parent = nullptr);
    ~MainWindow() override;

    void load();
    // The catalogue the program opens when none is named: the one used last, or the demo.
    static QString catalogueUsedLast(const AppValues &values);
    void activate();
    void savePlacement();
    void runToolbarButton(const QString &key);

    // Opens a new child window made by `create` for the command named by the menu item.
    using ChildFactory = std::function<QWidget *(AppValues &)>;
    void setChildFactory(const QString &menuItem, ChildFactory factory);
    QWidget *openChild(QWidget *child);

    QMdiArea *mdiArea() const { return m_mdi; }
    QToolBar *toolbar() const { return m_toolbar; }
    QAction *menuItem(const QString &name) const { return m_items.value(name); }
    QList<QToolButton *> toolbarButtons() const { return m_buttons; }
    AppValues &values() const { return m_values; }

    // Menu commands.
    void toggleStatusBar();
    void toggleButtonBar();
    void toggleButtonText();
    void showHelpContents();
    void searchHelp();
    void showTipOfTheDay();
    void showAbout();
    void exitProgram();
    void openCatalogue();
    void openServerCatalogue();
    void showWebBrowser();
    void undoBulkChange();
    void saveCatalogueAs();
    void saveCatalogueOnServer();
    // Writes the table of the window in front to a workbook or a CSV file: the products the
    // Products window's search shows (or all), another window's every record.
    void exportTable();
    // Labels with barcodes: the products the search shows, the current product N times.
    void printLabels();
    void showPeople();
    void showHistory();
    // The catalogue's history, or one record's, in a window of its own.
    void showHistoryOf(const QString &table, qint64 key, const QString &name);
    void closeActiveWindow();
    void restoreFields();
    void restoreLabels();

    // The report control.
    ReportControl *Report = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showIndexProgress(const QString &what, qint64 done, qint64 total);
    void runReport(int number);
    void showReport();
    void showUndoBulk();
    // The menu commands the catalogue's login may not run are off, with the reason.
    void applyCatalogueRights();
    void offerInterruptedChange();
    void undoChange(const BulkUndo::Change &change);
    QString catalogueFor(const QString &path);
    bool canOpen(const QString &path);
    bool canOpenServer(const QString &address);
    QString askServerAddress(const QString &prompt, const QString &title, const QString &start);
    void buildMenus();
    void showNoHelp(const QString &procedure);
    void buildToolbar();
    void buildStatusBar();
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption,
                     void (MainWindow::*slot)() = nullptr);
    void openForm(const QString &menuItem, const QString &procedure, bool yield);
    void applyButtonText();
    void refreshWindowMenu();
    void updateClock();

    AppValues &m_values;
    QMdiArea *m_mdi = nullptr;
    QPointer<QProgressDialog> m_indexProgress;   // while a catalogue's search index is made
    QToolBar *m_toolbar = nullptr;
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_windowListActions;
    QMap<QString, QAction *> m_items;
    QString m_rightsOf;   // the catalogue whose login's rights the menus follow
    QMap<QString, ChildFactory> m_factories;
    QList<QToolButton *> m_buttons;  // the 18 places, separators included as null
    QMap<QString, QAction *> m_keyCommands;
    QLabel *m_titlePanel = nullptr;
    QLabel *m_datePanel = nullptr;
    QLabel *m_timePanel = nullptr;
    QTimer *m_clock = nullptr;
};

} // namespace tavro
