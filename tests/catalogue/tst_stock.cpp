/*
 * Checks applySale against a table of rows. Each row gives the stored inventory and sold figures
 * as loose variants, plus a sale quantity and the whole numbers the sale must leave.
 */
#include "catalogue/stock.h"
#include "fixtures/testenv.h"

using namespace tavro;

class TestStock : public QObject
{
    Q_OBJECT
private slots:
    void saleLowersStockAndRaisesSold_data()
    {
        QTest::addColumn<QVariant>("inventory");
        QTest::addColumn<QVariant>("sold");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<qint64>("inventoryAfter");
        QTest::addColumn<qint64>("soldAfter");
        QTest::newRow("numbers") << QVariant(40) << QVariant(2) << 3 << qint64(37) << qint64(5);
        // Stock may go below zero. Blank inventory is read as 0, so a sale of 3 leaves -3, and
        // sold rises from 0 to 3.
        QTest::newRow("blank figures count as 0") << QVariant() << QVariant(QString()) << 3 << qint64(-3) << qint64(3);
        // Only the leading number counts: "12 pcs" less 2 gives 10, and "1x" plus 2 gives 3.
        QTest::newRow("text after the number") << QVariant(QStringLiteral("12 pcs")) << QVariant(QStringLiteral("1x")) << 2 << qint64(10)
                                               << qint64(3);
        // Text with no leading number is read as 0, so 0 - 1 gives -1. A double sold figure of 7.0
        // still rises to 8.
        QTest::newRow("no number at all") << QVariant(QStringLiteral("many")) << QVariant(7.0) << 1 << qint64(-1) << qint64(8);
    }
    void saleLowersStockAndRaisesSold()
    {
        QFETCH(QVariant, inventory);
        QFETCH(QVariant, sold);
        QFETCH(int, quantity);
        QFETCH(qint64, inventoryAfter);
        QFETCH(qint64, soldAfter);
        const StockAfterSale after = applySale(inventory, sold, quantity);
        QCOMPARE(after.inventory, inventoryAfter);
        QCOMPARE(after.sold, soldAfter);
    }
};

TAVRO_TEST_MAIN(TestStock)
#include "tst_stock.moc"
