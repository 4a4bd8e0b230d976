// The benchmark program: each measurement of the program's own code beside a baseline measured in
// the same run, one line each (see scripts/bench). The measurements live beside this file, by what
// they measure.
#include "benchcommon.h"

using namespace measure;

int main(int argc, char *argv[])
{
    Connection::setUpEngine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    // "tavro_bench import" measures the import alone.
    if (argc > 1 && qstrcmp(argv[1], "import") == 0) {
        const QString catalogue = makeCatalogue(folder.path(), 100000);
        benchImport(catalogue, folder.path());
        benchCatalogueImport(catalogue, folder.path());
        benchAccessExport();
        benchDeleteAll(catalogue, folder.path());
        benchUndoCopy(catalogue, folder.path());
        return 0;
    }
    // "tavro_bench catimport" measures the import from another catalogue alone (for a profiler).
    if (argc > 1 && qstrcmp(argv[1], "catimport") == 0) {
        benchCatalogueImport(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench server" measures the engine on the server scripts/bench started.
    if (argc > 1 && qstrcmp(argv[1], "server") == 0) {
        const QString address = qEnvironmentVariable("TAVRO_BENCH_SERVER");
        if (address.isEmpty()) {
            std::printf("engine_pg skipped: no server (scripts/bench starts one)\n");
            return 0;
        }
        // "tavro_bench server 1m" measures the million products alone.
        if (!(argc > 2 && qstrcmp(argv[2], "1m") == 0))
            benchServer(makeCatalogue(folder.path(), 100000), address, "100k", 100000);
        // A million products, written by the server itself into a database of their own.
        ServerLink admin(address);
        admin.run(QStringLiteral("DROP DATABASE IF EXISTS tavro_bench_1m"), {}, QStringLiteral("making the catalogue"));
        admin.run(QStringLiteral("CREATE DATABASE tavro_bench_1m"), {}, QStringLiteral("making the catalogue"));
        benchServer(QString(), QString(address).replace(QStringLiteral("@/postgres?"), QStringLiteral("@/tavro_bench_1m?")), "1m", 1000000);
        return 0;
    }
    // "tavro_bench tills" measures tills at work on a file, and on the server scripts/bench
    // started (TAVRO_BENCH_SERVER) when there is one.
    if (argc > 1 && qstrcmp(argv[1], "tills") == 0) {
        benchTills(folder.path(), qEnvironmentVariable("TAVRO_BENCH_SERVER"));
        return 0;
    }
    // "tavro_bench open" opens the Products window's statements 20,000 times (for a profiler).
    if (argc > 1 && qstrcmp(argv[1], "open") == 0) {
        const QString path = makeCatalogue(folder.path(), 10000);
        for (int i = 0; i < 20000; ++i)
            g_sink += openProductsStatements(path);
        return 0;
    }
    // "tavro_bench engine" measures the engine at 10,000 and 100,000 products.
    if (argc > 1 && qstrcmp(argv[1], "engine") == 0) {
        benchSize(folder.path(), 10000, "10k");
        benchSize(folder.path(), 100000, "100k");
        return 0;
    }
    // "tavro_bench search" measures the engine's searches at 100,000 and 1,000,000 products.
    if (argc > 1 && qstrcmp(argv[1], "search") == 0) {
        benchSize(folder.path(), 100000, "100k");
        benchSize(folder.path(), 1000000, "1m");
        return 0;
    }
    // "tavro_bench pricelist" runs the price-list import alone (for a profiler).
    if (argc > 1 && qstrcmp(argv[1], "pricelist") == 0) {
        benchImport(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench bulkedit" measures the bulk edit alone.
    if (argc > 1 && qstrcmp(argv[1], "bulkedit") == 0) {
        benchBulkEdit(makeCatalogue(folder.path(), 100000));
        return 0;
    }
    // "tavro_bench undo" puts undo to the test after each kind of bulk change.
    if (argc > 1 && qstrcmp(argv[1], "undo") == 0) {
        const QString catalogue = makeCatalogue(folder.path(), 100000);
        benchUndoCopy(catalogue, folder.path());
        benchUndoRoundTrip(catalogue, folder.path());
        return 0;
    }
    // "tavro_bench sheets" measures spreadsheets in and out alone.
    if (argc > 1 && qstrcmp(argv[1], "sheets") == 0) {
        benchSpreadsheets(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench catalogue N PATH": a synthetic catalogue of N products kept at a path, to look
    // into by hand.
    if (argc > 3 && qstrcmp(argv[1], "catalogue") == 0) {
        const QString made = makeCatalogue(folder.path(), QByteArray(argv[2]).toInt());
        QFile::remove(QString::fromLocal8Bit(argv[3]));
        return QFile::copy(made, QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    // "tavro_bench window": a plain program showing the first rows and quitting, the baseline of
    // startup.
    if (argc > 1 && qstrcmp(argv[1], "window") == 0)
        return showFirstRows(app, argc > 2 ? argv[2] : nullptr);
    // "tavro_bench startup" measures the program's start alone.
    if (argc > 1 && qstrcmp(argv[1], "startup") == 0) {
        benchStartup(folder.path(), {makeCatalogue(folder.path(), 10000), makeCatalogue(folder.path(), 1000000)}, {QStringLiteral("10k"), QStringLiteral("1m")});
        return 0;
    }
    // "tavro_bench scan CATALOGUE" measures the scanner's look-up on a catalogue made before.
    if (argc > 2 && qstrcmp(argv[1], "scan") == 0) {
        benchScanLookup(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    // "tavro_bench reorder" measures the Re-Order window alone.
    if (argc > 1 && qstrcmp(argv[1], "reorder") == 0) {
        benchReorder(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench labels" measures labels and the scanner's look-up alone.
    if (argc > 1 && qstrcmp(argv[1], "labels") == 0) {
        benchLabels(makeCatalogue(folder.path(), 100000), folder.path());
        benchScanLookup(makeCatalogue(folder.path(), 1000000));
        return 0;
    }
    // "tavro_bench report" measures the printed price list alone.
    if (argc > 1 && qstrcmp(argv[1], "report") == 0) {
        benchReport(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    benchSize(folder.path(), 10000, "10k");
    benchSize(folder.path(), 100000, "100k");
    const QString hundredK = folder.path() + QStringLiteral("/bench100000.db");
    benchProductsWindow(hundredK, "100k");
    benchBulkEdit(hundredK);
    benchOrdersWindow(hundredK);
    benchMemory(hundredK, "100k");
    benchImport(hundredK, folder.path());
    benchCatalogueImport(hundredK, folder.path());
    benchAccessExport();
    benchDeleteAll(hundredK, folder.path());
    benchUndoCopy(hundredK, folder.path());
    benchUndoRoundTrip(hundredK, folder.path());
    benchReport(hundredK, folder.path());
    benchLabels(hundredK, folder.path());
    benchReorder(hundredK, folder.path());
    benchSpreadsheets(hundredK, folder.path());
    QFile::remove(folder.path() + QStringLiteral("/bench10000.db"));

    // Ten times today's size: the caches must hold there too.
    benchSize(folder.path(), 1000000, "1m");
    const QString million = folder.path() + QStringLiteral("/bench1000000.db");
    benchProductsWindow(million, "1m");
    benchMemory(million, "1m");
    benchScanLookup(million);
    benchStartup(folder.path(), {makeCatalogue(folder.path(), 10000), million}, {QStringLiteral("10k"), QStringLiteral("1m")});
    std::fprintf(stderr, "checksum %lld\n", g_sink);
    return 0;
}
