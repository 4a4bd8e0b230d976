#include "base/appvalues.h"
#include "catalogue/products.h"
#include "data/connection.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "trading/frminventory.h"
#include "trading/frmorders.h"
#include "trading/frmsales.h"
#include "trading/receiving.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tavro;
using test::ScriptedPrompts;

namespace {
const QString kReceiveAll = QStringLiteral("Receive ALL Items For This Invoice: R1 ?");
const QString kDate = QStringLiteral("Enter Date Received Below.");
const QString kByHand = QStringLiteral("Enter The Date Received And Other Information For Each Item\r\nThen Click 'R-Update' Button");
const QString kMore = QStringLiteral("Manually Receive More Items?");
const QString kSold = QStringLiteral("Enter How Many You Sold Below");
} // namespace

class TestReceiving : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    AppValues values;

    QVariant scalar(const QString &sql) { return test::scalar(values.databasePath, sql); }
    QString product(const char *stockNo)
    {
        return scalar(QStringLiteral("SELECT coalesce(Inventory, '-') || '/' || coalesce(OnOrder, '-') FROM Products WHERE StockNo = '%1'")
                          .arg(QLatin1String(stockNo)))
            .toString();
    }
    template <class Form>
    std::unique_ptr<Form> open()
    {
        return test::loadForm<Form>(values);
    }
    std::unique_ptr<frmOrders> ordersOnR1()
    {
        auto f = open<frmOrders>();
        f->txtSrch->setText(QStringLiteral("R1"));
        f->cmdSearch_Click();
        return f;
    }

private slots:
    void init()
    {
        prompts.reset();
        values.prompts = &prompts;
        values.databasePath = test::productCatalogue();
        values.pendingSale = false;
        values.pendingSaleQuantity = 0;
        values.pendingStockNo.clear();
        // Three lines of order R1 and one for a stock number the catalogue lacks; C3 has a lot.
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET OnOrder = 10 WHERE StockNo = 'A1'"));
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = NULL, OnOrder = NULL, Retail = 9.5 WHERE StockNo = 'b2'"));
        test::exec(values.databasePath,
                   QStringLiteral("INSERT INTO Orders ([Order ID], ProductOrderID, Description, NumberOrdered, Cost, WtPrice, Discount, "
                                  "Shipping, Fees) VALUES ('R1', 'A1', 'Lamp shade', 10, 100, 10, 2, 10, 5), "
                                  "('R1', 'b2', 'Poster', 5, 40, 8, 0, 0, 0), ('R1', 'C3', 'Towel', 2, 20, 10, 0, 0, 0), "
                                  "('R1', 'ZZ9', 'Unknown', 1, 3, 3, 0, 0, 0)"));
        test::exec(values.databasePath, QStringLiteral("INSERT INTO Inventory ([Product Id], Number, Cost, Wholesale, [Date In]) "
                                                       "VALUES ('C3', 4, 1.5, 2, '2025-01-02')"));
    }
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    void soldAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        const int ok = int(SoldAnswer::Kind::Ok), range = int(SoldAnswer::Kind::OutOfRange);
        QTest::newRow("2 of 5") << "2" << ok << 2;
        QTest::newRow("more than on hand") << "7" << range << 7;
        QTest::newRow("below 0") << "-1" << range << -1;
        QTest::newRow("2.5 rounds to 2") << "2.5" << ok << 2;
        QTest::newRow("3.5 rounds to 4") << "3.5" << ok << 4;
        QTest::newRow("everything on hand") << "5" << ok << 5;
        QTest::newRow("none") << "0" << ok << 0;
        QTest::newRow("words") << "a few" << int(SoldAnswer::Kind::NotANumber) << 0;
        QTest::newRow("beyond a whole number's range") << "40000" << int(SoldAnswer::Kind::TooLarge) << 0;
    }
    void soldAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(int, number);
        const SoldAnswer a = parseSold(answer, 5);
        QCOMPARE(int(a.kind), kind);
        if (a.kind != SoldAnswer::Kind::NotANumber && a.kind != SoldAnswer::Kind::TooLarge)
            QCOMPARE(a.number, number);
    }

    void netProfitOfASale()
    {
        QCOMPARE(Values::formatComputedMoney(*netProfit(QStringLiteral("$60.00"), QStringLiteral("37.5"), QStringLiteral("$5.00"))),
                 QStringLiteral("$17.5"));
        QCOMPARE(Values::formatComputedMoney(*netProfit(QStringLiteral("10"), QStringLiteral("37.5"), QStringLiteral("5"))),
                 QStringLiteral("-$32.5"));
        QVERIFY(!netProfit(QString(), QStringLiteral("37.5"), QStringLiteral("5")));
    }

    void receiveAllOnceAndOnlyOnce()
    {
        auto f = ordersOnR1();
        QCOMPARE(f->fieldText(8), QStringLiteral("A1"));
        // Cancel at the date receives nothing.
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QString());
        f->Command2_Click();
        QCOMPARE(product("A1"), QStringLiteral("10/10"));
        // A date that is not one is asked again; then the whole order comes in.
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QStringLiteral("soon"))
            .expectMessage(QStringLiteral("\"soon\" is not a date: type it as MM/DD/YYYY."), Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation)
            .expectInput(kDate, QStringLiteral("03/15/2026"))
            .expectMessage(QStringLiteral("These stock numbers are not in the catalogue, so no product was changed for them (their stock "
                                          "lots were made): ZZ9"),
                           Prompts::Ok, Prompts::OkOnly | Prompts::Information);
        f->Command2_Click();
        QCOMPARE(product("A1"), QStringLiteral("20/0"));
        QCOMPARE(product("b2"), QStringLiteral("5/-5"));         // empty figures count as 0
        QCOMPARE(scalar(QStringLiteral("SELECT Notes FROM Products WHERE StockNo = 'A1'")).toString(),
                 QStringLiteral("cream\r\n03/15/26 - Received Item\r\n"));
        // New lots cost the line's net cost each and wholesale its gross cost each; C3's lot only counts up.
        QCOMPARE(scalar(QStringLiteral("SELECT Number || '/' || Cost || '/' || Wholesale || '/' || [Date In] FROM Inventory "
                                       "WHERE [Product Id] = 'A1'")).toString(),
                 QStringLiteral("10/10.85/10.0/2026-03-15"));
        QCOMPARE(scalar(QStringLiteral("SELECT Number || '/' || Cost || '/' || [Date In] FROM Inventory WHERE [Product Id] = 'C3'")).toString(),
                 QStringLiteral("6/1.5/2025-01-02"));
        QCOMPARE(scalar(QStringLiteral("SELECT Retail FROM Inventory WHERE [Product Id] = 'b2'")).toDouble(), 9.5);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Orders WHERE [Order ID] = 'R1' AND [Date Received] = '2026-03-15'")).toInt(), 4);
        QCOMPARE(f->adoPrimaryRS()->recordCount(), 4);            // the window stays on the order
        // The same order again: nothing is received twice, and the window says so.
        prompts.expectMessage(kReceiveAll, Prompts::Yes, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectInput(kDate, QStringLiteral("03/16/2026"))
            .expectMessage(QStringLiteral("4 line(s) of this order had nothing left to receive and were skipped."), Prompts::Ok,
                           Prompts::OkOnly | Prompts::Information);
        f->Command2_Click();
        QCOMPARE(product("A1"), QStringLiteral("20/0"));
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'A1'")).toInt(), 10);
    }

    void receiveByHandAPartialDelivery()
    {
        auto f = ordersOnR1();
        prompts.expectMessage(kReceiveAll, Prompts::No, Prompts::YesNo | Prompts::Question, QStringLiteral("Receive Order"))
            .expectMessage(kByHand, Prompts::Ok, Prompts::OkOnly);
        f->Command2_Click();
        QCOMPARE(f->Command2->text(), QStringLiteral("R-Update"));
        f->setFieldText(6, QStringLiteral("6"));                  // only 6 of the 10 came
        f->setFieldText(4, QStringLiteral("03/16/2026"));
        prompts.expectMessage(kMore, Prompts::Yes, Prompts::YesNo | Prompts::Question);
        f->Command2_Click();
        QCOMPARE(product("A1"), QStringLiteral("16/4"));
        QCOMPARE(f->Command2->text(), QStringLiteral("R-Update"));
        // The same line again: asked first, and No receives nothing.
        prompts.expectMessage(QStringLiteral("This line was already received (6 of 6). Receive 6 more of A1 again?"), Prompts::No,
                              Prompts::YesNo | Prompts::Question)
            .expectMessage(kMore, Prompts::No, Prompts::YesNo | Prompts::Question);
        f->Command2_Click();
        QCOMPARE(product("A1"), QStringLiteral("16/4"));
        QCOMPARE(f->Command2->text(), QStringLiteral("Receive"));
    }

    void aSaleFromALotReachesTheCatalogueOnce()
    {
        test::exec(values.databasePath, QStringLiteral("UPDATE Inventory SET Number = 5, Cost = 12.5 WHERE [Product Id] = 'C3'"));
        // The catalogue window was open all along; goods came in meanwhile through another window.
        auto catalogue = std::make_unique<Products>(values);
        catalogue->setAttribute(Qt::WA_DeleteOnClose, false);
        catalogue->Form_Load();
        test::exec(values.databasePath, QStringLiteral("UPDATE Products SET Inventory = 50 WHERE StockNo = 'C3'"));
        auto lots = open<frmInventory>();
        QCOMPARE(lots->fieldText(0), QStringLiteral("C3"));
        prompts.expectInput(kSold, QStringLiteral("7"))
            .expectMessage(QStringLiteral("7 - Is Not A valid Number... You Only Show 5 Items In Your Inventory"), Prompts::Ok,
                           Prompts::OkOnly | Prompts::Critical)
            .expectInput(kSold, QStringLiteral("lots"))
            .expectMessage(QStringLiteral("You Must Enter A Number!"), Prompts::Ok, Prompts::OkOnly | Prompts::Critical)
            .expectInput(kSold, QStringLiteral("3"));
        lots->cmdSales_Click();
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 2);
        QPointer<frmSales> sales = test::openWindow<frmSales>();
        QVERIFY(sales);
        QCOMPARE(sales->fieldText(0), QStringLiteral("C3"));
        QCOMPARE(sales->fieldText(4), QStringLiteral("3"));
        QCOMPARE(sales->fieldText(1), QStringLiteral("37.5"));
        QVERIFY(sales->fieldText(7).isEmpty());                  // no price yet: no profit, not another sale's
        sales->setFieldText(5, QStringLiteral("60"));
        sales->setFieldText(3, QStringLiteral("5"));
        QCOMPARE(sales->fieldText(7), QStringLiteral("$17.5"));
        sales->Form_Activate();                                  // switching windows adds no second sale
        QCOMPARE(sales->adoPrimaryRS()->recordCount(), 1);
        sales->cmdCancel_Click();                                // cancelled: offered once more
        QCOMPARE(sales->adoPrimaryRS()->recordCount(), 0);
        sales->Form_Activate();
        QVERIFY(sales->addFlag());
        QCOMPARE(sales->fieldText(0), QStringLiteral("C3"));
        sales->setFieldText(5, QStringLiteral("60"));
        sales->setFieldText(3, QStringLiteral("5"));
        sales->cmdUpdate_Click();
        QCOMPARE(scalar(QStringLiteral("SELECT [Number Sold] || '/' || Cost || '/' || [Price Sold] FROM Sales")).toString(),
                 QStringLiteral("3/37.5/60.0"));
        QVERIFY(!values.pendingSale);
        sales->Form_Activate();                                  // nothing pending: nothing added
        QCOMPARE(sales->adoPrimaryRS()->recordCount(), 1);
        // The catalogue takes the sale off the product's stock as the file holds it, once, and shows it.
        catalogue->Form_Activate();
        catalogue->Form_Activate();
        QCOMPARE(scalar(QStringLiteral("SELECT Inventory || '/' || NoSold FROM Products WHERE StockNo = 'C3'")).toString(),
                 QStringLiteral("47/3"));
        QCOMPARE(catalogue->fieldText(27), QStringLiteral("C3"));
        QCOMPARE(catalogue->fieldText(8), QStringLiteral("47"));
        // Cancel at the prompt sells nothing.
        prompts.expectInput(kSold, QString());
        lots->cmdSales_Click();
        QCOMPARE(scalar(QStringLiteral("SELECT Number FROM Inventory WHERE [Product Id] = 'C3'")).toInt(), 2);
        QVERIFY(!values.pendingSale);
        sales->close();
    }

    void nothingToSellFromIsSaid()
    {
        test::exec(values.databasePath, QStringLiteral("DELETE FROM Inventory"));
        auto lots = open<frmInventory>();
        prompts.expectMessage(QStringLiteral("There is no stock lot to sell from."), Prompts::Ok, Prompts::OkOnly | Prompts::Critical);
        lots->cmdSales_Click();
        QVERIFY(!values.pendingSale);
    }
};

TAVRO_TEST_MAIN(TestReceiving)
#include "tst_receiving.moc"
