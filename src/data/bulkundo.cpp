#include "data/bulkundo.h"

#include "base/errors.h"
#include "base/wholefile.h"
#include "data/cataloguecopy.h"
#include "data/connection.h"
#include "data/history.h"
#include "data/serverlink.h"
#include "data/serverundo.h"
#include "data/schema.h"
#include "data/statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDataStream>
#include <QSet>
#include <QStorageInfo>

#include <cstring>
#include <sqlite3.h>

namespace tavro {

namespace {
const QString kJournal = QStringLiteral("journal.json");
// Beside each copy: the fingerprint of the catalogue as the change left it.
QString fingerprintFile(const QString &copy) { return copy + QStringLiteral(".after"); }
// What the file beside a copy starts with when it holds the history's last line at the change's end.
constexpr char kHistoryMark[] = "history ";
// A few bytes made when the change begins, written over in place when its end cannot be noted in
// the journal: on a full disk a file's own bytes can still be written where a new file cannot.
QString endNoteFile(const QString &copy) { return copy + QStringLiteral(".end"); }
constexpr qsizetype kEndNoteBytes = 64;
constexpr char kEndReached[] = "ended";

// The files that go with an undo copy.
void removeCopy(const QString &copy)
{
    QFile::remove(copy);
    QFile::remove(fingerprintFile(copy));
    QFile::remove(endNoteFile(copy));
}
} // namespace

BulkUndo::BulkUndo(const QString &cataloguePath)
    : m_catalogue(QFileInfo(cataloguePath).absoluteFilePath()),
      m_folder(QFileInfo(cataloguePath).absoluteFilePath() + QStringLiteral(".undo")),
      m_onServer(ServerLink::isServerAddress(cataloguePath))
{
    if (m_onServer) {
        m_catalogue = cataloguePath;
        m_folder.clear();
    }
}

QList<BulkUndo::Change> BulkUndo::read() const
{
    QList<Change> out;
    QFile file(QDir(m_folder).filePath(kJournal));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // A journal that does not read is no journal: nothing to undo, nothing lost.
    const QJsonArray entries = QJsonDocument::fromJson(file.read(1 << 20)).array();
    for (const QJsonValue &v : entries) {
        const QJsonObject o = v.toObject();
        Change c;
        c.name = o.value(QStringLiteral("name")).toString();
        c.started = QDateTime::fromString(o.value(QStringLiteral("started")).toString(), Qt::ISODate);
        c.copy = QDir(m_folder).filePath(QFileInfo(o.value(QStringLiteral("copy")).toString()).fileName());
        c.finished = o.value(QStringLiteral("finished")).toBool();
        c.done = qint64(o.value(QStringLiteral("done")).toDouble(-1));
        c.total = qint64(o.value(QStringLiteral("total")).toDouble(-1));
        if (!c.name.isEmpty() && QFileInfo::exists(c.copy))
            out.append(c);
    }
    return out;
}

void BulkUndo::write(const QList<Change> &changes) const
{
    QJsonArray entries;
    for (const Change &c : changes)
        entries.append(QJsonObject{{QStringLiteral("name"), c.name},
                                   {QStringLiteral("started"), c.started.toString(Qt::ISODate)},
                                   {QStringLiteral("copy"), QFileInfo(c.copy).fileName()},
                                   {QStringLiteral("finished"), c.finished},
                                   {QStringLiteral("done"), double(c.done)},
                                   {QStringLiteral("total"), double(c.total)}});
    try {
        writeWholeFile(QDir(m_folder).filePath(kJournal), QJsonDocument(entries).toJson());
    } catch (const Failure &f) {
        throw Failure(ErrorNo::FileBusy, QStringLiteral("The undo journal cannot be written. ") + f.description());
    }
}

void BulkUndo::prune(QList<Change> &changes, qint64 catalogueSize) const
{
    qint64 room = std::max<qint64>(catalogueSize, 1) * kRoomFactor;
    qint64 used = 0;
    for (int i = int(changes.size()) - 1; i >= 0; --i) {
        used += QFileInfo(changes.at(i).copy).size();
        const bool tooMany = int(changes.size()) - i > kKept;
        if (tooMany || (used > room && i < changes.size() - 1)) {
            removeCopy(changes.at(i).copy);
            changes.removeAt(i);
        }
    }
}

bool BulkUndo::begin(Connection &catalogue, const QString &name, QString *why)
{
    auto fail = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // A catalogue on a server keeps the rows' before-images itself.
    if (catalogue.isServer()) {
        try {
            Change change;
            change.name = name;
            change.started = QDateTime::currentDateTime();
            change.serverChange = ServerUndo::begin(catalogue, name);
            m_current = change;
            m_serverConnection = &catalogue;
            return true;
        } catch (const Failure &f) {
            return fail(f.description());
        }
    }
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(m_folder));
    tidy();
    const qint64 size = QFileInfo(m_catalogue).size() + QFileInfo(m_catalogue + QStringLiteral("-wal")).size();
    const QStorageInfo disk(m_folder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < size + (16 << 20))
        return fail(QStringLiteral("the disk has %1 MB free and a copy of the catalogue needs %2 MB")
                        .arg(disk.bytesAvailable() >> 20).arg((size >> 20) + 16));
    Change change;
    change.name = name;
    change.started = QDateTime::currentDateTime();
    change.copy = QDir(m_folder).filePath(QStringLiteral("before-%1.db").arg(change.started.toString(QStringLiteral("yyyyMMdd-hhmmsszzz"))));
    try {
        copyCatalogue(catalogue, change.copy);
        QFile note(endNoteFile(change.copy));
        if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
            note.write(QByteArray(kEndNoteBytes, ' '));
        note.close();
        QList<Change> changes = read();
        changes.append(change);
        prune(changes, size);
        write(changes);
    } catch (const Failure &f) {
        QFile::remove(change.copy);
        return fail(f.description());
    }
    m_current = change;
    m_lastNoted = 0;
    return true;
}

namespace {
// Every row of every table as a 64-bit hash of its values, by table and row key.
using Fingerprint = QHash<QString, QHash<qint64, quint64>>;

Fingerprint fingerprintOf(Connection &c)
{
    Fingerprint print;
    sqlite3 *db = c.handle();
    for (const QString &table : c.tables()) {
        const QByteArray sql = "SELECT rowid, * FROM " + Schema::quoteIdentifier(table).toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            continue;
        }
        QHash<qint64, quint64> &rows = print[table];
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Eight bytes at a time, the same on every machine (the file may be read on another).
            quint64 h = 1469598103934665603ULL;
            const auto mix = [&h](const void *data, int size) {
                const auto *b = static_cast<const unsigned char *>(data);
                int i = 0;
                for (; i + 8 <= size; i += 8) {
                    quint64 word;
                    std::memcpy(&word, b + i, 8);
                    h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
                    h ^= h >> 29;
                }
                for (; i < size; ++i)
                    h = (h ^ b[i]) * 1099511628211ULL;
                h = (h ^ quint64(size)) * 0x9E3779B97F4A7C15ULL;
            };
            for (int i = 1; i < columns; ++i) {
                // Numbers as they are kept: turning them into text would cost more than the rest.
                const int type = sqlite3_column_type(st, i);
                mix(&type, sizeof type);
                if (type == SQLITE_INTEGER) {
                    const qint64 v = sqlite3_column_int64(st, i);
                    mix(&v, sizeof v);
                } else if (type == SQLITE_FLOAT) {
                    const double v = sqlite3_column_double(st, i);
                    mix(&v, sizeof v);
                } else if (type != SQLITE_NULL) {
                    const void *bytes = type == SQLITE_BLOB ? sqlite3_column_blob(st, i) : sqlite3_column_text(st, i);
                    mix(bytes, sqlite3_column_bytes(st, i));
                }
            }
            rows.insert(sqlite3_column_int64(st, 0), h);
        }
        sqlite3_finalize(st);
    }
    return print;
}
} // namespace

namespace {
// Calls `differs(table, key, gone)` for every row that is not the same in `now` as in `then`:
// changed or added (gone false), or no longer there (gone true).
template <class Differs>
void forEachDifference(const Fingerprint &then, const Fingerprint &now, const Differs &differs)
{
    for (auto t = now.cbegin(); t != now.cend(); ++t) {
        const QHash<qint64, quint64> before = then.value(t.key());
        for (auto r = t->cbegin(); r != t->cend(); ++r)
            if (!before.contains(r.key()) || before.value(r.key()) != r.value())
                differs(t.key(), r.key(), false);
        for (auto r = before.cbegin(); r != before.cend(); ++r)
            if (!t->contains(r.key()))
                differs(t.key(), r.key(), true);
    }
}
} // namespace

QStringList BulkUndo::writtenSince(Connection &catalogue, const Change &change, int most, int *all) const
{
    if (change.serverChange)
        return ServerUndo::changedSince(catalogue, change.serverChange, most, all);
    if (all)
        *all = 0;
    QFile file(fingerprintFile(change.copy));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.peek(qstrlen(kHistoryMark)) == kHistoryMark) {
        bool read = false;
        const qint64 mark = file.readAll().mid(qstrlen(kHistoryMark)).toLongLong(&read);
        if (!read)
            return {};
        // The records whose history goes on after the change ended, each once, earliest first.
        const QList<History::Entry> since = History::recordsSince(catalogue, mark);
        QStringList names;
        for (const History::Entry &e : since) {
            if (names.size() >= most)
                break;
            if (e.kind == QLatin1String("Deleted"))
                names << QStringLiteral("%1 record %2 (deleted)").arg(e.table).arg(e.key);
            else if (e.table == QLatin1String("Products") && e.record.startsWith(QLatin1String("Products ")))
                names << QStringLiteral("product ") + e.record.mid(9);
            else
                names << QStringLiteral("%1 record %2").arg(e.table).arg(e.key);
        }
        if (all)
            *all = int(since.size());
        return names;
    }
    Fingerprint then;
    QDataStream in(&file);
    in >> then;
    if (in.status() != QDataStream::Ok)
        return {};
    const Fingerprint now = fingerprintOf(catalogue);
    QStringList names;
    int count = 0;
    forEachDifference(then, now, [&](const QString &table, qint64 key, bool gone) {
        ++count;
        if (names.size() >= most)
            return;
        if (gone) {   // deleted since: nothing left to name it by
            names.append(QStringLiteral("%1 record %2 (deleted)").arg(table).arg(key));
            return;
        }
        QString name = QStringLiteral("%1 record %2").arg(table).arg(key);
        if (table.compare(QLatin1String("Products"), Qt::CaseInsensitive) == 0) {
            try {
                StatementRun stock(catalogue, QStringLiteral("SELECT StockNo FROM Products WHERE rowid = ?"), {key},
                                   QStringLiteral("naming a product"));
                if (stock.next() && !stock.value(0).toString().isEmpty())
                    name = QStringLiteral("product ") + stock.value(0).toString();
            } catch (const Failure &) {
            }
        }
        names.append(name);
    });
    if (all)
        *all = count;
    return names;
}

namespace {
// The fingerprint of the catalogue as an undo copy holds it; none when the copy cannot be read.
std::optional<Fingerprint> fingerprintOfCopy(const QString &copyPath)
{
    try {
        Connection copy;
        copy.open(copyPath, Connection::Access::ReadOnlySource);
        return fingerprintOf(copy);
    } catch (const Failure &) {
        return std::nullopt;
    }
}
} // namespace

qint64 BulkUndo::changedRecords(Connection &catalogue, const Change &change) const
{
    if (change.serverChange)
        return -1;
    const std::optional<Fingerprint> before = fingerprintOfCopy(change.copy);
    if (!before)
        return -1;
    qint64 changed = 0;
    forEachDifference(*before, fingerprintOf(catalogue), [&changed](const QString &, qint64, bool) { ++changed; });
    return changed;
}

void BulkUndo::finish(Connection *catalogue)
{
    if (!m_current)
        return;
    if (m_current->serverChange) {
        Connection *c = catalogue ? catalogue : m_serverConnection;
        if (c && c->isOpen())
            ServerUndo::finish(*c, m_current->serverChange);
        m_current.reset();
        return;
    }
    if (catalogue && catalogue->isOpen()) {
        try {
            // Where the catalogue's history stands now: what is written after it was written
            // since the change. Only a catalogue without a history gets a fingerprint of every
            // row instead (which costs a reading of them all).
            QByteArray bytes;
            if (const std::optional<qint64> mark = History::lastLine(*catalogue)) {
                bytes = kHistoryMark + QByteArray::number(*mark);
            } else {
                QDataStream out(&bytes, QIODevice::WriteOnly);
                out << fingerprintOf(*catalogue);
            }
            writeWholeFile(fingerprintFile(m_current->copy), bytes);
        } catch (const Failure &) {
            // Undo then cannot tell what was written since; it still asks as ever.
        }
    }
    QList<Change> changes = read();
    for (Change &c : changes)
        if (c.copy == m_current->copy)
            c.finished = true;
    try {
        write(changes);
    } catch (const Failure &) {
        // The change stays marked as interrupted, and the next start asks about it; the note
        // made for this says why, so that it is not taken for a program that stopped.
        QFile note(endNoteFile(m_current->copy));
        if (note.open(QIODevice::ReadWrite))
            note.write(QByteArray(kEndReached).leftJustified(kEndNoteBytes, ' '));
    }
    m_current.reset();
}

std::optional<QPair<qint64, qint64>> BulkUndo::productsAddedAndChanged(Connection &catalogue) const
{
    if (!m_current || m_current->serverChange)
        return std::nullopt;
    const std::optional<Fingerprint> before = fingerprintOfCopy(m_current->copy);
    if (!before)
        return std::nullopt;
    qint64 added = 0, changed = 0;
    forEachDifference(*before, fingerprintOf(catalogue), [&](const QString &table, qint64 key, bool gone) {
        if (gone || table.compare(QLatin1String("Products"), Qt::CaseInsensitive) != 0)
            return;
        const auto t = before->constFind(table);
        if (t == before->cend() || !t->contains(key))
            ++added;
        else
            ++changed;
    });
    return QPair<qint64, qint64>(added, changed);
}

QString BulkUndo::Change::progressText() const
{
    if (done < 0)
        return QString();
    return total >= 0 ? QStringLiteral("It had got through %1 of %2.").arg(done).arg(total)
                      : QStringLiteral("It had got through %1.").arg(done);
}

void BulkUndo::progress(qint64 done, qint64 total)
{
    if (!m_current || m_current->serverChange)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastNoted < 1000)
        return;
    m_lastNoted = now;
    QList<Change> changes = read();
    for (Change &c : changes)
        if (c.copy == m_current->copy) {
            c.done = done;
            c.total = total;
        }
    try {
        write(changes);
    } catch (const Failure &) {
        // Only the note of how far it got is missing.
    }
}

std::optional<BulkUndo::Change> BulkUndo::last() const
{
    if (m_onServer) {
        Connection c;
        c.open(m_catalogue);
        const std::optional<ServerUndo::Change> found = ServerUndo::last(c);
        if (!found)
            return std::nullopt;
        Change change;
        change.name = found->name;
        change.started = found->started;
        change.finished = true;
        change.serverChange = found->id;
        return change;
    }
    const QList<Change> changes = read();
    if (changes.isEmpty())
        return std::nullopt;
    return changes.constLast();
}

std::optional<BulkUndo::Change> BulkUndo::interrupted() const
{
    // On a server, what a stopped program had committed stays, and what it had not is gone.
    if (m_onServer)
        return std::nullopt;
    const QList<Change> changes = read();
    for (Change c : changes)
        if (!c.finished) {
            QFile note(endNoteFile(c.copy));
            if (note.open(QIODevice::ReadOnly) && note.read(kEndNoteBytes).trimmed() == kEndReached)
                c.endNote = QStringLiteral("the undo journal could not be written; the disk may have been full");
            return c;
        }
    return std::nullopt;
}

void BulkUndo::restore(Connection &catalogue, const Change &change)
{
    if (change.serverChange) {
        ServerUndo::restore(catalogue, change.serverChange);
        return;
    }
    sqlite3 *from = nullptr;
    if (sqlite3_open_v2(change.copy.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(from);
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("The copy kept before \"%1\" cannot be read.").arg(change.name));
    }
    // The history written since the copy stays: it is kept aside and written back.
    qint64 lastInCopy = 0;
    if (sqlite3_stmt *st = nullptr; sqlite3_prepare_v2(from, "SELECT max(id) FROM tavro_history", -1, &st, nullptr) == SQLITE_OK) {
        if (sqlite3_step(st) == SQLITE_ROW)
            lastInCopy = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    History::Kept history;
    try {
        history = History::linesAfter(catalogue, lastInCopy);
    } catch (const Failure &) {
        sqlite3_close(from);
        throw;
    }
    // Another program writing: wait a few seconds for it, then say so.
    const int rc = backupPages(catalogue.handle(), from, {}, nullptr, 100);
    const QString reason = QString::fromUtf8(sqlite3_errmsg(catalogue.handle()));
    sqlite3_close(from);
    if (rc != SQLITE_DONE)
        throw Failure(ErrorNo::FileBusy, QStringLiteral("The catalogue could not be put back: %1.").arg(reason));
    catalogue.noteWrite();
    try {
        History::putBack(catalogue, history, QStringLiteral("Undo %1").arg(change.name));
    } catch (const Failure &f) {
        ReportError(QStringLiteral("(Module) BulkUndo::Sub KeepHistory"), f.number(), f.description());
    }
    // This change and every later one are gone with it.
    QList<Change> changes = read();
    while (!changes.isEmpty()) {
        const Change c = changes.takeLast();
        removeCopy(c.copy);
        if (c.copy == change.copy)
            break;
    }
    write(changes);
}

void BulkUndo::tidy() const
{
    if (m_onServer)
        return;
    if (!QFileInfo(m_folder).isDir())
        return;
    removeStaleCopies(m_folder);
    QSet<QString> named;
    for (const Change &c : read())
        named.insert(QFileInfo(c.copy).fileName());
    // A copy another copy of the program has just made is named in the journal a moment
    // later: only one left unnamed for a while is a leftover.
    const QDateTime settled = QDateTime::currentDateTime().addSecs(-120);
    const QFileInfoList copies = QDir(m_folder).entryInfoList({QStringLiteral("before-*.db")}, QDir::Files);
    for (const QFileInfo &copy : copies)
        if (!named.contains(copy.fileName()) && copy.lastModified() < settled)
            QFile::remove(copy.absoluteFilePath());
    for (const QFileInfo &print : QDir(m_folder).entryInfoList({QStringLiteral("before-*.db.after")}, QDir::Files))
        if (!QFileInfo::exists(print.absoluteFilePath().chopped(6)))
            QFile::remove(print.absoluteFilePath());
}

void BulkUndo::keep(const Change &change)
{
    if (change.serverChange)
        return;
    QList<Change> changes = read();
    for (Change &c : changes)
        if (c.copy == change.copy)
            c.finished = true;
    write(changes);
}

} // namespace tavro
