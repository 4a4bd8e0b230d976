#pragma once

#include "base/errors.h"
#include "data/criteria.h"
#include "data/rights.h"
#include "data/schema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class QSqlError;
namespace tavro {
class ServerLink;
class SqlDialect;
}
struct sqlite3;
struct sqlite3_stmt;

namespace tavro {

// A file's device and inode: one identity whatever path names it.
using CatalogueFileId = std::pair<quint64, quint64>;

// One window's own connection to a catalogue: a file, or a database on a PostgreSQL server
// (an address such as postgresql://user@host/shop). Nothing above this layer needs to know which.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing catalogue. A file that does not exist, is not an SQLite database or
    // has no Products table is refused with a clear Failure and is left exactly as it was.
    // An empty (zero-length) file is taken as a new catalogue and gets the eight tables.
    // A source read for an import is opened for reading only and left exactly as it is: no
    // log switched on, no older layout brought up to date.
    // Check: opened as the program opens a catalogue (made, upgraded, indexed) to see that it
    // can be, and closed; nothing is written through it, so it keeps no history of its own.
    enum class Access { ReadWrite, ReadOnlySource, Check };
    void open(const QString &path, Access access = Access::ReadWrite);
    // From now on every catalogue is opened for reading only, as if its file could not be
    // written (tests run as root, who may write anything).
    static void setAlwaysReadOnly(bool readOnly);
    // How long a statement waits for another program's lock before it gives up (tests shorten it).
    static void setBusyTimeout(int milliseconds);
    // Settings of the SQLite library itself, which must come before its first use in the
    // program: main() calls it first thing, and every opening makes sure of it.
    static void setUpEngine();
    // Makes a new catalogue file with the eight tables; refuses to touch an existing file.
    static void createCatalogue(const QString &path);
    void close();
    bool isOpen() const;
    // Opened for reading only: the file or its folder cannot be written.
    bool isReadOnly() const { return m_readOnly; }
    // The catalogue's file, or its server address without any password.
    QString path() const { return m_path; }
    // The file's device and inode while it is open (none for a server).
    std::optional<CatalogueFileId> fileId() const { return m_fileId; }
    // A catalogue on a database server rather than in a file.
    bool isServer() const { return m_server != nullptr; }
    ServerLink *server() const { return m_server.get(); }
    QSqlDatabase &database() { return m_db; }

    // The trigram index the searches of Products use; none when the catalogue lacks it (read
    // only, or it could not be made).
    const TextIndex *textIndex() const { return m_textIndex ? &*m_textIndex : nullptr; }
    // A file connection whose history triggers are to be made before its first write.
    bool historyPending() const { return m_historyPending; }
    void setHistoryPending(bool pending) { m_historyPending = pending; }

    // The list of tables (the old table definitions): names in the file's own spelling.
    QStringList tables();
    // A table's name as the file spells it; Failure when it has none of that name.
    QString resolveTable(const QString &name);
    // A table's columns, in the table's order.
    const ColumnList &columns(const QString &table);

    // Counting a large table costs as much as reading an index, and a window often counts the
    // same rows twice (its form and its grid). A count is remembered until anything changes
    // the file: a write through this connection, or a commit by any other. A count is
    // remembered with the data version read before it.
    std::optional<int> rememberedCount(const QString &key);
    void rememberCount(const QString &key, int count, qint64 dataVersion);
    void noteWrite() { ++m_writes; m_counts.clear(); }
    // A number that changes whenever another connection (another window, another program)
    // commits to the catalogue; -1 when it cannot be read.
    qint64 dataVersion();

    // A Failure with a plain message for a database error.
    static Failure failureFrom(const QSqlError &error, const QString &doing);
    static Failure failureFrom(int sqliteCode, const QString &text, const QString &doing);

    // What the login may do, asked of the server when the catalogue was opened (everything
    // for a file).
    const Rights &rights() const { return m_rights; }

    // How this backend spells what SQL leaves to it.
    const SqlDialect &dialect() const;

    // The connection's own SQLite handle, and the statements kept prepared on it.
    sqlite3 *handle() const { return m_handle; }
    sqlite3_stmt *cachedStatement(const QString &sql) const;
    bool keepStatement(const QString &sql, sqlite3_stmt *statement);

private:
    // `ownObjects`: the program's tables and triggers the file held when it was opened.
    void useTextIndex(const QStringList &ownObjects);
    void openServer(const QString &address, Access access);
    QStringList serverTables();
    // The tables and triggers kept beside the catalogue's own on a server, made when missing.
    void keepBesideTables();
    ColumnList serverColumns(const QString &table);

    QString m_name;
    QString m_path;
    QSqlDatabase m_db;
    QHash<QString, ColumnList> m_columns;
    QStringList m_tables;
    QHash<QString, QString> m_created; // a file's tables' CREATE statements when it was opened
    sqlite3 *m_handle = nullptr;
    std::optional<TextIndex> m_textIndex;
    bool m_historyPending = false;
    QHash<QString, sqlite3_stmt *> m_statements;
    // The statements found last, by the address of their text: a loop runs the same text object
    // again and again, and need not hash it each time. The text is held, so its address cannot
    // come back with other words in it.
    struct Recent
    {
        QString sql;
        sqlite3_stmt *statement = nullptr;
    };
    mutable std::array<Recent, 4> m_recent;
    mutable unsigned m_nextRecent = 0;
    struct Count { int rows; qint64 dataVersion; };
    QHash<QString, Count> m_counts;
    quint64 m_writes = 0;
    std::unique_ptr<ServerLink> m_server;
    bool m_readOnly = false;
    Rights m_rights;
    // The file's device and inode while it is open, for the process-wide list of open files.
    std::optional<CatalogueFileId> m_fileId;
};

// Whether a connection of this process has the file open. Such a file is opened by nothing but
// SQLite: closing any other handle on it would drop SQLite's locks (see connection.cpp).
bool isCatalogueOpenHere(const QString &path);
// Counts a file in as open here (SQLite has just opened it), giving its identity; and out again.
// Connections do it themselves; a SQLite handle of another kind on a catalogue does it too.
std::optional<CatalogueFileId> holdOpenHere(const QString &path);
void releaseOpenHere(const CatalogueFileId &id);

// Whether a database on a server holds no tables at all (it becomes a catalogue when opened).
// Throws the Failure of a server that cannot be used.
bool isEmptyServerDatabase(const QString &address);

// Checks that a file is a catalogue without changing it; throws the Failure open() would.
enum class CatalogueFileKind { Empty, Rollback, WriteAheadLog };
CatalogueFileKind checkCatalogueFile(const QString &path);

} // namespace tavro
