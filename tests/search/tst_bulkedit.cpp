/*
 * Drives BulkEditWindow against a product catalogue to check that typed values are written to the
 * products the current search finds and to no others. Each test sets the shared AppValues in init,
 * opens a window with open(), types into numbered fields with typeInto, runs updateFoundProducts,
 * and then reads the Products table back through column(). Prompts the window raises are answered
 * by the ScriptedPrompts stored in values.prompts. A test must queue each expected message or
 * input before the call that raises it, and cleanup fails the test while prompts.done() is false.
 */
#include "base/appvalues.h"
#include "forms/supplierwindow.h"
#include "search/bulkeditwindow.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

using namespace tavro;
using test::ScriptedPrompts;

// Tests share one AppValues and one ScriptedPrompts; init resets both before each test, so no test
// depends on what an earlier one left.
class TestBulkEdit : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    // Given to every window by reference, so the window and the test read and write the same
    // databasePath, searchFilter and bulkEditOpen.
    AppValues values;

    // Returns a loaded window owned by the test; the caller must queue any prompts that loading
    // raises before calling this.
    std::unique_ptr<BulkEditWindow> open()
    {
        auto f = std::make_unique<BulkEditWindow>(values);
        // With delete-on-close off, closeWindow only closes the window and the unique_ptr stays
        // the sole owner; otherwise Qt would delete it and the pointer would delete it a second
        // time.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->load();
        return f;
    }
    // "stock=value" for every product, in stock number order; the expression's parts joined by
    // '/' as SQL joins text ("<null>" when a part is blank, unless the part names its own stand-in).
    QStringList column(const QString &expression)
    {
        struct Part { QString column; QString blank; bool hasBlank; };
        QList<Part> parts;
        static const QRegularExpression standIn(QStringLiteral("^coalesce\\((\\w+), '(.*)'\\)$"));
        for (const QString &p : expression.split(QStringLiteral(" || '/' || "))) {
            const QRegularExpressionMatch m = standIn.match(p);
            parts.append(m.hasMatch() ? Part{m.captured(1), m.captured(2), true} : Part{p, QString(), false});
        }
        QStringList columns;
        for (const Part &p : parts)
            columns << p.column;
        // A separate connection reads the file after the window has written it, so the result
        // shows what was stored rather than what the window holds.
        Connection c;
        c.open(values.databasePath);
        // Column 0 is StockNo, so each part's value is read at index i + 1.
        StatementRun q(c, QStringLiteral("SELECT StockNo, %1 FROM Products ORDER BY StockNo").arg(columns.join(QStringLiteral(", "))), {},
                       QStringLiteral("checking"));
        QStringList out;
        while (q.next()) {
            QStringList shown;
            bool blank = false;
            for (int i = 0; i < parts.size(); ++i) {
                const QVariant v = q.value(i + 1);
                if (v.isNull() && !parts[i].hasBlank)
                    blank = true;
                shown << test::asText(v, parts[i].blank);
            }
            // Example: PageNo 'p' and Cost1 4 give "A1=p/4.0"; a NULL PageNo without coalesce
            // gives "A1=<null>".
            out << q.value(0).toString() + QLatin1Char('=') + (blank ? QStringLiteral("<null>") : shown.join(QLatin1Char('/')));
        }
        return out;
    }

private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    // Runs before every test and every backend row, pointing the shared values at the catalogue
    // from test::productCatalogue with no search filter.
    void init()
    {
        test::useBackendOfRow();
        prompts.reset();
        values.prompts = &prompts;
        values.databasePath = test::productCatalogue();
        values.searchFilter.clear();
        // Set here so that cancelKeepsWhatWasDone can check that closing the window clears it.
        values.bulkEditOpen = true;
    }
    // Fails the test when prompts.done() is false, printing prompts.problems().
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    void halfOfRetailForTheFoundProducts()
    {
        // D5's Retail is set to NULL first; the expected list keeps D5 at 9.0, so a found product
        // with no Retail keeps its Price.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Retail = NULL, Price = 9 WHERE StockNo = 'D5'"));
        values.searchFilter = QStringLiteral("Supplier = 'Acme'");
        auto f = open();
        // The Acme filter finds three products, and the label counts all three even though one of
        // them is left unchanged.
        QCOMPARE(f->productCount(), 3);
        f->typeInto(13, QStringLiteral("50%"));
        f->updateFoundProducts();
        // Only Acme products change: A1 and AB12-X get half their Retail, and every other product
        // keeps its Price.
        QCOMPARE(column(QStringLiteral("Price")),
                 QStringList({"A1=6.25", "AB12-X=17.5", "abc=<null>", "b2=<null>", "C3=<null>", "C4=<null>", "D5=9.0", "XAB12=<null>"}));
        QCOMPARE(f->Label1->text(), QStringLiteral("Updating Records: #3 Of 3"));
    }

    // Each row gives whether Check2 is clicked, the text typed, and every product's Notes
    // afterwards.
    void notesAddedClearedAndSet_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("notes");
        // Without clearing, the typed text is added after a CRLF where a product already has notes
        // and becomes the whole note where it has none.
        QTest::newRow("appended or set") << false << "restock"
                                         << QStringList({"A1=cream\r\nrestock", "AB12-X=restock", "abc=restock", "b2=funny\r\nrestock",
                                                         "C3=restock", "C4=sharp\r\nrestock", "D5=scented\r\nrestock", "XAB12=heavy\r\nrestock"});
        // Clicking Check2 with nothing typed leaves every Notes NULL.
        QTest::newRow("cleared") << true << "" << QStringList({"A1=<null>", "AB12-X=<null>", "abc=<null>", "b2=<null>", "C3=<null>",
                                                               "C4=<null>", "D5=<null>", "XAB12=<null>"});
        // Clearing and typing together replace each note with the typed text once, not appended to
        // the old one.
        QTest::newRow("cleared and set once") << true << "new" << QStringList({"A1=new", "AB12-X=new", "abc=new", "b2=new", "C3=new",
                                                                               "C4=new", "D5=new", "XAB12=new"});
    }
    void notesAddedClearedAndSet()
    {
        QFETCH(bool, clear);
        QFETCH(QString, typed);
        QFETCH(QStringList, notes);
        auto f = open();
        if (clear)
            f->Check2->click();
        f->typeInto(29, typed);
        f->updateFoundProducts();
        QCOMPARE(column(QStringLiteral("Notes")), notes);
    }

    // Three rounds of typing into field 17: a web address ending in '/', a path that includes a
    // file name, and a folder. Each round's prompts are queued before the typing that raises them.
    void pictureFolders()
    {
        auto f = open();
        prompts.expectMessage(QStringLiteral("Since Your Using A Internet Address Make Sure To NOT Include The File Name!\r\n"
                                             "Also Don't Add A '/' At The End!\r\n"
                                             "Make Any Changes Now Before You Click The 'Update Now' Button!\r\n"
                                             "Like: http://www.yoursite.com/picturefolder/  or  ftp://ftp.yoursite.com/picturefolder/"),
                              Prompts::Ok, Prompts::OkOnly | Prompts::Information)
            .expectMessage(QStringLiteral("Right Now You Have A '/' At The End Of The Path You Typed...\r\n"
                                          "Please REMOVE It Before Clicking The 'Update Now' Button"),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information);
        f->typeInto(17, QStringLiteral("http://example.com/pics/"));
        // Because the address still ends in '/', nothing is written and A1's Picture stays NULL.
        f->updateFoundProducts();                              // not ready: does nothing
        QCOMPARE(column(QStringLiteral("Picture")).first(), QStringLiteral("A1=<null>"));

        prompts.expectMessage(QStringLiteral("You Have Included The File Name...\r\nPlease Remove It Before Clicking The 'Update Now' Button"),
                              Prompts::Ok, Prompts::OkOnly | Prompts::Critical);
        // The trailing "a1.jpg" is taken as a file name, so the window raises a Critical message
        // instead of asking for a picture type.
        f->typeInto(17, QStringLiteral("/shop/pics/a1.jpg"));           // A1 is the first product found

        // The first answer ".png" is refused and the question is asked again; ".gif" is then
        // accepted.
        prompts.expectInput(QStringLiteral("Choose Picture Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)\r\n"
                                           "Be Sure To Type It Like One Of These!"), QStringLiteral(".png"))
            .expectMessage(QStringLiteral("That Is NOT A Valid Extention, Try Again?"), Prompts::Ok, Prompts::OkOnly | Prompts::Critical)
            .expectInput(QStringLiteral("Choose Picture Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)\r\n"
                                        "Be Sure To Type It Like One Of These!"), QStringLiteral(".gif"));
        f->typeInto(17, QStringLiteral("/shop/pics"));
        f->updateFoundProducts();
        // Each product gets folder + '/' + its own stock number + the chosen extension, for
        // example "/shop/pics/A1.gif".
        QCOMPARE(column(QStringLiteral("Picture")).mid(0, 2), QStringList({"A1=/shop/pics/A1.gif", "AB12-X=/shop/pics/AB12-X.gif"}));
    }

    // The lowercase typed name is stored as "O'Brien Supply", with its capitals and its apostrophe
    // intact.
    void supplierStoredAsTheSupplierTableWritesIt()
    {
        values.searchFilter = QStringLiteral("StockNo = 'A1'");
        auto f = open();
        f->typeInto(1, QStringLiteral("o'brien supply"));
        f->updateFoundProducts();
        QCOMPARE(column(QStringLiteral("Supplier")).first(), QStringLiteral("A1=O'Brien Supply"));
    }

    // A filter on the supplier's name finds Zed's three products, abc, C4 and XAB12; only those
    // get PageNo 77.
    void theSupplierFilterEditsThatSuppliersProducts()
    {
        values.searchFilter = QStringLiteral("name = 'Zed'");
        auto f = open();
        QCOMPARE(f->productCount(), 3);
        f->typeInto(5, QStringLiteral("77"));
        f->updateFoundProducts();
        QCOMPARE(column(QStringLiteral("PageNo")),
                 QStringList({"A1=<null>", "AB12-X=<null>", "abc=77", "b2=<null>", "C3=<null>", "C4=77", "D5=<null>", "XAB12=77"}));
    }

    // In the first round the fields are typed and then emptied without Check1, and the stored
    // values survive. In the second round Check1 is checked and the emptied fields are blanked.
    void blanksOnlyWithTheBox()
    {
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET PageNo = 'p', Cost1 = 4"));
        auto f = open();
        f->typeInto(5, QStringLiteral("x"));
        f->typeInto(5, QString());                        // typed, then emptied again
        f->typeInto(7, QStringLiteral("9"));
        f->typeInto(7, QString());
        f->updateFoundProducts();
        // Without Check1, emptied fields are skipped, so PageNo 'p' and Cost1 4 are kept.
        QCOMPARE(column(QStringLiteral("PageNo || '/' || Cost1")).first(), QStringLiteral("A1=p/4.0"));
        f->Check1->setChecked(true);
        f->typeInto(5, QStringLiteral("x"));
        f->typeInto(5, QString());
        f->typeInto(7, QStringLiteral("9"));
        f->typeInto(7, QString());
        f->typeInto(4, QStringLiteral("d"));
        f->typeInto(4, QString());                        // the description is never blanked
        f->updateFoundProducts();
        // With Check1, the blanked PageNo becomes NULL (shown as '-'), Cost1 becomes 0 rather than
        // NULL, and ProdDesc keeps its text.
        QCOMPARE(column(QStringLiteral("coalesce(PageNo, '-') || '/' || Cost1 || '/' || ProdDesc")).first(),
                 QStringLiteral("A1=-/0.0/Linen lamp shade"));
    }

    // The filter names a column Products does not have, so the window finds no products and
    // explains why in Label1.
    void aSearchItCannotUseChangesNothing()
    {
        values.searchFilter = QStringLiteral("Colour = 'red'");
        auto f = open();
        QCOMPARE(f->productCount(), 0);
        QVERIFY2(f->Label1->text().startsWith(QStringLiteral("No products can be changed: There is no field named \"Colour\"")),
                 qPrintable(f->Label1->text()));
        f->typeInto(3, QStringLiteral("Renamed"));
        f->updateFoundProducts();
        // The typed name reaches no product, and A1 keeps "Lamp shade".
        QCOMPARE(column(QStringLiteral("ProdName")).first(), QStringLiteral("A1=Lamp shade"));
    }

    // One invalid value in field 27 stops the whole update: the valid name typed into field 3 is
    // not written either.
    void aWrongValueChangesNothing()
    {
        auto f = open();
        f->typeInto(3, QStringLiteral("Renamed"));
        f->typeInto(27, QStringLiteral("abc"));
        prompts.expectMessage(QStringLiteral("Nothing was changed: \"abc\" is not a valid value for Ship1, which holds a number."),
                              Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        f->updateFoundProducts();
        QCOMPARE(column(QStringLiteral("ProdName")).first(), QStringLiteral("A1=Lamp shade"));
        // After the refusal Command1 is enabled again, so the user can correct the value and
        // retry.
        QVERIFY(f->Command1->isEnabled());
    }

    // Builds a 1000-row catalogue and closes the window while the update is running, to check that
    // rows already changed stay changed and that the rest are left alone.
    void cancelKeepsWhatWasDone()
    {
        const QString path = test::newCatalogue();
        {
            Connection c;
            c.open(path);
            // The rows are inserted in one transaction and then committed.
            Transaction fill(c, QStringLiteral("filling"));
            for (int x = 1; x <= 1000; ++x)
                StatementRun(c, QStringLiteral("INSERT INTO Products (StockNo, Inventory) VALUES (?, 1)"),
                             {QStringLiteral("P%1").arg(x, 4, 10, QLatin1Char('0'))}, QStringLiteral("filling"));
            fill.commit();
        }
        values.databasePath = path;
        auto f = open();
        f->typeInto(23, QStringLiteral("5"));
        // The zero-delay timer fires only once updateFoundProducts runs the event loop; at that
        // moment Command2 reads "Cancel", and closing the window stops the update.
        QTimer::singleShot(0, f.get(), [&] {
            QCOMPARE(f->Command2->text(), QStringLiteral("Cancel"));
            f->closeWindow();
        });
        f->updateFoundProducts();
        const int changed = test::scalar(path, QStringLiteral("SELECT count(*) FROM Products WHERE Inventory = 5")).toInt();
        // Some rows must have changed, but not all 1000.
        QVERIFY2(changed > 0 && changed < 1000, qPrintable(QString::number(changed)));
        // No row past rowid 500 changed, so the stop came within the first half of the rows.
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Products WHERE Inventory = 5 AND rowid > 500")).toInt(), 0);
        QCOMPARE(f->Command2->text(), QStringLiteral("Close"));
        f->closeWindow();
        // closeWindow clears the bulkEditOpen flag that init set.
        QVERIFY(!values.bulkEditOpen);
    }
    // Typing a folder still asks for a picture type, even when the field is emptied again before
    // the update.
    void aPicturePathTypedAndEmptiedChangesNothing()
    {
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Picture = '/old/A1.jpg' WHERE StockNo = 'A1'"));
        auto f = open();
        prompts.expectInput(QStringLiteral("Choose Picture Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)\r\n"
                                           "Be Sure To Type It Like One Of These!"), QStringLiteral(".jpg"));
        f->typeInto(17, QStringLiteral("/shop/pics"));
        f->typeInto(17, QString());
        f->updateFoundProducts();
        // Without Check1 the emptied path is skipped, and A1 keeps "/old/A1.jpg".
        QCOMPARE(column(QStringLiteral("Picture")).mid(0, 2), QStringList({"A1=/old/A1.jpg", "AB12-X=<null>"}));
        // With blanks included the path is erased, not made of the stock number alone.
        f->Check1->setChecked(true);
        prompts.expectInput(QStringLiteral("Choose Picture Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)\r\n"
                                           "Be Sure To Type It Like One Of These!"), QStringLiteral(".jpg"));
        f->typeInto(17, QStringLiteral("/shop/pics"));
        f->typeInto(17, QString());
        f->updateFoundProducts();
        // With Check1 the Picture becomes NULL rather than the stock number plus extension.
        QCOMPARE(column(QStringLiteral("Picture")).mid(0, 2), QStringList({"A1=<null>", "AB12-X=<null>"}));
    }

    // The supplier window is left either by its Cancel path, which then asks about Acme, or by
    // closing its frame, which asks nothing.
    void anUnknownSupplierNotChosenChangesNothing_data()
    {
        QTest::addColumn<bool>("closedByItsFrame");
        QTest::newRow("Cancel at the question") << false;
        QTest::newRow("supplier window closed without a pick") << true;
    }
    void anUnknownSupplierNotChosenChangesNothing()
    {
        QFETCH(bool, closedByItsFrame);
        auto f = open();
        f->typeInto(1, QStringLiteral("Nobody Inc"));
        f->typeInto(5, QStringLiteral("12"));
        prompts.expectMessage(QStringLiteral("Sorry, That Supplier Is NOT In The Data Base, ADD It Now Or Choose One"), Prompts::Ok,
                              Prompts::OkOnly | Prompts::Critical);
        // Only the Cancel path asks whether to use Acme, and that question is answered Cancel.
        if (!closedByItsFrame)
            prompts.expectMessage(QStringLiteral("Use This Supplier? \r\n\r\nAcme"), Prompts::Cancel, Prompts::YesNoCancel | Prompts::Question);
        prompts.expectMessage(QStringLiteral("Nothing was changed: no supplier was chosen."), Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        // After 100 ms updateFoundProducts is still waiting on the supplier window it opened; the
        // timer finds that window and closes it one of the two ways.
        QTimer::singleShot(100, this, [&] {
            const QPointer<SupplierWindow> supplier = test::openWindow<SupplierWindow>();
            QVERIFY(supplier);
            if (closedByItsFrame)
                supplier->close();
            else
                supplier->closeWindow();
        });
        f->updateFoundProducts();
        // The update has ended, and neither the supplier nor the PageNo typed into field 5 was
        // written to A1.
        QVERIFY(!f->running());
        QCOMPARE(column(QStringLiteral("Supplier")).first(), QStringLiteral("A1=Acme"));
        QCOMPARE(column(QStringLiteral("PageNo")).first(), QStringLiteral("A1=<null>"));
    }
};

TAVRO_TEST_MAIN(TestBulkEdit)
#include "tst_bulkedit.moc"
