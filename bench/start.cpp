// The time from starting the program to its first rows.
#include "benchcommon.h"

#include <unistd.h>

namespace measure {

// From the program's start to its Products window showing the first rows, on a small and on a
// million-product catalogue, against a plain Qt program starting and showing a window; each a
// process of its own, timed from outside. Tips are off, as a shop that has read them has them.
void benchStartup(const QString &folder, const QStringList &catalogues, const QStringList &names)
{
    const QString tavro = QCoreApplication::applicationDirPath() + QStringLiteral("/tavro");
    if (!QFileInfo(tavro).isExecutable()) {
        std::printf("startup: %s is not built\n", qPrintable(tavro));
        return;
    }
    // The catalogues were just written: the system's writing them out to the disk (a third of
    // a gigabyte at a million products) is not what is measured.
    ::sync();
    const QString config = folder + QStringLiteral("/startup-config");
    QDir().mkpath(config + QStringLiteral("/Tavro"));
    {
        QFile settings(config + QStringLiteral("/Tavro/Tavro Catalog 2001.ini"));
        settings.open(QIODevice::WriteOnly | QIODevice::Truncate);
        settings.write("[Options]\nShow Tips at Startup=0\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TAVRO_HOME"), folder + QStringLiteral("/startup-home"));
    env.insert(QStringLiteral("TAVRO_STARTUP_PROBE"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // From just before the process starts to the moment it says its first rows are shown, both
    // on the machine's monotonic clock; how long it then takes to quit is not part of it.
    const auto timed = [&](const QString &program, const QStringList &arguments) -> double {
        QProcess p;
        p.setProcessEnvironment(env);
        const qint64 started = bench::monotonicNs();
        p.start(program, arguments);
        p.waitForFinished(-1);
        const QByteArray said = p.readAllStandardOutput();
        const qsizetype at = said.indexOf("rows shown ");
        if (at < 0) {
            std::printf("startup: %s said no moment (exit code %d)\n", qPrintable(program), p.exitCode());
            return 0;
        }
        return double(said.mid(at + 11).split('\n').first().trimmed().toLongLong() - started) / 1e6;
    };
    for (int i = 0; i < catalogues.size(); ++i) {
        const auto [o, b] = bench::compareMeasured(7, [&] { return timed(tavro, {catalogues.at(i)}); },
                                                   [&] { return timed(QCoreApplication::applicationFilePath(), {QStringLiteral("window"), catalogues.at(i)}); });
        bench::report(QStringLiteral("start_to_rows_%1").arg(names.at(i)).toUtf8().constData(), o, b);
    }
}

// The least a program can do to show a catalogue: open the file with the same SQLite, read the
// first 40 products in stock-number order into a table view, show it, and say when it has.
int showFirstRows(QApplication &app, const char *catalogue)
{
    QTableWidget table(40, 4);
    if (catalogue) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(catalogue, &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT StockNo, ProdName, Retail, Inventory FROM Products ORDER BY StockNo, PID LIMIT 40", -1, &st, nullptr);
        for (int row = 0; sqlite3_step(st) == SQLITE_ROW; ++row)
            for (int c = 0; c < 4; ++c)
                table.setItem(row, c, new QTableWidgetItem(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)))));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    table.resize(800, 600);
    table.show();
    QTimer::singleShot(0, &app, [&app] {
        std::printf("rows shown %lld\n", bench::monotonicNs());
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

} // namespace measure
