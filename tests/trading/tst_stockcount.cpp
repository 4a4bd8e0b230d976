// Counting the shelves while the shop sells: counts written as they are made, applied as the
// difference only, one bulk change that Undo takes back, continued after a restart, and two
// counters at once.
#include "base/appvalues.h"
#include "data/bulkundo.h"
#include "data/connection.h"
#include "data/values.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "trading/stockcount.h"
#include "trading/stockcountwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <thread>

using namespace tavro;
using test::ScriptedPrompts;

class TestStockCount : public QObject
{
    Q_OBJECT
    ScriptedPrompts prompts;
    AppValues values;

    QVariant scalar(const QString &sql) { return test::scalar(values.databasePath, sql); }
    QString joined(const QString &sql) { return test::joined(values.databasePath, sql, QStringLiteral("/"), QStringLiteral(","), QString()); }
    std::unique_ptr<StockCountWindow> open()
    {
        auto w = std::make_unique<StockCountWindow>(values);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        w->activateWindow();
        QTest::qWaitForWindowExposed(w.get());
        return w;
    }

private slots:
    void initTestCase_data() { test::addBackendRows(); }
    void init()
    {
        test::useBackendOfRow();
        test::clearSettings();
        prompts.reset();
        values.prompts = &prompts;
        values.setProgramFolder(test::scratchFolder() + QStringLiteral("/home"));
        values.databasePath = test::productCatalogue();   // A1 has 10 on hand, C3 40
        values.searchFilter.clear();
        // A1's lots: an old one of 4 and a newer one of 6. C3 has none.
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Inventory ([Product Id], Number, Cost, Wholesale, [Date In]) VALUES "
                                                       "('A1', 4, 2, 3, '2025-01-02'), ('A1', 6, 2.5, 3.5, '2025-06-01')"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Cost1 = 7.25 WHERE StockNo = 'C3'"));
    }
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    // Scans and a typed count, a sale between counting and Apply (kept), the lots following,
    // a dated note on each product; then Undo Last Bulk Change puts it all back.
    void applyAddsTheDifferenceOnlyAndUndoTakesItBack()
    {
        auto w = open();
        const QString name = w->countName();
        QVERIFY(name.startsWith(QStringLiteral("Count of ")));
        // Three of A1 scanned from the grid (no text box in focus), C3 typed.
        w->grdCount->setFocus();
        for (int i = 0; i < 3; ++i) {
            QTest::keyClicks(w->grdCount, QStringLiteral("A1"));
            QTest::keyClick(w->grdCount, Qt::Key_Return);
        }
        w->txtCode->setText(QStringLiteral("NOPE"));
        QTest::keyClick(w->txtCode, Qt::Key_Return);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("No product has the stock number NOPE: nothing was counted."));
        w->txtCode->setText(QStringLiteral("C3"));
        QTest::keyClick(w->txtCode, Qt::Key_Return);
        QCOMPARE(w->grdCount->rowCount(), 2);
        QCOMPARE(w->grdCount->item(1, 3)->text(), QStringLiteral("1"));
        w->grdCount->item(1, 3)->setText(QStringLiteral("45"));   // typed: sets the count
        QCOMPARE(w->grdCount->item(0, 2)->text(), QStringLiteral("10"));
        QCOMPARE(w->grdCount->item(0, 4)->text(), QStringLiteral("-7"));
        QCOMPARE(w->grdCount->item(1, 4)->text(), QStringLiteral("+5"));
        QVERIFY(w->lblNotCounted->text().startsWith(QStringLiteral("6 not yet counted: ")));

        // Two of A1 sold at the till while the count goes on.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = Inventory - 2 WHERE StockNo = 'A1'"));
        prompts.expectMessage(QStringLiteral("Apply \"%1\": 2 products counted, 5 more and 7 fewer than expected?\r\n"
                                             "Each product's stock changes by its difference only, so what was sold while counting stays sold.")
                                  .arg(name),
                              Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Stock Count"))
            .expectMessage(QStringLiteral("The count was applied to 2 products: 5 added, 7 taken off. Undo Last Bulk Change takes it back."),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information, QStringLiteral("Stock Count"));
        w->apply();
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'A1'")).toInt(), 1);   // 8 + (3 - 10)
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'C3'")).toInt(), 45);
        const QString day = Values::formatShortDate(QDate::currentDate());
        QVERIFY(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'")).toString().endsWith(day + QStringLiteral(" - Counted 3, was 10\r\n")));
        // The shortage of 7 off the oldest lot first; the surplus a lot at Cost 1 (C3 had none).
        QCOMPARE(joined(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'A1' ORDER BY [Date In]")), QStringLiteral("0,3"));
        QCOMPARE(joined(QStringLiteral("SELECT Number, Cost FROM Inventory WHERE [Product Id] = 'C3'")), QStringLiteral("5/7.25"));
        QCOMPARE(w->grdCount->rowCount(), 0);   // the count is done
        QVERIFY(!w->cmdApply->isEnabled());

        // Undo puts the stock, the notes and the lots back as they were before Apply.
        {
            Connection c;
            c.open(values.databasePath);
            const auto last = BulkUndo(values.databasePath).last();
            QVERIFY(last && last->name == QStringLiteral("Stock Count"));
            BulkUndo(values.databasePath).restore(c, *last);
        }
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'A1'")).toInt(), 8);
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'C3'")).toInt(), 40);
        QCOMPARE(joined(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'A1' ORDER BY [Date In]")), QStringLiteral("4,6"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 0);
    }

    // A count survives the window and the program: a new window offers it and goes on with it.
    // A surplus of a product with lots comes in at its last lot's cost.
    void aCountIsContinuedLater()
    {
        QString name;
        {
            auto w = open();
            name = w->countName();
            w->txtCode->setText(QStringLiteral("A1"));
            QTest::keyClick(w->txtCode, Qt::Key_Return);
        }
        auto w = open();
        QVERIFY(w->cboCount->findText(name) >= 0);
        w->cboCount->setCurrentText(name);
        QCOMPARE(w->grdCount->rowCount(), 1);
        w->grdCount->item(0, 3)->setText(QStringLiteral("12"));
        prompts.expectMessage(QStringLiteral("Apply \"%1\": 1 products counted, 2 more and 0 fewer than expected?\r\n"
                                             "Each product's stock changes by its difference only, so what was sold while counting stays sold.")
                                  .arg(name),
                              Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Stock Count"))
            .expectMessage(QStringLiteral("The count was applied to 1 products: 2 added, 0 taken off. Undo Last Bulk Change takes it back."),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information, QStringLiteral("Stock Count"));
        w->apply();
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory FROM Products WHERE StockNo = 'A1'")).toInt(), 12);
        QCOMPARE(joined(QStringLiteral("SELECT Number, Cost FROM Inventory WHERE [Product Id] = 'A1' AND Number = 2")), QStringLiteral("2/2.5"));
    }

    // Two people counting at once (two connections, two threads): every scan counts.
    void twoCountersAtOnce()
    {
        const QString path = values.databasePath;
        qint64 pid = 0;
        {
            Connection c;
            c.open(path);
            pid = StockCount::productOf(c, QStringLiteral("D5"));
            StockCount::count(c, QStringLiteral("Shelves"), pid);   // the table made before the rush
        }
        auto counter = [path, pid](const QString &who) {
            Connection c;
            c.open(path);
            for (int i = 0; i < 40; ++i)
                StockCount::count(c, QStringLiteral("Shelves"), pid, -1, who);
        };
        std::thread one(counter, QStringLiteral("one")), two(counter, QStringLiteral("two"));
        one.join();
        two.join();
        Connection c;
        c.open(path);
        const QList<StockCount::Row> rows = StockCount::rows(c, QStringLiteral("Shelves"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().counted, 81);
        QCOMPARE(rows.first().expected, 70);   // D5's stock when first counted
    }
};

TAVRO_TEST_MAIN(TestStockCount)
#include "tst_stockcount.moc"
