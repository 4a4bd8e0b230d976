/*
 * Checks the value helpers against fixed expectations: money text in two styles, number reading,
 * 16-bit integer conversion, the fixed-point Money type and dates. Each slot ending in _data adds
 * columns and rows, and QtTest runs the slot of the same name once per row, where QFETCH reads
 * that row's values. The other slots compare direct calls in place. Failure and ErrorNo come from
 * the errors header and are only caught and compared here.
 */
#include "base/errors.h"
#include "fixtures/testenv.h"
#include "data/values.h"

using namespace tavro;

class TestValues : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a double with the exact text formatComputedMoney must give. The figure is
    // rounded to two decimals, then trailing zeros are trimmed and a zero whole part is dropped:
    // 0.996 rounds to 1.00 and shows "$1.", and 0.0 keeps only "$.".
    void computedMoneyKeepsItsQuirks_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimals trimmed") << 1234.5 << "$1,234.5";
        QTest::newRow("whole number keeps the point") << 12.0 << "$12.";
        QTest::newRow("no leading zero") << 0.25 << "$.25";
        QTest::newRow("zero") << 0.0 << "$.";
        QTest::newRow("negative") << -5.0 << "-$5.";
        QTest::newRow("millions") << 1234567.891 << "$1,234,567.89";
        QTest::newRow("rounds up") << 0.996 << "$1.";
    }
    void computedMoneyKeepsItsQuirks()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Values::formatComputedMoney(value), text);
    }

    // readBack is what parseMoney returns for the formatted text. It differs from value only where
    // formatting rounded, as 2.345 showing "$2.35" and reading back as 2.35.
    void displayMoneyRoundTrips_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("readBack");
        QTest::newRow("thousands") << 1234.5 << "$1,234.50" << 1234.5;
        QTest::newRow("zero") << 0.0 << "$0.00" << 0.0;
        QTest::newRow("negative") << -5.0 << "-$5.00" << -5.0;
        QTest::newRow("cents") << 0.07 << "$0.07" << 0.07;
        QTest::newRow("four decimals round") << 2.345 << "$2.35" << 2.35;
        // Past exact money (a foreign file's figure): shown as it is, not as $0.00 or wrapped.
        QTest::newRow("huge") << 1e18 << "$1,000,000,000,000,000,000.00" << 1e18;
        QTest::newRow("huge negative") << -2.5e15 << "-$2,500,000,000,000,000.00" << -2.5e15;
    }
    void displayMoneyRoundTrips()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(double, readBack);
        QCOMPARE(Values::formatMoney(value), text);
        // parseMoney gives an optional. A failed parse becomes -999, which no row expects, so it
        // fails the comparison.
        QCOMPARE(Values::parseMoney(text).value_or(-999), readBack);
    }

    // leadingNumber reads the number at the start, skips spaces inside it (" 1 2 " gives 12) and
    // gives 0 when none starts the text, "$" included. isNumeric instead accepts a currency sign
    // and thousands commas but rejects any trailing letters.
    void numbersAreReadAsTheOldProgramDid()
    {
        QCOMPARE(Values::leadingNumber(QStringLiteral("12abc")), 12.0);
        QCOMPARE(Values::leadingNumber(QStringLiteral("letters")), 0.0);
        QCOMPARE(Values::leadingNumber(QStringLiteral(" 1 2 ")), 12.0);
        QCOMPARE(Values::leadingNumber(QStringLiteral("-3.5e2x")), -350.0);
        QCOMPARE(Values::leadingNumber(QStringLiteral("$7.50")), 0.0);
        for (const char *yes : {"$7.50", "1,234.50", " 12 ", "-5", "1e3", ".5"})
            QVERIFY2(Values::isNumeric(QString::fromLatin1(yes)), yes);
        for (const char *no : {"", "abc", "12abc", "1,23", "$", "--5", "1.2.3"})
            QVERIFY2(!Values::isNumeric(QString::fromLatin1(no)), no);
    }

    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. So 32767.5 rounds
    // to 32768, past the range, and throws.
    void integer16RoundsHalfToEvenAndOverflows()
    {
        QCOMPARE(Values::toInteger16(2.5), 2);
        QCOMPARE(Values::toInteger16(3.5), 4);
        QCOMPARE(Values::toInteger16(-2.5), -2);
        QCOMPARE(Values::toInteger16(32767.0), 32767);
        QCOMPARE(Values::toInteger16(QStringLiteral("-32768")), -32768);
        QVERIFY_THROWS_EXCEPTION(Failure, Values::toInteger16(32767.5));
        QVERIFY_THROWS_EXCEPTION(Failure, Values::toInteger16(-32769.0));
        // Caught by hand rather than with QVERIFY_THROWS_EXCEPTION so the error number can be
        // compared. QFAIL runs only if no exception came.
        try {
            Values::toInteger16(QStringLiteral("many"));
            QFAIL("no failure");
        } catch (const Failure &f) {
            QCOMPARE(f.number(), ErrorNo::TypeMismatch);
        }
    }

    // Adding 0.1 a thousand times must give exactly 100. Units carry four decimals, so 1.00005
    // sits halfway and rounds to the even 10000, while 1.00015 rounds to 10002.
    void moneySumsDoNotDrift()
    {
        Money sum;
        for (int i = 0; i < 1000; ++i)
            sum += Money::fromDouble(0.1);
        QCOMPARE(sum, Money::fromDouble(100.0));
        QCOMPARE(Money::fromDouble(19.99) * 3, Money::fromDouble(59.97));
        QCOMPARE(Money::fromDouble(1.00005).units(), 10000); // half to even at the fourth decimal
        QCOMPARE(Money::fromDouble(1.00015).units(), 10002);
        // Beyond what the type holds: the nearest end, never a wrapped figure.
        QCOMPARE(Money::fromDouble(1e300).units(), std::int64_t(9.2e18));
        QCOMPARE(Money::fromDouble(-1e19).units(), -std::int64_t(9.2e18));
    }

    // Dates format as month/day/year, with a four- or two-digit year. parseDate also takes
    // unpadded parts and ISO order, and gives an invalid QDate for month 13 or for words.
    void datesInTheirThreeForms()
    {
        const QDate d(2026, 3, 7);
        QCOMPARE(Values::formatDate(d), QStringLiteral("03/07/2026"));
        QCOMPARE(Values::formatShortDate(d), QStringLiteral("03/07/26"));
        QCOMPARE(Values::parseDate(QStringLiteral("3/7/2026")), d);
        QCOMPARE(Values::parseDate(QStringLiteral("03/07/26")), d);
        QCOMPARE(Values::parseDate(QStringLiteral("2026-03-07")), d);
        QVERIFY(!Values::parseDate(QStringLiteral("13/45/2026")).isValid());
        QVERIFY(!Values::parseDate(QStringLiteral("soon")).isValid());
    }
};

TAVRO_TEST_MAIN(TestValues)
#include "tst_values.moc"
