#include "base/appvalues.h"
#include "catalogue/productswindow.h"
#include "data/bulkundo.h"
#include "data/cataloguecopy.h"
#include "data/connection.h"
#include "data/statement.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "fixtures/testenv.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace tavro;

// Two copies of the program on one catalogue: the other copy is a separate process holding the
// catalogue in the middle of its own save. A save here waits for it a while; past that it says
// plainly that another program is using the catalogue and keeps what was typed; nothing is lost
// on either side and the file stays sound.
class TwoCopiesTest : public QObject
{
    Q_OBJECT
    test::ScriptedPrompts prompts;
    AppValues values;

    static QString child() { return QCoreApplication::applicationDirPath() + QStringLiteral("/killchild"); }

    std::unique_ptr<ProductsWindow> open()
    {
        auto f = std::make_unique<ProductsWindow>(values);
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->load();
        f->show();
        f->activate();
        return f;
    }
    QString field(const QString &stock, const QString &column)
    {
        return test::scalar(values.databasePath, QStringLiteral("SELECT %1 FROM Products WHERE StockNo = '%2'").arg(column, stock)).toString();
    }

private slots:
    void init()
    {
        values.prompts = &prompts;
        values.setProgramFolder(test::scratchFolder() + QStringLiteral("/home"));
        values.databasePath = test::productCatalogue();
    }
    void cleanup() { Connection::setBusyTimeout(5000); }

    void aSaveWaitsForTheOtherCopy()
    {
        Connection::setBusyTimeout(4000);
        auto f = open();                          // A1
        QProcess other;
        other.start(child(), {values.databasePath, QStringLiteral("hold"), QStringLiteral("700")});
        QVERIFY(other.waitForReadyRead(20000));   // the other copy holds the catalogue now
        f->editRecord();
        f->setFieldText(22, QStringLiteral("Waited lamp"));
        QElapsedTimer clock;
        clock.start();
        f->updateRecord();
        QVERIFY2(!f->editFlag(), qPrintable(f->lblStatus->text()));
        QVERIFY(clock.elapsed() >= 200);          // it could only go in once the other copy let go
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(20000));
        QCOMPARE(field(QStringLiteral("A1"), QStringLiteral("ProdName")), QStringLiteral("Waited lamp"));
        QCOMPARE(field(QStringLiteral("C4"), QStringLiteral("Notes")), QStringLiteral("other program"));
    }

    void aLongHoldIsNamedAndTheTypingKept()
    {
        Connection::setBusyTimeout(300);
        auto f = open();
        QProcess other;
        other.start(child(), {values.databasePath, QStringLiteral("hold"), QStringLiteral("2500")});
        QVERIFY(other.waitForReadyRead(20000));
        f->editRecord();
        f->setFieldText(22, QStringLiteral("Kept lamp"));
        f->updateRecord();
        QVERIFY2(f->lblStatus->text().contains(QStringLiteral("another program is using it")), qPrintable(f->lblStatus->text()));
        QVERIFY(f->editFlag());
        QCOMPARE(f->fieldText(22), QStringLiteral("Kept lamp"));
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(20000));
        f->updateRecord();                     // the other copy is done: the same save goes in
        QVERIFY2(!f->editFlag(), qPrintable(f->lblStatus->text()));
        QCOMPARE(field(QStringLiteral("A1"), QStringLiteral("ProdName")), QStringLiteral("Kept lamp"));
        QCOMPARE(field(QStringLiteral("C4"), QStringLiteral("Notes")), QStringLiteral("other program"));
        QCOMPARE(test::scalar(values.databasePath, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // A copy that has opened a second connection (a report) goes on holding its locks: another
    // program opening and closing the catalogue (here the sqlite3 tool) leaves its log alone,
    // so every save is seen by a fresh reader and survives the copy being killed.
    void savesSurviveAnotherProgramAndAKill()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 tool is not installed");
        const QString path = values.databasePath;
        QProcess copy;
        copy.start(child(), {path, QStringLiteral("saves"), QStringLiteral("3")});
        QVERIFY(copy.waitForReadyRead(20000));
        QCOMPARE(copy.readLine().trimmed(), QByteArray("ready"));
        for (int i = 1; i <= 3; ++i) {
            QProcess other;
            other.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT COUNT(*) FROM Products;")});
            QVERIFY(other.waitForFinished(20000));
            QCOMPARE(other.exitCode(), 0);
            copy.write("go\n");
            while (!copy.canReadLine())
                QVERIFY2(copy.waitForReadyRead(20000), "the copy did not save");
            QCOMPARE(copy.readLine().trimmed(), QStringLiteral("saved %1").arg(i).toLatin1());
            QCOMPARE(field(QStringLiteral("A1"), QStringLiteral("ProdName")), QStringLiteral("save %1").arg(i));
        }
        copy.kill();
        QVERIFY(copy.waitForFinished(20000));
        QCOMPARE(field(QStringLiteral("A1"), QStringLiteral("ProdName")), QStringLiteral("save 3"));
        QCOMPARE(test::scalar(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // Undo of a bulk change made in this copy names what another copy saved after the change
    // ended, which putting the catalogue back would take back too.
    void undoNamesWhatAnotherCopySavedSince()
    {
        const QString path = values.databasePath;
        Connection c;
        c.open(path);
        BulkUndo undo(path);
        QVERIFY(undo.begin(c, QStringLiteral("Delete All")));
        StatementRun(c, QStringLiteral("DELETE FROM Products WHERE Supplier = 'Acme'"), {}, QStringLiteral("test"));
        undo.finish(&c);
        const BulkUndo::Change change = *undo.last();
        int all = -1;
        QCOMPARE(undo.writtenSince(c, change, 5, &all), QStringList());
        QCOMPARE(all, 0);
        // The other copy saves product C4 (its notes) and commits.
        QProcess other;
        other.start(child(), {path, QStringLiteral("hold"), QStringLiteral("10")});
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(undo.writtenSince(c, change, 5, &all), QStringList{QStringLiteral("product C4")});
        QCOMPARE(all, 1);
    }

    // Save As onto a file with an old log beside it: the copy is the catalogue saved, whole, and
    // the old log is not played into it. A file another program has open is not replaced.
    void saveAsOverAnOldLogOrAnOpenFile()
    {
        const QString target = test::scratchFolder() + QStringLiteral("/old shop.db");
        for (const char *part : {"", "-wal", "-shm", "-journal"})
            QFile::remove(target + QLatin1String(part));
        QFile::copy(test::productCatalogue(), target);
        QByteArray wal, shm;
        {
            // A log with changes in it, kept as a program that stopped would leave it.
            Connection c;
            c.open(target);
            StatementRun(c, QStringLiteral("PRAGMA wal_autocheckpoint = 0"), {}, QStringLiteral("test")).next();
            StatementRun(c, QStringLiteral("DELETE FROM Products"), {}, QStringLiteral("test"));
            wal = test::readFile(target + QStringLiteral("-wal"));
            shm = test::readFile(target + QStringLiteral("-shm"));
        }
        QVERIFY(wal.size() > 0);
        test::writeFile(target + QStringLiteral("-wal"), wal);
        test::writeFile(target + QStringLiteral("-shm"), shm);
        Connection source;
        source.open(values.databasePath);
        StatementRun(source, QStringLiteral("UPDATE Products SET ProdName = 'saved as' WHERE StockNo = 'A1'"), {}, QStringLiteral("test"));
        copyCatalogue(source, target);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("-wal")));
        QCOMPARE(test::scalar(target, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(test::scalar(target, QStringLiteral("SELECT count(*) FROM Products")).toInt(), 8);
        QCOMPARE(field(QStringLiteral("A1"), QStringLiteral("ProdName")), QStringLiteral("saved as"));
        QCOMPARE(test::scalar(target, QStringLiteral("SELECT ProdName FROM Products WHERE StockNo = 'A1'")).toString(), QStringLiteral("saved as"));

        // Another copy of the program has the target open: refused, its file left as it is.
        QProcess other;
        other.start(child(), {target, QStringLiteral("saves"), QStringLiteral("1")});
        QVERIFY(other.waitForReadyRead(20000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));
        other.write("go\n");
        QVERIFY(other.waitForReadyRead(20000));
        QString refused;
        try {
            copyCatalogue(source, target);
        } catch (const Failure &f) {
            refused = f.description();
        }
        QCOMPARE(refused, QStringLiteral("The catalogue could not be saved as \"%1\": another program is using that file. Close it there or "
                                         "choose another name.").arg(target));
        other.kill();
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(test::scalar(target, QStringLiteral("SELECT ProdName FROM Products WHERE StockNo = 'A1'")).toString(), QStringLiteral("save 1"));
    }
};

TAVRO_TEST_MAIN(TwoCopiesTest)
#include "tst_twocopies.moc"
