#include "data/bulkundo.h"
#include "data/cataloguecopy.h"
#include "data/connection.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/testenv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>

using namespace tavro;

// Kills a bulk change at random moments and checks the catalogue after each kill: the file is
// sound, every product is wholly as before or wholly as after, the next start opens it, and the
// change is known to have been interrupted. TAVRO_KILLS and TAVRO_KILL_PRODUCTS make the run
// longer (scripts/killtest).
class KillSafetyTest : public QObject
{
    Q_OBJECT

    int kills = qEnvironmentVariableIntValue("TAVRO_KILLS") > 0 ? qEnvironmentVariableIntValue("TAVRO_KILLS") : 3;
    int products = qEnvironmentVariableIntValue("TAVRO_KILL_PRODUCTS") > 0 ? qEnvironmentVariableIntValue("TAVRO_KILL_PRODUCTS") : 20000;
    QString original;
    QString priceList;

    static QString child() { return QCoreApplication::applicationDirPath() + QStringLiteral("/killchild"); }

private slots:
    void initTestCase()
    {
        original = test::newCatalogue(QStringLiteral("killbase"));
        test::exec(original, QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                                            "INSERT INTO Products (StockNo, ProdName, Retail, Cost1, Notes) "
                                            "SELECT 'S' || x, 'Product ' || x, x % 50, x % 20, 'note ' || x FROM n").arg(products));
        QByteArray list;
        for (int i = 1; i <= products; ++i)
            list += "S" + QByteArray::number(i) + ",9,Product " + QByteArray::number(i) + ",Each,123.45\n";
        priceList = test::writeFile(test::scratchFolder() + QStringLiteral("/kill-list.txt"), list);
    }

    // Save As killed in the middle: the target is what it was, and the next start of the
    // program removes the partial copy and every file SQLite made beside it.
    void aKilledSaveAsLeavesNothingAfterTheNextStart()
    {
        const QString folder = test::scratchFolder() + QStringLiteral("/save-as-kill");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/saved.db");
        {
            QProcess whole;
            whole.start(child(), {original, QStringLiteral("saveas"), target});
            QVERIFY(whole.waitForFinished(120000));
            QCOMPARE(whole.exitCode(), 0);
        }
        const QByteArray saved = test::readFile(target);
        QProcess run;
        run.start(child(), {original, QStringLiteral("saveas"), target});
        QVERIFY(run.waitForReadyRead(20000));   // the copy is under way
        QTest::qWait(60);
        const qint64 pid = run.processId();
        QVERIFY(run.state() == QProcess::Running && pid > 0);
        ::kill(pid_t(pid), SIGKILL);
        run.waitForFinished(20000);
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.size() > 1, qPrintable(left.join(QLatin1Char(' '))));   // a partial copy and its journal
        QVERIFY(test::readFile(target) == saved);

        removeStaleCopiesWhereCopiesWereMade();   // as the program does when it starts
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved.db")});
        QCOMPARE(test::scalar(target, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    void aKilledChangeLeavesWholeProducts_data()
    {
        QTest::addColumn<QString>("mode");
        // A product as before, and as after; every product must be one of the two.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("bulk edit") << "edit" << "Retail = CAST(substr(StockNo, 2) AS INTEGER) % 50 AND Notes = 'note ' || substr(StockNo, 2)"
                                   << "Retail = 77.77 AND Notes = 'note ' || substr(StockNo, 2) || char(13, 10) || 'killed edit'";
        QTest::newRow("import") << "import" << "Cost1 = CAST(substr(StockNo, 2) AS INTEGER) % 20 AND Notes = 'note ' || substr(StockNo, 2)"
                                << "Cost1 = 123.45 AND PageNo = '9' AND Notes LIKE 'note %killed import - Checked This Product%'";
        QTest::newRow("delete all") << "delete" << "Notes = 'note ' || substr(StockNo, 2)" << "0";
    }
    void aKilledChangeLeavesWholeProducts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QVERIFY2(QFileInfo::exists(child()), qPrintable(child()));
        auto fresh = [&](const QString &work) {
            QDir(work + QStringLiteral(".undo")).removeRecursively();
            QFile::remove(work);
            return QFile::copy(original, work);
        };
        // How long the whole change takes here: the kills fall inside that time.
        qint64 takes = 0;
        {
            const QString work = test::scratchFolder() + QStringLiteral("/kill-%1-whole.db").arg(mode);
            QVERIFY(fresh(work));
            QProcess run;
            run.start(child(), {work, mode, priceList});
            QVERIFY(run.waitForReadyRead(20000));
            QElapsedTimer clock;
            clock.start();
            QVERIFY(run.waitForFinished(120000));
            takes = clock.elapsed();
            QCOMPARE(test::scalar(work, QStringLiteral("SELECT COUNT(*) FROM Products WHERE %1").arg(after)).toInt(),
                     mode == QStringLiteral("delete") ? 0 : products);
        }
        int interrupted = 0;
        int made = 0;
        // On a busy machine a kill may come after the change is done: more are made until one
        // has come in the middle of it.
        for (int k = 0; k < kills || (interrupted == 0 && k < kills + 10); ++k) {
            ++made;
            const QString work = test::scratchFolder() + QStringLiteral("/kill-%1-%2.db").arg(mode).arg(k);
            QVERIFY(fresh(work));
            QProcess run;
            run.start(child(), {work, mode, priceList});
            QVERIFY(run.waitForReadyRead(20000));   // the undo copy is kept; the change runs
            QTest::qWait(int(QRandomGenerator::global()->bounded(qint64(1), std::max<qint64>(2, takes * 9 / 10))));
            // Only ever the child: a pid of 0 would be this whole process group.
            const qint64 pid = run.processId();
            if (run.state() == QProcess::Running && pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            run.waitForFinished(20000);

            QCOMPARE(test::scalar(work, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            const int whole = test::scalar(work, QStringLiteral("SELECT COUNT(*) FROM Products WHERE (%1) OR (%2)").arg(before, after)).toInt();
            const int all = test::scalar(work, QStringLiteral("SELECT COUNT(*) FROM Products")).toInt();
            QCOMPARE(whole, all);
            if (mode == QStringLiteral("delete"))
                QVERIFY(all <= products);
            else
                QCOMPARE(all, products);
            BulkUndo undo(work);
            if (const auto cut = undo.interrupted()) {
                ++interrupted;
                Connection c;
                c.open(work);   // the next start opens it, says how far it got, and can put it back
                // How far it got is what the file holds: the products changed (or gone).
                const int changed = mode == QStringLiteral("delete")
                    ? products - all
                    : test::scalar(work, QStringLiteral("SELECT COUNT(*) FROM Products WHERE %1").arg(after)).toInt();
                QCOMPARE(undo.changedRecords(c, *cut), qint64(changed));
                undo.restore(c, *cut);
                QCOMPARE(test::scalar(work, QStringLiteral("SELECT COUNT(*) FROM Products WHERE %1").arg(before)).toInt(), products);
            }
        }
        QVERIFY2(interrupted > 0, "no kill came while the change was under way");
        std::printf("%s: %d kills, %d in the middle of the change, each counted as the file held it and put back whole\n",
                    qPrintable(mode), made, interrupted);
    }
};

TAVRO_TEST_MAIN(KillSafetyTest)
#include "tst_killsafety.moc"
