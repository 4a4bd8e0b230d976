#include "data/countahead.h"

#include "data/connection.h"
#include "data/schema.h"
#include "data/serverlink.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace tavro::CountAhead {
namespace {

struct Ahead
{
    QString table;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;    // the worker has opened the file, or given up
    bool done = false;      // the count is made, or given up
    bool stopped = false;   // nobody wants the count any more
    sqlite3 *db = nullptr;  // the worker's connection, once the file proved fit to count
    std::optional<CatalogueFileId> id;
    std::optional<qint64> rows;
    qint64 version = -1;    // the connection's data version when it counted

    ~Ahead()
    {
        {
            std::lock_guard lock(mutex);
            stopped = true;
            if (db)
                sqlite3_interrupt(db);
        }
        if (worker.joinable())
            worker.join();
        sqlite3_close(db);
        if (id)
            releaseOpenHere(*id);
    }
};

// The count under way. Connections may be opened by other threads (an import's, a report's),
// and they settle() too. It is dropped before the application's statics go (it releases its
// file from the list of files open here, which is one of them).
std::mutex currentLock;
Ahead *current = nullptr;

std::optional<qint64> single(sqlite3 *db, const char *sql, QByteArray *text = nullptr)
{
    sqlite3_stmt *st = nullptr;
    std::optional<qint64> value;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        value = sqlite3_column_int64(st, 0);
        if (text)
            *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return value;
}

void count(Ahead &a, const QString &path)
{
    sqlite3 *db = nullptr;
    // Whether to go on.
    const auto tellOpened = [&](bool fit) {
        std::lock_guard lock(a.mutex);
        a.opened = true;
        a.done = !fit;
        if (fit)
            a.db = db;
        a.changed.notify_all();
        return fit && !a.stopped;
    };
    // Only a catalogue kept with a write-ahead log is read beside the program's connections: a
    // reader of one kept with a rollback journal would make their writes wait.
    QByteArray mode;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || !single(db, "PRAGMA journal_mode", &mode) || mode != "wal") {
        sqlite3_close(db);
        tellOpened(false);
        return;
    }

    a.id = holdOpenHere(path);
    if (!tellOpened(true))
        return;
    const QByteArray sql = "SELECT count(*) FROM " + Schema::quoteIdentifier(a.table).toUtf8();
    std::optional<qint64> rows, version;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        rows = single(db, sql.constData());
        version = single(db, "PRAGMA data_version");
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    std::lock_guard lock(a.mutex);
    if (rows && version) {
        a.rows = rows;
        a.version = *version;
    }
    a.done = true;
    a.changed.notify_all();
}

} // namespace

void start(const QString &path, const QString &table)
{
    drop();
    if (path.isEmpty() || ServerLink::isServerAddress(path))
        return;
    // A file the program will open for reading only is opened in a way of its own (see
    // Connection::open); it is counted as always.
    const QFileInfo file(path);
    if (!file.isFile() || ::access(QFile::encodeName(path).constData(), W_OK) != 0
        || ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0)
        return;
    Connection::setUpEngine();
    static const bool dropsAtExit = [] {
        qAddPostRoutine(drop);
        return true;
    }();
    Q_UNUSED(dropsAtExit);
    auto *started = new Ahead;
    started->table = table;
    std::lock_guard lock(currentLock);
    current = started;
    started->worker = std::thread([started, path] { count(*started, path); });
}

std::optional<int> take(Connection &connection, const QString &table)
{
    std::unique_ptr<Ahead> a;
    {
        std::lock_guard lock(currentLock);
        if (!current || current->table.compare(table, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        a.reset(std::exchange(current, nullptr));
    }
    a->worker.join();
    if (!a->rows || !a->id || connection.fileId() != a->id)
        return std::nullopt;
    // The counting connection sees a commit made by any other since it counted (the program's
    // own connections included): none, and the count is the file's now.
    const std::optional<qint64> now = single(a->db, "PRAGMA data_version");
    if (!now || *now != a->version || *a->rows > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*a->rows);
}

void drop()
{
    std::unique_ptr<Ahead> a;
    {
        std::lock_guard lock(currentLock);
        a.reset(std::exchange(current, nullptr));
    }
}

namespace {
// Waits until the count under way, if any, has got as far as `reached` says.
void waitUntil(bool Ahead::*reached)
{
    std::lock_guard lock(currentLock);
    if (!current)
        return;
    std::unique_lock wait(current->mutex);
    current->changed.wait(wait, [reached] { return current->*reached; });
}
} // namespace

void settle() { waitUntil(&Ahead::opened); }

void waitForCount() { waitUntil(&Ahead::done); }

} // namespace tavro::CountAhead
