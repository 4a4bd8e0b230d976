/*
 * Tests the tip-of-the-day window against a TIPOFDAY.TXT file in the program folder. Each test
 * starts from cleared settings and no tips file, writes the file it needs, builds a TipWindow on
 * the shared AppValues and calls load(). The checks cover how lines are split, that nextTip()
 * shows only listed lines and in time shows each of them, and the "Show Tips at Startup" setting.
 * They also show how values.tipFromMenu overrides an unticked startup box.
 */
#include "base/appvalues.h"
#include "shell/tipwindow.h"
#include "base/settings.h"
#include "fixtures/testenv.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>

using namespace tavro;

class TestTipWindow : public QObject
{
    Q_OBJECT

    AppValues values;
    QString tipsPath() const { return values.programFolder + QStringLiteral("TIPOFDAY.TXT"); }
    // Returns "<absent>" when the key was never written, so a test can tell that case apart from a
    // stored "0" or "1".
    static QString startupSetting()
    {
        return Settings::get(QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"), QStringLiteral("<absent>"));
    }

private slots:
    // Runs before every test: without the tips file, missingFileExplainsItself sees no file, and
    // tipFromMenu starts false so load() follows the stored setting.
    void init()
    {
        test::clearSettings();
        values.setProgramFolder(qEnvironmentVariable("TAVRO_HOME"));
        values.tipFromMenu = false;
        QFile::remove(tipsPath());
    }

    void showsOneOfTheLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("three lines") << QByteArray("First tip\nSecond tip\nThird tip\n")
                                     << QStringList{"First tip", "Second tip", "Third tip"};
        // CRLF line ends are split like LF, the blank middle line stays as an empty tip, and a
        // last line without a break still counts, giving three tips.
        QTest::newRow("windows line ends, no final break") << QByteArray("One\r\n\r\nThree")
                                                           << QStringList{"One", "", "Three"};
    }
    void showsOneOfTheLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, tips);
        test::writeFile(tipsPath(), file);
        TipWindow tip(values);
        QVERIFY(tip.load());
        QCOMPARE(tip.tips(), tips);
        QVERIFY(tips.contains(tip.lblTipText->text()));
        QSet<int> seen;
        // currentTip() is 1-based and the label must always show that line; after 200 calls every
        // line must have come up at least once.
        for (int i = 0; i < 200; ++i) {
            tip.nextTip();
            QVERIFY(tip.currentTip() >= 1 && tip.currentTip() <= tips.size());
            QCOMPARE(tip.lblTipText->text(), tips.at(tip.currentTip() - 1));
            seen.insert(tip.currentTip());
        }
        QCOMPARE(seen.size(), tips.size());
        QCOMPARE(startupSetting(), QStringLiteral("1"));
    }

    // An empty file is still a successful load, but no line replaces the label's design text and
    // the tip index stays at 1.
    void emptyFileLeavesTheDesignText()
    {
        test::writeFile(tipsPath(), QByteArray());
        TipWindow tip(values);
        const QString design = tip.lblTipText->text();
        QVERIFY(tip.load());
        QCOMPARE(tip.lblTipText->text(), design);
        QCOMPARE(tip.currentTip(), 1);
    }

    void missingFileExplainsItself()
    {
        TipWindow tip(values);
        QVERIFY(tip.load());
        QCOMPARE(tip.lblTipText->text(),
                 QStringLiteral("There Was No TIPOFDAY.TXT Found ? \r\n\r\nYou Can Create A Text File Named TIPOFDAY.TXT "
                                "Using NotePad With 1 Tip Per Line. Then Place It In The Same Directory As The "
                                "Tavro's Catalog 2000 Application. "));
    }

    void startupOffButTheMenuSwitchesItBackOn()
    {
        test::writeFile(tipsPath(), "A tip\n");
        TipWindow unticked(values);
        // Ticking first makes sure click() toggles the box to unticked, which writes "0".
        unticked.chkLoadTipsAtStartup->setChecked(true);
        unticked.chkLoadTipsAtStartup->click();  // the user unticks the box
        QCOMPARE(startupSetting(), QStringLiteral("0"));

        TipWindow atStart(values);
        // At startup with the setting at "0", load() returns false and leaves the setting alone.
        QVERIFY(!atStart.load());
        QCOMPARE(startupSetting(), QStringLiteral("0"));

        // Opened from the menu, the window loads anyway, ticks the box again and writes "1".
        values.tipFromMenu = true;
        TipWindow fromMenu(values);
        QVERIFY(fromMenu.load());
        QVERIFY(fromMenu.chkLoadTipsAtStartup->isChecked());
        QCOMPARE(startupSetting(), QStringLiteral("1"));
        QCOMPARE(fromMenu.lblTipText->text(), QStringLiteral("A tip"));
    }
};

TAVRO_TEST_MAIN(TestTipWindow)
#include "tst_tipwindow.moc"
