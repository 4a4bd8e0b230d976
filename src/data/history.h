#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace tavro {

class Connection;

// A history of every change to the catalogue's trading records (products, suppliers, orders,
// invoices, lots, sales), written by the catalogue itself as each statement runs: when, who,
// which record, which field, before and after. On a server, triggers running as the login that
// made the catalogue write it (nobody else may write or change it; an owner may prune it); in a
// file, triggers of each of the program's connections, with the computer's login as the person.
// A bulk change (an import, a bulk edit, Delete All) is written once, with its name and the
// number of records it changed, not once per record.
namespace History {

// How a record is named to the user: a product by its stock number ("Products A1"), any other
// record by its table and key ("Sales record 12").
QString recordName(const QString &table, qint64 key, const QString &stockNo = QString());

// The tables whose records are followed, in the catalogue's spelling.
const QStringList &followedTables();

struct Entry
{
    qint64 id = 0;
    QDateTime at;        // local time
    QString who;
    QString table;       // empty for a bulk change
    qint64 key = 0;      // the record's key (0 for a bulk change)
    QString record;      // how the record is named: a product by its stock number
    QString field;       // the field changed; the change's name for a bulk change
    QString before;
    QString after;
    QString kind;        // "Changed", "Added", "Deleted" or "Bulk change"
    qint64 rows = -1;    // records a bulk change touched (-1: not known)
};

struct Filter
{
    QString table;       // one record's history: its table and key
    qint64 key = 0;
    QString who;         // empty: everybody
    QDate from, to;      // by local date, both included; invalid: no bound
    QString kind;        // empty: every kind
    int most = 5000;
};

// Makes the history table and its triggers on a server (run by the login making the catalogue).
void prepareServer(Connection &catalogue);
// A file's history table (made once, the first time a file is opened to be written) and this
// connection's triggers.
void prepareFile(Connection &catalogue);
// Makes a file connection's triggers before its first write, when they are still to be made
// (the statements and transactions of the connection call it).
void beforeWrite(Connection &catalogue);

// Around a bulk change: the connection's own writes are not written one by one, and at the
// end one line names the change. (On a server the catalogue honours this for its owners and
// managers only: a clerk's writes are always written.)
void beginBulk(Connection &catalogue);
void endBulk(Connection &catalogue, const QString &name, qint64 rows);

// Newest first.
QList<Entry> read(Connection &catalogue, const Filter &filter);
// Everyone who appears in the history.
QStringList people(Connection &catalogue);
// Removes what is older than a day (an owner's command on a server); how many lines went.
qint64 prune(Connection &catalogue, const QDate &before);

// A file's history lines after a given one, kept while the file is put back from an earlier
// copy (which holds only the lines up to it), and written back afterwards with a line naming
// what was done: putting a file back never takes its history back.
struct Kept
{
    QList<QVariantList> rows;
};
Kept linesAfter(Connection &catalogue, qint64 lastInCopy);
void putBack(Connection &catalogue, const Kept &kept, const QString &name);

// The last line of a file's history (none when it has no history).
std::optional<qint64> lastLine(Connection &catalogue);
// Each record written after a line of a file's history, once, earliest first: its table, key,
// how it is named and the last kind of change.
QList<Entry> recordsSince(Connection &catalogue, qint64 line);

// For the bench: a catalogue made from now on gets no history (to measure what it costs).
void setMadeWithCatalogues(bool made);

} // namespace History
} // namespace tavro
