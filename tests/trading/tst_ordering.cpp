/*
 * Tests ordering from the catalogue. Order Item asks for an order number, a quantity and a
 * shipping choice, then waits while the Orders window holds the line, and Order Done starts the
 * invoice. The tests also cover the reorder functions (lowProducts, makeOrders), the money
 * functions (priceLine, invoiceTotals, netCost, netCostEach) and parseQuantity. Every test runs
 * once for each backend row, and init() resets settings, the scripted prompts and the catalogue.
 * It also sets supplier Acme to a 5% discount, shipping rates 4% and 10% and 7% tax, and every
 * product to cost 20. cleanup() fails the test if any scripted prompt was left unanswered or an
 * unexpected one appeared.
 */
#include "base/appvalues.h"
#include "catalogue/productswindow.h"
#include "data/connection.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "base/widgets/childwindow.h"
#include "trading/invoicewindow.h"
#include "trading/orderswindow.h"
#include "trading/ordering.h"
#include "trading/reordering.h"
#include "trading/reorderwindow.h"
#include "trading/stockchanges.h"

#include <QLabel>
#include <QMdiArea>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace tavro;
using test::ScriptedPrompts;

namespace {
// These prompt texts must match exactly what the catalogue asks, because ScriptedPrompts pairs
// each answer with its text.
const QString kNumber = QStringLiteral("Enter The Order Number/ID Below");
const QString kHowMany = QStringLiteral("Order How Many?");
const QString kShipping = QStringLiteral(
    "What Shipping Method For This Order?\r\n\r\n1 = Regular Mail\r\n2 = UPS\r\n3 = Other Method 1\r\n4 = Other Method 2\r\n\r\n"
    "Other = Enter Your Own Number:\r\nFor Set Amounts Use The Dollar ($) Sign\r\nFor Percentages (%) Use Whole Numebrs Like 5 For 5%");
// Formats money the way the windows do, so the expectations read like "$200." or "$7.5".
QString money(Money m) { return Values::formatComputedMoney(m.toDouble()); }
} // namespace

class TestOrdering : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    AppValues values;

    std::unique_ptr<ProductsWindow> openProducts()
    {
        // activate() is called before the window is returned, so each test receives a window that
        // has already been activated.
        auto f = test::loadForm<ProductsWindow>(values);
        f->activate();
        return f;
    }
    QVariant scalar(const QString &sql) { return test::scalar(values.databasePath, sql); }
    // The columns of the rows a statement returns, each row's joined by `inner`.
    QString scalarJoined(const QString &sql, const QString &inner = QStringLiteral("/"), const QString &null = QString())
    {
        // Rows are joined by ",", and a NULL column becomes `null`, which is empty by default.
        // That is why a line with no NumberOrdered reads "PO-8/D5/".
        return test::joined(values.databasePath, sql, inner, QStringLiteral(","), null);
    }
    // Answers the Orders window the catalogue opens: Update (or Cancel) once the line waits there.
    void answerTheLine(bool save)
    {
        // Polls every 20 ms while Order Item is still running. It does nothing until a visible
        // Orders window reaches catalogue line step 2, then acts once and deletes itself.
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [this, timer, save] {
            const QPointer<OrdersWindow> orders = test::openWindow<OrdersWindow>();
            if (!orders || orders->catalogueLineStep() != 2 || !orders->isVisible())
                return;
            timer->deleteLater();
            // While the line waits, the catalogue starts no second line and no Order Done.
            if (const QPointer<ProductsWindow> catalogue = test::openWindow<ProductsWindow>())
                QVERIFY(!catalogue->Command1->isEnabled() && !catalogue->Command2->isEnabled());
            if (save)
                orders->updateRecord();
            else
                orders->cancelEdit();
        });
        timer->start();
    }
    // Answers are consumed in order: when an order is already open there is no number prompt, and
    // the list starts at the quantity.
    void orderItem(ProductsWindow &f, const QStringList &answers, bool save = true)
    {
        // The number is asked only while no order is open.
        int i = 0;
        if (values.orderNumber.isEmpty())
            prompts.expectInput(kNumber, answers.at(i++));
        prompts.expectInput(kHowMany, answers.at(i++)).expectInput(kShipping, answers.at(i++));
        // Armed before f.orderItem(), because the line is saved or cancelled while that call is
        // still running.
        answerTheLine(save);
        f.orderItem();
    }

private slots:
    // Every test runs on a catalogue file and on a catalogue on the test server.
    void initTestCase_data() { test::addBackendRows(); }
    void init()
    {
        test::useBackendOfRow();
        test::clearSettings();
        prompts.reset();
        values.prompts = &prompts;
        values.setProgramFolder(test::scratchFolder() + QStringLiteral("/home"));
        values.databasePath = test::productCatalogue();
        values.orderNumber.clear();
        values.pendingCriterion.clear();
        // These terms produce the figures expected below: 20 each with a 5% discount, shipping
        // method 1 at 4% or 2 at 10%, and tax at 0.07.
        test::exec(values.databasePath, QStringLiteral("UPDATE Supplier SET Discounts = 5, OtherChgs = 0, Ship1 = 4, Ship2 = 10, "
                                                       "TaxRate = 0.07 WHERE Name = 'Acme'"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Cost1 = 20, OnOrder = 0, Packaging = 'Box'"));
    }
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    // What runs low and how much to order: on hand plus on order against the level, at least the
    // minimum order; never for a level of 0 or none, a discontinued or unorderable product.
    void whatRunsLow_data()
    {
        QTest::addColumn<QString>("inventory");
        QTest::addColumn<QString>("onOrder");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("flags");
        // -1 means C3 must not be listed at all.
        QTest::addColumn<int>("quantity");   // -1: not listed
        // Quantity is the level plus one, less on hand and on order, raised to the minimum: 5 + 1
        // − 2 − 0 = 4. For the minimum row, 5 + 1 − 4 = 2 is raised to 12. NULL counts as 0 and a
        // negative stock adds, so 2 + 1 + 3 = 6.
        QTest::newRow("below the level") << "2" << "0" << "5" << "NULL" << "" << 4;
        QTest::newRow("at the level") << "5" << "0" << "5" << "0" << "" << 1;
        QTest::newRow("on order covers the gap") << "2" << "4" << "5" << "0" << "" << -1;
        QTest::newRow("on order covers part of it") << "1" << "2" << "5" << "0" << "" << 3;
        QTest::newRow("minimum order above the gap") << "4" << "0" << "5" << "12" << "" << 12;
        QTest::newRow("nothing on hand or on order") << "NULL" << "NULL" << "3" << "0" << "" << 4;
        QTest::newRow("sold below nothing") << "-3" << "0" << "2" << "0" << "" << 6;
        // A level that is empty or 0 is never listed, even with a minimum order of 5.
        QTest::newRow("level empty") << "0" << "0" << "NULL" << "5" << "" << -1;
        QTest::newRow("level 0") << "0" << "0" << "0" << "5" << "" << -1;
        QTest::newRow("discontinued") << "0" << "0" << "5" << "0" << "Disco = 1" << -1;
        QTest::newRow("not orderable") << "0" << "0" << "5" << "0" << "Orderable = 0" << -1;
    }
    void whatRunsLow()
    {
        QFETCH(QString, inventory);
        QFETCH(QString, onOrder);
        QFETCH(QString, level);
        QFETCH(QString, minimum);
        QFETCH(QString, flags);
        QFETCH(int, quantity);
        // Clears every product's level first, so C3 is the only product that can come back from
        // lowProducts.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET ReOrder = NULL, Orderable = 1, Disco = 0"));
        // A non-empty flags value is appended as one more SET assignment.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = %1, OnOrder = %2, ReOrder = %3, MinOrdW = %4%5 WHERE StockNo = 'C3'")
                                            .arg(inventory, onOrder, level, minimum, flags.isEmpty() ? QString() : QStringLiteral(", ") + flags));
        Connection c;
        c.open(values.databasePath);
        const QList<ReorderLine> low = lowProducts(c);
        QCOMPARE(low.size(), quantity < 0 ? 0 : 1);
        if (quantity >= 0) {
            QCOMPARE(low.first().stockNo, QStringLiteral("C3"));
            QCOMPARE(low.first().quantity, quantity);
        }
    }

    // Make Orders writes each supplier's lines exactly as Order Item writes the same line (the
    // same figures, Notes line and On Order), one order a supplier under the next free numbers,
    // with its invoice; a product ordered since the window was filled is left out.
    void makeOrdersWritesWhatOrderItemWrites()
    {
        // With every other level at 0, only A1, D5 and C4 run low: 5 + 1 − 1 = 5, raised to the
        // minimum of 10.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET ReOrder = 0"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = 1, ReOrder = 5, MinOrdW = 10, Orderable = 1 WHERE StockNo IN ('A1', 'D5', 'C4')"));
        // A1 by hand first, through Order Item: 10 of it, shipping by the supplier's first rate.
        {
            auto f = openProducts();
            QVERIFY(f->findFromFirst(QStringLiteral("[StockNo] = 'A1'"), QStringLiteral("test")));
            // Order 900, 10 items, shipping method 1, which is Acme's 4% rate.
            orderItem(*f, {QStringLiteral("900"), QStringLiteral("10"), QStringLiteral("1")});
            // Saves the invoice and closes the shared windows so they do not carry into the
            // ReorderWindow below.
            f->orderDone();
            if (const QPointer<InvoiceWindow> invoice = test::openWindow<InvoiceWindow>()) {
                invoice->updateRecord();
                invoice->close();
            }
            if (const QPointer<OrdersWindow> orders = test::openWindow<OrdersWindow>())
                orders->close();
        }
        QCOMPARE(scalar(QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'A1'")).toInt(), 10);
        // Resets On Order so A1 runs low again and the ReorderWindow lists it.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET OnOrder = 0 WHERE StockNo = 'A1'"));

        ReorderWindow w(values);
        QCOMPARE(w.chosenLines().size(), 3);   // A1 and D5 from Acme, C4 from Zed
        // Another till orders C4 meanwhile.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET OnOrder = 2 WHERE StockNo = 'C4'"));
        // Answering Yes uses the next free numbers. Only Acme's two lines are made, so one order
        // (3101) holds 2 lines.
        prompts.expectMessage(QStringLiteral("Give the orders the next free order numbers?\r\n"
                                             "Yes: the next numbers after the highest in use. No: type the first yourself."),
                              Prompts::Yes, Prompts::YesNoCancel | Prompts::Question, QStringLiteral("Make Orders"))
            .expectMessage(QStringLiteral("1 order was made (3101), 2 lines.\r\nLeft out, because they were ordered since this window was "
                                          "filled: C4"),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information, QStringLiteral("Make Orders"));
        w.makeOrders();
        // The same line twice: by Order Item (900) and by Make Orders (3101).
        const QString columns = QStringLiteral("NumberOrdered, ProductOrderID, Description, Packing, [Date Ordered], Cost, TotalItems, WtPrice, "
                                               "Discount, Fees, Shipping, TaxRate");
        // Compares every column of the A1 line in 3101 with the line in 900, so both paths must
        // price and date the line the same way.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT %1 FROM Orders WHERE [Order ID] = '3101' AND ProductOrderID = 'A1'").arg(columns)),
                 scalarJoined(QStringLiteral("SELECT %1 FROM Orders WHERE [Order ID] = '900'").arg(columns)));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = '3101'")).toInt(), 2);
        // A1 went from the reset 0 to 10, while C4 keeps the 2 set elsewhere.
        QCOMPARE(scalar(QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'A1'")).toInt(), 10);
        QCOMPARE(scalar(QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'C4'")).toInt(), 2);
        const QString day = Values::formatShortDate(QDate::currentDate());
        // Each order appends its own dated line to Notes, so both orders of A1 end the text.
        QVERIFY(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'"))
                    .toString()
                    .endsWith(QStringLiteral("%1 - Ordered 10 Items. Order Number: 900\r\n%1 - Ordered 10 Items. Order Number: 3101\r\n").arg(day)));
        // The order's invoice, as the invoice of its saved lines works it out.
        const OrderTotals t = [&] {
            Connection c;
            c.open(values.databasePath);
            return invoiceTotals(c, QStringLiteral("3101"));
        }();
        // 10 of A1 and 10 of D5 at 20: 400, 5% discount 20, 4% shipping 16, 7% tax on 380 is 26.60.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT [Total Order], Discount, Shipping, Tax, [Grand Total] FROM Invoice WHERE [Order ID] = '3101'")),
                 QStringLiteral("400.0/20.0/16.0/26.6/422.6"));
        QCOMPARE(t.money[OrderTotals::GrandTotal].toDouble(), 422.6);
        // Nothing runs low now but C4, which was ordered elsewhere and is still below its level.
        QCOMPARE(w.chosenLines().size(), 1);
    }

    // Numbers typed: the next orders count up from the first, a number in use passed over.
    void makeOrdersCountsUpFromATypedNumber()
    {
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET ReOrder = 0"));
        // Level 2 with nothing on hand gives 2 + 1 − 0 = 3 of each product.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = 0, ReOrder = 2, Orderable = 1 WHERE StockNo IN ('A1', 'C4', 'b2')"));
        // PO-8 is already in use, so the count from the typed PO-7 must pass over it.
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID) VALUES ('PO-8', 'D5')"));
        Connection c;
        c.open(values.databasePath);
        ShippingChoice ship;
        ship.kind = ShippingChoice::Kind::Method;
        ship.method = 1;
        const MadeOrders made = makeOrders(c, lowProducts(c), ship, QStringLiteral("PO-7"));
        // Three ids come back, so the three lines form three orders, numbered PO-7, PO-9 and
        // PO-10.
        QCOMPARE(made.orderIds, (QStringList{QStringLiteral("PO-7"), QStringLiteral("PO-9"), QStringLiteral("PO-10")}));
        QCOMPARE(scalarJoined(QStringLiteral("SELECT [Order ID], ProductOrderID, NumberOrdered FROM Orders WHERE [Order ID] LIKE 'PO-%' "
                                             "ORDER BY ProductOrderID")),
                 QStringLiteral("PO-7/A1/3,PO-9/b2/3,PO-10/C4/3,PO-8/D5/"));
    }

    void moneyOfALineAndAnOrder_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cost of 10 at 20") << "cost" << "$200.";
        QTest::newRow("discount 5% of 200") << "discount" << "$10.";
        QTest::newRow("shipping as a set amount") << "ship $7.50" << "$7.5";
        // "2" picks the supplier's second rate: 10% of 200 is 20.
        QTest::newRow("shipping by the supplier's UPS rate") << "ship 2" << "$20.";
        // 5 is not one of the method numbers, so it is taken as a percentage: 5% of 200 is 10.
        QTest::newRow("shipping by the user's own percentage") << "ship 5" << "$10.";
        QTest::newRow("sub total") << "sub total" << "$190.";
        QTest::newRow("tax at 0.07") << "tax" << "$13.3";
        QTest::newRow("grand total") << "grand total" << "$213.3";
        QTest::newRow("net cost") << "net" << "$109.";
        // 109 split over 5 items is 21.8.
        QTest::newRow("net cost each") << "net each" << "$21.8";
        // With 0 items there is nothing to divide by, so netCost returns no value.
        QTest::newRow("nothing to divide by") << "net of none" << "-";
    }
    void moneyOfALineAndAnOrder()
    {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        SupplierTerms terms;
        terms.found = true;
        terms.discountPercent = 5;
        // Supplier shipping rates for methods 1 to 4; methods 3 and 4 give nothing.
        terms.shippingPercent = {4, 10, 0, 0};
        // Prices 10 items at 20; the answer is parsed the way the shipping prompt would parse it.
        auto line = [&](const QString &answer) { return priceLine(Money::fromDouble(20), 10, terms, *parseShipping(answer)); };
        QString got;
        if (what == QLatin1String("cost"))
            got = money(line(QStringLiteral("5")).cost);
        else if (what == QLatin1String("discount"))
            got = money(line(QStringLiteral("5")).discount);
        else if (what.startsWith(QLatin1String("ship ")))
            got = money(line(what.mid(5)).shipping);
        else if (what == QLatin1String("net"))
            got = Values::formatComputedMoney(*netCost(QStringLiteral("$100.00"), QStringLiteral("$10.00"), QStringLiteral("$5.00"),
                                                       QStringLiteral("5"), QStringLiteral("$2.00")));
        else if (what == QLatin1String("net each"))
            got = Values::formatComputedMoney(*netCostEach(QStringLiteral("$109."), QStringLiteral("5")));
        else if (what == QLatin1String("net of none"))
            got = netCost(QStringLiteral("$100.00"), QStringLiteral("$10.00"), QStringLiteral("$5.00"), QStringLiteral("0"),
                          QStringLiteral("$2.00")) ? QStringLiteral("+") : QStringLiteral("-");
        else {
            // The invoice of one saved line of 200 gross, discount 10, shipping 10, at 7%.
            test::exec(values.databasePath, QStringLiteral("INSERT INTO Orders ([Order ID], Cost, Discount, Shipping, Fees, TaxRate) "
                                                           "VALUES ('7005', 200, 10, 10, 0, 0.07)"));
            // Sub total 200 − 10 = 190, tax 7% of 190 = 13.3, and grand total 190 + 13.3 + 10
            // shipping = 213.3.
            Connection c;
            c.open(values.databasePath);
            const OrderTotals totals = invoiceTotals(c, QStringLiteral("7005"));
            const int slot = what == QLatin1String("sub total") ? OrderTotals::SubTotal
                : what == QLatin1String("tax")                  ? OrderTotals::Tax
                                                                : OrderTotals::GrandTotal;
            got = money(totals.money[slot]);
        }
        QCOMPARE(got, expected);
    }

    void answersThatAreNotAQuantity_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("quantity");   // 0: refused
        QTest::newRow("twelve") << "12" << 12;
        QTest::newRow("zero") << "0" << 0;
        // Only whole numbers from 1 to 32767 are accepted; a fraction, 0, 40000 and words all give
        // no value.
        QTest::newRow("a fraction") << "1.5" << 0;
        QTest::newRow("too many") << "40000" << 0;
        QTest::newRow("words") << "a dozen" << 0;
    }
    void answersThatAreNotAQuantity()
    {
        QFETCH(QString, answer);
        QFETCH(int, quantity);
        QCOMPARE(parseQuantity(answer).value_or(0), quantity);
    }

    void twoLinesOneInvoice()
    {
        auto f = openProducts();                          // A1, supplier Acme
        // Order 5005, 10 of A1, UPS at 10%: cost 200, discount 10, shipping 20.
        orderItem(*f, {QStringLiteral("5005"), QStringLiteral("10"), QStringLiteral("2")});
        // While an order is open, Order Done shows and Add and Edit are hidden.
        QVERIFY(f->Command2->isVisible());
        QVERIFY(!f->cmdAdd->isVisible() && !f->cmdEditRec->isVisible());
        f->moveNext();                               // AB12-X, Acme as well
        // "many" is refused with a message and the quantity is asked again. The order is open, so
        // no number prompt comes first.
        prompts.expectInput(kHowMany, QStringLiteral("many")).expectMessage(
            QStringLiteral("\"many\" is not a quantity: type a whole number from 1 to 32767."), Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        orderItem(*f, {QStringLiteral("5"), QStringLiteral("$7.50")});

        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = '5005'")).toInt(), 2);
        QCOMPARE(scalarJoined(QStringLiteral("SELECT Cost, Discount, Shipping FROM Orders WHERE ProductOrderID = 'A1' "
                                       "AND [Order ID] = '5005'")),
                 QStringLiteral("200.0/10.0/20.0"));
        QCOMPARE(scalar(QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'A1'")).toInt(), 10);
        QCOMPARE(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'AB12-X'")).toString(),
                 Values::formatShortDate(QDate::currentDate()) + QStringLiteral(" - Ordered 5 Items. Order Number: 5005\r\n"));
        // The fixture's Notes for A1 start with "cream"; the order line is appended after it.
        QCOMPARE(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'")).toString(),
                 QStringLiteral("cream\r\n") + Values::formatShortDate(QDate::currentDate())
                     + QStringLiteral(" - Ordered 10 Items. Order Number: 5005\r\n"));

        f->orderDone();                              // Order Done
        QVERIFY(!f->Command2->isVisible());
        QVERIFY(f->cmdAdd->isVisible() && f->cmdEditRec->isVisible());
        const QPointer<InvoiceWindow> invoice = test::openWindow<InvoiceWindow>();
        QVERIFY(invoice);
        QCOMPARE(invoice->fieldText(0), QStringLiteral("5005"));
        invoice->updateRecord();
        // 200 + 100 gross, 10 + 5 discount, 20 + 7.50 shipping, tax 7% of 285 = 19.95.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT [Total Order], Discount, [Sub Total], Tax, Shipping "
                                       ", [Grand Total] FROM Invoice WHERE [Order ID] = '5005'")),
                 QStringLiteral("300.0/15.0/285.0/19.95/27.5/332.45"));
        // Activating the invoice window again must not insert a second invoice row or flag a new
        // record.
        invoice->activate();                         // a later activation adds nothing
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Invoice")).toInt(), 1);
        QVERIFY(!invoice->addFlag());

        // The next order asks for a number; giving up puts the window back as it was.
        prompts.expectInput(kNumber, QString());
        f->orderItem();
        QVERIFY(!f->Command2->isVisible() && f->cmdAdd->isVisible());
        invoice->close();
    }

    // A line counts as it was saved, whichever command saved it: its product's On Order and
    // Notes, and the invoice, all from the saved line.
    void aLineCountsAsSaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("quantity");
        QTest::newRow("Update") << "update" << 10;
        QTest::newRow("corrected before Update") << "correct" << 4;
        QTest::newRow("saved by a search") << "search" << 10;
        QTest::newRow("saved by closing the window") << "close" << 10;
    }
    void aLineCountsAsSaved()
    {
        QFETCH(QString, how);
        QFETCH(int, quantity);
        auto f = openProducts();                          // A1, Acme at 7%
        // This test drives the Orders window itself so that each row can save the line a different
        // way.
        prompts.expectInput(kNumber, QStringLiteral("6001")).expectInput(kHowMany, QStringLiteral("10")).expectInput(kShipping, QStringLiteral("2"));
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [this, timer, how] {
            const QPointer<OrdersWindow> orders = test::openWindow<OrdersWindow>();
            if (!orders || orders->catalogueLineStep() != 2)
                return;
            timer->deleteLater();
            if (how == QLatin1String("correct")) {
                // The test sets field 6 to 4 and then expects 4 ordered, 4 on order and 4 in the
                // Notes.
                orders->setFieldText(6, QStringLiteral("4"));
                orders->updateRecord();
            } else if (how == QLatin1String("search")) {
                // Searching for another order saves the pending line before the window moves.
                orders->txtSrch->setText(QStringLiteral("6001"));
                orders->findOrder();
            } else if (how == QLatin1String("close")) {
                orders->close();
            } else {
                orders->updateRecord();
            }
        });
        timer->start();
        f->orderItem();
        // Command1 is enabled again once the line was saved, whichever way that happened.
        QVERIFY(f->Command1->isEnabled());              // the window waits for nothing any more
        QCOMPARE(scalar(QStringLiteral("SELECT NumberOrdered FROM Orders WHERE [Order ID] = '6001'")).toInt(), quantity);
        QCOMPARE(scalar(QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'A1'")).toInt(), quantity);
        QCOMPARE(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'")).toString(),
                 QStringLiteral("cream\r\n") + Values::formatShortDate(QDate::currentDate())
                     + QStringLiteral(" - Ordered %1 Items. Order Number: 6001\r\n").arg(quantity));
        QCOMPARE(f->fieldText(13), QString::number(quantity));   // the window shows it
        f->orderDone();
        const QPointer<InvoiceWindow> invoice = test::openWindow<InvoiceWindow>();
        QVERIFY(invoice && invoice->addFlag());
        invoice->updateRecord();
        // The invoice is worked out from the saved line.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT [Total Order], Tax FROM Invoice WHERE [Order ID] = '6001'")),
                 QStringLiteral("200.0/13.3"));
        invoice->close();
        if (const QPointer<OrdersWindow> orders = test::openWindow<OrdersWindow>())
            orders->close();
    }

    // Two Products windows each wait for their own line: saving the second window's line ends
    // only its wait, and each product counts its own line.
    void twoCatalogueWindowsEachWaitForTheirLine()
    {
        auto first = openProducts();                      // A1
        auto second = openProducts();
        QVERIFY(second->findFromFirst(QStringLiteral("StockNo = 'C3'"), QStringLiteral("test")));
        // Only one number prompt is scripted: the second window finds order 7001 already open and
        // asks only quantity and shipping.
        prompts.expectInput(kNumber, QStringLiteral("7001")).expectInput(kHowMany, QStringLiteral("1")).expectInput(kShipping, QStringLiteral("1"))
            .expectInput(kHowMany, QStringLiteral("2")).expectInput(kShipping, QStringLiteral("1"));
        QPointer<OrdersWindow> firstLine, secondLine;
        bool secondStarted = false, secondDone = false, firstSaved = false;
        QTimer driver;
        // Each tick finds the visible Orders windows whose line waits. It starts the second
        // window's Order Item inside the first wait, saves the second line first, and saves the
        // first line only after the second Order Item has returned.
        connect(&driver, &QTimer::timeout, this, [&] {
            QList<OrdersWindow *> waiting;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *o = qobject_cast<OrdersWindow *>(w); o && o->isVisible() && o->catalogueLineStep() == 2)
                    waiting << o;
            if (!firstLine && waiting.size() == 1)
                firstLine = waiting.first();
            if (firstLine && !secondStarted) {
                secondStarted = true;
                // Deferred to its own event so the driver tick returns; the second orderItem()
                // runs nested inside the first window's wait.
                QTimer::singleShot(0, this, [&] {
                    second->orderItem();             // waits inside the first window's wait
                    secondDone = true;
                });
                return;
            }
            for (OrdersWindow *o : waiting)
                if (o != firstLine && !secondLine) {
                    secondLine = o;
                    // The second line must be saved before the first, to show that saving it ends
                    // only the second window's wait.
                    QVERIFY(!firstSaved);
                    o->updateRecord();
                    return;
                }
            if (secondDone && firstLine && !firstSaved) {
                firstSaved = true;
                firstLine->updateRecord();
            }
        });
        driver.start(20);
        first->orderItem();
        // Stopped before the captured locals go out of scope.
        driver.stop();
        QVERIFY(secondDone && firstSaved);
        QCOMPARE(scalarJoined(QStringLiteral("SELECT ProductOrderID, NumberOrdered FROM Orders WHERE [Order ID] = '7001' ORDER BY ProductOrderID"), QStringLiteral(":")),
                 QStringLiteral("A1:1,C3:2"));
        QCOMPARE(scalarJoined(QStringLiteral("SELECT StockNo, OnOrder FROM Products WHERE StockNo IN ('A1', 'C3') ORDER BY StockNo"), QStringLiteral(":")),
                 QStringLiteral("A1:1,C3:2"));
        QVERIFY(first->Command1->isEnabled() && second->Command1->isEnabled());
    }

    // An order from two suppliers: each line taxed at its own supplier's rate, every part in
    // whole cents, the parts adding up to the Grand Total exactly.
    void anInvoiceOfTwoSuppliers()
    {
        test::exec(values.databasePath, QStringLiteral("UPDATE Supplier SET TaxRate = 0.0725 WHERE Name = 'Acme'"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Supplier SET Discounts = 0, OtherChgs = 1.5, TaxRate = 0.1 "
                                                       "WHERE Name = 'O''Brien Supply'"));
        // 7 of b2 at 3.33 is 23.31 gross, taxed by O'Brien Supply at 10% with no discount.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Cost1 = 3.33 WHERE StockNo = 'b2'"));
        auto f = openProducts();                          // A1 (Acme)
        orderItem(*f, {QStringLiteral("6002"), QStringLiteral("10"), QStringLiteral("$1.00")});
        QVERIFY(f->findFromFirst(QStringLiteral("StockNo = 'b2'"), QStringLiteral("test")));   // O'Brien Supply
        orderItem(*f, {QStringLiteral("7"), QStringLiteral("$0.50")});
        f->orderDone();
        const QPointer<InvoiceWindow> invoice = test::openWindow<InvoiceWindow>();
        invoice->updateRecord();
        // A1: 200 less 10 at 7.25% = 13.775 -> 13.78; b2: 23.31 at 10% = 2.331 -> 2.33.
        QCOMPARE(scalarJoined(QStringLiteral("SELECT [Total Order], Discount, [Sub Total], Tax, Shipping "
                                       ", [Sub Total2], [Grand Total] FROM Invoice WHERE [Order ID] = '6002'")),
                 QStringLiteral("223.31/10.0/213.31/16.11/1.5/1.5/232.42"));
        invoice->close();
    }

    // Order Done while the Invoice window holds an edit it cannot save: nothing is written, the
    // order stays open, and Order Done works once the edit is put right.
    void aRefusedInvoiceWritesNothing()
    {
        // An existing invoice row gives the Invoice window a record that can be put into edit with
        // a bad value.
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Invoice ([Order ID], Tax) VALUES ('0001', 5)"));
        auto f = openProducts();
        orderItem(*f, {QStringLiteral("6003"), QStringLiteral("10"), QStringLiteral("2")});
        QPointer<InvoiceWindow> invoice = InvoiceWindow::showDefault(values, f.get(), values.databasePath);
        invoice->editRecord();
        // Field 6 is Tax, going by the refusal message.
        invoice->setFieldText(6, QStringLiteral("lots"));
        prompts.expectMessage(QStringLiteral("The invoice of order 6003 could not be started: %1 The order stays open; press Order Done "
                                             "again when the Invoice window can take it.")
                                  .arg(QStringLiteral("The record was not saved: \"lots\" is not a valid value for Tax, which holds an amount of money.")),
                              Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        f->orderDone();
        QVERIFY(f->Command2->isVisible());
        QCOMPARE(values.orderNumber, QStringLiteral("6003"));
        QCOMPARE(scalarJoined(QStringLiteral("SELECT count(*), max(Tax) FROM Invoice")), QStringLiteral("1/5.0"));
        invoice->setFieldText(6, QStringLiteral("6"));
        // Once the edit holds a valid amount, Order Done saves it (0001 gets Tax 6) and starts
        // order 6003's invoice.
        f->orderDone();
        QVERIFY(!f->Command2->isVisible());
        QVERIFY(invoice->addFlag());
        QCOMPARE(invoice->fieldText(0), QStringLiteral("6003"));
        QCOMPARE(scalar(QStringLiteral("SELECT Tax FROM Invoice WHERE [Order ID] = '0001'")).toDouble(), 6.0);
        invoice->close();
    }

    // Money past what the catalogue holds is refused with a message naming it; nothing is ordered.
    void moneyPastTheRangeIsRefused_data()
    {
        QTest::addColumn<QString>("cost1");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("shipping");
        QTest::addColumn<QString>("message");
        // 1e11 × 32767 passes what the catalogue can hold. The message shows both factors and the
        // product.
        QTest::newRow("a cost each times many") << "1e11" << "32767" << "2"
                                                << "The line's cost ($100,000,000,000.00 x 32767), $3,276,700,000,000,000.00, is more "
                                                   "than the catalogue can hold; nothing was ordered.";
        QTest::newRow("a shipping amount") << "20" << "1" << "$1e300"
                                           << "The shipping, 1e+300, is more than the catalogue can hold; nothing was ordered.";
    }
    void moneyPastTheRangeIsRefused()
    {
        QFETCH(QString, cost1);
        QFETCH(QString, quantity);
        QFETCH(QString, shipping);
        QFETCH(QString, message);
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Cost1 = %1 WHERE StockNo = 'A1'").arg(cost1));
        auto f = openProducts();
        prompts.expectInput(kNumber, QStringLiteral("6004")).expectInput(kHowMany, quantity).expectInput(kShipping, shipping)
            .expectMessage(message, Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        f->orderItem();
        // A refused line writes no order row and leaves On Order and the open-order buttons
        // unchanged.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = '6004'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'A1'")).toInt(), 0);
        QVERIFY(!f->Command2->isVisible());
    }

    // A window ordering from one catalogue writes into that one, whatever was opened since; the
    // shared windows are brought forward in their one frame, never given another.
    void ordersStayInTheirCatalogue()
    {
        const QString shop = values.databasePath;
        auto f = openProducts();
        // A second catalogue, opened after the window to stand for File > Open Database.
        const QString other = test::productCatalogue();
        values.databasePath = other;                      // File > Open Database meanwhile
        orderItem(*f, {QStringLiteral("6005"), QStringLiteral("3"), QStringLiteral("2")});
        // The line goes to the catalogue the window was opened on; the other catalogue gets no
        // order and no On Order.
        QCOMPARE(test::scalar(shop, QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'A1'")).toInt(), 3);
        QCOMPARE(test::scalar(shop, QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = '6005'")).toInt(), 1);
        QCOMPARE(test::scalar(other, QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = '6005'")).toInt(), 0);
        QCOMPARE(test::scalar(other, QStringLiteral("SELECT coalesce(OnOrder, 0) FROM Products WHERE StockNo = 'A1'")).toInt(), 0);
        f->orderDone();
        QPointer<InvoiceWindow> invoice = test::openWindow<InvoiceWindow>();
        QCOMPARE(invoice->cataloguePath(), shop);
        invoice->cancelEdit();
        invoice->close();
        values.databasePath = shop;

        QMdiArea area;
        QWidget *owner = new QWidget;
        area.addSubWindow(owner);
        auto *shared = new QWidget;
        // Showing the shared widget three times must reuse one subwindow, so the area holds only
        // owner's frame and one more.
        for (int i = 0; i < 3; ++i)
            showChildWindow(owner, shared);
        QCOMPARE(area.subWindowList().size(), 2);
    }

    void aTakenNumberIsRefusedAndAskedAgain()
    {
        auto f = openProducts();
        // "1005" is on file (the fixture's first order): refused, then "O'Neil 7" is taken.
        prompts.expectInput(kNumber, QStringLiteral("1005"))
            .expectInput(kHowMany, QStringLiteral("2"))
            .expectInput(kShipping, QStringLiteral("4"))
            .expectMessage(QStringLiteral("That Order Number Already Exists, Please Choose A Different One!"), Prompts::Ok,
                           Prompts::OkOnly | Prompts::Exclamation)
            .expectInput(kNumber, QStringLiteral("O'Neil 7"))
            .expectInput(kHowMany, QStringLiteral("2"))
            .expectInput(kShipping, QStringLiteral("4"));
        answerTheLine(true);
        f->orderItem();
        // The quote in the number must reach the table as typed, so the query doubles it to match.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = 'O''Neil 7'")).toInt(), 1);
        QCOMPARE(values.orderNumber, QStringLiteral("O'Neil 7"));
        // Refused, then Cancel at the new number: the window is usable again.
        f->orderDone();
        const QPointer<InvoiceWindow> invoice = test::openWindow<InvoiceWindow>();
        invoice->cancelEdit();
        // Refused again, then an empty number gives up, and every edit button shows again.
        prompts.expectInput(kNumber, QStringLiteral("1005"))
            .expectInput(kHowMany, QStringLiteral("1"))
            .expectInput(kShipping, QStringLiteral("1"))
            .expectMessage(QStringLiteral("That Order Number Already Exists, Please Choose A Different One!"), Prompts::Ok,
                           Prompts::OkOnly | Prompts::Exclamation)
            .expectInput(kNumber, QString());
        f->orderItem();
        QVERIFY(!f->Command2->isVisible());
        QVERIFY(f->cmdAdd->isVisible() && f->cmdEdit->isVisible() && f->cmdEditRec->isVisible());
        invoice->close();
    }

    void aCancelledLineChangesNothing()
    {
        auto f = openProducts();
        // Cancel in the Orders window writes no line and leaves On Order and Notes as they were.
        orderItem(*f, {QStringLiteral("3001"), QStringLiteral("4"), QStringLiteral("2")}, false);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = '3001'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT OnOrder FROM Products WHERE StockNo = 'A1'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'")).toString(), QStringLiteral("cream"));
        // The invoice window shown meanwhile starts nothing by itself.
        QPointer<InvoiceWindow> invoice = InvoiceWindow::showDefault(values, f.get(), values.databasePath);
        // Opening the Invoice window with no order done must not flag a new record.
        QVERIFY(!invoice->addFlag());
        invoice->close();
    }

    void aSupplierNotOnFilePricesWithoutTerms()
    {
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Supplier = 'Nobody''s Shop' WHERE StockNo = 'A1'"));
        auto f = openProducts();
        // A supplier not in the Supplier table brings no terms, so discount and shipping are 0
        // even for method 2; the status label says why.
        orderItem(*f, {QStringLiteral("4000"), QStringLiteral("10"), QStringLiteral("2")});
        QCOMPARE(scalarJoined(QStringLiteral("SELECT Cost, Discount, Shipping FROM Orders WHERE [Order ID] = '4000'")),
                 QStringLiteral("200.0/0.0/0.0"));
        QVERIFY2(f->lblStatus->text().contains(QStringLiteral("is not in the Supplier table")), qPrintable(f->lblStatus->text()));
    }

    void viewInvoiceAndViewItems()
    {
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Invoice ([Order ID], [Grand Total]) VALUES ('2001', 55), ('3100', 7)"));
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID) VALUES ('2001', 'C3')"));
        auto orders = std::make_unique<OrdersWindow>(values);
        orders->setAttribute(Qt::WA_DeleteOnClose, false);
        orders->load();
        orders->show();
        // The search on "200" lands on order 2001.
        orders->txtSrch->setText(QStringLiteral("200"));
        orders->findOrder();
        QCOMPARE(orders->fieldText(0), QStringLiteral("2001"));
        orders->viewInvoice();                          // View Invoice
        QPointer<InvoiceWindow> invoice = test::openWindow<InvoiceWindow>();
        QVERIFY(invoice);
        QCOMPARE(invoice->fieldText(0), QStringLiteral("2001"));
        QCOMPARE(invoice->fieldText(2), QStringLiteral("$55.00"));
        // The criterion handed to the Invoice window is used up once the window shows its record.
        QVERIFY(values.pendingCriterion.isEmpty());
        invoice->viewItems();                         // View Items
        QPointer<OrdersWindow> lines;
        // View Items opens the shared Orders window, which is a separate window from `orders`.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *o = qobject_cast<OrdersWindow *>(w); o && o != orders.get())
                lines = o;                                 // the window the trading windows share
        QVERIFY(lines);
        // Filtered to order 2001: the fixture's line plus the one inserted above.
        QCOMPARE(lines->recordset()->recordCount(), 2);
        QCOMPARE(lines->fieldText(0), QStringLiteral("2001"));
        lines->refresh();                         // shows every line again
        QCOMPARE(lines->recordset()->recordCount(), 5);
        lines->txtSrch->setText(QStringLiteral("none such"));
        lines->findOrder();
        QCOMPARE(lines->lblStatus->text(), QStringLiteral("No Matches Found"));
        // A search with no match reports it and leaves the window on its first record.
        QCOMPARE(lines->recordset()->absolutePosition(), 1);
        invoice->close();
        lines->close();
    }

    void netCostFollowsTheBoxes()
    {
        test::exec(values.databasePath, QStringLiteral("DELETE FROM Orders"));
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Orders ([Order ID], Cost, Shipping, Fees, NumberOrdered, Discount) "
                                                       "VALUES ('1', 100, 10, 5, 5, 2), ('2', 100, 10, 5, 0, 2)"));
        auto orders = std::make_unique<OrdersWindow>(values);
        orders->setAttribute(Qt::WA_DeleteOnClose, false);
        orders->load();
        QCOMPARE(orders->fieldText(13), QStringLiteral("$109."));
        QCOMPARE(orders->fieldText(10), QStringLiteral("$21.8"));
        orders->moveNext();                           // nothing ordered: the boxes keep their texts
        QCOMPARE(orders->fieldText(13), QStringLiteral("$109."));
        orders->deleteRecord();
        orders->deleteRecord();                         // the last line gone: both empty
        QVERIFY(orders->fieldText(13).isEmpty() && orders->fieldText(10).isEmpty());
    }
};

TAVRO_TEST_MAIN(TestOrdering)
#include "tst_ordering.moc"
