// Runs one bulk change over a catalogue, as the windows do it, so that a test can kill it at any
// moment: killchild <catalogue> edit|import|delete [price list]. Prints "started" once the undo
// copy is kept and the change is under way. killchild <catalogue> hold <ms> plays another copy
// of the program in the middle of a save: it writes a product and holds the catalogue that long.
// killchild <catalogue> saveas <target> saves the catalogue as another file, slowly, printing
// "copying" once the copy is under way. killchild <catalogue> saves <n> plays a copy that opens a second connection (as a report
// does) and lets it go, prints "ready", and after each line on its input saves one product
// (ProdName "save <i>" on A1) and prints "saved <i>", <n> times, then waits to be killed.
#include "data/bulkundo.h"
#include "data/cataloguecopy.h"
#include "data/bulkupdate.h"
#include "data/connection.h"
#include "data/statement.h"
#include "import/productmerge.h"
#include "import/textlines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

using namespace tavro;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode = argv[2];
    Connection c;
    c.open(path);
    if (mode == "saves" && argc > 3) {
        {
            Connection report;
            report.open(path);
        }
        std::printf("ready\n");
        std::fflush(stdout);
        const int saves = QByteArray(argv[3]).toInt();
        char line[64];
        for (int i = 1; i <= saves && std::fgets(line, sizeof line, stdin); ++i) {
            StatementRun(c, QStringLiteral("UPDATE Products SET ProdName = ? WHERE StockNo = 'A1'"), {QStringLiteral("save %1").arg(i)},
                         QStringLiteral("writing"));
            std::printf("saved %d\n", i);
            std::fflush(stdout);
        }
        std::fgets(line, sizeof line, stdin);
        return 0;
    }
    if (mode == "saveas" && argc > 3) {
        // File > Save DataBase As, slowed so that a kill falls in the middle of the copy.
        bool told = false;
        copyCatalogue(c, QString::fromLocal8Bit(argv[3]), [&](int, int) {
            if (!told) {
                std::printf("copying\n");
                std::fflush(stdout);
                told = true;
            }
            QThread::msleep(50);
            return true;
        });
        std::printf("copied\n");
        return 0;
    }
    if (mode == "hold" && argc > 3) {
        Transaction hold(c, QStringLiteral("holding the catalogue"));
        StatementRun(c, QStringLiteral("UPDATE Products SET Notes = 'other program' WHERE StockNo = 'C4'"), {}, QStringLiteral("writing"));
        std::printf("holding\n");
        std::fflush(stdout);
        QThread::msleep(QByteArray(argv[3]).toULong());
        hold.commit();
        return 0;
    }
    BulkUndo undo(path);
    undo.begin(c, QString::fromLatin1(mode));
    std::printf("started\n");
    std::fflush(stdout);
    if (mode == "import" && argc > 3) {
        TextLines lines;
        lines.open(QString::fromLocal8Bit(argv[3]));
        RecordReader reader(lines, QStringLiteral(","), 0, false);
        MergeTotals totals;
        ProductMerge merge(c, totals);
        merge.setMap(ImportMap::priceList(7));
        merge.setOptions({false, false, QString(), QStringLiteral("killed import")});
        mergeRecords(reader, merge, 50, [](const QString &) { return true; });
    } else {
        BulkUpdate update(c, QStringLiteral("Products"));
        const QVector<qint64> keys = update.keys(SqlCondition());
        QList<ColumnChange> changes;
        ColumnChange retail;
        retail.column = QStringLiteral("Retail");
        retail.value = 77.77;
        ColumnChange note;
        note.kind = ColumnChange::Kind::AppendNote;
        note.column = QStringLiteral("Notes");
        note.value = QStringLiteral("killed edit");
        changes << retail << note;
        QElapsedTimer sinceCommit;
        sinceCommit.start();
        update.beginBatch();
        for (qsizetype start = 0; start < keys.size(); start += 100) {
            const QVector<qint64> part = keys.mid(start, 100);
            if (mode == "delete")
                update.remove(part);
            else
                update.apply(part, changes);
            if (sinceCommit.elapsed() >= 200) {
                update.commitBatch();
                update.beginBatch();
                sinceCommit.restart();
            }
        }
        update.commitBatch();
    }
    undo.finish();
    std::printf("done\n");
    return 0;
}
