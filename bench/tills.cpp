// Tills at work on one catalogue, beside pgbench on the same server.
#include "benchcommon.h"

namespace measure {

// Tills at work on one catalogue, each its own process of the till program (tools/till), the
// day's changes split between them: changes saved per second for the whole shop. With one till
// as the baseline, the ratio says how far more tills go. On a server (1, 4 and 16 tills) and on
// a file (one copy, then two copies of the program).
// Transactions a second pgbench runs of a till's kinds of change (bench/tills.pgbench) with
// `clients` at once on a shop; 0 when pgbench is not there.
double pgbenchTps(const QString &shop, int clients, int each)
{
    QStringList where;
    for (const QFileInfo &version : QDir(QStringLiteral("/usr/lib/postgresql")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        where << version.absoluteFilePath() + QStringLiteral("/bin");
    const QString pgbench = QStandardPaths::findExecutable(QStringLiteral("pgbench"), where);
    if (pgbench.isEmpty()) {
        std::printf("pgbench_%d_tps: pgbench is not installed\n", clients);
        return 0;
    }
    QProcess run;
    run.start(pgbench, {QStringLiteral("-n"), QStringLiteral("-f"), QStringLiteral(TAVRO_SOURCE_DIR "/bench/tills.pgbench"), QStringLiteral("-c"),
                        QString::number(clients), QStringLiteral("-j"), QString::number(std::min(clients, 2)), QStringLiteral("-t"),
                        QString::number(each), shop});
    run.waitForFinished(-1);
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(out);
    if (!m.hasMatch()) {
        std::printf("pgbench_%d_tps: pgbench failed: %s\n", clients, qPrintable(QString::fromUtf8(run.readAllStandardError()).simplified().left(300)));
        return 0;
    }
    return m.captured(1).toDouble();
}

void benchTills(const QString &folder, const QString &server)
{
    const QString till = QCoreApplication::applicationDirPath() + QStringLiteral("/tavro_till");
    constexpr int kDay = 4000;   // changes in all
    auto day = [&](const QString &shop, int tills, const std::function<void()> &prepared = {}) -> double {
        QProcess prepare;
        prepare.start(till, {QStringLiteral("prepare"), shop});
        prepare.waitForFinished(-1);
        if (prepared)
            prepared();
        QList<QProcess *> running;
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= tills; ++i) {
            auto *p = new QProcess;
            p->start(till, {QStringLiteral("run"), shop, QString::number(i), QString::number(kDay / tills), QString::number(i),
                            folder + QStringLiteral("/till%1.log").arg(i)});
            running << p;
        }
        bool ok = true;
        for (QProcess *p : std::as_const(running)) {
            ok = p->waitForFinished(-1) && p->exitCode() == 0 && ok;
            delete p;
        }
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (!ok)
            std::printf("tills: a till failed on %s\n", qPrintable(ServerLink::shownAddress(shop)));
        return kDay / seconds;
    };
    double one = 0;
    if (!server.isEmpty()) {
        for (int tills : {1, 4, 16}) {
            const QString name = QStringLiteral("tills_%1").arg(tills);
            ServerLink admin(server);
            admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name), {}, QStringLiteral("making the shop"));
            admin.run(QStringLiteral("CREATE DATABASE %1").arg(name), {}, QStringLiteral("making the shop"));
            QString shop = server;
            shop.replace(QStringLiteral("@/postgres?"), QStringLiteral("@/%1?").arg(name));
            const double perSecond = day(shop, tills);
            if (tills == 1)
                one = perSecond;
            std::printf("tills_%d_changes_per_second=%.0f ratio_to_one_till=%.2f\n", tills, perSecond, perSecond / one);
            // The server's own pace on the same shop: the same kinds of change, as pgbench runs them.
            const double tps = pgbenchTps(shop, tills, kDay / tills);
            if (tps > 0)
                std::printf("pgbench_%d_tps=%.0f tills_to_pgbench=%.2f\n", tills, tps, perSecond / tps);
            if (tills == 4) {
                // What the history costs a till: the same day on a shop whose history triggers
                // were taken away.
                const double without = day(shop, tills, [&] {
                    ServerLink link(shop);
                    for (const QString &table : History::followedTables())
                        for (const char *trigger : {"tavro_history_added", "tavro_history_changed", "tavro_history_deleted"})
                            link.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON \"%2\"").arg(QLatin1String(trigger), table).toUtf8(),
                                         QStringLiteral("taking the history away"));
                });
                std::printf("tills_4_no_history_changes_per_second=%.0f history_cost_ratio=%.2f\n", without, without / perSecond);
            }
            std::fflush(stdout);
        }
    }
    for (int copies : {1, 2}) {
        const QString shop = folder + QStringLiteral("/tills%1.db").arg(copies);
        QFile::remove(shop);
        const double perSecond = day(shop, copies);
        if (copies == 1)
            one = perSecond;
        std::printf("tills_file_%d_changes_per_second=%.0f ratio_to_one_copy=%.2f\n", copies, perSecond, perSecond / one);
        std::fflush(stdout);
    }
}

} // namespace measure
