#include "data/bulkundo.h"

#include "base/errors.h"
#include "base/wholefile.h"
#include "data/cataloguecopy.h"
#include "data/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStorageInfo>

#include <sqlite3.h>

namespace tavro {

namespace {
const QString kJournal = QStringLiteral("journal.json");
} // namespace

BulkUndo::BulkUndo(const QString &cataloguePath)
    : m_catalogue(QFileInfo(cataloguePath).absoluteFilePath()),
      m_folder(QFileInfo(cataloguePath).absoluteFilePath() + QStringLiteral(".undo"))
{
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
            QFile::remove(changes.at(i).copy);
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

void BulkUndo::finish()
{
    if (!m_current)
        return;
    QList<Change> changes = read();
    for (Change &c : changes)
        if (c.copy == m_current->copy)
            c.finished = true;
    try {
        write(changes);
    } catch (const Failure &) {
        // The change stays marked as interrupted; the next start asks about it.
    }
    m_current.reset();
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
    if (!m_current)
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
    const QList<Change> changes = read();
    if (changes.isEmpty())
        return std::nullopt;
    return changes.constLast();
}

std::optional<BulkUndo::Change> BulkUndo::interrupted() const
{
    const QList<Change> changes = read();
    for (const Change &c : changes)
        if (!c.finished)
            return c;
    return std::nullopt;
}

void BulkUndo::restore(Connection &catalogue, const Change &change)
{
    sqlite3 *from = nullptr;
    if (sqlite3_open_v2(change.copy.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(from);
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("The copy kept before \"%1\" cannot be read.").arg(change.name));
    }
    // Another program writing: wait a few seconds for it, then say so.
    const int rc = backupPages(catalogue.handle(), from, {}, nullptr, 100);
    const QString reason = QString::fromUtf8(sqlite3_errmsg(catalogue.handle()));
    sqlite3_close(from);
    if (rc != SQLITE_DONE)
        throw Failure(ErrorNo::FileBusy, QStringLiteral("The catalogue could not be put back: %1.").arg(reason));
    catalogue.noteWrite();
    // This change and every later one are gone with it.
    QList<Change> changes = read();
    while (!changes.isEmpty()) {
        const Change c = changes.takeLast();
        QFile::remove(c.copy);
        if (c.copy == change.copy)
            break;
    }
    write(changes);
}

void BulkUndo::tidy() const
{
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
}

void BulkUndo::keep(const Change &change)
{
    QList<Change> changes = read();
    for (Change &c : changes)
        if (c.copy == change.copy)
            c.finished = true;
    write(changes);
}

} // namespace tavro
