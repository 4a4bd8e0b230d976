/*
 * Tests the error reporting from base/errors.h: the text an error number and a place compose into,
 * and a Trap that runs each step it is given, counts the steps that throw and appends reports to
 * the file at errorLogPath(). A silent trap and a failure numbered zero add nothing to that file.
 * The helper log reads the file back, giving an empty string when it cannot be opened.
 */
#include "base/errors.h"
#include "fixtures/testenv.h"

#include <QFile>

using namespace tavro;

class TestErrors : public QObject
{
    Q_OBJECT

    static QString log()
    {
        QFile f(errorLogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    // Removing the log before each test means later checks see only what that test wrote, and an
    // empty log when nothing was reported.
    void init() { QFile::remove(errorLogPath()); }

    void composesTheTextExactly()
    {
        QCOMPARE(composeErrorText(3704, QStringLiteral("(Form) Products::Sub cmdAdd_Click")),
                 QStringLiteral("Error - 3704\r\n  In  (Form) Products::Sub cmdAdd_Click"));
    }

    void reportingTrapRunsLaterStepsAndLogs()
    {
        QStringList ran;
        Trap trap(QStringLiteral("(Module) Module::Sub Main"));
        // The step after the throw never runs, yet the trap still runs the later calls.
        trap([&] { throw Failure(ErrorNo::ObjectClosed, QStringLiteral("closed")); ran << "never"; });
        trap([&] { ran << "second"; });
        // An exception that is not a Failure is caught and counted too; the log check below
        // expects it as number 51.
        trap([&] { throw std::runtime_error("boom"); });
        trap([&] { ran << "fourth"; });
        QCOMPARE(ran, QStringList({"second", "fourth"}));
        QCOMPARE(trap.failures(), 2);
        const QString text = log();
        QVERIFY2(text.contains(QStringLiteral("Error - 3704\r\n  In  (Module) Module::Sub Main")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Error - 51\r\n  In  (Module) Module::Sub Main")));
    }

    void silentTrapAndNumberZeroLogNothing()
    {
        Trap silent = Trap::silent();
        QVERIFY(!silent([] { throw Failure(ErrorNo::FileNotFound, QStringLiteral("gone")); }));
        Trap reporting(QStringLiteral("(Form) frmMain::Sub MDIForm_Load"));
        bool after = false;
        reporting([] { throw Failure(0, QStringLiteral("not a real error")); });
        reporting([&] { after = true; });
        QVERIFY(after);
        QCOMPARE(reporting.failures(), 1);
        QVERIFY(log().isEmpty());
    }
};

TAVRO_TEST_MAIN(TestErrors)
#include "tst_errors.moc"
