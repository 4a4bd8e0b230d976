#include "base/errors.h"
#include "base/wholefile.h"
#include "data/bulkundo.h"
#include "data/cataloguecopy.h"
#include "data/connection.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <sys/resource.h>

using namespace tavro;

class BulkUndoTest : public QObject
{
    Q_OBJECT

    static QString stocks(const QString &path)
    {
        return test::scalar(path, QStringLiteral("SELECT group_concat(StockNo || ':' || coalesce(Retail, ''), ' ') FROM Products")).toString();
    }

private slots:
    // A change undone puts back exactly what was there, also with another window reading.
    void aBulkChangeIsUndone()
    {
        const QString path = test::productCatalogue();
        const QString before = stocks(path);
        Connection c;
        c.open(path);
        Connection reader;
        reader.open(path);
        BulkUndo undo(path);
        QVERIFY(!undo.last());
        QVERIFY(undo.begin(c, QStringLiteral("Delete All")));
        test::exec(path, QStringLiteral("DELETE FROM Products WHERE Supplier = 'Acme'"));
        test::exec(path, QStringLiteral("UPDATE Products SET Retail = 1"));
        undo.finish();
        QVERIFY(!undo.interrupted());
        const auto last = undo.last();
        QVERIFY(last);
        QCOMPARE(last->name, QStringLiteral("Delete All"));
        undo.restore(c, *last);
        QCOMPARE(stocks(path), before);
        QCOMPARE(test::scalar(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(!undo.last());
    }

    // A disk that fills after the undo copy is made: the journal's write fails loudly and the
    // journal as it was is kept, so the change is still known and can still be undone. (The
    // system's file size limit makes the writes fail as a full disk does.)
    void aFullDiskKeepsTheJournal()
    {
        const QString path = test::productCatalogue();
        Connection c;
        c.open(path);
        BulkUndo undo(path);
        QVERIFY(undo.begin(c, QStringLiteral("Import Files")));
        const QString journal = path + QStringLiteral(".undo/journal.json");
        const QByteArray before = test::readFile(journal);
        QVERIFY(!before.isEmpty());
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit was {};
        ::getrlimit(RLIMIT_FSIZE, &was);
        const rlimit tight{rlim_t(before.size() / 2), was.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &tight);
        undo.finish();                                     // cannot note that it finished
        QString failure;
        try {
            writeWholeFile(journal, QByteArray(before.size(), 'x'));
        } catch (const Failure &f) {
            failure = f.description();
        }
        ::setrlimit(RLIMIT_FSIZE, &was);
        QVERIFY2(failure.startsWith(QStringLiteral("The file %1 could not be written: ").arg(journal)), qPrintable(failure));
        QVERIFY2(failure.endsWith(QStringLiteral("What was there before is kept.")), qPrintable(failure));
        QCOMPARE(test::readFile(journal), before);
        QVERIFY(undo.interrupted());                       // still there to be undone at the next start
        QCOMPARE(QDir(path + QStringLiteral(".undo")).entryList(QStringList{QStringLiteral(".journal*")}, QDir::Hidden | QDir::Files),
                 QStringList());                           // no half-written file left beside it
    }

    // What a program killed part-way left behind goes at the next copy or start: partial copies
    // of programs no longer running, and copies the journal never came to name. A partial copy
    // of a program still running, and a copy just made, stay.
    void leftoversAreTidied()
    {
        const QString path = test::productCatalogue();
        const QString folder = path + QStringLiteral(".undo");
        QDir().mkpath(folder);
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForFinished(10000));
        const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
        const QString partial = QStringLiteral("%1/.before-1.db.%2.AbC123").arg(folder).arg(deadPid);
        const QString running = QStringLiteral("%1/.before-2.db.%2.XyZ789").arg(folder).arg(QCoreApplication::applicationPid());
        const QString oldOrphan = folder + QStringLiteral("/before-20260101-000000000.db");
        const QString newOrphan = folder + QStringLiteral("/before-20261212-000000000.db");
        for (const QString &f : {partial, running, oldOrphan, newOrphan})
            test::writeFile(f, QByteArray(1000, 'x'));
        QFile old(oldOrphan);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        old.close();
        BulkUndo(path).tidy();
        QVERIFY(!QFileInfo::exists(partial));
        QVERIFY(QFileInfo::exists(running));
        QVERIFY(!QFileInfo::exists(oldOrphan));
        QVERIFY(QFileInfo::exists(newOrphan));

        // Save As clears the same leftovers in the folder it writes to.
        const QString saveFolder = test::scratchFolder() + QStringLiteral("/saves");
        QDir().mkpath(saveFolder);
        const QString stale = QStringLiteral("%1/.copy.db.%2.QqQqQq").arg(saveFolder).arg(deadPid);
        test::writeFile(stale, QByteArray(1000, 'x'));
        Connection c;
        c.open(path);
        copyCatalogue(c, saveFolder + QStringLiteral("/copy.db"));
        QVERIFY(!QFileInfo::exists(stale));
        QCOMPARE(QDir(saveFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy.db")});
    }

    // A change that never finished is found at the next start, and can be kept instead.
    void anInterruptedChangeIsRecognised()
    {
        const QString path = test::productCatalogue();
        {
            Connection c;
            c.open(path);
            BulkUndo undo(path);
            QVERIFY(undo.begin(c, QStringLiteral("Edit All Items")));
            test::exec(path, QStringLiteral("UPDATE Products SET Notes = 'half' WHERE PID < 4"));
            undo.progress(3, 8);
            undo.progress(4, 8);   // within the second: not written yet
            // The program stops here.
        }
        BulkUndo later(path);
        const auto cut = later.interrupted();
        QVERIFY(cut);
        QCOMPARE(cut->name, QStringLiteral("Edit All Items"));
        QCOMPARE(cut->progressText(), QStringLiteral("It had got through 3 of 8."));
        later.keep(*cut);
        QVERIFY(!later.interrupted());
        QVERIFY(later.last());   // still undoable
    }

    // Only the last few changes are kept; a journal that does not read undoes nothing.
    void onlyTheLastFewAreKept()
    {
        const QString path = test::productCatalogue();
        Connection c;
        c.open(path);
        BulkUndo undo(path);
        for (int i = 0; i < BulkUndo::kKept + 2; ++i) {
            QVERIFY(undo.begin(c, QStringLiteral("Change %1").arg(i)));
            undo.finish();
        }
        QCOMPARE(QDir(undo.folder()).entryList({QStringLiteral("*.db")}, QDir::Files).size(), BulkUndo::kKept);
        QCOMPARE(undo.last()->name, QStringLiteral("Change %1").arg(BulkUndo::kKept + 1));
        test::writeFile(undo.folder() + QStringLiteral("/journal.json"), "{ not json");
        QVERIFY(!undo.last());
        QVERIFY(!undo.interrupted());
    }
};

TAVRO_TEST_MAIN(BulkUndoTest)
#include "tst_bulkundo.moc"
