/*
 * Drives the import wizard from start to finish as a user would, then checks the catalogue it
 * leaves behind. It covers price lists, stock lists, text and workbook files, database tables,
 * delete-all, folders of pictures and picture paths. Each test lists in ScriptedPrompts the
 * message boxes and inputs it expects, in order, and queues its clicks in a User. It then calls
 * startImport, which returns only when the run is over, and the User's timer fires the queued
 * steps while the wizard waits for input. Afterwards the test reads the totals line in Label1 and
 * queries Products through product() or test::scalar. init gives every test a fresh catalogue and
 * an empty supplier folder, and cleanup fails any test that left a scripted prompt unused.
 */
#include "base/appvalues.h"
#include "data/bulkundo.h"
#include "data/values.h"
#include "forms/supplierwindow.h"
#include "import/importwizard.h"
#include "import/tableexport.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QTableWidget>
#include <QTimer>

using namespace tavro;
using test::ScriptedPrompts;

namespace {
// The wizard's first question on most runs. Answering No here means new items are added as well as
// existing ones edited; Yes (as in closeAnswersNoToTheProposedDivider) means edit only, so unknown
// stock numbers are left out. The text is kept exactly as the wizard words it, because the
// scripted prompts are matched against it.
const QString kEditOnly = QStringLiteral("Want To EDIT The Items ONLY, Then Click Yes... To ADD Any New Items And Edit Exitsting Items Then Press NO!");
// Asked before a merge. The input answer becomes the note's text; an empty answer puts no note on
// the products, as aPriceListRunAsksForEachFile shows for its second file.
const QString kNotePrompt = QStringLiteral("Would You Like To Put A Note For This?\r\nEnter It In The Text Box Below, Or Use The One Already In There");
// Asked once per file that needs a supplier. Its answer is given by pickSupplier through the
// SupplierWindow that opens, not through the prompt itself.
const QString kSupplierAsk = QStringLiteral("Select Who The Supplier Is For These Items?");
} // namespace

// Acts for the user while the wizard waits inside Start: each step runs once its moment has
// come, in order.
class User : public QObject
{
public:
    // Starts polling at once, so steps queued after construction but before startImport are all in
    // place when the wizard begins to wait.
    explicit User(QObject *parent) : QObject(parent)
    {
        // Only the head of the queue is tested, so steps fire strictly in the order they were
        // added. A later step whose condition is already true still waits behind an earlier one
        // that is not.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_steps.isEmpty() && m_steps.first().first()) {
                // The step is taken off the queue before it runs. If its action spins an event
                // loop (a pick that leads the wizard on), the timer can fire again inside it
                // without repeating the same step. The action is copied out first because
                // takeFirst destroys the pair.
                const auto act = m_steps.takeFirst().second;
                act();
            }
        });
        // Every 5 ms, for the User's lifetime; the timer stops with the User at the end of the
        // test's scope.
        m_timer.start(5);
    }
    // Returns *this so tests can chain steps. The lambdas usually capture the test's locals by
    // reference, so the User must not outlive them.
    User &when(std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.append({std::move(ready), std::move(act)});
        return *this;
    }
    // True only when every queued step has fired. A step whose condition never came true leaves
    // the queue non-empty, and the tests' QVERIFY(user.done()) fails there.
    bool done() const { return m_steps.isEmpty(); }

private:
    // Pairs of (ready, act), taken from the front.
    QList<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    QTimer m_timer;
};

// Shared members carry state between calls within one test only: init resets prompts, the folders
// and databasePath before each test, and cleanup checks that the script was used up.
class ImportWizardTest : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    // Passed to every wizard the test opens. wizardMode and databasePath are changed by open() and
    // by the tests themselves.
    AppValues values;
    QString supplierFolder;

    // wizardMode must be set before the wizard is built, since the constructor receives values.
    // Mode 1 opens on the choice screen and mode 0 on the delete-all screen, as
    // theChoiceScreenAndItsButtons checks by the titles. load() and show() come before any click
    // the test makes. The returned pointer owns the window.
    std::unique_ptr<ImportWizard> open(int mode = 1)
    {
        values.wizardMode = mode;
        auto w = std::make_unique<ImportWizard>(values, values.databasePath);
        w->load();
        w->show();
        return w;
    }
    // The supplier window the wizard shows: the user moves to a supplier and closes it.
    static void pickSupplier(User &user, bool last)
    {
        // Waits until a SupplierWindow is open, because the wizard opens it only when the run
        // reaches the supplier question. In these tests last=true leaves Zed chosen and last=false
        // leaves the supplier the window opens on, Acme, as the Supplier checks in
        // aPriceListRunAsksForEachFile show.
        user.when([] { return bool(test::openWindow<SupplierWindow>()); },
                  [last] {
                      const QPointer<SupplierWindow> s = test::openWindow<SupplierWindow>();
                      if (last)
                          s->moveLast();
                      s->closeWindow();
                  });
    }
    // Runs the text import of a list headed "Item,Name,Price" whose first product is
    // A1,"Shade, linen",7.5, as a user would: the supplier picked, the line after the heading
    // clicked, the commas accepted, the three fields matched, Close on the totals. True when
    // every step came.
    bool importShadeList(ImportWizard &w, int previewLines)
    {
        // Option 5 is Text Files. It is clicked before startImport, since on the choice screen it
        // changes nothing until Start.
        w.Option1[5]->click();
        User user(this);
        pickSupplier(user, true);
        // Selecting a row and then calling pickLine stands for the user's click on a line of
        // Text1.
        auto pickRow = [&](int row) { w.Text1->setCurrentRow(row); w.pickLine(); };
        // Row 1 of the preview is the file's second line, so the heading is skipped. In the
        // matching list of 32 entries, row 2 takes the stock number, row 3 the name and row 7 the
        // price, which arrives as Cost1 in the checks that follow. previewLines guards against a
        // preview still being filled.
        user
            .when([&] { return w.waitingForUser() && w.Text1->count() == previewLines && w.txtMsg->toPlainText().startsWith(QStringLiteral("Below Is The First 100 Lines")); },
                  [&] { pickRow(1); })
            .when([&] { return w.waitingForUser() && w.txtMsg->toPlainText().startsWith(QStringLiteral("This File Seems To Use Commas")); },
                  [&] { w.confirm(); })
            .when([&] { return w.waitingForUser() && w.Label1->text() == QStringLiteral("A1") && w.Text1->count() == 32; }, [&] { pickRow(2); })
            .when([&] { return w.waitingForUser() && w.Label1->text() == QStringLiteral("Shade, linen"); }, [&] { pickRow(3); })
            .when([&] { return w.waitingForUser() && w.Label1->text() == QStringLiteral("7.5"); }, [&] { pickRow(7); })
            .when([&] { return w.waitingForUser() && w.Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w.closeOrCancel(); });
        // Returns only after Close on the totals screen, so done() can be read straight away.
        w.startImport();
        return user.done();
    }
    // The column and stock number are pasted into the SQL text, so they must be plain literals
    // without quotes. When no product has that stock number the result compares equal to an empty
    // QVariant, which the tests use to show a product was never added.
    QVariant product(const QString &stock, const QString &column)
    {
        return test::scalar(values.databasePath, QStringLiteral("SELECT \"%1\" FROM Products WHERE StockNo = '%2'").arg(column, stock));
    }

private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    // Runs before every test row. It points the test at the backend of the current data row, then
    // empties the prompt script.
    void init()
    {
        test::useBackendOfRow();
        prompts.reset();
        values.prompts = &prompts;
        // The supplier folder sits under the program folder. It is removed and made again, so
        // price and stock lists written by earlier tests cannot be read by this one.
        values.setProgramFolder(test::scratchFolder() + QStringLiteral("/program/"));
        supplierFolder = values.programFolder + QStringLiteral("Supplier/");
        QDir(supplierFolder).removeRecursively();
        QDir().mkpath(supplierFolder);
        // A fresh copy of the product catalogue, so product counts such as 8 and the totals lines
        // hold in every test.
        values.databasePath = test::productCatalogue();
    }
    // A test fails here if any expected prompt was never asked; problems() names the mismatches.
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    void theChoiceScreenAndItsButtons()
    {
        // Mode 1: the choice frame, without the Back (Command3) and list (Command4) buttons.
        auto w = open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Add & Edit Records"));
        QCOMPARE(w->Label1->text(), QStringLiteral("Choose Which Option To Do"));
        QVERIFY(w->Frame1->isVisible() && !w->Command3->isVisible() && !w->Command4->isVisible());

        w->startImport();                          // nothing chosen: nothing happens
        // startImport with no option chosen leaves the wizard on step 1, and Command2 still reads
        // Close.
        QCOMPARE(w->wizardStep(), 1);
        QCOMPARE(w->Command2->text(), QStringLiteral("Close"));

        w->Option1[5]->click();                       // Text Files: nothing changes until Start
        // Option 5 records step 7 but keeps the choice frame shown until Start.
        QCOMPARE(w->wizardStep(), 7);
        QVERIFY(w->Frame1->isVisible());

        w->Option1[0]->click();                       // Price Lists: at once
        // Option 0 moves on at once to step 2, the list choice. The first list is ticked by
        // default.
        QCOMPARE(w->wizardStep(), 2);
        QCOMPARE(w->windowTitle(), QStringLiteral("Choose The Lists You Want To Use"));
        QVERIFY(w->Frame4->isVisible() && w->chkLists[0]->isChecked() && w->Command4->isVisible());

        // Back from step 2 returns to step 1 and clears every option. A second Back stays there,
        // because step 1 has nothing before it.
        w->goBack();                          // Back: the choices again, all cleared
        QCOMPARE(w->wizardStep(), 1);
        for (QRadioButton *o : w->Option1)
            QVERIFY(!o->isChecked());
        w->goBack();
        QCOMPARE(w->wizardStep(), 1);

        w->closeOrCancel();                          // Close
        QVERIFY(!w->isVisible());
        // Closing resets wizardMode to 0 in the shared values.
        QCOMPARE(values.wizardMode, 0);

        // The delete-all screen is step 0, and Back leaves it there.
        auto d = open(0);                             // the delete-all screen never goes back
        QCOMPARE(d->windowTitle(), QStringLiteral("Delete ALL Reccords"));
        d->goBack();
        QCOMPARE(d->wizardStep(), 0);
    }

    // White and Retail ticked: supplier and note asked once per file, White first.
    void aPriceListRunAsksForEachFile()
    {
        // Both files go in the supplier folder, where the price-list run looks for them. Each line
        // is stock number, a count, name, unit and price; the white list's price lands in Cost1
        // and the retail list's in Retail, as the checks below show.
        test::writeFile(supplierFolder + QStringLiteral("wp-cd.txt"), "A1,12,Lamp shade,Each,7.50\r\nN9,3,Night light,Box,2\r\n");
        test::writeFile(supplierFolder + QStringLiteral("sp-cd.txt"), "A1,12,Lamp shade,Each,14.00\r\n");
        const QString date = Values::formatShortDate(QDate::currentDate());
        // The order matters: the white list comes first with its supplier question and a note
        // whose proposed text is the date and the file name. The retail list follows with an empty
        // note.
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, date + QStringLiteral(" wp-cd.txt"))
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, QString());
        auto w = open();
        w->Option1[0]->click();
        // List 4 is ticked as well as list 0, which is ticked by default, so two files run in one
        // import.
        w->chkLists[4]->setChecked(true);
        User user(this);
        // Both pickSupplier steps are queued before the totals step, since each list opens its own
        // supplier window.
        pickSupplier(user, true);    // Zed for the white list
        pickSupplier(user, false);   // Acme for the retail list
        user
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        QVERIFY(!w->isVisible());
        // N9 appears only in the white list, so it keeps the white run's supplier and cost.
        QCOMPARE(product("N9", "Supplier").toString(), QStringLiteral("Zed"));
        QCOMPARE(product("N9", "Cost1").toDouble(), 2.0);
        QCOMPARE(product("A1", "Retail").toDouble(), 14.0);
        // The retail run comes second and leaves A1 on Acme.
        QCOMPARE(product("A1", "Supplier").toString(), QStringLiteral("Acme"));
        QVERIFY(product("A1", "Notes").toString().contains(date + QStringLiteral(" wp-cd.txt - Checked This Product")));
        // Exactly one " - Checked" in A1's notes, because the second run's empty note writes none.
        QCOMPARE(product("A1", "Notes").toString().count(QStringLiteral(" - Checked")), 1);   // no note for the second file
    }

    // The disk fills in the middle of a price list (the system's file size limit makes the
    // catalogue's writes fail as a full disk does): the import stops with a message, and its
    // totals line counts what the catalogue holds, whatever part of the batches reached it.
    void aFullDiskStopsAnImportWithTrueTotals()
    {
        // The file size limit below only bites on a local catalogue file.
        if (test::backend() == test::Backend::Server)
            QSKIP("the server's disk is the server's");
        QByteArray list;
        // Each line is about 60 bytes, so the 60000 lines make a list far larger than the 2 MiB
        // the catalogue may grow by below. The price cycles through i % 97 plus .25, so it always
        // parses.
        for (int i = 1; i <= 60000; ++i)
            list += "F" + QByteArray::number(i) + ",9,Product number " + QByteArray::number(i) + " with a longer name,Each,"
                + QByteArray::number(i % 97) + ".25\r\n";
        test::writeFile(supplierFolder + QStringLiteral("wp-cd.txt"), list);
        prompts.expectMessage(kEditOnly, Prompts::No).expectMessage(kSupplierAsk).expectInput(kNotePrompt, QString());
        auto w = open();
        w->Option1[0]->click();
        User user(this);
        pickSupplier(user, true);
        // Zero-initialised, then filled with the current limits so both can be restored.
        rlimit was {};
        ::getrlimit(RLIMIT_FSIZE, &was);
        ::signal(SIGXFSZ, SIG_IGN);
        // The catalogue's size before the run; the limit is set relative to it.
        const qint64 size = QFileInfo(values.databasePath).size();
        // Once products are being added (the undo copy is made), the catalogue cannot grow much.
        user.when([&] { return w->Label1->text().startsWith(QStringLiteral("Adding Product ID")); },
                  [&] {
                      // 2 << 20 is 2097152 bytes. The hard limit is kept, so the soft limit can be
                      // raised again afterwards.
                      const rlimit tight{rlim_t(size + (2 << 20)), was.rlim_max};
                      ::setrlimit(RLIMIT_FSIZE, &tight);
                      // Queued here rather than before startImport, because it must follow the
                      // three earlier prompts in the script. It expects a critical OK-only message
                      // whose text is checked further down.
                      prompts.expectMessage(QString(), Prompts::Ok, Prompts::OkOnly | Prompts::Critical);
                  })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); },
                  [&] {
                      ::setrlimit(RLIMIT_FSIZE, &was);
                      // The limit is restored before Close, so anything written on close is not
                      // cut short. It is restored again after startImport in case this step never
                      // ran.
                      w->closeOrCancel();
                  });
        w->startImport();
        ::setrlimit(RLIMIT_FSIZE, &was);
        QVERIFY(user.done());
        const int added = test::scalar(values.databasePath, QStringLiteral("SELECT count(*) FROM Products WHERE StockNo LIKE 'F%'")).toInt();
        // Fewer than all 60000 shows that the limit did stop the run.
        QVERIFY2(added < 60000, qPrintable(QString::number(added)));
        // The totals must count exactly the F products in the catalogue. Either form is accepted,
        // because Total Checked may count more lines than were added.
        QVERIFY2(w->Label1->text().startsWith(QStringLiteral("Total Checked: %1   Total Added: %1   Total Edited: 0").arg(added))
                     || w->Label1->text().contains(QStringLiteral("Total Added: %1   Total Edited: 0").arg(added)),
                 qPrintable(w->Label1->text() + QStringLiteral(" / in the file: %1").arg(added)));
        // The catalogue must still be whole after the failed writes.
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The stop was told, in words of its own (the system's reason varies, so only its start
        // and end are compared).
        const QString told = prompts.asked().value(3);
        QVERIFY2(told.startsWith(QStringLiteral("The catalogue could not save the last records read: "))
                     && told.endsWith(QStringLiteral("the totals count what the catalogue holds.")),
                 qPrintable(prompts.asked().join(QLatin1Char('|'))));
        // The stop message was checked here by hand, so the script is cleared before cleanup
        // checks it.
        prompts.reset();
    }

    // A supplier who sends the price list as a workbook: it is read in place of the text file,
    // its heading row left out.
    void aPriceListMayBeAWorkbook()
    {
        // The workbook takes the text file's name with an .xlsx ending. The run finds it in the
        // supplier folder without a file question.
        QVERIFY(QFile::copy(QStringLiteral(TAVRO_FIXTURES_DIR "/sheets/wp-cd.xlsx"), supplierFolder + QStringLiteral("wp-cd.xlsx")));
        prompts.expectMessage(kEditOnly, Prompts::No).expectMessage(kSupplierAsk).expectInput(kNotePrompt, QString());
        auto w = open();
        w->Option1[0]->click();
        User user(this);
        pickSupplier(user, true);
        user.when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // Two products checked, one new and one known: the heading row is not counted.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 2   Total Added: 1   Total Edited: 1"));
        QCOMPARE(product("A1", "Cost1").toDouble(), 7.5);
        QCOMPARE(product("N9", "ProdName").toString(), QStringLiteral("Night light"));
        // No product was made from the heading row.
        QCOMPARE(product("Item", "PID"), QVariant());
    }

    // The stock list: "]" between fields, two stock-information fields, discontinued items
    // left out when the user says so (a known one is only marked).
    void theStockListLeavesOutDiscontinuedItems()
    {
        // Fields are split on "]". A1 is known to the catalogue, and so is b2; N9 is not.
        test::writeFile(supplierFolder + QStringLiteral("stock.txt"),
                        "A1]Lamp shade]7.00]7.50]8.00]14.00]Each]In stock]-]]N]]Y\r\n"
                        "b2]Poster]1]1]1]4]Each]]Back ordered]]Y]]N\r\n"
                        "N9]New lamp]5]5]5]9]Each]]]]Y]]Y\r\n");
        // Answering No to the discontinued question leaves those items out.
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectMessage(QStringLiteral("This List Includes Discontinued Items!\r\nDo You Want To Include The Items That Are Discontinued In The Database?"),
                           Prompts::No)
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, QString());
        auto w = open();
        w->Option1[1]->click();
        User user(this);
        pickSupplier(user, false);
        user.when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // Only A1 is counted. b2 is marked discontinued and keeps its catalogue name, and N9 is
        // never added.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 1   Total Added: 0   Total Edited: 1"));
        QCOMPARE(product("A1", "Retail").toDouble(), 14.0);
        // OutStock and Orderable come from the stock-information fields of A1's line.
        QCOMPARE(product("A1", "OutStock").toString(), QStringLiteral("In stock"));
        QCOMPARE(product("A1", "Orderable").toInt(), 1);
        QCOMPARE(product("b2", "Disco").toInt(), 1);
        QCOMPARE(product("b2", "ProdName").toString(), QStringLiteral("Lampoon poster"));
        QCOMPARE(product("N9", "PID"), QVariant());
    }

    void aMissingListSaysWhereItBelongs()
    {
        // No stock.txt was written, so the run stops on this critical message, which names the
        // program folder. There is no supplier question and no supplier window.
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectMessage(QStringLiteral("This Will Update Your Supplier's 'STOCK.TXT' file ONLY!\r\n"
                                          "You Can Get This From Your Supplier's FTP Site In Their Inventory Folder\r\n"
                                          "This File Must Be In Your ") + values.programFolder
                           + QStringLiteral("Supplier Folder\r\n\r\nChoose 'Text Files' If This Was Not The File You Intended To Use!"),
                           Prompts::Ok, Prompts::Critical);
        auto w = open();
        w->Option1[1]->click();
        User user(this);
        user
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked: 0")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
    }

    // A text file with a heading: the user starts at the second line, takes the proposed
    // comma, matches the fields and the products come in with the supplier chosen.
    void aTextFileIsMatchedAndMerged()
    {
        // The quotes around "Shade, linen" keep its comma inside one field. "2 each" is N9's
        // price.
        const QString file = test::writeFile(test::scratchFolder() + QStringLiteral("/list.csv"),
                                             "Item,Name,Price\r\nA1,\"Shade, linen\",7.5\r\nN9,Night light,2 each\r\n");
        // The file is chosen through the open-file prompt. The slot question counts the 3 fields
        // of the picked line, and 0 adds no extra slots.
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, file)
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, QStringLiteral("from the csv"))
            .expectInput(QStringLiteral("The Data Shows There Are 3 Items.\r\nThere May Be Other Lines With More Items,\r\n"
                                        "If You Want To Add Slots For Them, Enter How Many To Add\r\nWhich May Not Be On This One Line?"),
                         QStringLiteral("0"));
        auto w = open();
        // 3 preview lines, one per line of the file.
        QVERIFY(importShadeList(*w, 3));
        // "2 each" is not a price: named, never cut to 2.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 2   Total Added: 1   Total Edited: 1\n"
                                                   "1 value could not be stored and was left out:\n"
                                                   "Line 3, Cost1: \"2 each\" is not a number."));
        QCOMPARE(product("A1", "ProdName").toString(), QStringLiteral("Shade, linen"));
        // A new product is still added without the refused value, so N9's Cost1 is empty.
        QCOMPARE(product("N9", "Cost1"), QVariant());
        QCOMPARE(product("N9", "Supplier").toString(), QStringLiteral("Zed"));
        // The note is followed by " - Added This Product" for a new product, where an edited one
        // gets " - Checked This Product".
        QVERIFY(product("N9", "Notes").toString().startsWith(QStringLiteral("from the csv - Added This Product")));
        QCOMPARE(product("Item", "PID"), QVariant());
    }

    // Prices with decimal commas come in right through a semicolon file, a tab file and a
    // comma file with quoted prices; what is not wholly a price is named; a file whose prices
    // all read two ways is asked about once.
    void decimalCommasComeInRight_data()
    {
        // One row per divider and per answer to the ambiguous-number question.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("divider");    // as the wizard names it
        QTest::addColumn<int>("asked");          // 0 not asked, else the answer (Yes or No)
        QTest::addColumn<QStringList>("prices"); // stock=Cost1, "-" for none
        QTest::addColumn<QString>("refused");    // the totals line's list of refused values
        const QByteArray rows = "A1#Lampenschirm, Leinen#0,57\r\nN7#Kerze#1.234,50\r\nN8#Nadeln#1 234,50\r\nN9#Tasse#-3,20\r\n"
                                "N10#Teller#\"2,95 \xE2\x82\xAC\"\r\nN11#Glas#12,5%\r\nN12#Topf#1,2,3\r\n";
        // N11 and N12 are refused, so they come in with no Cost1.
        const QStringList prices{"A1=0.57", "N7=1234.5", "N8=1234.5", "N9=-3.2", "N10=2.95", "N11=-", "N12=-"};
        const QString refused = QStringLiteral("2 values could not be stored and were left out:\n"
                                               "Line 7, Cost1: \"12,5%\" is a percentage, not an amount.\n"
                                               "Line 8, Cost1: \"1,2,3\" is not a number.");
        QByteArray semi = "Art.Nr.;Bezeichnung;Preis\r\n" + rows, tabs = "Art.Nr.\tBezeichnung\tPreis\r\n" + rows,
                   commas = "Art.Nr.,Bezeichnung,Preis\r\n" + rows;
        // QByteArray::replace(char, char) changes every '#' in place.
        semi.replace('#', ';');
        tabs.replace('#', '\t');
        // A comma file quotes its fields that hold commas.
        commas.replace("Lampenschirm, Leinen", "\"Lampenschirm, Leinen\"").replace("#0,57", "#\"0,57\"").replace("#-3,20", "#\"-3,20\"")
            .replace("#1.234,50", "#\"1.234,50\"").replace("#1 234,50", "#\"1 234,50\"").replace("#12,5%", "#\"12,5%\"")
            .replace("#1,2,3", "#\"1,2,3\"");
        commas.replace('#', ',');
        QTest::newRow("semicolons") << semi << "Semicolons" << 0 << prices << refused;
        QTest::newRow("tabs") << tabs << "Tabs" << 0 << prices << refused;
        QTest::newRow("quoted commas") << commas << "Commas" << 0 << prices << refused;
        // 1,234 and 5,678 both have three digits after the comma and so read either way, while 12
        // has no comma. This is the only case where the wizard asks, and the answer decides both
        // values.
        const QByteArray either = "Art.Nr.;Bezeichnung;Preis\r\nA1;Lamp;1,234\r\nN7;Shade;5,678\r\nN8;Pins;12\r\n";
        // Yes reads 1,234 as 1.234; No reads it as 1234.
        QTest::newRow("asked: decimal comma") << either << "Semicolons" << int(Prompts::Yes) << QStringList{"A1=1.234", "N7=5.678", "N8=12"}
                                              << QString();
        QTest::newRow("asked: thousands") << either << "Semicolons" << int(Prompts::No) << QStringList{"A1=1234", "N7=5678", "N8=12"}
                                          << QString();
    }
    void decimalCommasComeInRight()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, divider);
        QFETCH(int, asked);
        QFETCH(QStringList, prices);
        QFETCH(QString, refused);
        const QString file = test::writeFile(test::scratchFolder() + QStringLiteral("/preise.csv"), content);
        // Every newline ends a line, and the heading is not a product. For the seven-row files
        // this gives 8 - 1 = 7 records.
        const int records = int(content.count('\n')) - 1;
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, file)
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, QString())
            .expectInput(QStringLiteral("The Data Shows There Are 3 Items.\r\nThere May Be Other Lines With More Items,\r\n"
                                        "If You Want To Add Slots For Them, Enter How Many To Add\r\nWhich May Not Be On This One Line?"),
                         QStringLiteral("0"));
        // The question is scripted only for the ambiguous rows; asked holds the answer as an int,
        // cast back to Prompts::Answer.
        if (asked)
            prompts.expectMessage(QStringLiteral("The numbers in this file are written like 1,234 and 5,678, which can be read two ways.\r\n\r\n"
                                                 "Is the comma in them the decimal mark?\r\nYes: 1,234 is 1.234 (as in much of Europe).\r\n"
                                                 "No: 1,234 is 1234 (the comma groups thousands)."),
                                  Prompts::Answer(asked), Prompts::YesNo | Prompts::Question);
        auto w = open();
        w->Option1[5]->click();
        User user(this);
        pickSupplier(user, true);
        auto pickRow = [&](int row) { w->Text1->setCurrentRow(row); w->pickLine(); };
        // After the A1 step, fields are recognised by the row Text1 was left on, because the
        // German sample values differ per row. Row 3 takes the name and row 7 the price into
        // Cost1.
        user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Below Is The First 100 Lines")); },
                  [&] { pickRow(1); })
            .when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("This File Seems To Use ") + divider); },
                  [&] { w->confirm(); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("A1"); }, [&] { pickRow(2); })
            .when([&] { return w->waitingForUser() && w->Text1->currentRow() == 2 && w->Label1->text() != QStringLiteral("A1"); }, [&] { pickRow(3); })
            .when([&] { return w->waitingForUser() && w->Text1->currentRow() == 3; }, [&] { pickRow(7); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // Only A1 exists in the catalogue, so one record is edited and the rest are added; for 7
        // records that is 6 added. Any refused values follow on the lines after the totals.
        const QString totals = QStringLiteral("Total Checked: %1   Total Added: %2   Total Edited: 1").arg(records).arg(records - 1);
        QCOMPARE(w->Label1->text(), refused.isEmpty() ? totals : totals + QLatin1Char('\n') + refused);
        for (const QString &p : prices) {
            const QVariant cost = product(p.section(QLatin1Char('='), 0, 0), QStringLiteral("Cost1"));
            // 'g' with 15 digits writes 1234.5 as "1234.5" and -3.2 as "-3.2", matching the
            // expected text; a null cost becomes "-".
            QCOMPARE(cost.isNull() ? QStringLiteral("-") : QString::number(cost.toDouble(), 'g', 15), p.section(QLatin1Char('='), 1));
        }
        // The name was matched as well as the price.
        QCOMPARE(product("N7", "ProdName").toString().isEmpty(), false);
    }

    // A shop's own export of 51 columns, its first line naming them: matched from its headings
    // with no click but OK, it brings in exactly what matching every column by hand brings in
    // (there ended early with The Rest Are Not Used). The stock level is named as not used.
    void aShopExportIsMatchedByItsHeadings()
    {
        const QString file = QStringLiteral(TAVRO_FIXTURES_DIR "/shops/shop_export_products.csv");
        // slot -> field, as a user matches them one by one
        const QList<QPair<int, int>> byHand = {{2, 2}, {3, 3}, {8, 4}, {13, 20}, {17, 14}, {23, 13}, {24, 12}, {28, 17}};
        // The columns that are compared between the two runs.
        const QString products = QStringLiteral("SELECT StockNo, ProdName, ProdDesc, OutStock, Weight, Price, Retail, Picture, Cost1, "
                                                 "Catagory, Inventory, Supplier FROM Products ORDER BY StockNo");
        QString headingsResult;
        // The first run matches by headings, and its result is the yardstick for the second run,
        // which matches by hand.
        for (const bool headings : {true, false}) {
            // Stored settings and the catalogue are renewed for each run. That way both runs start
            // alike and both add all 8 products.
            test::clearSettings();
            values.databasePath = test::productCatalogue();
            prompts.reset();
            prompts.expectMessage(kEditOnly, Prompts::No)
                .expectFile(ScriptedPrompts::Kind::OpenFile, file)
                .expectMessage(kSupplierAsk)
                .expectInput(kNotePrompt, QString());
            // Only matching by hand asks how many slots to add, counting the 51 fields of the
            // picked line.
            if (!headings)
                prompts.expectInput(QStringLiteral("The Data Shows There Are 51 Items.\r\nThere May Be Other Lines With More Items,\r\n"
                                                   "If You Want To Add Slots For Them, Enter How Many To Add\r\nWhich May Not Be On This One Line?"),
                                    QStringLiteral("0"));
            auto w = open();
            w->Option1[5]->click();
            User user(this);
            pickSupplier(user, true);
            // Counts the picks made so far; it is captured by reference so every step sees it
            // rise.
            int next = 0;   // the slot the one-by-one matching waits on
            auto pickRow = [&](int row) { w->Text1->setCurrentRow(row); w->pickLine(); };
            user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Below Is The First 100 Lines")); },
                      [&, headings] { pickRow(headings ? 0 : 1); })
                .when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("This File Seems To Use Commas")); },
                      [&] { w->confirm(); });
            if (headings) {
                // The headings run shows all 51 columns in grdFields at once, and one confirm
                // accepts them.
                user.when([&] { return w->waitingForUser() && w->grdFields->isVisible(); },
                          [&] {
                              QCOMPARE(w->grdFields->rowCount(), 51);
                              QVERIFY2(w->txtMsg->toPlainText().contains(QStringLiteral("Stock: stock levels come in through Stock Count")),
                                       qPrintable(w->txtMsg->toPlainText()));
                              // Regular price is shown with values, though the first product has none.
                              QCOMPARE(w->grdFields->item(24, 0)->text(), QStringLiteral("Regular price"));
                              // Sample values come from rows further down when the first product
                              // has none in that column.
                              QCOMPARE(w->grdFields->item(24, 2)->text(), QStringLiteral("45  |  18  |  20"));
                              w->confirm();
                          });
            } else {
                // Slots 0 to 29: slot 29 takes row 31, so the columns after it are not asked
                // about.
                for (int slot = 0; slot <= 29; ++slot) {
                    int choice = 0;
                    for (const auto &[s, c] : byHand)
                        if (s == slot)
                            choice = c;
                    if (slot == 29)
                        choice = 31;   // The Rest Are Not Used
                    // slot and choice are captured by value because the loop's variables are gone
                    // before the timer runs the step. Each step also waits until next equals its
                    // own slot.
                    user.when([&, slot, &next] { return w->waitingForUser() && w->Text1->count() == 32 && next == slot; },
                              [&, choice, &next] { ++next; pickRow(choice); });
                }
            }
            user.when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); },
                      [&] { w->closeOrCancel(); });
            w->startImport();
            QVERIFY(user.done());
            // 8 added and none edited, since the catalogue was renewed for this run.
            QVERIFY2(w->Label1->text().startsWith(QStringLiteral("Total Checked: 8   Total Added: 8   Total Edited: 0")),
                     qPrintable(w->Label1->text()));
            QVERIFY2(prompts.done(), qPrintable(prompts.problems()));
            const QString result = test::joined(values.databasePath, products, QStringLiteral("|"), QStringLiteral("\n"), QStringLiteral("-"));
            if (headings)
                headingsResult = result;
            else
                QCOMPARE(result, headingsResult);
        }
        QVERIFY2(headingsResult.contains(QStringLiteral("woo-belt|Belt|Pellentesque")), qPrintable(headingsResult));
        QVERIFY2(headingsResult.contains(QStringLiteral("|1.2|55.0|65.0|https://")), qPrintable(headingsResult));
        // Read from the catalogue of the last run; both runs agree by the comparison above.
        QCOMPARE(product("wp-pennant", "Retail").toDouble(), 11.05);
    }

    // A supplier's workbook through Text Files: the sheet chosen (the hidden one named so), its
    // heading row matched at once, its rows merged as their cells show - leading zeros, a
    // formula's result, yes/no cells - and an error cell named with its row.
    void aWorkbookIsImported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("option");
        // Indexes into Option1: 5 is Text Files and 6 the database import. The .xls workbook is
        // taken through both.
        const int textFiles = 5, dataBase = 6;
        QTest::newRow("xlsx") << QStringLiteral(TAVRO_FIXTURES_DIR "/sheets/pricelist.xlsx") << textFiles;
        QTest::newRow("ods") << QStringLiteral(TAVRO_FIXTURES_DIR "/sheets/pricelist.ods") << textFiles;
        QTest::newRow("xls") << QStringLiteral(TAVRO_FIXTURES_DIR "/sheets/pricelist.xls") << textFiles;
        QTest::newRow("xls from Import From Data Base") << QStringLiteral(TAVRO_FIXTURES_DIR "/sheets/pricelist.xls") << dataBase;
    }
    void aWorkbookIsImported()
    {
        QFETCH(QString, file);
        QFETCH(int, option);
        // Stored settings are cleared so no remembered matching changes the grid.
        test::clearSettings();
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, file)
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, QString());
        auto w = open();
        w->Option1[option]->click();
        User user(this);
        pickSupplier(user, true);
        auto pickRow = [&](int row) { w->Text1->setCurrentRow(row); w->pickLine(); };
        // The hidden sheet is listed second with its mark. Row 0 picks the visible sheet.
        user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("This Workbook Has 2 Sheets.")); },
                  [&] {
                      QCOMPARE(w->Text1->item(1)->text(), QStringLiteral("Old prices (hidden)"));
                      pickRow(0);
                  })
            .when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Below Is The First 100 Rows")); },
                  [&] {
                      // The four rows of the sheet. Row 0 is its heading, which starts the
                      // matching by headings.
                      QCOMPARE(w->Text1->count(), 4);
                      pickRow(0);
                  })
            .when([&] { return w->waitingForUser() && w->grdFields->isVisible(); }, [&] { w->confirm(); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // Three products added. The error cell is refused on its own, and the rest of its row
        // still comes in.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 3   Total Added: 3   Total Edited: 0\n"
                                                   "1 value could not be stored and was left out:\n"
                                                   "Line 3, Notes: \"#N/A\" is an error the cell shows, not a value."));
        // The stock number keeps its leading zeros.
        QCOMPARE(product("00123", "Retail").toDouble(), 2.95);
        QCOMPARE(product("00123", "ProdName").toString(), QStringLiteral("Lampenschirm, Leinen \u2013 cr\u00E8me"));
        QCOMPARE(product("00123", "OnSpecial").toInt(), 1);
        // The line break inside the cell and its double space are kept in the note.
        QVERIFY(product("00123", "Notes").toString().contains(QStringLiteral("first line\nsecond  line")));
        QCOMPARE(product("A-7", "Retail").toDouble(), 0.3);
        QCOMPARE(product("A-7", "OnSpecial").toInt(), 0);
        // The cell's result arrives as a number.
        QCOMPARE(product("B-8 merged", "Retail").toDouble(), 1234567.5);
        QCOMPARE(product("Z9", "PID"), QVariant());   // the hidden sheet was not chosen
    }

    // The products exported to a workbook or a CSV file and imported back through Text Files,
    // matched by their own headings with no click but OK, change nothing: every product is as
    // it was and the change log writes no line - apostrophes, accents, line breaks in notes,
    // leading zeros, empty values, money in fractions of a cent and 255-character names included.
    void anExportImportsBackUnchanged_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xlsx") << int(TableExport::Format::Xlsx);
        QTest::newRow("csv") << int(TableExport::Format::Csv);
    }
    void anExportImportsBackUnchanged()
    {
        QFETCH(int, format);
        // The catalogue the export reads and the import writes back to.
        const QString path = values.databasePath;
        // The extra product has a 255-character name and a note with CRLF breaks and a comma. It
        // also has prices below a cent, a weight written with a decimal comma and a page number
        // with a leading zero. It is bound through the two '?' parameters.
        test::exec(path, QStringLiteral("INSERT INTO Products (StockNo, ProdName, ProdDesc, Supplier, Cost1, Retail, Price, Taxable, OnSpecial, "
                                        "Weight, PageNo, Catagory, MinOrdW, Notes) VALUES ('00123', ?, 'Cr\u00e8me br\u00fbl\u00e9e, \"gro\u00df\"', "
                                        "'Zed', 12.3456, 0.0001, 99999.99, 1, 0, '1,5 kg', '007', 4, 12, ?)"),
                   {QString(255, QChar(0x00E9)), QStringLiteral("line one\r\nline two, with a comma\r\n")});
        const QString everything = QStringLiteral("SELECT * FROM Products ORDER BY PID");
        // Nulls are written as "-", so an empty value turning into a null, or back, shows in the
        // comparison.
        const QString before = test::joined(path, everything, QStringLiteral("|"), QStringLiteral("\n"), QStringLiteral("-"));
        const QString file = test::scratchFolder() + (format == int(TableExport::Format::Xlsx) ? QStringLiteral("/products.xlsx")
                                                                                              : QStringLiteral("/products.csv"));
        {
            Connection c;
            c.open(path);
            const TableExport::Result written = TableExport::write(c, QStringLiteral("Products"), QString(), file, TableExport::Format(format));
            // The 8 catalogue products plus the one inserted above.
            QCOMPARE(written.rows, 9);
        }
        // The discontinued question is answered Yes so discontinued products are not dropped.
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, file)
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, QString())
            .expectMessage(QStringLiteral("If This List Includes Discontinued Items!\r\nDo You Want To Include The Items That Are "
                                          "Discontinued In The Database?"),
                           Prompts::Yes, Prompts::YesNo | Prompts::Question);
        auto w = open();
        w->Option1[5]->click();
        User user(this);
        pickSupplier(user, true);
        auto pickRow = [&](int row) { w->Text1->setCurrentRow(row); w->pickLine(); };
        // Row 0 is the heading line, so the columns are matched by their own names.
        user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Below Is The First 100")); },
                  [&] { pickRow(0); });
        // Only the CSV file is split by a divider, so only it is asked about commas.
        if (format == int(TableExport::Format::Csv))
            user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("This File Seems To Use Commas")); },
                      [&] { w->confirm(); });
        user.when([&] { return w->waitingForUser() && w->grdFields->isVisible(); }, [&] { w->confirm(); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // All 9 are checked and none is edited: the values read back equal those already stored.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 9   Total Added: 0   Total Edited: 0"));
        // Every column of every product, PID order included, is as it was before the export.
        QCOMPARE(test::joined(path, everything, QStringLiteral("|"), QStringLiteral("\n"), QStringLiteral("-")), before);
    }

    // A workbook whose sheet would unpack to far more than it holds is refused when its sheet is
    // opened, with the reason, and nothing is written.
    void aHostileWorkbookIsRefused()
    {
        // The fixture's sheet part declares an unpacked size far beyond the file's own.
        const QString file = QStringLiteral(TAVRO_FIXTURES_DIR "/sheets/broken-zip-bomb.xlsx");
        // Snapshot taken before the run, to show afterwards that nothing was written.
        const QString before = test::joined(values.databasePath, QStringLiteral("SELECT * FROM Products ORDER BY PID"));
        // No note is expected: the refusal comes before the merge.
        prompts.expectMessage(kEditOnly, Prompts::No).expectFile(ScriptedPrompts::Kind::OpenFile, file).expectMessage(kSupplierAsk);
        auto w = open();
        w->Option1[5]->click();
        User user(this);
        pickSupplier(user, true);
        user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("This Workbook Has 2 Sheets.")); },
                  [&] { w->Text1->setCurrentRow(0); w->pickLine(); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // The fourth prompt asked, after the edit-only question, the file and the supplier
        // question.
        const QString told = prompts.asked().value(3);
        QVERIFY2(told.startsWith(QStringLiteral("The file broken-zip-bomb.xlsx cannot be read as a spreadsheet: its part xl/worksheets/sheet1.xml "
                                                "would unpack to 600 MB")),
                 qPrintable(told));
        // The message was checked by hand; the script is cleared so cleanup does not fail on it.
        prompts.reset();
        QCOMPARE(test::joined(values.databasePath, QStringLiteral("SELECT * FROM Products ORDER BY PID")), before);
    }

    // What a user matched for a supplier's file of these headings is proposed the next time;
    // a first line that names no field is matched one by one, as always.
    void aSuppliersMatchingIsRemembered()
    {
        // Settings are cleared only once, before the loop, so the second run sees what the first
        // stored.
        test::clearSettings();
        // Semicolon fields with headings in German: stock number, name, price, stock level and a
        // remark.
        const QString file = test::writeFile(test::scratchFolder() + QStringLiteral("/lieferant.csv"),
                                             "Artikelnummer;Bezeichnung;Preis;Bestand;Bemerkung\r\nA1;Lampe;2,95;4;neu\r\nN9;Kerze;0,57;7;\r\n");
        for (int run = 0; run < 2; ++run) {
            // Fresh catalogue each run, so both runs add N9 and edit A1 alike.
            values.databasePath = test::productCatalogue();
            prompts.reset();
            prompts.expectMessage(kEditOnly, Prompts::No)
                .expectFile(ScriptedPrompts::Kind::OpenFile, file)
                .expectMessage(kSupplierAsk)
                .expectInput(kNotePrompt, QString());
            auto w = open();
            w->Option1[5]->click();
            User user(this);
            pickSupplier(user, true);
            // The combo box in column 1 of a grdFields row. Its current data is the field that
            // column is matched to, and 0 means not used.
            auto box = [&](int row) { return qobject_cast<QComboBox *>(w->grdFields->cellWidget(row, 1)); };
            user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Below Is The First 100 Lines")); },
                      [&] { w->Text1->setCurrentRow(0); w->pickLine(); })
                .when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("This File Seems To Use Semicolons")); },
                      [&] { w->confirm(); })
                .when([&] { return w->waitingForUser() && w->grdFields->isVisible(); },
                      [&, run] {
                          // Stock number, name and price are proposed as fields 2, 3 and 12 from
                          // the headings.
                          QCOMPARE(box(0)->currentData().toInt(), 2);
                          QCOMPARE(box(1)->currentData().toInt(), 3);
                          QCOMPARE(box(2)->currentData().toInt(), 12);
                          QCOMPARE(box(3)->currentData().toInt(), 0);   // a stock level
                          // Notes the first time; not used, as the user said, the second.
                          QCOMPARE(box(4)->currentData().toInt(), run == 0 ? 29 : 0);
                          // On the first run the user turns Notes off for the remark column. The
                          // second run proposes that choice, 0, instead of 29.
                          if (run == 0)
                              box(4)->setCurrentIndex(0);
                          w->confirm();
                      })
                .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); },
                      [&] { w->closeOrCancel(); });
            w->startImport();
            QVERIFY(user.done());
            QVERIFY2(w->Label1->text().startsWith(QStringLiteral("Total Checked: 2   Total Added: 1   Total Edited: 1")), qPrintable(w->Label1->text()));
            // The price arrives in Retail, read with its decimal comma.
            QCOMPARE(product("N9", "Retail").toDouble(), 0.57);
            QCOMPARE(product("A1", "Inventory").toInt(), 10);   // never the file's stock level
            // Neither run writes the remark into the notes.
            QVERIFY(!product("A1", "Notes").toString().contains(QStringLiteral("neu")));
            QVERIFY2(prompts.done(), qPrintable(prompts.problems()));
        }
    }

    // A double quote left open in a product's line: the import says on which line, reads that
    // line as plain text when asked to, and every product after it comes in.
    void aStrayQuoteIsNamedAndTheRestRead()
    {
        const QString file = test::writeFile(test::scratchFolder() + QStringLiteral("/stray.csv"),
                                             "Item,Name,Price\r\nA1,\"Shade, linen\",7.5\r\nN9,\"Night light,2\r\nN10,Lamp,3\r\n");
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, file)
            .expectMessage(kSupplierAsk)
            .expectInput(kNotePrompt, QString())
            .expectInput(QStringLiteral("The Data Shows There Are 3 Items.\r\nThere May Be Other Lines With More Items,\r\n"
                                        "If You Want To Add Slots For Them, Enter How Many To Add\r\nWhich May Not Be On This One Line?"),
                         QStringLiteral("0"))
            .expectMessage(QStringLiteral("The quoted field that starts on line 3 is never closed: a double quote there opens a field that "
                                          "runs on to the end of the file.\r\n\r\nRead that line as plain text (the quote as a character) "
                                          "and go on?\r\nNo stops the import there; what was read before it is kept."),
                           Prompts::Yes, Prompts::YesNo | Prompts::Question);
        auto w = open();
        // 4 preview lines, one per line of the file, including the line with the stray quote.
        QVERIFY(importShadeList(*w, 4));
        // A1 is edited and N9 and N10 are added.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 3   Total Added: 2   Total Edited: 1"));
        // The stray quote is kept as the first character of the name.
        QCOMPARE(product("N9", "ProdName").toString(), QStringLiteral("\"Night light"));
        QCOMPARE(product("N9", "Cost1").toDouble(), 2.0);
        QCOMPARE(product("N10", "Cost1").toDouble(), 3.0);
    }

    // Close while the proposed divider waits is its "No": the user chooses, and an invalid
    // typed divider is refused before a good one is taken.
    void closeAnswersNoToTheProposedDivider()
    {
        // Semicolons are proposed (the commas come and go); the user says so himself.
        const QString file = test::writeFile(test::scratchFolder() + QStringLiteral("/semi.txt"), "A1;Shade;7,5;x,y\r\nN9;Light;2;z\r\n");
        // Yes makes this run edit only, which is why N9 is never added.
        prompts.expectMessage(kEditOnly, Prompts::Yes)
            .expectFile(ScriptedPrompts::Kind::OpenFile, file)
            .expectMessage(kSupplierAsk)
            .expectMessage(QStringLiteral("Sorry, that is not a valid choice!"), Prompts::Ok, Prompts::Critical)
            .expectInput(kNotePrompt, QString())
            .expectInput(QStringLiteral("The Data Shows There Are 4 Items.\r\nThere May Be Other Lines With More Items,\r\n"
                                        "If You Want To Add Slots For Them, Enter How Many To Add\r\nWhich May Not Be On This One Line?"),
                         QStringLiteral("0"));
        // The supplier question comes before the divider is settled, so the invalid-divider
        // message stands between it and the note in the script.
        auto w = open();
        w->Option1[5]->click();
        User user(this);
        pickSupplier(user, false);
        auto pickRow = [&](int row) { w->Text1->setCurrentRow(row); w->pickLine(); };
        // Close on the proposed divider opens the choices in Frame2. Confirming Other there shows
        // txtChoice, where ";;;" is refused with the critical message. The second time ";" is
        // accepted.
        user
            .when([&] { return w->waitingForUser() && w->Text1->count() == 2 && w->txtMsg->toPlainText().startsWith(QStringLiteral("Below Is")); }, [&] { pickRow(0); })
            .when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("This File Seems To Use Semicolons")); },
                  [&] { w->closeOrCancel(); })
            .when([&] { return w->waitingForUser() && w->Frame2->isVisible() && !w->txtChoice->isVisible(); },
                  [&] { w->confirm(); })   // "Other" as it stands
            .when([&] { return w->waitingForUser() && w->txtChoice->isVisible(); }, [&] { w->txtChoice->setText(QStringLiteral(";;;")); w->confirm(); })
            .when([&] { return w->waitingForUser() && w->Frame2->isVisible() && !w->txtChoice->isVisible(); }, [&] { w->confirm(); })
            .when([&] { return w->waitingForUser() && w->txtChoice->isVisible(); }, [&] { w->txtChoice->setText(QStringLiteral(";")); w->confirm(); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("A1") && w->Text1->count() == 32; }, [&] { pickRow(2); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("Shade"); }, [&] { pickRow(3); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("7,5"); }, [&] { pickRow(0); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("x,y"); }, [&] { w->confirm(); })   // the same again
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // A1 is edited and N9 only checked.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 2   Total Added: 0   Total Edited: 1"));   // edit only
        QCOMPARE(product("A1", "ProdName").toString(), QStringLiteral("Shade"));
        QCOMPARE(product("N9", "PID"), QVariant());
    }

    // An Access table: the table is chosen from the file's list (system tables cannot be),
    // its fields matched by name, its rows merged; yes/no fields keep their value.
    void anAccessTableIsImported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("access 2000 (.mdb)") << QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/good/jet4_types.mdb");
        QTest::newRow("access 2007 (.accdb)") << QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/good/ace12_types.accdb");
    }
    void anAccessTableIsImported()
    {
        QFETCH(QString, file);
        // No supplier question: a table brings its own fields.
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, file)
            .expectInput(kNotePrompt, QStringLiteral("from Access"));
        auto w = open();
        w->Option1[6]->click();
        User user(this);
        auto pickRow = [&](int row) { w->Text1->setCurrentRow(row); w->pickLine(); };
        // The first entry of the table list is a line that cannot be chosen. Picking it leaves the
        // wizard waiting, with no line selected.
        user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Choose The Table Below")); },
                  [&] {
                      QCOMPARE(w->Text1->item(0)->text(), QStringLiteral("** DON'T USE **"));
                      pickRow(0);   // refused: the wizard waits on
                  })
            .when([&] { return w->waitingForUser() && !w->Text1->currentItem()->isSelected(); },
                  [&] { pickRow(w->Text1->row(w->Text1->findItems(QStringLiteral("Table1"), Qt::MatchExactly).value(0))); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("A"); }, [&] { pickRow(2); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("B"); }, [&] { pickRow(3); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("C"); }, [&] { pickRow(0); });
        // field is captured by value because the loop's pointer variable changes before the steps
        // run.
        for (const char *field : {"D", "E", "F", "G", "H"})
            user.when([&, field] { return w->waitingForUser() && w->Label1->text() == QLatin1String(field); }, [&] { w->confirm(); });
        user.when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("I"); }, [&] { pickRow(30); })   // Taxable
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 2   Total Added: 2   Total Edited: 0"));
        QCOMPARE(product("abcdefg", "ProdName").toString(), QStringLiteral("hijklmnop"));
        // A yes/no value arrives as 1 or 0 in Taxable.
        QCOMPARE(product("abcdefg", "Taxable").toInt(), 1);
        QCOMPARE(product("a", "Taxable").toInt(), 0);
        QVERIFY(product("abcdefg", "Notes").toString().startsWith(QStringLiteral("from Access - Added This Product")));
    }

    // Another catalogue's table, its fields named as the catalogue names them: matched at once,
    // its samples taken from the rows the merge then reads from the start.
    void aTableWithNamedFieldsIsMatchedAtOnce()
    {
        // The source table is a catalogue file opened like any other database file.
        if (test::backend() == test::Backend::Server)
            QSKIP("the source is a catalogue file");
        // A second, separate catalogue used as the source; only its A1 differs from the target.
        const QString source = test::productCatalogue();
        test::exec(source, QStringLiteral("UPDATE Products SET Retail = 42.5, ProdName = 'Renamed lamp' WHERE StockNo = 'A1'"));
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, source)
            .expectMessage(QStringLiteral("If This List Includes Discontinued Items!\r\nDo You Want To Include The Items That Are "
                                          "Discontinued In The Database?"),
                           Prompts::Yes, Prompts::YesNo | Prompts::Question)
            .expectInput(kNotePrompt, QString());
        auto w = open();
        w->Option1[6]->click();
        User user(this);
        user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Choose The Table Below")); },
                  [&] {
                      w->Text1->setCurrentRow(w->Text1->row(w->Text1->findItems(QStringLiteral("Products"), Qt::MatchExactly).value(0)));
                      w->pickLine();
                  })
            .when([&] { return w->waitingForUser() && w->grdFields->isVisible(); },
                  [&] {
                      // Grid row 2 is the StockNo column, matched at once because the field names
                      // are the catalogue's own.
                      QCOMPARE(w->grdFields->item(2, 0)->text(), QStringLiteral("StockNo"));
                      // The samples begin with the first rows of the source.
                      QVERIFY(w->grdFields->item(2, 2)->text().startsWith(QStringLiteral("A1  |  AB12-X")));
                      w->confirm();
                  })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // Of the 8 products only A1 differs, so one is edited and none added.
        QCOMPARE(w->Label1->text(), QStringLiteral("Total Checked: 8   Total Added: 0   Total Edited: 1"));
        QCOMPARE(product("A1", "ProdName").toString(), QStringLiteral("Renamed lamp"));
        QCOMPARE(product("A1", "Retail").toDouble(), 42.5);
    }

    // The files that cannot be imported: a damaged one and an empty table say so, and nothing
    // is written; a file named tavro.mdb (any case) is read with the old layout, no questions.
    void databaseFilesThatCannotBeImported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("listsTables");
        QTest::addColumn<QString>("message");
        // The damaged file still lists tables, and the message comes when one is picked. The
        // password-protected file is refused as soon as it is opened.
        QTest::newRow("damaged") << "damaged/trunc_half_jet3.mdb" << true
                                 << "This file could not be read as an Access database: the reader stopped abruptly. The file is probably damaged. "
                                    "Access's Compact and Repair may mend it; or save the table from Access as a text file and bring it in "
                                    "with Text Files.";
        QTest::newRow("password") << "good/jet4_password.mdb" << false
                                  << "This Access file is protected by a password, so it cannot be read here. Open it in Access, remove the database password, and try again.";
    }
    void databaseFilesThatCannotBeImported()
    {
        QFETCH(QString, file);
        QFETCH(bool, listsTables);
        QFETCH(QString, message);
        // Stock numbers and notes of every product, concatenated, to show that nothing was merged.
        const QString before = test::scalar(values.databasePath, QStringLiteral("SELECT group_concat(StockNo || Notes) FROM Products")).toString();
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/") + file)
            .expectMessage(message, Prompts::Ok, Prompts::Critical);
        auto w = open();
        w->Option1[6]->click();
        User user(this);
        // Only a file that lists tables gets the table-pick step; it takes the last one listed.
        if (listsTables)
            user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Choose The Table Below")); },
                      [&] { w->Text1->setCurrentRow(w->Text1->count() - 1); w->pickLine(); });
        // Either way the run ends on a totals line with nothing checked.
        user.when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked: 0")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT group_concat(StockNo || Notes) FROM Products")).toString(), before);
    }

    void anEmptyTableAndTheOldLayout()
    {
        prompts.expectMessage(kEditOnly, Prompts::No)
            .expectFile(ScriptedPrompts::Kind::OpenFile, QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/good/jet4_nonascii_column.mdb"))
            .expectMessage(QStringLiteral("This DataBase Does Not Have Any Data In It"), Prompts::Ok, Prompts::Critical);
        auto w = open();
        w->Option1[6]->click();
        User user(this);
        auto pickRow = [&](int row) { w->Text1->setCurrentRow(row); w->pickLine(); };
        // The last table listed is the one with no rows. Its fields are still matched, and then
        // the no-data message ends the run with nothing checked.
        user.when([&] { return w->waitingForUser() && w->txtMsg->toPlainText().startsWith(QStringLiteral("Choose The Table Below")); },
                  [&] { pickRow(w->Text1->count() - 1); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("ID"); }, [&] { pickRow(2); })
            .when([&] { return w->waitingForUser() && w->Label1->text() == QStringLiteral("end"); }, [&] { pickRow(0); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("q3")); }, [&] { w->confirm(); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked: 0")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        // Checked here because the script is reset below, before cleanup would check it.
        QVERIFY(prompts.done());

        // The old program's file, named in lower case: no table and no field questions.
        const QString old = test::scratchFolder() + QStringLiteral("/tavro.mdb");
        QFile::remove(old);
        QVERIFY(QFile::copy(QStringLiteral(TAVRO_FIXTURES_DIR "/mdb/good/jet4_types.mdb"), old));
        prompts.reset();
        // Only the note is asked: the old layout fixes the table and the fields.
        prompts.expectMessage(kEditOnly, Prompts::No).expectFile(ScriptedPrompts::Kind::OpenFile, old).expectInput(kNotePrompt, QString());
        auto again = open();
        again->Option1[6]->click();
        User next(this);
        next.when([&] { return again->waitingForUser() && again->Label1->text().startsWith(QStringLiteral("Total Checked:")); },
                  [&] { again->closeOrCancel(); });
        again->startImport();
        QVERIFY(next.done());
        // The old layout's Cost 4 is this file's date: refused and named, never cut to its year.
        QCOMPARE(again->Label1->text(), QStringLiteral("Total Checked: 2   Total Added: 2   Total Edited: 0\n"
                                                       "2 values could not be stored and were left out:\n"
                                                       "Line 1, Cost4: \"1974-09-21 00:00:00\" is not a number.\n"
                                                       "Line 2, Cost4: \"1981-12-12 00:00:00\" is not a number."));
        QCOMPARE(product("abcdefg", "Cost4"), QVariant());
        QCOMPARE(product("abcdefg", "ProdName").toString(), QStringLiteral("hijklmnop"));
        // The old layout places the value 2 in Packaging, stored as text.
        QCOMPARE(product("abcdefg", "Packaging").toString(), QStringLiteral("2"));
    }

    // Delete All takes what the search found, or everything; Cancel keeps the rest.
    void deleteAllTakesWhatTheSearchFound_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("deleted");
        // Each filter is what the search shows. Name stands for the supplier's name, so the
        // re-check below swaps it for the Products column Supplier.
        QTest::newRow("a search finding 3") << "Supplier = 'Acme'" << 3;
        QTest::newRow("a supplier search") << "Name = 'Zed'" << 3;
        QTest::newRow("no search") << "" << 8;
        QTest::newRow("a search finding none") << "StockNo = 'none'" << 0;
    }
    void deleteAllTakesWhatTheSearchFound()
    {
        QFETCH(QString, filter);
        QFETCH(int, deleted);
        // Mode 0 opens straight onto delete-all.
        auto w = open(0);
        w->setShownSearch(filter);
        User user(this);
        bool finishedOnTheEndScreen = false;
        user.when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Deleted A Total Of")); },
                  [&] {
                      // Done before Close: a program stopped on this screen stopped no change.
                      finishedOnTheEndScreen = !BulkUndo(values.databasePath).interrupted();
                      w->closeOrCancel();
                  });
        w->startImport();
        QVERIFY(user.done());
        QVERIFY(finishedOnTheEndScreen);
        // The label has two spaces on each side of the number.
        QCOMPARE(w->Label1->text(), QStringLiteral("Deleted A Total Of  %1  Records").arg(deleted));
        // The catalogue starts with 8 products.
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT COUNT(*) FROM Products")).toInt(), 8 - deleted);
        // Undoable: the catalogue as it was is kept, and puts every product back.
        if (deleted > 0) {
            // The undo record is named Delete All, and restoring it brings all 8 back.
            BulkUndo undo(values.databasePath);
            const auto last = undo.last();
            QVERIFY(last && last->finished);
            QCOMPARE(last->name, QStringLiteral("Delete All"));
            Connection c;
            c.open(values.databasePath);
            undo.restore(c, *last);
            QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT COUNT(*) FROM Products")).toInt(), 8);
            // The same products are deleted again, so the check below sees the state the wizard
            // left. QString(filter) copies the filter so the swap does not change filter here.
            test::exec(values.databasePath, QStringLiteral("DELETE FROM Products WHERE ") + (filter.isEmpty() ? QStringLiteral("TRUE") : QString(filter).replace(QStringLiteral("Name"), QStringLiteral("Supplier"))));
        }
        if (!filter.isEmpty() && deleted > 0)
            QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT COUNT(*) FROM Products WHERE ") + filter.replace(QStringLiteral("Name"), QStringLiteral("Supplier"))).toInt(), 0);
    }

    void cancelStopsDeleteAll()
    {
        // Adds 20000 products, Z1 to Z20000, so the delete runs long enough to be cancelled
        // mid-way; with the 8 fixture products that makes 20008.
        test::exec(values.databasePath, QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
                                                       "INSERT INTO Products (StockNo, ProdName) SELECT 'Z' || x, 'Bulk ' || x FROM n"));
        auto w = open(0);
        User user(this);
        // The first step does not wait for waitingForUser, because the wizard is busy deleting
        // when Cancel is pressed. The second Close, on the end screen, closes it.
        user.when([&] { return w->Label1->text().startsWith(QStringLiteral("Deleting Records... ")); }, [&] { w->closeOrCancel(); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Deleted A Total Of")); },
                  [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        const int left = test::scalar(values.databasePath, QStringLiteral("SELECT COUNT(*) FROM Products")).toInt();
        // Some products were deleted and some were kept.
        QVERIFY2(left > 0 && left < 20008, qPrintable(QString::number(left)));
        // The label counts exactly what left the catalogue.
        QCOMPARE(w->Label1->text(), QStringLiteral("Deleted A Total Of  %1  Records").arg(20008 - left));
        if (test::backend() == test::Backend::File)
            QCOMPARE(test::scalar(values.databasePath, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // A folder of pictures: files of the chosen type only; a known stock number gets its
    // picture and keeps its name, a new one is a placeholder named after the file type.
    void aFolderOfPicturesBecomesProducts_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QStringList>("expected");   // stock=name|retail|picture file
        // jpg takes A1.jpg and NEW7.JPG; the extension matches in any case. GIF1 gets no product.
        // A1 is known and keeps its name and retail price; NEW7 becomes a placeholder with retail
        // 0.
        QTest::newRow("jpg") << "A1.jpg" << "Searched: 2   Found New: 1  Edited: 1"
                             << QStringList{"A1=Lamp shade|12.5|A1.jpg", "NEW7=New JPG Picture|0.0|NEW7.JPG", "GIF1="};
        QTest::newRow("gif") << "GIF1.gif" << "Searched: 1   Found New: 1  Edited: 0" << QStringList{"GIF1=New GIF Picture|0.0|GIF1.gif", "NEW7="};
        // Any other type takes that type's files only; list.txt becomes "New Text File".
        QTest::newRow("any other type") << "list.txt" << "Searched: 1   Found New: 1  Edited: 0" << QStringList{"list=New Text File|0.0|list.txt"};
    }
    void aFolderOfPicturesBecomesProducts()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, lastLine);
        QFETCH(QStringList, expected);
        const QString folder = test::scratchFolder() + QStringLiteral("/photos");
        QDir(folder).removeRecursively();
        // Every file of the folder, whatever its type, is written on each row; the choice of file
        // decides the type taken.
        for (const char *f : {"A1.jpg", "NEW7.JPG", "GIF1.gif", "list.txt"})
            test::writeFile(folder + QLatin1Char('/') + QLatin1String(f), "picture");
        // No edit-only question: a folder of pictures only adds or edits pictures.
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, folder + QLatin1Char('/') + chosen)
            .expectInput(QStringLiteral("Would You Like To Put A Note For This?"), QStringLiteral("photos"));
        auto w = open();
        w->Option1[3]->click();
        User user(this);
        user.when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Searched:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        QCOMPARE(w->Label1->text(), lastLine);
        for (const QString &e : expected) {
            const QString stock = e.section(QLatin1Char('='), 0, 0);
            const QString want = e.section(QLatin1Char('='), 1);
            const auto field = [&](const char *column) {
                return test::scalar(values.databasePath, QStringLiteral("SELECT %1 FROM Products WHERE StockNo = '%2'").arg(QLatin1String(column), stock));
            };
            const QVariant retail = field("Retail");
            // A missing product reads as an empty string, which an empty expectation such as
            // "GIF1=" matches.
            const QString got = retail.isNull() ? QString()
                                                : field("ProdName").toString() + QLatin1Char('|') + QString::number(retail.toDouble(), 'f', 1)
                                                      + QLatin1Char('|') + field("Picture").toString();
            // Sections 0 to 1 compare the name and retail to one decimal, for example "Lamp
            // shade|12.5".
            QCOMPARE(got.section(QLatin1Char('|'), 0, 1), want.section(QLatin1Char('|'), 0, 1));
            // The picture is the chosen folder plus the file's name as it is on disk.
            if (!want.isEmpty())
                QCOMPARE(got.section(QLatin1Char('|'), 2), folder + QLatin1Char('/') + want.section(QLatin1Char('|'), 2));
        }
    }

    // Picture paths for every product: a web address without a doubled slash, an extension
    // asked again until valid, a local folder with the platform's separator.
    void picturePathsAreChanged_data()
    {
        QTest::addColumn<bool>("internet");
        QTest::addColumn<QStringList>("answers");   // base, extensions...
        QTest::addColumn<QString>("a1");            // A1's new picture, {folder} for the folder
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("web, slash at the end") << true << QStringList{"http://example.com/pics/", ".gif"} << "http://example.com/pics/A1.gif"
                                               << "Total Records Changed Was: 9";
        // ".png" is refused with a message and asked again; ".JPG" is then accepted, and a slash
        // is added after the base.
        QTest::newRow("web, a wrong extension first") << true << QStringList{"https://shop.example", ".png", ".JPG"}
                                                      << "https://shop.example/A1.JPG" << "Total Records Changed Was: 9";
        // An empty extension ends the run early. No note and no totals line follow, and no picture
        // is set.
        QTest::newRow("web, no extension: nothing changes") << true << QStringList{"http://x", ""} << "" << "";
        // The local folder is taken from the file chosen in it, and only the folder is used.
        QTest::newRow("a local folder") << false << QStringList{"item.jpg"} << "{folder}/A1.jpg" << "Total Records Changed Was: 9";
    }
    void picturePathsAreChanged()
    {
        QFETCH(bool, internet);
        QFETCH(QStringList, answers);
        QFETCH(QString, a1);
        QFETCH(QString, lastLine);
        // A product with an empty stock number also gets a path, which makes 9 records changed.
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Products (StockNo, ProdName) VALUES ('', 'no stock number')"));
        const QString folder = test::scratchFolder() + QStringLiteral("/pics");
        prompts.expectMessage(QStringLiteral("Want ALL Pictures To Come From An Internet Site?"), internet ? Prompts::Yes : Prompts::No);
        const QString extensionPrompt = QStringLiteral("Choose File Type '.jpg','.gif' or '.bmp' (Include The Period Before It!)\r\nBe Sure To Type It Like One Of These!");
        if (internet) {
            prompts.expectInput(QStringLiteral("Enter The Internet Address,\r\nInclude The 'HTTP://' or 'FTP://' Before The Address"), answers.at(0));
            for (int i = 1; i < answers.size(); ++i) {
                prompts.expectInput(extensionPrompt, answers.at(i));
                // The refusal message is scripted right after the input it answers.
                if (answers.at(i) == QStringLiteral(".png"))
                    prompts.expectMessage(QStringLiteral("That Is NOT A Valid Extention, Try Again?"), Prompts::Ok, Prompts::Critical);
            }
        } else {
            prompts.expectFile(ScriptedPrompts::Kind::OpenFile, folder + QLatin1Char('/') + answers.at(0));
        }
        if (!a1.isEmpty())
            prompts.expectInput(QStringLiteral("Would You Like To Put A Note For This?"), QStringLiteral("new paths"));
        auto w = open();
        w->Option1[4]->click();
        User user(this);
        // The run that changes nothing gets no Close step; its User queue is empty, so done() is
        // true.
        if (!lastLine.isEmpty())
            user.when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Records")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        if (lastLine.isEmpty()) {
            QVERIFY(product("A1", "Picture").isNull());
            return;
        }
        QCOMPARE(w->Label1->text(), lastLine);
        QCOMPARE(product("A1", "Picture").toString(), QString(a1).replace(QStringLiteral("{folder}"), folder));
        // The note is added after a CRLF line break.
        QVERIFY(product("A1", "Notes").toString().endsWith(QStringLiteral("\r\nnew paths")));
        const QString blank = test::scalar(values.databasePath, QStringLiteral("SELECT Picture FROM Products WHERE StockNo = ''")).toString();
        QVERIFY2(blank.endsWith(QStringLiteral("/") + a1.right(4)), qPrintable(blank));
    }

    // Cancel during a long run stops after the current record and keeps what was merged; a
    // second press closes the window.
    void cancelKeepsWhatWasImported()
    {
        QByteArray list;
        // 200000 lines of about 35 bytes each, so Cancel comes well before the end.
        for (int i = 0; i < 200000; ++i)
            list += "S" + QByteArray::number(i) + ",1,Item " + QByteArray::number(i) + ",Each,1.25\r\n";
        test::writeFile(supplierFolder + QStringLiteral("wp-cd.txt"), list);
        prompts.expectMessage(kEditOnly, Prompts::No).expectMessage(kSupplierAsk).expectInput(kNotePrompt, QString());
        auto w = open();
        w->Option1[0]->click();
        User user(this);
        pickSupplier(user, false);
        user
            .when([&] { return w->Label1->text().startsWith(QStringLiteral("Adding Product ID # ")); }, [&] { w->closeOrCancel(); })
            .when([&] { return w->waitingForUser() && w->Label1->text().startsWith(QStringLiteral("Total Checked:")); }, [&] { w->closeOrCancel(); });
        w->startImport();
        QVERIFY(user.done());
        QVERIFY(!w->isVisible());
        const int added = test::scalar(values.databasePath, QStringLiteral("SELECT COUNT(*) FROM Products WHERE StockNo LIKE 'S%'")).toInt();
        // Some products were added and some were not.
        QVERIFY2(added > 0 && added < 200000, qPrintable(QString::number(added)));
        // The totals count exactly what was added before the stop.
        QVERIFY(w->Label1->text().startsWith(QStringLiteral("Total Checked: %1   Total Added: %1").arg(added)));
    }
};

TAVRO_TEST_MAIN(ImportWizardTest)
#include "tst_importwizard.moc"
