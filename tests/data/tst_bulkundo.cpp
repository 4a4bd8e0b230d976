#include "base/errors.h"
#include "base/wholefile.h"
#include "data/bulkundo.h"
#include "data/connection.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/testenv.h"

#include <QDir>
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
