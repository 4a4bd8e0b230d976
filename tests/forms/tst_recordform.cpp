/*
 * Drives the record windows for categories, suppliers and setup through their methods and key
 * presses. It checks the status label, which buttons show or are enabled, the field text and what
 * reached the catalogue. Every test runs once per backend row. init resets the shared AppValues
 * and removes the error log, so no test inherits the last one's filter, pick or logged lines. A
 * catalogue is made and values.databasePath set before open loads a window. Typing goes through
 * focus and key clicks so the window's own edit handlers see it.
 */
#include "base/appvalues.h"
#include "base/errors.h"
#include "data/serverlink.h"
#include "fixtures/fixturecatalogue.h"
#include "forms/categorieswindow.h"
#include "forms/setupwindow.h"
#include "forms/supplierwindow.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tavro;

class TestRecordForm : public QObject
{
    Q_OBJECT

    AppValues values;

    // Adds rows named "Group i" with CatNum i times ten, so a count of 3 gives Group 1 to 3 with
    // 10, 20 and 30. It points values at the new file, so it must run before open.
    QString catalogueWithCategories(int count)
    {
        const QString path = test::newCatalogue();
        for (int i = 1; i <= count; ++i)
            test::exec(path, QStringLiteral("INSERT INTO Catagory (CatName, CatNum) VALUES (?, ?)"),
                       {QStringLiteral("Group %1").arg(i), i * 10});
        values.databasePath = path;
        return path;
    }
    // A window that never becomes active only logs a warning; the test goes on and later key
    // checks may then fail.
    template <class Form>
    std::unique_ptr<Form> open()
    {
        auto form = test::loadForm<Form>(values);
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the window did not become active");
        return form;
    }
    static QString status(const RecordForm &f) { return f.lblStatus->text(); }
    // Assumes the field at index is a QLineEdit. selectAll before the clicks makes the typing
    // replace the whole text rather than append.
    static void type(RecordForm &f, int index, const QString &text)
    {
        auto *box = qobject_cast<QLineEdit *>(f.txtFields(index));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }

private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    void init()
    {
        test::useBackendOfRow();
        values.searchFilter.clear();
        values.supplierChosen = false;
        QFile::remove(errorLogPath());
    }

    // With no rows only Add, Refresh and Close are usable. Delete and Next are called anyway and
    // must leave the status as it was.
    void emptyTableState()
    {
        catalogueWithCategories(0);
        auto f = open<CategoriesWindow>();
        QCOMPARE(status(*f), QStringLiteral("NO CURRENT RECORDS"));
        for (QPushButton *b : {f->cmdEdit, f->cmdDelete, f->cmdFirst, f->cmdPrevious, f->cmdNext, f->cmdLast})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        for (QPushButton *b : {f->cmdAdd, f->cmdRefresh, f->cmdClose})
            QVERIFY(b->isEnabled() && b->isVisible());
        QVERIFY(!f->cmdUpdate->isVisible() && !f->cmdCancel->isVisible());
        f->deleteRecord();   // fails quietly
        f->moveNext();
        QCOMPARE(status(*f), QStringLiteral("NO CURRENT RECORDS"));
    }

    // Cancelling an Add returns to the record shown when Add was pressed, here the second. A saved
    // Add lands as the last record, 4 of 4.
    void addSaveAndCancel()
    {
        const QString path = catalogueWithCategories(3);
        auto f = open<CategoriesWindow>();
        QCOMPARE(status(*f), QStringLiteral("Record: 1  of  3"));
        f->moveNext();
        QCOMPARE(f->fieldText(1), QStringLiteral("Group 2"));
        f->addRecord();
        QCOMPARE(status(*f), QStringLiteral("Add record"));
        QVERIFY(f->cmdUpdate->isVisible() && !f->cmdAdd->isVisible() && !f->cmdNext->isEnabled());
        QVERIFY(f->fieldText(1).isEmpty());
        f->cancelEdit();
        QCOMPARE(status(*f), QStringLiteral("Record: 2  of  3"));   // back where Add was pressed

        f->addRecord();
        type(*f, 1, QStringLiteral("Lighting"));
        type(*f, 2, QStringLiteral("70"));
        f->updateRecord();
        QCOMPARE(status(*f), QStringLiteral("Record: 4  of  4"));
        QCOMPARE(f->fieldText(1), QStringLiteral("Lighting"));
        QVERIFY(!f->fieldText(0).isEmpty());                          // the table gave it its CID
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT CatNum FROM Catagory WHERE CatName='Lighting'")).toInt(), 70);
    }

    // Cancelling an Edit goes to the first record, not the one edited, and the typed change is
    // dropped.
    void editThenCancelWithoutAddGoesFirst()
    {
        catalogueWithCategories(3);
        auto f = open<CategoriesWindow>();
        f->moveLast();
        f->editRecord();
        QCOMPARE(status(*f), QStringLiteral("Edit record"));
        type(*f, 1, QStringLiteral("changed"));
        f->cancelEdit();
        QCOMPARE(status(*f), QStringLiteral("Record: 1  of  3"));
        f->moveLast();
        QCOMPARE(f->fieldText(1), QStringLiteral("Group 3"));
    }

    // Next at the last record stays there. Deleting the last shows the new last, deleting the
    // first shows the next one, and deleting the only row leaves empty fields.
    void deleteAndNextAtTheEnds()
    {
        const QString path = catalogueWithCategories(3);
        auto f = open<CategoriesWindow>();
        f->moveLast();
        f->moveNext();
        QCOMPARE(status(*f), QStringLiteral("Record: 3  of  3"));
        f->deleteRecord();
        QCOMPARE(status(*f), QStringLiteral("Record: 2  of  2"));
        QCOMPARE(f->fieldText(1), QStringLiteral("Group 2"));
        f->moveFirst();
        f->deleteRecord();
        QCOMPARE(status(*f), QStringLiteral("Record: 1  of  1"));
        QCOMPARE(f->fieldText(1), QStringLiteral("Group 2"));
        f->deleteRecord();
        QCOMPARE(status(*f), QStringLiteral("NO CURRENT RECORDS"));
        QVERIFY(f->fieldText(1).isEmpty());
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Catagory")).toInt(), 0);
    }

    // Ctrl+Down goes last, Up back one, Home first, and Ctrl+Shift+PageDown forward one. During an
    // edit Home and End must not move. After Cancel, which goes to the first record, End reaches 5
    // of 5.
    void keyboardFollowsTheTable()
    {
        catalogueWithCategories(5);
        auto f = open<CategoriesWindow>();
        QWidget *box = f->txtFields(1);
        QTest::keyClick(box, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(status(*f), QStringLiteral("Record: 5  of  5"));
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(status(*f), QStringLiteral("Record: 4  of  5"));
        QTest::keyClick(box, Qt::Key_Home);
        QCOMPARE(status(*f), QStringLiteral("Record: 1  of  5"));
        QTest::keyClick(box, Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier); // not Ctrl alone: Next
        QCOMPARE(status(*f), QStringLiteral("Record: 2  of  5"));
        f->editRecord();
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(status(*f), QStringLiteral("Edit record"));
        f->cancelEdit();
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(status(*f), QStringLiteral("Record: 5  of  5"));
    }

    // "twelve" cannot go into CatNum. The window stays in Add with the typed text, the status
    // names the column, the row count stays 1, and the error log names the form and handler.
    void aFailedSaveKeepsWhatWasTypedAndSaysWhy()
    {
        const QString path = catalogueWithCategories(1);
        auto f = open<CategoriesWindow>();
        f->addRecord();
        type(*f, 1, QStringLiteral("Garden"));
        type(*f, 2, QStringLiteral("twelve"));
        f->updateRecord();
        QVERIFY2(status(*f).contains(QStringLiteral("not saved")) && status(*f).contains(QStringLiteral("CatNum")),
                 qPrintable(status(*f)));
        QVERIFY(f->addFlag());
        QVERIFY(f->cmdUpdate->isVisible());
        QCOMPARE(f->fieldText(1), QStringLiteral("Garden"));
        QCOMPARE(f->fieldText(2), QStringLiteral("twelve"));
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Catagory")).toInt(), 1);
        QFile log(errorLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("(Form) Catagory::Sub cmdUpdate_Click"));

        type(*f, 2, QStringLiteral("12"));
        f->updateRecord();
        QCOMPARE(status(*f), QStringLiteral("Record: 2  of  2"));
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT CatNum FROM Catagory WHERE CatName='Garden'")).toInt(), 12);
    }

    // Another window, or another machine, saves: the change shows here at the next move (a
    // row added shows at Refresh), never while this window is left alone.
    void anotherWindowsChangeShowsAtTheNextMove()
    {
        catalogueWithCategories(2);
        auto first = open<CategoriesWindow>();
        auto second = open<CategoriesWindow>();
        first->editRecord();
        type(*first, 1, QStringLiteral("Renamed"));
        first->updateRecord();
        // The first window's save does not show here until this window moves off the record and
        // back.
        QCOMPARE(second->fieldText(1), QStringLiteral("Group 1"));
        second->moveNext();
        second->movePrevious();
        QCOMPARE(second->fieldText(1), QStringLiteral("Renamed"));
        first->addRecord();
        type(*first, 1, QStringLiteral("Group 3"));
        first->updateRecord();
        second->moveLast();
        // A row added elsewhere is not counted here by moving; only refresh brings it in.
        QCOMPARE(status(*second), QStringLiteral("Record: 2  of  2"));
        second->refresh();
        second->moveLast();
        QCOMPARE(status(*second), QStringLiteral("Record: 3  of  3"));
    }

    // The line to the server breaks while a record is being typed: Update connects again and
    // saves it, without a word.
    void aBrokenLineIsMadeAgainAndTheUpdateSaves()
    {
        if (test::backend() != test::Backend::Server)
            QSKIP("a file has no line to break");
        const QString path = catalogueWithCategories(2);
        auto f = open<CategoriesWindow>();
        f->editRecord();
        type(*f, 1, QStringLiteral("Renamed"));
        // Ends every other session on this database, which includes the window's own connection,
        // while its edit is still unsaved.
        ServerLink(path).execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                 "WHERE datname = current_database() AND pid <> pg_backend_pid()",
                                 QStringLiteral("cutting the line"));
        // Nothing of the save had reached the server when the line was found broken: it is sent
        // again on a new line, and the first Update saves.
        f->updateRecord();
        // editFlag false means the first Update saved and left edit mode; the status is printed if
        // not.
        QVERIFY2(!f->editFlag(), qPrintable(status(*f)));
        QCOMPARE(f->fieldText(1), QStringLiteral("Renamed"));
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM Catagory WHERE CatName = 'Renamed'")).toInt(), 1);
    }

    // Only a condition on the supplier name narrows the window to one record. An empty filter, a
    // product stock-number search or an unclosed quote all leave the three suppliers.
    void supplierFilterFromTheCatalogue_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("status");
        QTest::newRow("one supplier") << "name = 'O''Brien Supply'" << "Record: 1  of  1";
        QTest::newRow("none set") << "" << "Record: 1  of  3";
        QTest::newRow("a stock number search") << "[StockNo] like '*A1*'" << "Record: 1  of  3";
        QTest::newRow("garbage") << "name = 'unclosed" << "Record: 1  of  3";
    }
    void supplierFilterFromTheCatalogue()
    {
        QFETCH(QString, filter);
        QFETCH(QString, status);
        values.databasePath = test::productCatalogue();
        values.searchFilter = filter;
        auto f = open<SupplierWindow>();
        QCOMPARE(f->lblStatus->text(), status);
    }

    // Field 22 takes 7.5 and turns it into the fraction 0.075 on leaving; leaving again must not
    // divide a second time. After saving it shows as a whole percent, "8%", while 0.075 is stored.
    // "6%" is not converted on leaving but is saved as 0.06.
    void salesTaxTypedAsAPercentage()
    {
        values.databasePath = test::productCatalogue();
        auto f = open<SupplierWindow>();
        auto *tax = qobject_cast<QLineEdit *>(f->txtFields(22));
        f->editRecord();
        type(*f, 22, QStringLiteral("7.5"));
        f->txtFields(8)->setFocus();                     // leaving the box converts it
        QCOMPARE(tax->text(), QStringLiteral("0.075"));
        tax->setFocus();
        f->txtFields(8)->setFocus();                     // leaving again changes nothing
        QCOMPARE(tax->text(), QStringLiteral("0.075"));
        f->updateRecord();
        QCOMPARE(tax->text(), QStringLiteral("8%"));
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT TaxRate FROM Supplier WHERE SID=1")).toDouble(), 0.075);

        f->editRecord();
        type(*f, 22, QStringLiteral("6%"));
        f->txtFields(8)->setFocus();
        QCOMPARE(tax->text(), QStringLiteral("6%"));     // not a plain number: left alone
        f->updateRecord();
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT TaxRate FROM Supplier WHERE SID=1")).toDouble(), 0.06);
        QCOMPARE(qobject_cast<QLineEdit *>(f->txtFields(21))->echoMode(), QLineEdit::Password);
    }

    // Both Cancel and closeWindow set supplierChosen, so it is cleared between them; closeWindow
    // also hides the window.
    void supplierCloseAndCancelMarkThePick()
    {
        values.databasePath = test::productCatalogue();
        auto f = open<SupplierWindow>();
        f->moveNext();
        QCOMPARE(f->currentCompanyName(), QStringLiteral("O'Brien Supply"));
        f->cancelEdit();
        QVERIFY(values.supplierChosen);
        values.supplierChosen = false;
        f->closeWindow();
        QVERIFY(values.supplierChosen);
        QVERIFY(!f->isVisible());
    }

    // After the first save Add shows again and addFlag stays set. After the second save, Home
    // leaves the status unchanged until Cancel; then End reaches 2 of 2.
    void setupKeepsTheKeyboardOffAfterSaving()
    {
        values.databasePath = test::newCatalogue();
        auto f = open<SetupWindow>();
        QCOMPARE(f->lblStatus->text(), QStringLiteral("NO CURRENT RECORDS"));
        f->addRecord();
        type(*f, 0, QStringLiteral("Corner Shop"));
        f->updateRecord();
        QVERIFY(f->cmdAdd->isVisible());
        QVERIFY(f->addFlag());
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("SELECT \"Company Name\" FROM Setup")).toString(),
                 QStringLiteral("Corner Shop"));
        f->addRecord();
        type(*f, 0, QStringLiteral("Second Shop"));
        f->updateRecord();
        const QString before = f->lblStatus->text();
        QTest::keyClick(f->txtFields(0), Qt::Key_Home);
        QCOMPARE(f->lblStatus->text(), before);
        f->cancelEdit();
        QTest::keyClick(f->txtFields(0), Qt::Key_End);
        QCOMPARE(f->lblStatus->text(), QStringLiteral("Record: 2  of  2"));
    }
    void typingWithoutEditIsKeptWhenTheWindowLeavesTheRecord_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("next") << "next";
        QTest::newRow("keyboard") << "keyboard";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("close") << "close";
    }
    // Text typed without pressing Edit is saved when the window leaves the record by Next, the
    // Down key, refresh or closing. The first row is the one with CatNum 10.
    void typingWithoutEditIsKeptWhenTheWindowLeavesTheRecord()
    {
        QFETCH(QString, leave);
        const QString path = catalogueWithCategories(3);
        auto f = open<CategoriesWindow>();
        type(*f, 1, QStringLiteral("Lamps and shades"));   // no Edit pressed
        if (leave == QLatin1String("next"))
            f->moveNext();
        else if (leave == QLatin1String("keyboard"))
            QTest::keyClick(f->txtFields(1), Qt::Key_Down);
        else if (leave == QLatin1String("refresh"))
            f->refresh();
        else
            QVERIFY(f->close());
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT CatName FROM Catagory WHERE CatNum = 10")).toString(),
                 QStringLiteral("Lamps and shades"));
        // A value its column cannot hold stops the move and says why; the typing stays.
        if (leave == QLatin1String("close"))
            return;
        // A value CatNum cannot hold stops the move instead. Both typed fields stay on screen and
        // the status starts with the not-saved message.
        f->moveFirst();
        type(*f, 2, QStringLiteral("ten"));
        f->moveNext();
        QVERIFY2(status(*f).startsWith(QStringLiteral("The record was not saved")), qPrintable(status(*f)));
        QCOMPARE(f->fieldText(2), QStringLiteral("ten"));
        QCOMPARE(f->fieldText(1), QStringLiteral("Lamps and shades"));
    }

    // The field is narrowed to 60 pixels and refreshed; cursor position 0 means the text's start
    // is what shows.
    void aLongValueShowsItsStart()
    {
        catalogueWithCategories(1);
        const QString longName = QStringLiteral("Candles, holders and wicks from our candles range.");
        test::exec(values.databasePath, QStringLiteral("UPDATE Catagory SET CatName = ?"), {longName});
        auto f = open<CategoriesWindow>();
        f->txtFields(1)->resize(60, f->txtFields(1)->height());
        f->refresh();
        QCOMPARE(qobject_cast<QLineEdit *>(f->txtFields(1))->cursorPosition(), 0);
    }
};

TAVRO_TEST_MAIN(TestRecordForm)
#include "tst_recordform.moc"
