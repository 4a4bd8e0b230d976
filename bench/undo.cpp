// Undo of bulk changes: the copy kept before one, and putting a catalogue back.
#include "benchcommon.h"

namespace measure {

// What undo costs: the copy of a 100,000-product catalogue kept before a bulk change, against
// the cheapest bulk change there is (one raw UPDATE of one column of every product).
void benchUndoCopy(const QString &path, const QString &folder)
{
    const QString work = folder + QStringLiteral("/undo.db");
    const auto fresh = workingCopy(path, work);
    int value = 1;
    const auto [ours, baseline] = bench::compare(3, [&] {
        Connection c;
        c.open(work);
        BulkUndo undo(work);
        undo.begin(c, QStringLiteral("bench"));
        undo.finish(&c);   // as a bulk change ends: where the history stands is noted
    }, [&] {
        // SQLite's own online backup of the same file into another.
        Raw raw(work);
        const QByteArray target = QFile::encodeName(folder + QStringLiteral("/undo-backup.db"));
        QFile::remove(QString::fromLocal8Bit(target));
        sqlite3 *to = nullptr;
        sqlite3_open(target.constData(), &to);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", raw.db(), "main");
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(to);
        g_sink += value++;
    });
    bench::report("undo_copy_100k", ours, baseline);
    fresh();
    QDir(work + QStringLiteral(".undo")).removeRecursively();
    QFile::remove(work);
}

// Every row of every table of a catalogue, in row order, as bytes to compare.
QList<QByteArray> everyRow(const QString &catalogue)
{
    QList<QByteArray> rows;
    Raw raw(catalogue);
    QStringList tables;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw.db(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    for (const QString &table : tables) {
        const QByteArray sql = "SELECT rowid, * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        sqlite3_prepare_v2(raw.db(), sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QByteArray row = table.toUtf8();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                row += '\x1f' + QByteArray::number(sqlite3_column_type(st, c)) + ':';
                row += QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
            }
            rows.append(row);
        }
        sqlite3_finalize(st);
    }
    return rows;
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
        bytes += f.size();
    return bytes;
}

// Undo put to the test at 100,000 products: for a bulk edit, a price-list import and Delete
// All, the catalogue is kept before the change as the program keeps it, changed, and put back;
// then every row of every table is compared with the catalogue as it was.
void benchUndoRoundTrip(const QString &path, const QString &folder)
{
    const QString work = folder + QStringLiteral("/roundtrip.db");
    const QString list = folder + QStringLiteral("/wp-undo.txt");
    writePriceList(list);
    const struct
    {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"bulk_edit", [&] { editAll(work, 12, QStringLiteral("Checked by the bench")); }},
        {"price_list_import", [&] { importPriceList(work, list, QStringLiteral("Acme Lighting Co."), QStringLiteral("12/12/26 wp-undo.txt")); }},
        {"delete_all", [&] { deleteAll(work); }},
    };
    for (const auto &kind : changes) {
        QFile::remove(work);
        QDir(work + QStringLiteral(".undo")).removeRecursively();
        QFile::copy(path, work);
        const QList<QByteArray> before = everyRow(work);
        Connection c;
        c.open(work);
        BulkUndo undo(work);
        QElapsedTimer t;
        t.start();
        undo.begin(c, QString::fromLatin1(kind.name));
        const double copyMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        kind.change();
        undo.finish();
        const double changeMs = double(t.nsecsElapsed()) / 1e6;
        const qsizetype changed = everyRow(work) != before;
        const double spaceMb = folderBytes(undo.folder()) / 1048576.0;
        t.restart();
        undo.restore(c, *undo.last());
        const double restoreMs = double(t.nsecsElapsed()) / 1e6;
        c.close();
        const QList<QByteArray> after = everyRow(work);
        qsizetype differing = std::abs(after.size() - before.size());
        for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i)
            differing += after[i] != before[i];
        std::printf("undo_roundtrip_100k change=%s rows_compared=%lld differing=%lld changed_by_it=%s copy_ms=%.0f change_ms=%.0f "
                    "restore_ms=%.0f undo_space_mb=%.1f catalogue_mb=%.1f\n",
                    kind.name, static_cast<long long>(before.size()), static_cast<long long>(differing), changed ? "yes" : "no",
                    copyMs, changeMs, restoreMs, spaceMb, QFileInfo(work).size() / 1048576.0);
        std::fflush(stdout);
    }
    QFile::remove(work);
    QFile::remove(list);
    QDir(work + QStringLiteral(".undo")).removeRecursively();
}

} // namespace measure
