#pragma once

#include "import/slotcutter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tavro {

// The rows of one table of another database, each row's values as text slots (a null as
// empty text), with the table's field names.
class TableRows : public RecordSource
{
public:
    virtual QStringList fields() const = 0;
    virtual qint64 rowCount() const = 0;
    // Back to the first row (after a look at the first rows, before they are merged).
    virtual void rewind() = 0;
};

// Another database to import products from: an Access file or one of our own catalogues.
class DatabaseSource
{
public:
    virtual ~DatabaseSource() = default;
    // Every table in the file's own order, system tables included. Failure when unreadable.
    // `keepGoing` as for rows().
    virtual QStringList tables(const std::function<bool()> &keepGoing = {}) = 0;
    // A table's rows, read and checked before anything is merged. `keepGoing` is called now
    // and then during long reads; false stops the reading (Failure with an empty message).
    virtual std::unique_ptr<TableRows> rows(const QString &table, const std::function<bool()> &keepGoing) = 0;
    // A system table: listed, never imported.
    static bool isSystemTable(const QString &name) { return name.toUpper().contains(QStringLiteral("MSYS")); }

    // The source for a file: an Access file (read through mdbtools in a child process) or a
    // catalogue file. Failure with a message for the user when it is neither.
    static std::unique_ptr<DatabaseSource> open(const QString &path);
};

// An Access file, read by the mdbtools programs in a child process with a time and memory
// limit: a damaged file may crash or hang them, and that must never take the program along.
class AccessFile : public DatabaseSource
{
public:
    explicit AccessFile(const QString &path);
    ~AccessFile() override;
    QStringList tables(const std::function<bool()> &keepGoing = {}) override;
    std::unique_ptr<TableRows> rows(const QString &table, const std::function<bool()> &keepGoing) override;

    // How long one reading may take before it is stopped (tests shorten it).
    static void setTimeLimit(int milliseconds);
    static int timeLimit();
    // The most a table's export may write to the disk (a damaged file can make the reader
    // loop); 0 for the default, twenty times the Access file's size and at least 256 MB.
    static void setOutputLimit(qint64 bytes);
    // The memory a reading may take.
    static constexpr qint64 kMemoryLimit = 768LL << 20;

    // What the file's first page says: an Access file at all, and a password set on it.
    enum class Header { Access, NotAccess, Password };
    static Header checkHeader(const QString &path);

private:
    QString m_path;
};

// A catalogue file (SQLite) as a source: read in this process, nothing to fear from it.
class CatalogueSource : public DatabaseSource
{
public:
    explicit CatalogueSource(const QString &path);
    ~CatalogueSource() override;
    QStringList tables(const std::function<bool()> &keepGoing = {}) override;
    std::unique_ptr<TableRows> rows(const QString &table, const std::function<bool()> &keepGoing) override;

private:
    struct Open;
    std::unique_ptr<Open> m_open;
};

// The message every unreadable Access file gets: "This file could not be read as an Access
// database: " and why.
QString accessFailureText(const QString &why);

} // namespace tavro
