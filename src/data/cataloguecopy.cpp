#include "data/cataloguecopy.h"

#include "base/errors.h"
#include "base/settings.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace tavro {

namespace {
Failure cannotSave(const QString &target, const QString &why)
{
    return Failure(ErrorNo::DatabaseError, QStringLiteral("The catalogue could not be saved as \"%1\": %2").arg(target, why));
}

// A file about to be replaced may have a log, its shared memory or a journal beside it (left
// by a program that had it open). Renamed into place with them there, the copy would have the
// old log played into it. When another program has that file open, nothing is replaced; else
// its log is folded into it and the side files go, before the copy takes its place.
void clearSideFiles(const QString &target)
{
    const QStringList parts{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    bool any = false;
    for (const QString &part : parts)
        any = any || QFileInfo::exists(target + part);
    if (!any)
        return;
    if (isCatalogueOpenHere(target))
        throw cannotSave(target, QStringLiteral("that catalogue is open in this program. Close its windows or choose another name."));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        // Leaving WAL needs the file to itself: another program using it makes this busy.
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        const int code = sqlite3_errcode(db) & 0xff;
        sqlite3_close(db);
        if (rc != SQLITE_OK && (code == SQLITE_BUSY || code == SQLITE_LOCKED))
            throw cannotSave(target, QStringLiteral("another program is using that file. Close it there or choose another name."));
    } else {
        sqlite3_close(db);
    }
    for (const QString &part : parts)
        if (QFileInfo::exists(target + part) && !QFile::remove(target + part))
            throw cannotSave(target, QStringLiteral("the file %1 beside it cannot be removed.").arg(QFileInfo(target + part).fileName()));
}
} // namespace

int backupPages(sqlite3 *to, sqlite3 *from, const std::function<bool(int, int)> &progress, bool *stopped, int busyWaits)
{
    if (stopped)
        *stopped = false;
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return sqlite3_errcode(to);
    int rc = SQLITE_OK;
    int waits = 0;
    // A few hundred pages at a time, so a window can show progress and other windows go on.
    while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (progress && !progress(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup), sqlite3_backup_pagecount(backup))) {
            if (stopped)
                *stopped = true;
            break;
        }
        if (rc != SQLITE_OK) {
            if (busyWaits >= 0 && ++waits > busyWaits)
                break;
            sqlite3_sleep(20);
        }
    }
    sqlite3_backup_finish(backup);
    return rc;
}

void removeStaleCopies(const QString &folder)
{
    // ".<name>.<pid>.XXXXXX": a copy under way names the program that makes it; SQLite's own
    // files beside it (its journal, a log and its shared memory) go with it.
    static const QRegularExpression partial(QStringLiteral(R"(^\..+\.(\d+)\.[A-Za-z0-9]{6}(-journal|-wal|-shm)?$)"));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = partial.match(name);
        if (!m.hasMatch())
            continue;
        // Only a program that is gone: this one's own copies may be under way still.
        const qint64 pid = m.captured(1).toLongLong();
        if (pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(QDir(folder).filePath(name));
    }
}

namespace {
const QString kCopies = QStringLiteral("Copies");
const QString kFolders = QStringLiteral("Folders");
constexpr int kFoldersKept = 30;

// Notes a folder a copy is about to be made in, before the copy starts: a program killed in the
// middle leaves its partial copy there, and the next start looks for it.
void rememberCopyFolder(const QString &folder)
{
    QStringList folders = Settings::get(kCopies, kFolders).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (folders.contains(folder))
        return;
    folders.prepend(folder);
    while (folders.size() > kFoldersKept)
        folders.removeLast();
    Settings::save(kCopies, kFolders, folders.join(QLatin1Char('\n')));
    Settings::sync();
}
} // namespace

void removeStaleCopiesWhereCopiesWereMade()
{
    Settings::sync();   // what another copy of the program noted meanwhile
    const QStringList folders = Settings::get(kCopies, kFolders).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &folder : folders)
        if (QFileInfo(folder).isDir())
            removeStaleCopies(folder);
}

void copyCatalogue(Connection &source, const QString &target, const std::function<bool(int, int)> &progress)
{
    if (!source.isOpen())
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("The catalogue is not open."));
    const QFileInfo to(target);
    const QString folder = to.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw cannotSave(target, QStringLiteral("the folder does not exist."));
    if (to.exists() && QFileInfo(source.path()).canonicalFilePath() == to.canonicalFilePath())
        throw cannotSave(target, QStringLiteral("that is the catalogue itself. Choose another name."));
    // The catalogue's log, its shared memory and its journal are part of it: writing over one
    // of them would lose or damage what is saved.
    const QFileInfo catalogue(source.path());
    const QString targetInFolder = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/') + to.fileName();
    for (const char *part : {"-wal", "-shm", "-journal"})
        if (targetInFolder == catalogue.absoluteDir().canonicalPath() + QLatin1Char('/') + catalogue.fileName() + QLatin1String(part))
            throw cannotSave(target, QStringLiteral("that file belongs to the open catalogue. Choose another name."));

    // Copies that a program stopped part-way left here go first.
    removeStaleCopies(folder);
    rememberCopyFolder(QFileInfo(folder).absoluteFilePath());
    // A temporary file in the target's own folder, so the final rename stays on one disk; its
    // name carries this program's id, so that a later run knows it for a leftover.
    QTemporaryFile temporary(folder + QStringLiteral("/.") + to.fileName() + QLatin1Char('.')
                             + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(true);
    if (!temporary.open())
        throw cannotSave(target, QStringLiteral("nothing can be written in the folder \"%1\" (%2).").arg(folder, temporary.errorString()));
    temporary.close();

    if (source.isServer()) {
        // From a server: a new catalogue file gets every record, table by table.
        try {
            Connection copy;
            copy.open(temporary.fileName());
            copyCatalogueRecords(source, copy, progress);
            // The copy is a plain file on its own: no log beside it.
            StatementRun(copy, QStringLiteral("PRAGMA journal_mode=DELETE"), {}, QStringLiteral("finishing the copy"));
        } catch (const Failure &f) {
            throw cannotSave(target, f.description());
        }
    } else {
        sqlite3 *copy = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(temporary.fileName()).constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString why = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QStringLiteral("out of memory");
            sqlite3_close(copy);
            throw cannotSave(target, why);
        }
        auto fail = [&](const QString &why) {
            sqlite3_close(copy);
            return cannotSave(target, why);
        };
        // The copy is of no use until it is whole, so SQLite's commits into it are not each
        // waited for on the disk (the pages', its journal's, the plain log's below): the whole
        // file is synced once, before it takes its name.
        sqlite3_exec(copy, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        bool stopped = false;
        const int rc = backupPages(copy, source.handle(), progress, &stopped);
        if (stopped)
            throw fail(QStringLiteral("saving was stopped; nothing was written there."));
        if (rc != SQLITE_DONE) {
            const QString why = rc == SQLITE_FULL ? QStringLiteral("the disk is full.") : QString::fromUtf8(sqlite3_errmsg(copy));
            throw fail(why);
        }
        // The copy is a plain file on its own: no log beside it.
        sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        if (sqlite3_close(copy) != SQLITE_OK)
            throw cannotSave(target, QStringLiteral("the copy could not be completed."));
        const int fd = ::open(QFile::encodeName(temporary.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            throw cannotSave(target, error == ENOSPC ? QStringLiteral("the disk is full.") : QString::fromLocal8Bit(strerror(error)));
    }
    if (progress)
        progress(1, 1);
    // Into place in one step; the old file of that name goes only when the new one is whole,
    // and without a log of its own left beside it.
    clearSideFiles(to.absoluteFilePath());
    if (::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(to.absoluteFilePath()).constData()) != 0)
        throw cannotSave(target, QString::fromLocal8Bit(strerror(errno)));
    temporary.setAutoRemove(false);
    QFile::setPermissions(to.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

namespace {
constexpr int kCopyPage = 5000;
} // namespace

void copyCatalogueRecords(Connection &source, Connection &target, const std::function<bool(int done, int total)> &progress)
{
    const QString doing = QStringLiteral("copying the catalogue");
    const QStringList tables = Schema::tableNames();
    auto count = [&](Connection &c, const QString &table) {
        StatementRun q(c, QStringLiteral("SELECT count(*) FROM %1").arg(Schema::quoteIdentifier(table)), {}, doing);
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    for (const QString &table : tables)
        if (count(target, table) > 0)
            throw Failure(ErrorNo::ObjectOpen, QStringLiteral("%1 already holds a catalogue with records; a copy goes into an empty one only.")
                                                   .arg(target.path()));
    Transaction copy(target, doing);
    int done = 0;
    for (const QString &table : tables) {
        // The columns both have, in the source's order.
        QStringList names;
        const ColumnList &into = target.columns(table);
        for (const ColumnInfo &c : source.columns(table).all())
            if (into.find(c.name))
                names << Schema::quoteIdentifier(c.name);
        const QString list = names.join(QStringLiteral(", "));
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Schema::quoteIdentifier(table), list, marks.join(QLatin1Char(',')));
        // Read a page at a time by the table's key, so that a server's rows never all sit in memory.
        QString key;
        for (const ColumnInfo &c : source.columns(table).all())
            if (c.kind == ColumnKind::Key)
                key = c.name;
        const int keyAt = int(names.indexOf(Schema::quoteIdentifier(key)));
        if (key.isEmpty() || keyAt < 0)
            throw Failure(ErrorNo::NotACatalogue, QStringLiteral("The table %1 has no key to copy it by.").arg(table));
        const QString page = QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3 LIMIT %4")
                                 .arg(list, Schema::quoteIdentifier(table), Schema::quoteIdentifier(key))
                                 .arg(kCopyPage);
        qint64 after = std::numeric_limits<qint64>::min();
        while (true) {
            StatementRun rows(source, page, {after}, doing);
            int read = 0;
            while (rows.next()) {
                QVariantList values;
                values.reserve(names.size());
                for (int i = 0; i < names.size(); ++i)
                    values << rows.value(i);
                after = values.at(keyAt).toLongLong();
                StatementRun(target, insert, values, doing);
                ++read;
            }
            if (read < kCopyPage)
                break;
        }
        if (target.isServer()) {
            // Keys given by the copy: the server's own count goes on after the highest.
            for (const ColumnInfo &c : into.all())
                if (c.kind == ColumnKind::Key)
                    StatementRun(target, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), coalesce(max(%3), 0) + 1, false) FROM %1")
                                             .arg(Schema::quoteIdentifier(table), c.name, Schema::quoteIdentifier(c.name)),
                                 {}, doing);
        }
        if (count(source, table) != count(target, table))
            throw Failure(ErrorNo::DatabaseError, QStringLiteral("The copy of the table %1 does not hold as many records as the catalogue; "
                                                                 "nothing was copied.").arg(table));
        if (progress && !progress(++done, int(tables.size())))
            throw Failure(ErrorNo::DatabaseError, QStringLiteral("The copy was stopped; nothing was copied."));
    }
    copy.commit();
    target.noteWrite();
}

} // namespace tavro
