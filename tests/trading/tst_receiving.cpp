/*
 * Tests the receiving of purchase orders and the selling from stock lots, against a product
 * catalogue set up fresh in `init()` for every backend row. Each test scripts, in order, every
 * message and input the windows will show through `ScriptedPrompts`, and `cleanup()` fails the
 * test if any scripted prompt was left unanswered. The test then drives the Orders, Inventory,
 * Sales and Products windows as a user would and checks the resulting rows with SQL. Some tests
 * call `parseSold`, `netProfit` and `recordSale` directly, without a window.
 */
#include "base/appvalues.h"
#include "base/programfolder.h"
#include "catalogue/productswindow.h"
#include "data/connection.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "trading/inventorywindow.h"
#include "trading/orderswindow.h"
#include "trading/saleswindow.h"
#include "trading/receiving.h"
#include "trading/stockchanges.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "reports/labelsdialog.h"
#include "reports/reportpreview.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>

using namespace tavro;
using test::ScriptedPrompts;

namespace {
// Prompt texts must match what the windows show word for word, because the scripted prompts
// compare each one exactly.
const QString kReceiveAll = QStringLiteral("Receive ALL Items For This Invoice: R1 ?");
const QString kDate = QStringLiteral("Enter Date Received Below.");
const QString kByHand = QStringLiteral("Enter The Date Received And Other Information For Each Item\r\nThen Click 'R-Update' Button");
const QString kMore = QStringLiteral("Manually Receive More Items?");
// The labels question names the number of units received, so each test builds it from the count it
// expects.
QString labelsFor(int units) { return QStringLiteral("Print a label for each of the %1 items received?").arg(units); }
const QString kSold = QStringLiteral("Enter How Many You Sold Below");
} // namespace

// Test class; `prompts` and `values` are shared by every window a test opens, so the windows ask
// their questions through the script and work on the catalogue at `values.databasePath`.
class TestReceiving : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    // `databasePath` is reassigned in `init()` and may be switched within a test; the helpers
    // below always read its current value.
    AppValues values;

    // Reads one value from the catalogue that `values` points at now, not from the one it pointed
    // at when a window was opened.
    QVariant scalar(const QString &sql) { return test::scalar(values.databasePath, sql); }
    // The columns of the rows a statement returns, each row's joined by `inner`.
    QString scalarJoined(const QString &sql, const QString &inner = QStringLiteral("/"), const QString &null = QString())
    {
        // Rows are joined with ",", so two rows of two columns read like "1/2,3/4"; `null` stands
        // in for each NULL column.
        return test::joined(values.databasePath, sql, inner, QStringLiteral(","), null);
    }
    // Gives "Inventory/OnOrder" for one product, with "-" for a NULL, so b2 reads "-/-" before
    // anything is received.
    QString product(const char *stockNo)
    {
        return scalarJoined(QStringLiteral("SELECT Inventory, OnOrder FROM Products WHERE StockNo = '%1'")
                          .arg(QLatin1String(stockNo)), QStringLiteral("/"), QStringLiteral("-"));
    }
    // Loads a window of type `Form` on the shared `values`, which the test owns through the
    // returned pointer.
    template <class Form>
    std::unique_ptr<Form> open()
    {
        return test::loadForm<Form>(values);
    }
    // Opens the Orders window and searches for order R1, so the window's recordset holds the four
    // lines added in `init()`, starting at A1.
    std::unique_ptr<OrdersWindow> ordersOnR1()
    {
        auto f = open<OrdersWindow>();
        f->txtSrch->setText(QStringLiteral("R1"));
        f->findOrder();
        return f;
    }

private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    // Runs before each test row: it picks the backend, clears any prompts left from the last test,
    // points at a new catalogue and adds order R1.
    void init()
    {
        // Must come before `productCatalogue()`, so the catalogue is made on the backend of this
        // row.
        test::useBackendOfRow();
        prompts.reset();
        values.prompts = &prompts;
        // The label sheets in the program folder are needed by the labels dialog the receive-all
        // test opens.
        values.setProgramFolder(programFolder());   // with the label sheets
        values.databasePath = test::productCatalogue();
        // Three lines of order R1 and one for a stock number the catalogue lacks; C3 has a lot.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET OnOrder = 10 WHERE StockNo = 'A1'"));
        // b2 gets empty Inventory and OnOrder, so receiving it shows how missing figures are
        // counted; its Retail of 9.5 is expected to be copied to its new lot.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = NULL, OnOrder = NULL, Retail = 9.5 WHERE StockNo = 'b2'"));
        // ZZ9 has no product in the catalogue, so receiving the whole order must name it in a
        // message and still make its lot.
        test::exec(values.databasePath,
                   QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID, Description, NumberOrdered, Cost, WtPrice, Discount, "
                                  "Shipping, Fees) VALUES ('R1', 'A1', 'Lamp shade', 10, 100, 10, 2, 10, 5), "
                                  "('R1', 'b2', 'Poster', 5, 40, 8, 0, 0, 0), ('R1', 'C3', 'Towel', 2, 20, 10, 0, 0, 0), "
                                  "('R1', 'ZZ9', 'Unknown', 1, 3, 3, 0, 0, 0)"));
        // C3 already has one lot of 4, so receiving its 2 must add to that lot rather than make a
        // new one.
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Inventory ([Product Id], Number, Cost, Wholesale, [Date In]) "
                                                       "VALUES ('C3', 4, 1.5, 2, '2025-01-02')"));
    }
    // Every prompt scripted for a test must have been shown and answered by the end; `problems()`
    // lists any that were not.
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    // Each row gives what was typed and the kind and number `parseSold` should return when 5 are
    // on hand.
    void soldAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        // Kinds are stored as ints because a QTest column needs a type it can compare and print.
        const int ok = int(SoldAnswer::Kind::Ok), range = int(SoldAnswer::Kind::OutOfRange);
        QTest::newRow("2 of 5") << "2" << ok << 2;
        QTest::newRow("more than on hand") << "7" << range << 7;
        QTest::newRow("below 0") << "-1" << range << -1;
        // The 2.5 and 3.5 rows show that halves round to the even whole number, so 2.5 gives 2 and
        // 3.5 gives 4.
        QTest::newRow("2.5 rounds to 2") << "2.5" << ok << 2;
        QTest::newRow("3.5 rounds to 4") << "3.5" << ok << 4;
        QTest::newRow("everything on hand") << "5" << ok << 5;
        QTest::newRow("none") << "0" << ok << 0;
        QTest::newRow("words") << "a few" << int(SoldAnswer::Kind::NotANumber) << 0;
        // The row name says 40000 is beyond the range of a whole number, so the answer is reported
        // as `TooLarge` rather than as out of range.
        QTest::newRow("beyond a whole number's range") << "40000" << int(SoldAnswer::Kind::TooLarge) << 0;
    }
    // Calls `parseSold` with 5 as the number on hand, which makes 5 the highest accepted answer
    // and 7 out of range.
    void soldAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(int, number);
        const SoldAnswer a = parseSold(answer, 5);
        QCOMPARE(int(a.kind), kind);
        // For answers that are not numbers or are too large, the returned number has no meaning,
        // so it is not compared.
        if (a.kind != SoldAnswer::Kind::NotANumber && a.kind != SoldAnswer::Kind::TooLarge)
            QCOMPARE(a.number, number);
    }

    // The profit is the price less the cost less the third figure: 60 - 37.5 - 5 = 17.5. The "$"
    // signs in the input are accepted.
    void netProfitOfASale()
    {
        QCOMPARE(Values::formatComputedMoney(*netProfit(QStringLiteral("$60.00"), QStringLiteral("37.5"), QStringLiteral("$5.00"))),
                 QStringLiteral("$17.5"));
        // With a price of 10, the profit is 10 - 37.5 - 5 = -32.5, and it is formatted with the
        // minus sign before the "$".
        QCOMPARE(Values::formatComputedMoney(*netProfit(QStringLiteral("10"), QStringLiteral("37.5"), QStringLiteral("5"))),
                 QStringLiteral("-$32.5"));
        // With no price there is no profit at all, not a profit of 0.
        QVERIFY(!netProfit(QString(), QStringLiteral("37.5"), QStringLiteral("5")));
    }

    // Receives order R1 whole: a cancelled date receives nothing, a bad date is asked again, and a
    // second receive of the same order finds nothing left.
    void receiveAllOnceAndOnlyOnce()
    {
        auto f = ordersOnR1();
        // The search leaves the window on the A1 line, so the receive starts from the order's
        // first line.
        QCOMPARE(f->fieldText(8), QStringLiteral("A1"));
        // Cancel at the date receives nothing.
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QString());
        f->receiveOrder();
        // A1 still has Inventory 10 and OnOrder 10, so the cancelled date changed nothing.
        QCOMPARE(product("A1"), QStringLiteral("10/10"));
        // A date that is not one is asked again; then the whole order comes in.
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QStringLiteral("soon"))
            .expectMessage(QStringLiteral("\"soon\" is not a date: type it as MM/DD/YYYY."), Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation)
            .expectInput(kDate, QStringLiteral("03/15/2026"))
            .expectMessage(QStringLiteral("These stock numbers are not in the catalogue, so no product was changed for them (their stock "
                                          "lots were made): ZZ9"),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information)
            .expectMessage(labelsFor(17), Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Labels"));
        // Labels are offered for what came in: one a unit, the received choice taken at once.
        int previewed = -1;
        // `offered` keeps the text of the received-items choice, or stays empty if that choice was
        // not selected when the dialog opened.
        QString offered;
        // `receiveOrder()` blocks while the modal labels dialog is open, so a timer started before
        // it polls every 20 ms for the dialog and answers from inside the event loop.
        auto *waiting = new QTimer(this);
        connect(waiting, &QTimer::timeout, this, [&, waiting] {
            auto *dialog = qobject_cast<LabelsDialog *>(QApplication::activeModalWidget());
            // The timer can fire before the dialog is shown, and then it just waits for the next
            // tick.
            if (!dialog)
                return;
            // Deleting the timer on its first hit stops it from handling a later modal window.
            waiting->deleteLater();
            offered = dialog->optReceived->isChecked() ? dialog->optReceived->text() : QString();
            dialog->cmdPreview->click();
        });
        waiting->start(20);
        f->receiveOrder();
        // The preview stays open as a top-level window after `receiveOrder()` returns; its row
        // count is the number of labels, and it is closed so later tests do not see it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *preview = qobject_cast<ReportPreview *>(w)) {
                previewed = int(preview->document().rowCount());
                preview->close();
            }
        // 17 is 10 + 5 + 2, the units of the A1, b2 and C3 lines; ZZ9's one unit is not counted
        // among them.
        QCOMPARE(offered, QStringLiteral("The items received: one label each (17)"));
        QCOMPARE(previewed, 17);
        // A1 went from 10 on hand and 10 on order to 20 and 0: its 10 units were moved from on
        // order to on hand.
        QCOMPARE(product("A1"), QStringLiteral("20/0"));
        QCOMPARE(product("b2"), QStringLiteral("5/-5"));         // empty figures count as 0
        // The receipt is added as a new line after the existing note, with a two-digit year.
        QCOMPARE(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'")).toString(),
                 QStringLiteral("cream\r\n03/15/26 - Received Item\r\n"));
        // New lots cost the line's net cost each and wholesale its gross cost each; C3's lot only counts up.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT Number, Cost, Wholesale, [Date In] FROM Inventory "
                                       "WHERE [Product Id] = 'A1'")),
                 QStringLiteral("10/10.85/10.0/2026-03-15"));
        // C3's lot went from 4 to 6 and keeps its cost and date, because the receipt only adds to
        // its count.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT Number, Cost, [Date In] FROM Inventory WHERE [Product Id] = 'C3'")),
                 QStringLiteral("6/1.5/2025-01-02"));
        // b2's new lot takes its Retail of 9.5 from the product.
        QCOMPARE(scalar(QStringLiteral("SELECT Retail FROM Inventory WHERE [Product Id] = 'b2'")).toDouble(), 9.5);
        // All four lines, ZZ9's too, get the date received.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = 'R1' AND [Date Received] = '2026-03-15'")).toInt(), 4);
        // After receiving, the window must still show order R1's four lines rather than the whole
        // table.
        QCOMPARE(f->recordset()->recordCount(), 4);            // the window stays on the order
        // The same order again: nothing is received twice, and the window says so.
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QStringLiteral("03/16/2026"))
            .expectMessage(QStringLiteral("4 line(s) of this order had nothing left to receive and were skipped."), Prompts::Ok,
                           Prompts::OkOnly | Prompts::Information);
        // Receiving again with a new date must leave A1's counts and its lot of 10 as they were.
        f->receiveOrder();
        QCOMPARE(product("A1"), QStringLiteral("20/0"));
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'A1'")).toInt(), 10);
    }

    // A partial delivery received by hand, then the rest: what is typed in # Ordered is what came
    // now; the line keeps what was ordered, so every unit can be received, and none twice.
    void receiveByHandAPartialDelivery()
    {
        // Answering No to receive-all switches the window to receiving by hand: the command button
        // becomes R-Update, and the user types the count of each line.
        auto f = ordersOnR1();
        prompts.expectMessage(kReceiveAll, Prompts::No, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectMessage(kByHand, Prompts::Ok, Prompts::OkOnly);
        f->receiveOrder();
        QCOMPARE(f->Command2->text(), QStringLiteral("R-Update"));
        // Two deliveries for A1, of 6 and then 3; each is typed in column 6 with a date in column
        // 4 and then received with R-Update.
        for (const char *came : {"6", "3"}) {
            f->setFieldText(6, QString::fromLatin1(came));
            f->setFieldText(4, QStringLiteral("03/16/2026"));
            prompts.expectMessage(kMore, Prompts::Yes, Prompts::YesNo | Prompts::Question);
            f->receiveOrder();
            // Column 6 shows the ordered 10 again after each receive, even though 6 or 3 was typed
            // there.
            QCOMPARE(f->fieldText(6), QStringLiteral("10"));        // the line still says what was ordered
        }
        // After 6 + 3 = 9 received, A1 has 10 + 9 = 19 on hand and 10 - 9 = 1 still on order.
        QCOMPARE(product("A1"), QStringLiteral("19/1"));
        // More than is due is asked about first; No receives nothing.
        f->setFieldText(6, QStringLiteral("10"));
        // Typing 10 when 1 is due (10 ordered less 9 received) must be confirmed first; No
        // receives none of it.
        prompts.expectMessage(QStringLiteral("Only 1 of this line's 10 are still due (9 were received already). Receive 10 of A1 all the same?"),
                              Prompts::No, Prompts::YesNo | Prompts::Question)
            .expectMessage(kMore, Prompts::No, Prompts::YesNo | Prompts::Question)
            .expectMessage(labelsFor(9), Prompts::No, Prompts::YesNo | Prompts::Question, QStringLiteral("Labels"));
        f->receiveOrder();
        QCOMPARE(product("A1"), QStringLiteral("19/1"));
        // The window is back in its normal mode once receiving by hand ends.
        QCOMPARE(f->Command2->text(), QStringLiteral("Receive"));
        // Receive takes the last unit of A1 and the other lines whole.
        QVERIFY(f->findFromFirst(QStringLiteral("[Order ID] = 'R1'"), QStringLiteral("test")));
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QStringLiteral("03/17/2026"))
            .expectMessage(QStringLiteral("These stock numbers are not in the catalogue, so no product was changed for them (their stock "
                                          "lots were made): ZZ9"),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information)
            .expectMessage(labelsFor(8), Prompts::No, Prompts::YesNo | Prompts::Question, QStringLiteral("Labels"));
        f->receiveOrder();
        QCOMPARE(product("A1"), QStringLiteral("20/0"));
        // A1's line keeps its 10 ordered and counts 10 received, so another receive would find
        // nothing due.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT NumberOrdered, Received FROM Orders WHERE [Order ID] = 'R1' AND ProductOrderID = 'A1'")),
                 QStringLiteral("10/10"));
        // A1's one lot now holds 6 + 3 + 1 = 10 units, the three receipts added together.
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'A1'")).toInt(), 10);
        // A line's # Ordered cannot go below what was received of it.
        QVERIFY(f->findFromFirst(QStringLiteral("[Order ID] = 'R1' and [ProductOrderID] = 'A1'"), QStringLiteral("test")));
        f->editRecord();
        f->setFieldText(6, QStringLiteral("3"));
        f->updateRecord();
        // The refused save leaves the window in edit mode, so the typed value can be corrected or
        // the edit cancelled.
        QVERIFY(f->editFlag());
        QCOMPARE(f->lblStatus->text(), QStringLiteral("The record was not saved: # Ordered cannot be less than the 10 already received."));
        QCOMPARE(scalar(QStringLiteral("SELECT NumberOrdered FROM Orders WHERE [Order ID] = 'R1' AND ProductOrderID = 'A1'")).toInt(), 10);
        f->cancelEdit();
    }

    // Receiving by hand with a scanner: each scan moves to the product's line of the order and
    // counts one more arrived; counting on another line in between loses no count and writes
    // nothing; R-Update receives what was counted, and the order still says what was ordered.
    void scanningWhileReceivingByHand()
    {
        // The window has to be shown and exposed so the key clicks in the scan lambda reach
        // `Command1`.
        auto f = ordersOnR1();
        f->show();
        QTest::qWaitForWindowExposed(f.get());
        prompts.expectMessage(kReceiveAll, Prompts::No, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectMessage(kByHand, Prompts::Ok, Prompts::OkOnly);
        f->receiveOrder();
        // A scan types the code into `Command1` and presses Return, as a barcode scanner would.
        const auto scan = [&](const char *code) {
            f->Command1->setFocus();
            QTest::keyClicks(f->Command1, QString::fromLatin1(code));
            QTest::keyClick(f->Command1, Qt::Key_Return);
        };
        scan("b2");
        scan("b2");
        // Two scans of b2 move to its line and count 2 into column 6.
        QCOMPARE(f->fieldText(8), QStringLiteral("b2"));
        QCOMPARE(f->fieldText(6), QStringLiteral("2"));
        scan("C3");
        QCOMPARE(f->fieldText(8), QStringLiteral("C3"));
        // C3 starts its own count at 1 on its line.
        QCOMPARE(f->fieldText(6), QStringLiteral("1"));
        scan("NOPE");
        // A code with no line in the order moves nowhere and only sets the status text.
        QCOMPARE(f->lblStatus->text(), QStringLiteral("Order R1 has no line for the stock number NOPE."));
        scan("b2");
        // Going back to b2 continues its count from 2, so the count made on C3 in between did not
        // reset it.
        QCOMPARE(f->fieldText(6), QStringLiteral("3"));
        // The counts are kept only in the window: C3's NumberOrdered in the table is still 2.
        QCOMPARE(scalar(QStringLiteral("SELECT NumberOrdered FROM Orders WHERE [Order ID] = 'R1' AND ProductOrderID = 'C3'")).toInt(), 2);
        f->setFieldText(4, QStringLiteral("03/18/2026"));
        prompts.expectMessage(kMore, Prompts::No, Prompts::YesNo | Prompts::Question)
            .expectMessage(labelsFor(3), Prompts::No, Prompts::YesNo | Prompts::Question, QStringLiteral("Labels"));
        // R-Update receives the count of the current line, b2's 3, so 3 labels are offered.
        f->receiveOrder();
        // b2 had no figures, so it reads 0 + 3 on hand and 0 - 3 on order.
        QCOMPARE(product("b2"), QStringLiteral("3/-3"));
        QCOMPARE(scalarJoined(QStringLiteral("SELECT NumberOrdered, Received FROM Orders WHERE [Order ID] = 'R1' AND ProductOrderID = 'b2'")), QStringLiteral("5/3"));
        // C3's count of 1 was never received, so its Received column stays empty.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT NumberOrdered, Received FROM Orders WHERE [Order ID] = 'R1' AND ProductOrderID = 'C3'")), QStringLiteral("2/"));
    }

    // Each lot is priced from its own line's figures: a line with empty discount, shipping and
    // fees after one that has them, and the boxes after Delete show the line now current.
    void lotsArePricedFromTheirOwnLine()
    {
        // b2's line loses its discount, shipping and fees, while A1's line, which comes before it,
        // keeps them.
        test::exec(values.databasePath, QStringLiteral("UPDATE Orders SET Discount = NULL, Shipping = NULL, Fees = NULL WHERE ProductOrderID = 'b2'"));
        auto f = ordersOnR1();
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QStringLiteral("03/15/2026"))
            .expectMessage(QStringLiteral("These stock numbers are not in the catalogue, so no product was changed for them (their stock "
                                          "lots were made): ZZ9"),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information)
            .expectMessage(labelsFor(17), Prompts::No, Prompts::YesNo | Prompts::Question, QStringLiteral("Labels"));
        f->receiveOrder();
        // With no extras, b2's lot costs 8.0, which is 40 over 5 units; none of A1's figures
        // carried over to it.
        QCOMPARE(scalar(QStringLiteral("SELECT Cost FROM Inventory WHERE [Product Id] = 'b2'")).toDouble(), 8.0);
        QCOMPARE(scalar(QStringLiteral("SELECT Cost FROM Inventory WHERE [Product Id] = 'A1'")).toDouble(), 10.85);
        QVERIFY(f->findFromFirst(QStringLiteral("[Order ID] = 'R1' and [ProductOrderID] = 'A1'"), QStringLiteral("test")));
        // Deleting the A1 line makes b2 the current line, and the boxes must then be filled from
        // b2's record.
        f->deleteRecord();                                    // b2 is current now: its own figures
        QCOMPARE(f->fieldText(8), QStringLiteral("b2"));
        // Column 10 has to read empty for b2; a value left over from A1 would fail this check.
        QCOMPARE(f->fieldText(10).isEmpty() ? QStringLiteral("empty") : f->fieldText(10), QStringLiteral("empty"));
    }

    // A sale is one change, made when the Sales window saves it: the lot, the product and the
    // sale together. Cancel changes nothing; the catalogue window shows the new figures.
    void aSaleIsOneChangeWhenSaved()
    {
        // A lot of 5 at 12.5 each, so selling 3 costs 37.5.
        test::exec(values.databasePath, QStringLiteral("UPDATE Inventory SET Number = 5, Cost = 12.5 WHERE [Product Id] = 'C3'"));
        auto catalogue = std::make_unique<ProductsWindow>(values);
        // The test owns the catalogue window through a `unique_ptr`, so it must not delete itself
        // on close.
        catalogue->setAttribute(Qt::WA_DeleteOnClose, false);
        catalogue->load();
        QVERIFY(catalogue->findFromFirst(QStringLiteral("StockNo = 'C3'"), QStringLiteral("test")));
        // Goods came in meanwhile through another window.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = 50 WHERE StockNo = 'C3'"));
        auto lots = open<InventoryWindow>();
        QCOMPARE(lots->fieldText(0), QStringLiteral("C3"));
        // Out-of-range and non-numeric answers are each refused with their own message and asked
        // again, until 3 is accepted.
        prompts.expectInput(kSold, QStringLiteral("7"))
            .expectMessage(QStringLiteral("7 - Is Not A valid Number... You Only Show 5 Items In Your Inventory"), Prompts::Ok,
                           Prompts::OkOnly | Prompts::Critical)
            .expectInput(kSold, QStringLiteral("lots"))
            .expectMessage(QStringLiteral("You Must Enter A Number!"), Prompts::Ok, Prompts::OkOnly | Prompts::Critical)
            .expectInput(kSold, QStringLiteral("3"));
        // `sellFromLot()` only offers the sale in a Sales window; the lot is not changed until
        // that window saves.
        lots->sellFromLot();
        QPointer<SalesWindow> sales = test::openWindow<SalesWindow>();
        QVERIFY(sales);
        QCOMPARE(sales->fieldText(0), QStringLiteral("C3"));
        QCOMPARE(sales->fieldText(4), QStringLiteral("3"));
        QCOMPARE(sales->fieldText(1), QStringLiteral("37.5"));
        // Column 7 stays empty until a price is typed, so it never shows a profit from an earlier
        // sale.
        QVERIFY(sales->fieldText(7).isEmpty());                  // no price yet: no profit, not another sale's
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 5);   // not yet
        sales->setFieldText(5, QStringLiteral("60"));
        sales->setFieldText(3, QStringLiteral("5"));
        // 60 - 37.5 - 5 = 17.5, the same sum `netProfit` checks above.
        QCOMPARE(sales->fieldText(7), QStringLiteral("$17.5"));
        sales->activate();                                  // switching windows adds no second sale
        sales->cancelEdit();                                // cancelled: nothing changed anywhere
        // Cancelling the offered sale leaves no row in the Sales window.
        QCOMPARE(sales->recordset()->recordCount(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 5);
        catalogue->activate();
        // `coalesce` is used because NoSold may be NULL when nothing was ever sold.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT Inventory, coalesce(NoSold, 0) FROM Products WHERE StockNo = 'C3'")),
                 QStringLiteral("50/0"));
        sales->activate();
        QVERIFY(!sales->addFlag());                              // nothing is offered any more
        // Offered again and saved: counted once.
        prompts.expectInput(kSold, QStringLiteral("3"));
        // Offering the sale again after the cancel must bring it into the same Sales window, which
        // is still open.
        lots->sellFromLot();
        QCOMPARE(sales->fieldText(0), QStringLiteral("C3"));
        sales->setFieldText(5, QStringLiteral("60"));
        sales->setFieldText(3, QStringLiteral("5"));
        sales->updateRecord();
        // The saved sale's cost is 3 × 12.5 and its price is the typed 60.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT [Number Sold], Cost, [Price Sold] FROM Sales")),
                 QStringLiteral("3/37.5/60.0"));
        sales->activate();                                  // nothing pending: nothing added
        QCOMPARE(sales->recordset()->recordCount(), 1);
        catalogue->activate();
        // Activating the catalogue a second time must not count the sale again.
        catalogue->activate();
        // 50 - 3 = 47 on hand and 3 sold; the lot went from 5 to 2 in the same save.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT Inventory, NoSold FROM Products WHERE StockNo = 'C3'")),
                 QStringLiteral("47/3"));
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 2);
        QCOMPARE(catalogue->fieldText(27), QStringLiteral("C3"));
        QCOMPARE(catalogue->fieldText(8), QStringLiteral("47"));
        // Cancel at the prompt sells nothing.
        prompts.expectInput(kSold, QString());
        lots->sellFromLot();
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 2);
        sales->close();
    }

    // The sequences of a day at the till, each checked against the file: every sale counted
    // once, on its own product, in the catalogue it was made in.
    void salesInAnyOrderOfWindows_data()
    {
        // Each sequence is a list of steps separated by ", ": offer, update, cancel, or open
        // another window.
        QTest::addColumn<QString>("sequence");
        QTest::newRow("two sales offered before Update") << "offer C3 2, offer A1 1, update";
        QTest::newRow("two sales saved before the catalogue looks") << "offer C3 2, update, offer A1 1, update";
        QTest::newRow("cancelled, the catalogue looks, offered again") << "offer C3 2, cancel, catalogue, offer C3 2, update";
        QTest::newRow("a Sales window from the menu beside") << "menu sales, offer C3 2, update, offer A1 1, update";
        QTest::newRow("another catalogue opened meanwhile") << "other catalogue, offer C3 2, update, offer A1 1, update";
    }
    void salesInAnyOrderOfWindows()
    {
        QFETCH(QString, sequence);
        // Both products start at 10 on hand with none sold; A1 gets a lot of 3, while C3 keeps the
        // lot of 4 made in `init()`.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = 10, NoSold = 0 WHERE StockNo IN ('A1', 'C3')"));
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Inventory ([Product Id], Number, Cost) VALUES ('A1', 3, 2)"));
        // The file the sales belong in is kept, because the "other catalogue" step points `values`
        // at another file.
        const QString shop = values.databasePath;
        auto catalogue = std::make_unique<ProductsWindow>(values);
        catalogue->setAttribute(Qt::WA_DeleteOnClose, false);
        catalogue->load();
        auto lots = open<InventoryWindow>();
        std::unique_ptr<SalesWindow> menuSales;
        QString other;
        QPointer<SalesWindow> sales;
        QStringList expectedSales;
        // After every step the catalogue window, and the menu Sales window if it is open, are
        // activated as a user switching windows would do.
        for (const QString &step : sequence.split(QStringLiteral(", "))) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words.first() == QLatin1String("offer")) {
                QVERIFY(lots->findFromFirst(QStringLiteral("[Product Id] = '%1'").arg(words.at(1)), QStringLiteral("test")));
                prompts.expectInput(kSold, words.at(2));
                lots->sellFromLot();
                sales = test::openWindow<SalesWindow>();
                // If the menu's Sales window is found first, the one holding the new offer is
                // looked up among the top-level windows by its `addFlag`.
                if (menuSales && sales == menuSales.get())
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (auto *s = qobject_cast<SalesWindow *>(w); s && s != menuSales.get() && s->addFlag())
                            sales = s;
                QVERIFY(sales);
                QVERIFY2(sales->addFlag(), qPrintable(sales->lblStatus->text() + QLatin1Char('|') + lots->lblStatus->text()));
                QCOMPARE(sales->fieldText(0), words.at(1));
                sales->setFieldText(5, QStringLiteral("10"));
                // Each offer is expected as one stored row of "stock/number", in the order it was
                // offered.
                expectedSales << words.at(1) + QLatin1Char('/') + words.at(2);
            } else if (step == QLatin1String("update")) {
                sales->updateRecord();
                QVERIFY2(!sales->addFlag(), qPrintable(sales->lblStatus->text()));
            } else if (step == QLatin1String("cancel")) {
                sales->cancelEdit();
                // A cancelled offer is dropped from what is expected to be stored.
                expectedSales.removeLast();
            } else if (step == QLatin1String("catalogue")) {
                catalogue->activate();
            } else if (step == QLatin1String("menu sales")) {
                menuSales = test::loadForm<SalesWindow>(values);
                menuSales->activate();
            } else if (step == QLatin1String("other catalogue")) {
                // The catalogue opened here should get none of the sales offered later, because
                // they belong to the catalogue the lots came from.
                other = test::productCatalogue();              // File > Open Database on another file
                values.databasePath = other;
            }
            catalogue->activate();
            if (menuSales)
                menuSales->activate();
        }
        // The checks read `shop` directly, since `values.databasePath` may now name the other
        // file.
        auto inShop = [&](const QString &sql) { return test::scalar(shop, sql); };
        auto inShopJoined = [&](const QString &sql) { return test::joined(shop, sql); };
        QStringList stored;
        for (const QString &s : inShopJoined(QStringLiteral("SELECT [Sales Product ID], [Number Sold] FROM Sales ORDER BY rowid")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            stored << s;
        QCOMPARE(stored, expectedSales);
        // C3 sells 2 in every sequence, so its 10 becomes 8 and its lot of 4 becomes 2.
        QCOMPARE(inShopJoined(QStringLiteral("SELECT Inventory, NoSold FROM Products WHERE StockNo = 'C3'")), QStringLiteral("8/2"));
        QCOMPARE(inShopJoined(QStringLiteral("SELECT Inventory, NoSold FROM Products WHERE StockNo = 'A1'")),
                 sequence.contains(QLatin1String("A1")) ? QStringLiteral("9/1") : QStringLiteral("10/0"));
        QCOMPARE(inShop(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 2);
        if (!other.isEmpty())
            QCOMPARE(test::scalar(other, QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 0);
        if (sales)
            sales->close();
        // The original path is put back so that `cleanup()` and the next row start from the shop
        // catalogue.
        values.databasePath = shop;
    }

    void nothingToSellFromIsSaid()
    {
        // With every lot deleted, selling has nothing to take from and shows an error instead of
        // offering a sale.
        test::exec(values.databasePath, QStringLiteral("DELETE FROM Inventory"));
        auto lots = open<InventoryWindow>();
        prompts.expectMessage(QStringLiteral("There is no stock lot to sell from."), Prompts::Ok, Prompts::OkOnly | Prompts::Critical);
        lots->sellFromLot();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 0);
    }

    // A saved sale takes its units from its lot and its product, or is refused whole with the
    // reason when the lot cannot give them.
    void aSaleTakesOnlyWhatItsLotHolds_data()
    {
        QTest::addColumn<QString>("meanwhile");
        // 0 means the sale was saved; otherwise the number is the `ErrorNo` the `Failure` has to
        // carry.
        QTest::addColumn<int>("refused");        // the Failure's number, 0 when saved
        QTest::addColumn<QString>("reason");
        // The expected "lot units/Inventory,NoSold", where an empty lot count means the lot no
        // longer exists.
        QTest::addColumn<QString>("lotAndProduct");   // lot's units / product's Inventory, NoSold afterwards
        QTest::newRow("the lot holds enough") << "" << 0 << "" << "2/47,3";
        QTest::newRow("another window sold from the lot") << "UPDATE Inventory SET Number = 2 WHERE [Product Id] = 'C3'"
                                                          << int(ErrorNo::ConstraintFailed)
                                                          << "the lot of C3 has only 2 on hand now, not 3." << "2/50,0";
        QTest::newRow("the lot was deleted") << "DELETE FROM Inventory WHERE [Product Id] = 'C3'" << int(ErrorNo::NoCurrentRecord)
                                             << "the stock lot of this sale is no longer in the catalogue." << "/50,0";
    }
    // Calls `recordSale` directly inside a `Transaction`, with the lot's row key read before
    // another writer changes or deletes that lot.
    void aSaleTakesOnlyWhatItsLotHolds()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, refused);
        QFETCH(QString, reason);
        QFETCH(QString, lotAndProduct);
        test::exec(values.databasePath, QStringLiteral("UPDATE Inventory SET Number = 5 WHERE [Product Id] = 'C3'"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = 50, NoSold = 0 WHERE StockNo = 'C3'"));
        Connection c;
        c.open(values.databasePath);
        // The row key column depends on the backend's dialect, so the same query works on the file
        // and on the server.
        const QString key = c.dialect().rowKey();
        const qint64 lot = test::scalar(values.databasePath, QStringLiteral("SELECT %1 FROM Inventory WHERE [Product Id] = 'C3'").arg(key)).toLongLong();
        if (!meanwhile.isEmpty())
            test::exec(values.databasePath, meanwhile);
        // A refused sale throws `Failure` out of the `try` before `commit()`, so the transaction
        // is never committed.
        try {
            Transaction t(c, QStringLiteral("a test's sale"));
            StatementRun sale(c, QStringLiteral("INSERT INTO Sales ([Sales Product ID], [Number Sold]) VALUES ('C3', 3)"), {},
                              QStringLiteral("a test's sale"));
            // 5 - 3 leaves 2 in the lot; the product goes from 50 to 47 and NoSold becomes 3.
            QVERIFY(recordSale(c, sale.lastInsertId(), lot));
            QVERIFY(t.commit());
            QCOMPARE(0, refused);
        } catch (const Failure &f) {
            QCOMPARE(f.number(), refused);
            QCOMPARE(f.description(), reason);
        }
        // A refused sale must leave no change anywhere: neither the lot nor the product moved, and
        // no Sales row was kept.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")) + QLatin1Char('/')
                     + scalarJoined(QStringLiteral("SELECT Inventory, NoSold FROM Products WHERE StockNo = 'C3'"), QStringLiteral(",")),
                 lotAndProduct);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), refused ? 0 : 1);
    }
};

TAVRO_TEST_MAIN(TestReceiving)
#include "tst_receiving.moc"
