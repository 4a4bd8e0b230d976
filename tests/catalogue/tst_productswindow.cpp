/*
 * Drives ProductsWindow, the product catalogue form, through QtTest: each test builds a window
 * with open() on the shared AppValues, acts through its public slots, buttons and key or mouse
 * events, then checks the status label, field texts, stored Settings and the catalogue read back
 * with test::scalar. init() points values at a wiped scratch program folder and the fixture
 * catalogue, and resets the ScriptedPrompts, which give back the answers a test queued with
 * expectMessage or expectInput, in that order. cleanup() fails the test if prompts.done() is
 * false, so every queued prompt must be reached. Every test runs once per backend row added in
 * initTestCase_data.
 */
#include "base/appvalues.h"
#include "fixtures/fixturecatalogue.h"
#include "catalogue/productswindow.h"
#include "fixtures/scriptedprompts.h"
#include "base/settings.h"
#include "base/widgets/webview.h"
#include "forms/categorieswindow.h"
#include "forms/setupwindow.h"
#include "forms/supplierwindow.h"
#include "search/bulkeditwindow.h"
#include "import/importwizard.h"

#include "data/connection.h"

#include <QCheckBox>
#include <functional>
#include <QSqlQuery>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace tavro;
using test::ScriptedPrompts;

// Private slots run as tests in declaration order, each one wrapped by init() and cleanup(); the
// prompts and values members live for the whole run and are reset in init() rather than rebuilt.
class TestProductsWindow : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    // Handed by reference to every window open() builds, so tests set searchFilter or sortText
    // here before calling the window and read it back afterwards to see what the window left
    // behind.
    AppValues values;

    // The fixture catalogue has eight products; stepping from the first gives A1, AB12-X, abc, b2
    // and then C3 as the fifth, and most tests count their moves from A1.
    std::unique_ptr<ProductsWindow> open()
    {
        auto f = std::make_unique<ProductsWindow>(values);
        // Without this, close() would delete the window while the unique_ptr still owns it; tests
        // that close the window also read its state afterwards.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        // load() runs before show(), so any prompt it raises (missing file, read-only notice) must
        // be queued before open() is called.
        f->load();
        f->resize(1000, 720);
        f->show();
        f->activateWindow();
        // Clicks, focus checks and widget geometry are only reliable once the window is mapped, so
        // activate() waits for this.
        QTest::qWaitForWindowExposed(f.get());
        f->activate();
        return f;
    }
    // lblStatus is where the window reports its position ("Record: 5  of  8"), match counts and
    // save errors, so most checks compare its exact text, double spaces included.
    static QString status(const ProductsWindow &f) { return f.lblStatus->text(); }
    // Presses the right button at (3, 3) inside the widget, the gesture the window answers by
    // offering to rename a label or hide a text box.
    static void rightClick(QWidget *w) { QTest::mousePress(w, Qt::RightButton, {}, QPoint(3, 3)); }

private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    // The backend row is chosen first so that clearSettings and the catalogue path apply to that
    // backend; the picture folder is emptied so picture lookups see only the files each test
    // writes.
    void init()
    {
        test::useBackendOfRow();
        test::clearSettings();
        prompts.reset();
        values.prompts = &prompts;
        values.setProgramFolder(test::scratchFolder() + QStringLiteral("/home"));
        QDir(values.picturesFolder).removeRecursively();
        QDir().mkpath(values.picturesFolder);
        values.databasePath = test::productCatalogue();
        values.searchFilter.clear();
        // Cleared so the once-per-catalogue read-only notice is asked again in each test that
        // needs it.
        values.readOnlyToldFor.clear();
    }
    // Read-only mode is switched off before the prompt check, so a failing check still leaves
    // later tests with a writable catalogue.
    void cleanup()
    {
        Connection::setAlwaysReadOnly(false);
        QVERIFY2(prompts.done(), qPrintable(prompts.problems()));
    }

    // A new, empty catalogue: each control that needs a current record is disabled, and only Add
    // stays usable so the first product can be entered.
    void emptyCatalogueDisablesTheTenButtons()
    {
        values.databasePath = test::newCatalogue();
        auto f = open();
        QCOMPARE(status(*f), QStringLiteral("NO CURRENT RECORDS"));
        for (QPushButton *b : {f->cmdDetSearch, f->cmdEdit, f->cmdDelete, f->cmdFirst, f->cmdLast, f->cmdPrevious,
                               f->cmdNext, f->cmdShowPicPath, f->cmdEditRec, f->cmdDAll})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(f->cmdAdd->isEnabled());
        QCOMPARE(f->windowTitle(), QStringLiteral("Product Details"));
    }

    // The file is missing, so load() inside open() asks its message first; the expected text is
    // joined to the path with no space between them.
    void missingCatalogueIsAnnounced()
    {
        values.databasePath = test::scratchFolder() + QStringLiteral("/gone.db");
        prompts.expectMessage(QStringLiteral("Can't find the database file") + values.databasePath, Prompts::Ok, Prompts::OkOnly);
        auto f = open();
        QVERIFY(status(*f).contains(QStringLiteral("does not exist")));
    }

    // Only AB12-X, the second product, is discontinued: label 7 is black on A1, turns (192, 0, 0)
    // with check box 7 ticked on AB12-X, and goes back to black on abc, so the colour is set again
    // on every move.
    void discoLabelTurnsDarkRed()
    {
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Disco = 1 WHERE StockNo = 'AB12-X'"));
        auto f = open();
        auto colour = [&] { return f->lblLabels(7)->palette().color(QPalette::WindowText); };
        QCOMPARE(colour(), QColor(Qt::black));
        f->moveNext();
        QVERIFY(f->chkFields(7)->isChecked());
        QCOMPARE(colour(), QColor(192, 0, 0));
        f->moveNext();
        QCOMPARE(colour(), QColor(Qt::black));
    }

    // The grid lists the same eight products with the stock number in column 0 (row 4 is C3);
    // arrow keys move only the grid's current row, while a mouse click moves the form and hides
    // the grid.
    void gridClickMovesTheFormScrollingDoesNot()
    {
        auto f = open();
        f->toggleGrid();
        QVERIFY(f->grddatagrid->isVisible());
        QCOMPARE(f->cmdGrid->text(), QStringLiteral("Hide Grid"));
        QCOMPARE(f->grddatagrid->height(), 6255 / 15);
        QCOMPARE(f->grddatagrid->model()->rowCount(), 8);
        QCOMPARE(f->grddatagrid->model()->index(4, 0).data().toString(), QStringLiteral("C3"));
        // Moving about the grid without a click leaves the form where it is.
        f->grddatagrid->setCurrentIndex(f->grddatagrid->model()->index(6, 0));
        QTest::keyClick(f->grddatagrid, Qt::Key_Down);
        QCOMPARE(status(*f), QStringLiteral("Record: 1  of  8"));
        // A click brings that product into the form and puts the grid away.
        const QRect cell = f->grddatagrid->visualRect(f->grddatagrid->model()->index(4, 1));
        QTest::mouseClick(f->grddatagrid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(status(*f), QStringLiteral("Record: 5  of  8"));
        QCOMPARE(f->fieldText(27), QStringLiteral("C3"));
        QVERIFY(f->grddatagrid->isHidden());
        QCOMPARE(f->cmdGrid->text(), QStringLiteral("Show Grid"));
        // And the grid follows the form.
        f->moveNext();
        // Moving on from the fifth product (row 4) sets the grid's current row to 5, so the grid
        // keeps up with the form even while hidden.
        QCOMPARE(f->grddatagrid->currentIndex().row(), 5);
    }

    // Command2 being visible is what marks an open order here. Both closeWindow() and close()
    // refuse and show the message, hence two queued messages; close() returning false means the
    // close was turned down.
    void anOpenOrderKeepsTheWindowOpen()
    {
        auto f = open();
        f->Command2->show();                              // "Order Done" shows while an order is open
        const QString message = QStringLiteral("You Have An Open Order! Please Click On The 'Order Done' Button To Finish Your Last Order");
        prompts.expectMessage(message, Prompts::Ok, Prompts::OkOnly).expectMessage(message, Prompts::Ok, Prompts::OkOnly);
        f->closeWindow();
        QVERIFY(f->isVisible());
        QVERIFY(!f->close());
        QVERIFY(f->isVisible());
        f->Command2->hide();
        QVERIFY(f->close());
    }

    void labelsAndHiddenBoxesOutliveTheWindow()
    {
        {
            // The inner scope destroys this first window before Settings are read, so what is
            // checked is what outlives it.
            auto f = open();
            // Right-clicking label 24 asks for a new name; the queued answer "List:" becomes its
            // text at once.
            prompts.expectInput(QStringLiteral("Enter The Name You Want For This Label - Blank or Cancel To Hide The Label"), QStringLiteral("List:"));
            rightClick(f->lblLabels(24));
            QCOMPARE(f->lblLabels(24)->text(), QStringLiteral("List:"));
            prompts.expectInput(QStringLiteral("Enter The Name You Want For This Label - Blank or Cancel To Hide The Label"), QString());
            rightClick(f->lblLabels(30));                 // cancelled: the label goes blank
            prompts.expectMessage(QStringLiteral("Hide This Text Box?"), Prompts::Yes, Prompts::YesNo | Prompts::Question);
            // Answering Yes hides text box 12 at once; the No answer that follows for box 8 leaves
            // it shown in the next window.
            rightClick(f->txtFields(12));
            QVERIFY(f->txtFields(12)->isHidden());
            prompts.expectMessage(QStringLiteral("Hide This Text Box?"), Prompts::No, Prompts::YesNo | Prompts::Question);
            rightClick(f->txtFields(8));
        }
        QCOMPARE(Settings::get(QStringLiteral("Settings"), QStringLiteral("LabelName(24)")), QStringLiteral("List:"));
        QCOMPARE(Settings::get(QStringLiteral("Settings"), QStringLiteral("HideText(8)")), QStringLiteral("True"));

        // A fresh window reads the saved names and hidden boxes: label 24 keeps "List:", label 30
        // stays blank, box 12 stays hidden.
        auto again = open();
        QCOMPARE(again->lblLabels(24)->text(), QStringLiteral("List:"));
        QCOMPARE(again->lblLabels(30)->text(), QString());
        QVERIFY(again->txtFields(12)->isHidden());
        QVERIFY(again->txtFields(8)->isVisible());
        QVERIFY(again->txtFields(19)->isHidden());        // the picture path starts hidden
        // Restoring shows every text box except 19, the picture path, and gives the labels back
        // their built-in names ("Retail:", "Weight:"); the settings checked below are the texts
        // these restores write, compared exactly, letter case included.
        again->restoreTextBoxes();
        again->restoreLabelNames();
        QVERIFY(again->txtFields(12)->isVisible());
        QVERIFY(again->txtFields(19)->isHidden());
        QCOMPARE(again->lblLabels(24)->text(), QStringLiteral("Retail:"));
        QCOMPARE(again->lblLabels(30)->text(), QStringLiteral("Weight:"));
        QCOMPARE(Settings::get(QStringLiteral("Settings"), QStringLiteral("HideText(12)")), QStringLiteral("true"));
        QCOMPARE(Settings::get(QStringLiteral("Settings"), QStringLiteral("HideText(19)")), QStringLiteral("false"));
        QCOMPARE(Settings::get(QStringLiteral("Settings"), QStringLiteral("LabelName(24)")), QStringLiteral("Retail:"));
    }

    void picturesAreFoundAndTheirPathsRepaired()
    {
        // Only a file named after the stock number is present, with another extension (jpg) than
        // the stored path (gif); opening the window finds it and writes its full path back into
        // the catalogue.
        test::writeFile(values.picturesFolder + QStringLiteral("A1.jpg"), "not really a jpeg");
        test::writeFile(values.picturesFolder + QStringLiteral("AB12-X.gif"), "gif");
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = 'C:\\old\\A1.gif' WHERE StockNo = 'A1'"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = 'http://example.com/b2.jpg' WHERE StockNo = 'b2'"));
        auto f = open();
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT Picture FROM Products WHERE StockNo='A1'")).toString(),
                 values.picturesFolder + QStringLiteral("A1.jpg"));
        QCOMPARE(f->lastFoundPicture(), QStringLiteral("A1.jpg"));
        f->moveNext();
        // AB12-X has its own file in the pictures folder and is shown from there.
        QCOMPARE(f->shownPicture(), values.picturesFolder + QStringLiteral("AB12-X.gif"));
        f->moveNext();                               // abc: nothing to show
        QVERIFY(f->shownPicture().isEmpty());
        f->moveNext();
        // A web address is shown as it stands and left unchanged in the catalogue, unlike the file
        // path repaired above.
        QCOMPARE(f->shownPicture(), QStringLiteral("http://example.com/b2.jpg"));
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT Picture FROM Products WHERE StockNo='b2'")).toString(),
                 QStringLiteral("http://example.com/b2.jpg"));
        f->moveFirst();
        // A new record shows no picture; Cancel goes back to A1 and shows its repaired picture
        // again.
        f->addRecord();
        QVERIFY(f->shownPicture().isEmpty());
        f->cancelEdit();
        QCOMPARE(f->shownPicture(), values.picturesFolder + QStringLiteral("A1.jpg"));
    }

    // Box 27 is the stock number, 24 the retail price and 29 a check box set by the text "True";
    // "$1,299.50" is stored as the number 1299.5 and shown again with its formatting.
    void addingAProductSavesIt()
    {
        auto f = open();
        f->addRecord();
        f->setFieldText(27, QStringLiteral("NEW-1"));
        f->setFieldText(24, QStringLiteral("$1,299.50"));
        f->setFieldText(29, QStringLiteral("True"));
        f->updateRecord();
        QCOMPARE(f->fieldText(27), QStringLiteral("NEW-1"));  // back on the product just saved
        QCOMPARE(f->fieldText(24), QStringLiteral("$1,299.50"));
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT Retail FROM Products WHERE StockNo='NEW-1'")).toDouble(), 1299.5);
        // Without a stock number the product is not saved, and the window says so.
        f->addRecord();
        f->setFieldText(22, QStringLiteral("Nameless"));
        f->updateRecord();
        QVERIFY2(status(*f).contains(QStringLiteral("StockNo must not be empty")), qPrintable(status(*f)));
        QVERIFY(f->addFlag());
        QCOMPARE(f->fieldText(22), QStringLiteral("Nameless"));
    }

    // Starting from the last product, the search still lands on AB12-X, the first product in order
    // whose stock number contains "12", so the search runs from the first record.
    void quickSearchFindsAStockNumberAnywhere()
    {
        auto f = open();
        f->moveLast();
        f->txtSrch->setText(QStringLiteral("12"));
        QTest::keyClick(f->txtSrch, Qt::Key_Return);
        QCOMPARE(f->fieldText(27), QStringLiteral("AB12-X"));   // the first in order that contains it
        // A text with an apostrophe and a semicolon is searched for as plain text: nothing
        // matches, the form goes to record 1, and the catalogue still holds eight rows.
        f->txtSrch->setText(QStringLiteral("zz'; drop"));
        f->quickSearch();
        QCOMPARE(status(*f), QStringLiteral("Record: 1  of  8")); // nothing contains it: the first record
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 8);
    }

    // A scanner's burst of keys and Enter goes to the product with exactly that stock number
    // from wherever the user is (no text box in focus), before any that merely contains it; a
    // person's slow typing is not a scan; an unknown code is said and the window stays. The
    // quick search box, too, takes an exact stock number first.
    void aScanGoesToItsProduct_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("intoSearchBox");
        QTest::addColumn<QString>("lands");
        QTest::addColumn<QString>("said");
        QTest::newRow("exact before contains") << "12" << 0 << false << "12" << "";
        // The three-character mark in front of the code is dropped and the rest, XAB12, is matched
        // exactly.
        QTest::newRow("symbology mark") << "]C1XAB12" << 0 << false << "XAB12" << "";
        // Matching ignores letter case: "ABC" finds the product abc.
        QTest::newRow("lower case") << "ABC" << 0 << false << "abc" << "";
        QTest::newRow("unknown code") << "NOPE99" << 0 << false << "C4" << "No product has the stock number NOPE99.";
        // With 150 ms between keys the typing is not taken as a scan, so the form stays on C4 and
        // the status is left as it was.
        QTest::newRow("slow typing") << "D5" << 150 << false << "C4" << "";
        QTest::newRow("quick search box") << "12" << 0 << true << "12" << "";
    }
    void aScanGoesToItsProduct()
    {
        QFETCH(QString, keys);
        QFETCH(int, delay);
        QFETCH(bool, intoSearchBox);
        QFETCH(QString, lands);
        QFETCH(QString, said);
        // A product whose whole stock number is "12" also lies inside AB12-X and XAB12, so landing
        // on it proves exact matches win; the catalogue now has nine rows, which the last check
        // counts.
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES ('12', 'Twelve')"));
        auto f = open();
        // Every row starts from C4, so a form still on C4 means the keys found nothing.
        QVERIFY(f->findFromFirst(QStringLiteral("[StockNo] = 'C4'"), QStringLiteral("test")));
        const QString before = status(*f);
        if (intoSearchBox) {
            // Ctrl+F pressed on the Grid button moves focus to the quick search box, checked
            // before typing into it.
            QTest::keyClick(f->cmdGrid, Qt::Key_F, Qt::ControlModifier);
            QCOMPARE(QApplication::focusWidget(), f->txtSrch);
            QTest::keyClicks(f->txtSrch, keys);
            QTest::keyClick(f->txtSrch, Qt::Key_Return);
        } else {
            f->cmdGrid->setFocus();
            // Keys go to a focused button, not a text box, so the window has to catch them itself
            // as a scan.
            QTest::keyClicks(f->cmdGrid, keys, Qt::NoModifier, delay);
            QTest::keyClick(f->cmdGrid, Qt::Key_Return, Qt::NoModifier, delay);
        }
        QCOMPARE(f->fieldText(27), lands);
        if (!said.isEmpty())
            QCOMPARE(status(*f), said);
        else if (lands == QLatin1String("C4"))
            QCOMPARE(status(*f), before);
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 9);
    }

    // Keys that type no character are never taken for a scan: Tab still moves on from a button.
    void tabStillMovesOnFromAButton()
    {
        auto f = open();
        f->cmdGrid->setFocus();
        QTest::keyClick(f->cmdGrid, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != f->cmdGrid);
    }

    // Filter and sort are passed through values; with "Retail Desc" XAB12 comes first of the two
    // matches, and the grid shows those same two rows in that order.
    void aSearchNarrowsTheFormAndTheGrid()
    {
        auto f = open();
        values.searchFilter = QStringLiteral("Retail > '20' and Taxable = True");
        values.sortText = QStringLiteral("Retail Desc");
        f->findProducts();
        QCOMPARE(status(*f), QStringLiteral("2 - Matches Found"));
        QCOMPARE(f->fieldText(27), QStringLiteral("XAB12"));
        f->toggleGrid();                                // the grid shows the same products
        QCOMPARE(f->grddatagrid->model()->rowCount(), 2);
        QCOMPARE(f->grddatagrid->model()->index(0, 0).data().toString(), QStringLiteral("XAB12"));
        f->toggleGrid();

        // A filter that matches nothing leaves the form blank with "No Matches Found".
        values.searchFilter = QStringLiteral("StockNo = 'nothing'");
        f->findProducts();
        QCOMPARE(status(*f), QStringLiteral("No Matches Found"));
        QVERIFY(f->fieldText(27).isEmpty());

        // resetSearch brings back all eight products and clears values.searchFilter, but the sort
        // stays, so XAB12 is still first.
        f->resetSearch();                               // all back, the sort kept
        QCOMPARE(f->recordset()->recordCount(), 8);
        QCOMPARE(f->fieldText(27), QStringLiteral("XAB12"));
        QVERIFY(values.searchFilter.isEmpty());

        values.searchFilter = QStringLiteral("[StockNo]  like '*O'Brien*'");   // a text the catalogue cannot read
        f->findProducts();
        QCOMPARE(f->recordset()->recordCount(), 8);
        QVERIFY2(status(*f).startsWith(QStringLiteral("The search could not be used, so all products are shown")), qPrintable(status(*f)));
    }

    // The supplier buttons: the supplier window on the product's supplier (a name with an
    // apostrophe too), and WebPage on the supplier's own address with its login, or on the
    // default address with no login at all; Show Pic opens the picture's address.
    void supplierButtonsAndShowPic()
    {
        // Each entry records the address opened and the supplier site and login that AppValues
        // held at that moment.
        struct Opened { QString address, site, user, password; };
        QList<Opened> opened;
        // Replaces the browser with a recorder for this test; it is set back to nullptr at the
        // end.
        webViewHooks().openBrowser = [&opened](QWidget *, AppValues &v, const QString &address) {
            opened.append({address, v.supplierSite, v.supplierUserName, v.supplierPassword});
        };
        test::exec(values.databasePath, QStringLiteral("UPDATE Supplier SET URL = 'https://acme.example/shop', UserName = '42', "
                                                       "PassWord = 's3cret' WHERE Name = 'Acme'"));
        Settings::save(QStringLiteral("Options"), QStringLiteral("Default Supplier Address"), QStringLiteral("http://default.example/"));
        auto f = open();                                   // A1, supplier Acme
        QVERIFY(f->cmdSup1->isEnabled() && f->cmdShowPic->isEnabled());
        // Acme has its own address and login, so WebPage opens that address and fills site, user
        // and password from the Supplier row.
        f->showSupplier(1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().address, QStringLiteral("https://acme.example/shop"));
        QCOMPARE(opened.last().site, QStringLiteral("https://acme.example/shop"));
        QCOMPARE(opened.last().user + '/' + opened.last().password, QStringLiteral("42/s3cret"));
        QVERIFY(values.searchFilter.isEmpty());            // the window's search is its own

        f->findFromFirst(QStringLiteral("StockNo = 'b2'"), QStringLiteral("test"));   // O'Brien Supply: no address, no login
        f->showSupplier(1);
        QCOMPARE(opened.last().address, QStringLiteral("http://default.example/"));
        QVERIFY(opened.last().site.isEmpty() && opened.last().password.isEmpty());

        // showSupplier(0) opens a SupplierWindow holding only b2's supplier (one record), whose
        // name contains an apostrophe; closing it leaves both filters in values empty.
        f->showSupplier(0);
        QPointer<SupplierWindow> supplier = test::openWindow<SupplierWindow>();
        QVERIFY(supplier);
        QCOMPARE(supplier->currentCompanyName(), QStringLiteral("O'Brien Supply"));
        QCOMPARE(supplier->recordset()->recordCount(), 1);
        supplier->close();
        QVERIFY(values.searchFilter.isEmpty() && values.supplierFilter.isEmpty());

        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = 'https://cdn.example/b2.jpg' WHERE StockNo = 'b2'"));
        // The picture was changed directly in the catalogue, so refresh() reloads it before b2 is
        // found again and Show Pic opens its address.
        f->refresh();
        f->findFromFirst(QStringLiteral("StockNo = 'b2'"), QStringLiteral("test"));
        f->showPicture();
        QCOMPARE(opened.last().address, QStringLiteral("https://cdn.example/b2.jpg"));
        Settings::save(QStringLiteral("Options"), QStringLiteral("Default Supplier Address"), QString());
        webViewHooks().openBrowser = nullptr;
    }

    void theSupplierIsPickedFromTheSupplierWindow()
    {
        auto f = open();                                  // A1, supplier Acme
        // Queued before the click, since the click may not return until the supplier window it
        // opens is closed; the timer then moves that window to its last supplier, Zed, and closes
        // it.
        QTimer::singleShot(200, this, [&] {
            const QPointer<SupplierWindow> supplier = test::openWindow<SupplierWindow>();
            QVERIFY(supplier);
            supplier->moveLast();                    // Zed
            supplier->closeWindow();
        });
        QTest::mouseClick(f->txtFields(28), Qt::LeftButton);
        // Polls until the choice reaches the catalogue; it is saved straight away, without Edit,
        // so the window ends up not in edit mode.
        QTRY_COMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT Supplier FROM Products WHERE StockNo='A1'")).toString(),
                     QStringLiteral("Zed"));
        QCOMPARE(f->fieldText(28), QStringLiteral("Zed"));
        QVERIFY(!f->editFlag());
    }
    // A second connection holds the catalogue file's write lock; a server locks rows instead, so
    // this test runs only on the file backend.
    void aBusyCatalogueDoesNotStopLaterSaves()
    {
        if (test::backend() == test::Backend::Server)
            QSKIP("a server locks rows, not the catalogue: two machines at once are the tests of several tills");
        // A 50 ms wait makes the locked save fail quickly; the usual 5000 ms is set back at the
        // end.
        Connection::setBusyTimeout(50);
        auto f = open();
        Connection other;
        other.open(values.databasePath);
        QSqlQuery lock(other.database());
        // BEGIN IMMEDIATE takes the write lock at once, so the window's save finds the catalogue
        // busy.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        f->editRecord();
        f->setFieldText(22, QStringLiteral("Busy lamp"));
        f->updateRecord();
        // The failed save keeps edit mode and the typed name, so the same updateRecord can be
        // tried again.
        QVERIFY2(status(*f).contains(QStringLiteral("busy")), qPrintable(status(*f)));
        QVERIFY(f->editFlag());
        QCOMPARE(f->fieldText(22), QStringLiteral("Busy lamp"));
        // The other program writes and lets go; the same window then saves.
        QVERIFY(lock.exec(QStringLiteral("UPDATE Products SET Notes = 'other' WHERE StockNo = 'C4'")));
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        f->updateRecord();
        QVERIFY2(!f->editFlag(), qPrintable(status(*f)));
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT ProdName FROM Products WHERE StockNo='A1'")).toString(),
                 QStringLiteral("Busy lamp"));
        Connection::setBusyTimeout(5000);
    }
    void typingIsSavedWhenTheWindowMovesOn_data()
    {
        // Box 22 is the name and 24 the retail price; "$14.75" is stored as 14.75, while "cheap"
        // cannot be stored as a number.
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");   // empty: the move is refused and the typing kept
        QTest::newRow("name") << 22 << "Linen shade" << "Linen shade";
        QTest::newRow("money") << 24 << "$14.75" << "14.75";
        QTest::newRow("money the column cannot hold") << 24 << "cheap" << "";
    }
    void typingIsSavedWhenTheWindowMovesOn()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // The typing goes straight into a line edit without pressing Edit; moving to the next
        // product is what saves it.
        auto f = open();                                  // A1, without pressing Edit
        auto *edit = qobject_cast<QLineEdit *>(f->txtFields(box));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        const QString column = box == 22 ? QStringLiteral("ProdName") : QStringLiteral("Retail");
        const QString inFile = QStringLiteral("SELECT %1 FROM Products WHERE StockNo='A1'").arg(column);
        f->moveNext();
        if (stored.isEmpty()) {
            // A refused save keeps the form on A1 with the typing intact, and the catalogue keeps
            // A1's original retail price of 12.5.
            QVERIFY2(status(*f).startsWith(QStringLiteral("The record was not saved")), qPrintable(status(*f)));
            QCOMPARE(f->fieldText(27), QStringLiteral("A1"));
            QCOMPARE(f->fieldText(box), typed);
            QCOMPARE(test::scalar(values.databasePath, inFile).toString(), QStringLiteral("12.5"));
        } else {
            QCOMPARE(f->fieldText(27), QStringLiteral("AB12-X"));
            QCOMPARE(test::scalar(values.databasePath, inFile).toString(), stored);
        }
    }

    void aProductChangedOrDeletedElsewhereIsNotOverwritten_data()
    {
        // The change made elsewhere lands after the window has read A1, so its save must notice
        // that the row no longer matches what it read.
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("message");
        QTest::newRow("changed") << "UPDATE Products SET ProdName = 'Their shade' WHERE StockNo = 'A1'"
                                 << "This product was changed elsewhere since you opened it: ProdName is now \"Their shade\"";
        QTest::newRow("deleted") << "DELETE FROM Products WHERE StockNo = 'A1'" << "This product was deleted elsewhere since you opened it";
    }
    void aProductChangedOrDeletedElsewhereIsNotOverwritten()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, message);
        auto f = open();                                  // A1 read here
        test::exec(values.databasePath, elsewhere);
        f->editRecord();
        f->setFieldText(22, QStringLiteral("My shade"));
        // The save is refused with the message, the window stays in edit mode with the typing
        // kept, and nothing named "My shade" reaches the catalogue.
        f->updateRecord();
        QVERIFY2(status(*f).contains(message), qPrintable(status(*f)));
        QVERIFY(f->editFlag());
        QCOMPARE(f->fieldText(22), QStringLiteral("My shade"));
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT count(*) FROM Products WHERE ProdName = 'My shade'")).toInt(), 0);
        // Cancel shows what the file holds now, and the next change saves.
        f->cancelEdit();
        if (elsewhere.startsWith(QLatin1String("UPDATE"))) {
            QCOMPARE(f->fieldText(22), QStringLiteral("Their shade"));
            f->editRecord();
            f->setFieldText(22, QStringLiteral("My shade"));
            f->updateRecord();
            QVERIFY2(!f->editFlag(), qPrintable(status(*f)));
            QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT ProdName FROM Products WHERE StockNo='A1'")).toString(),
                     QStringLiteral("My shade"));
        }
    }

    void lookingAtProductsNeverSpoilsTheirPictures()
    {
        // XAB12 has a picture file, but the test later checks that its stored picture is never
        // filled in.
        test::writeFile(values.picturesFolder + QStringLiteral("XAB12.jpg"), "jpeg");
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = '/mnt/gone/A1.jpg' WHERE StockNo = 'A1'"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = 'C:\\Shop\\Photos\\lamp 7.jpg' WHERE StockNo = 'AB12-X'"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = 'https://example.com/b2.jpg' WHERE StockNo = 'abc'"));
        auto f = open();
        auto picture = [&](const char *stockNo) {
            return test::scalar(values.databasePath, QStringLiteral("SELECT Picture FROM Products WHERE StockNo='%1'").arg(QLatin1String(stockNo)));
        };
        // A path that cannot be reached just now is kept, and no picture is shown.
        QCOMPARE(picture("A1").toString(), QStringLiteral("/mnt/gone/A1.jpg"));
        QVERIFY(f->shownPicture().isEmpty());
        f->moveNext();
        QCOMPARE(picture("AB12-X").toString(), QStringLiteral("C:\\Shop\\Photos\\lamp 7.jpg"));
        // A secure web address is shown as one; the next product without a picture shows none.
        f->moveNext();
        QCOMPARE(f->shownPicture(), QStringLiteral("https://example.com/b2.jpg"));
        // The web picture sits in the picture box: the buttons under it stay in sight.
        QTest::qWait(50);
        const QWidget *web = f->findChild<QWidget *>(QStringLiteral("Wb1"));
        const QRect webArea(web->mapTo(f.get(), QPoint()), web->size());
        // Each button under the picture box must stay visible and must not overlap the web view's
        // area.
        for (const QWidget *b : {f->cmdShowPic, f->cmdShowPicPath, f->cmdSup1}) {
            QVERIFY(b->isVisible());
            QVERIFY2(!webArea.intersects(QRect(b->mapTo(f.get(), QPoint()), b->size())), qPrintable(b->objectName()));
        }
        f->moveNext();
        // A product with no picture hides the web view and shows Image1 again.
        QVERIFY(f->shownPicture().isEmpty());
        QVERIFY(f->findChild<QWidget *>(QStringLiteral("Wb1"))->isHidden());
        QVERIFY(f->Image1->isVisible());
        // Add and Cancel pass the last product on the way back: its picture is not looked up.
        f->moveFirst();
        f->addRecord();
        f->cancelEdit();
        QCOMPARE(f->fieldText(27), QStringLiteral("A1"));
        // Adding and cancelling passes through the last product without looking up its picture, so
        // the file XAB12.jpg is never written into the catalogue.
        QVERIFY(picture("XAB12").isNull());
    }

    // A product whose notes are one line of ten megabytes: the window opens at once, shows the
    // start with a mark that there is more, and saving another field keeps the notes whole.
    void aHugeValueIsShownCutAndKeptWhole()
    {
        // 10 << 20 is 10,485,760 characters, the count the window writes in its note that the
        // value is longer than what is shown.
        const QString huge = QString(10 << 20, QLatin1Char('n'));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Notes = ? WHERE StockNo = 'A1'"), {huge});
        auto f = open();
        auto *notes = qobject_cast<QPlainTextEdit *>(f->txtFields(12));
        QVERIFY(notes->toPlainText().size() < 40000);
        QVERIFY(notes->toPlainText().contains(QStringLiteral("the whole value has 10,485,760 characters")));
        // The cut notes box is read-only, so the shortened text cannot be saved over the whole
        // value.
        QVERIFY(notes->isReadOnly());
        f->editRecord();
        f->setFieldText(22, QStringLiteral("Renamed"));
        f->updateRecord();
        QVERIFY2(!f->editFlag(), qPrintable(status(*f)));
        // After renaming, the stored notes still have all 10,485,760 characters.
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT length(Notes) || '/' || ProdName FROM Products WHERE StockNo = 'A1'"))
                     .toString(),
                 QStringLiteral("10485760/Renamed"));
        f->moveNext();                                // the next product's notes can be typed in again
        QVERIFY(!qobject_cast<QPlainTextEdit *>(f->txtFields(12))->isReadOnly());
        // Toggling the grid on and off makes it load a row holding the huge value.
        f->toggleGrid();                                // and the grid shows a line of it
        f->toggleGrid();
    }

    // Delete All of what the search found deletes exactly what the window shows, whatever the
    // Supplier button handed to the Supplier window meanwhile.
    void deleteAllDeletesWhatTheWindowShows_data()
    {
        // "A*" matches A1, AB12-X and abc regardless of case, so three rows go and five are left;
        // with no search all eight go.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("a search") << "[StockNo] like 'A*'" << QStringList{"b2", "C3", "C4", "D5", "XAB12"};
        QTest::newRow("no search") << "" << QStringList{};
    }
    void deleteAllDeletesWhatTheWindowShows()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, left);
        auto f = open();
        values.searchFilter = search;
        f->findProducts();
        // Opening and closing the supplier window here shows that whatever it receives does not
        // change what Delete All removes.
        f->showSupplier(0);                                // the first product's supplier, in its own window
        if (const QPointer<SupplierWindow> supplier = test::openWindow<SupplierWindow>())
            supplier->close();
        QString said;
        bool started = false;
        QTimer driver;
        // Polls every 10 ms for the ImportWizard that openDeleteAll shows, since openDeleteAll
        // does not return until the wizard is closed.
        connect(&driver, &QTimer::timeout, this, [&] {
            auto *wizard = f->findChild<ImportWizard *>();
            if (!wizard || !wizard->isVisible())
                return;
            if (!started && !wizard->running()) {
                started = true;
                // Started from the event loop on the next pass, not from inside this timer slot.
                QTimer::singleShot(0, wizard, [wizard] { wizard->startImport(); });
            } else if (wizard->waitingForUser() && wizard->Label1->text().startsWith(QStringLiteral("Deleted A Total Of"))) {
                said = wizard->Label1->text();
                wizard->closeOrCancel();
            } else if (started && !said.isEmpty() && !wizard->running()) {
                wizard->closeOrCancel();
            }
        });
        driver.start(10);
        f->openDeleteAll();
        driver.stop();
        QCOMPARE(test::column(values.databasePath, QStringLiteral("SELECT StockNo FROM Products ORDER BY StockNo")), left);
        // The result text puts two spaces on each side of the count, here 8 minus the rows left.
        QCOMPARE(said, QStringLiteral("Deleted A Total Of  %1  Records").arg(8 - left.size()));
        values.searchFilter.clear();
    }

    // A catalogue that can only be read: the user is told once, looking repairs nothing, every
    // command that would write says why it cannot, and the windows close as ever.
    void aReadOnlyCatalogueIsOnlyLookedAt()
    {
        // A1.jpg exists and A1 stores an old path, the case where opening would normally repair
        // the path; the file's bytes are kept so the test can show nothing at all was written.
        test::writeFile(values.picturesFolder + QStringLiteral("A1.jpg"), "jpeg");
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = 'C:\\old\\A1.gif' WHERE StockNo = 'A1'"));
        const QByteArray before = test::readFile(values.databasePath);
        Connection::setAlwaysReadOnly(true);
        prompts.expectMessage(QStringLiteral("The catalogue \"%1\" is read-only: its file or its folder cannot be written. You can look "
                                             "at everything in it, but nothing can be saved in it.")
                                  .arg(values.databasePath),
                              Prompts::Ok, Prompts::OkOnly | Prompts::Information);
        // Both windows are opened after the single queued notice, so the second must not ask
        // again.
        auto f = open();
        auto second = open();                              // told once, not by every window
        // The picture is still found and shown, though its stored path is not rewritten.
        QCOMPARE(f->shownPicture(), values.picturesFolder + QStringLiteral("A1.jpg"));
        QVERIFY(!f->hasTyped());
        const QString readOnly = QStringLiteral("The catalogue is read-only: nothing can be saved in it.");
        QCOMPARE(status(*f), readOnly);
        QVERIFY(qobject_cast<QLineEdit *>(f->txtFields(22))->isReadOnly());
        const QList<std::function<void()>> commands = {
            [&] { f->editRecord(); }, [&] { f->addRecord(); },      [&] { f->deleteRecord(); },
            [&] { f->orderItem(); }, [&] { f->editAllItems(); }, [&] { f->openImportWizard(); },
            [&] { f->openDeleteAll(); },
        };
        // The status is cleared before each command, so the read-only text must come from that
        // command, and none may leave the window editing or adding.
        for (const auto &command : commands) {
            f->lblStatus->clear();
            command();
            QCOMPARE(status(*f), readOnly);
            QVERIFY(!f->editFlag() && !f->addFlag());
        }
        QCOMPARE(f->recordset()->recordCount(), 8);
        QVERIFY(f->close());
        QVERIFY(second->close());
        Connection::setAlwaysReadOnly(false);
        // The file is byte for byte the same, and A1 still holds its old picture path.
        QCOMPARE(test::readFile(values.databasePath), before);
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT Picture FROM Products WHERE StockNo='A1'")).toString(),
                 QStringLiteral("C:\\old\\A1.gif"));
    }

    void theSearchOutlivesSavesAndReloads()
    {
        auto f = open();
        // The same search as in aSearchNarrowsTheFormAndTheGrid, then a save on its second match,
        // AB12-X.
        values.searchFilter = QStringLiteral("Retail > '20' and Taxable = True");
        values.sortText = QStringLiteral("Retail Desc");
        f->findProducts();
        f->moveNext();                               // AB12-X
        f->editRecord();
        f->setFieldText(22, QStringLiteral("Desk lamp, brass"));
        // After the save the search still holds: two matches, and the form stays on AB12-X.
        f->updateRecord();
        QCOMPARE(status(*f), QStringLiteral("2 - Matches Found"));
        QCOMPARE(f->recordset()->recordCount(), 2);
        QCOMPARE(f->fieldText(27), QStringLiteral("AB12-X"));
        // Reloading keeps the search but goes back to its first match, XAB12; refresh keeps it
        // too.
        f->reloadProducts();                                   // as after Edit All Items
        QCOMPARE(status(*f), QStringLiteral("2 - Matches Found"));
        QCOMPARE(f->recordset()->recordCount(), 2);
        QCOMPARE(f->fieldText(27), QStringLiteral("XAB12"));
        f->refresh();
        QCOMPARE(status(*f), QStringLiteral("2 - Matches Found"));
    }

    void checkBoxesOfferNoHiding()
    {
        auto f = open();
        // No prompt is queued here, and each check box stays visible after a right-click.
        for (int i : {7, 14, 15, 29})
            rightClick(f->chkFields(i));                  // no "Hide This Text Box?" question
        for (int i : {7, 14, 15, 29})
            QVERIFY(f->chkFields(i)->isVisible());
    }

    void aRefusedCatalogueOffersNoRecordCommands()
    {
        // A plain text file in place of a catalogue: the window turns off each record command and
        // leaves the file untouched.
        values.databasePath = test::scratchFolder() + QStringLiteral("/notes.db");
        test::writeFile(values.databasePath, "these are my notes, not a catalogue");
        auto f = open();
        for (QPushButton *b : {f->cmdAdd, f->cmdRefresh, f->cmdEdit, f->cmdDelete, f->cmdSearch})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(test::readFile(values.databasePath), QByteArray("these are my notes, not a catalogue"));
    }

    void closingTheWindowWhileItWaitsIsSafe_data()
    {
        // True waits in Edit All Items; false waits in the supplier pick.
        QTest::addColumn<bool>("bulkEdit");
        QTest::newRow("Edit All Items") << true;
        QTest::newRow("supplier pick") << false;
    }
    void closingTheWindowWhileItWaitsIsSafe()
    {
        QFETCH(bool, bulkEdit);
        // Built with new and left with delete-on-close, so closing it deletes it and the QPointer
        // turns null, which QTRY_VERIFY waits for.
        QPointer<ProductsWindow> f = new ProductsWindow(values);
        f->load();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // While the command waits: the Products window is closed, then the window it waits for.
        QTimer::singleShot(100, this, [&] {
            QVERIFY(f->close());
            QTimer::singleShot(100, this, [&] {
                const QPointer<BulkEditWindow> edit = test::openWindow<BulkEditWindow>();
                const QPointer<SupplierWindow> supplier = test::openWindow<SupplierWindow>();
                QVERIFY(edit || supplier);
                if (edit)
                    edit->closeWindow();
                else
                    supplier->closeWindow();
            });
        });
        if (bulkEdit)
            f->editAllItems();
        else
            f->pickSupplier();
        QTRY_VERIFY(!f);
        // The bulk edit flag must be cleared even though the window that started the wait is gone.
        QVERIFY(!values.bulkEditOpen);
    }
};

TAVRO_TEST_MAIN(TestProductsWindow)
#include "tst_productswindow.moc"
