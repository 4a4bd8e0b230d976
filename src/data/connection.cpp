#include "data/connection.h"

#include "base/errors.h"
#include "base/runcache.h"
#include "data/countahead.h"
#include "data/history.h"
#include "data/serverlink.h"
#include "data/serverundo.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "data/textindex.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QMutex>
#include <QMutexLocker>
#include <sqlite3.h>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {
QAtomicInt connectionCounter;

// What the file's schema names: the catalogue's tables (not SQLite's own, nor the program's),
// and the program's own tables and triggers (the search index). One statement, which is also
// the one that reads the schema in.
struct SchemaNames
{
    QStringList tables;
    QHash<QString, QString> created; // a table's CREATE statement, by its name
    QStringList own;
};
SchemaNames readSchemaNames(Connection &c)
{
    StatementRun q(c, QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'trigger') ORDER BY name"), {},
                   QStringLiteral("listing the tables"));
    SchemaNames names;
    while (q.next()) {
        const QString name = q.value(1).toString();
        if (name.startsWith(QLatin1String("tavro_"), Qt::CaseInsensitive)) {
            names.own << name;
        } else if (q.value(0).toString() == QLatin1String("table") && !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) {
            names.tables << name;
            names.created.insert(name, q.value(2).toString());
        }
    }
    return names;
}

// A table's columns follow from its CREATE statement alone (adding a column rewrites it), so
// the columns read once for a statement serve every connection that meets the same one.
RunCache<QString, ColumnList> &columnsByStatement()
{
    static RunCache<QString, ColumnList> known(64);
    return known;
}

Failure notACatalogue(const QString &path, const QString &why)
{
    return Failure(ErrorNo::NotACatalogue,
                   QStringLiteral("\"%1\" is not a catalogue: %2").arg(QFileInfo(path).fileName(), why));
}

quint32 bigEndian(const QByteArray &bytes, int at, int count)
{
    quint32 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}

// A file cut short (a copy that stopped, a full disk) still has its first pages and opens, and
// then fails at whatever product lies past the cut. The header says how many pages the file
// holds; with no write-ahead log or rollback journal waiting to be played into it, the file
// must hold them all.
void checkLength(const QString &path, const QByteArray &header, qint64 size)
{
    if (header.size() < 100 || QFileInfo(path + QStringLiteral("-wal")).size() > 0
        || QFileInfo(path + QStringLiteral("-journal")).size() > 0)
        return;
    const quint32 pageSize = bigEndian(header, 16, 2) == 1 ? 65536 : bigEndian(header, 16, 2);
    const quint32 pages = bigEndian(header, 28, 4);
    // The count is only kept up to date by writers that also stamp it with the change counter.
    const bool countValid = pages > 0 && bigEndian(header, 24, 4) == bigEndian(header, 92, 4);
    if (countValid && pageSize >= 512 && qint64(pages) * pageSize > size)
        throw notACatalogue(path, QStringLiteral("it is damaged: the file ends part-way (%1 of its %2 bytes are there). "
                                                 "Open a backup copy instead.")
                                      .arg(size)
                                      .arg(qint64(pages) * pageSize));
}

// Judges a file by its first bytes, before anything opens it as a database. Returns whether
// the file already keeps a write-ahead log.
bool checkHeader(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure(ErrorNo::FileBusy, QStringLiteral("The catalogue \"%1\" cannot be read: %2")
                                             .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    char bytes[100];
    const ssize_t read = ::pread(fd, bytes, sizeof bytes, 0);
    struct stat st {};
    const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    ::close(fd);
    const QByteArray header(bytes, read > 0 ? int(read) : 0);
    if (header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        checkLength(path, header, size);
        return header.size() >= 20 && header.at(18) == 2 && header.at(19) == 2;
    }
    if (header.startsWith(QByteArray("\0\x01\0\0Standard Jet DB", 19))
        || header.startsWith(QByteArray("\0\x01\0\0Standard ACE DB", 19)))
        throw notACatalogue(path, QStringLiteral("it is an Access database. Open it with File > Open Database, which copies it into a new "
                                                 "catalogue, or bring its products in with Add Options, Import From Data Base."));
    throw notACatalogue(path, QStringLiteral("it is not a database file this program can read."));
}

// Reads the list of tables; nothing is written until the file has proved to be a catalogue.
SchemaNames checkTables(Connection &c, const QString &path)
{
    SchemaNames names;
    try {
        names = readSchemaNames(c);
    } catch (const Failure &) {
        throw notACatalogue(path, QStringLiteral("it is damaged and cannot be read."));
    }
    for (const QString &t : std::as_const(names.tables))
        if (t.compare(QLatin1String("Products"), Qt::CaseInsensitive) == 0)
            return names;
    throw notACatalogue(path, QStringLiteral("it has no Products table."));
}

// Asks SQLite's schema, already read, rather than running a statement: opening stays cheap.
bool lacksAddedColumns(sqlite3 *db)
{
    const auto added = Schema::addedColumns();
    for (const auto &[table, column] : added)
        if (sqlite3_table_column_metadata(db, "main", table.toUtf8().constData(), column.toUtf8().constData(), nullptr, nullptr, nullptr,
                                          nullptr, nullptr)
            != SQLITE_OK)
            return true;
    return false;
}

// The catalogue files this process holds open through SQLite, by device and inode (a file
// has one identity whatever path names it). On Linux, closing any other handle on such a file
// drops every POSIX lock the process holds on it, SQLite's included; another program could then
// delete the write-ahead log from under us. So once a file is in here, nothing but SQLite
// opens it again: its header was judged when it was first opened.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
};
size_t qHash(const FileId &id, size_t seed = 0) { return qHashMulti(seed, quint64(id.device), quint64(id.inode)); }

std::optional<FileId> fileId(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

struct OpenFiles
{
    QMutex mutex;
    QHash<FileId, int> count;
};
OpenFiles &openFiles()
{
    static OpenFiles files;
    return files;
}

bool isOpenHere(const FileId &id)
{
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    return files.count.value(id) > 0;
}

} // namespace

bool isCatalogueOpenHere(const QString &path)
{
    const std::optional<FileId> id = fileId(path);
    return id && isOpenHere(*id);
}

std::optional<CatalogueFileId> holdOpenHere(const QString &path)
{
    const std::optional<FileId> id = fileId(path);
    if (!id)
        return std::nullopt;
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    ++files.count[*id];
    return CatalogueFileId{quint64(id->device), quint64(id->inode)};
}

void releaseOpenHere(const CatalogueFileId &held)
{
    OpenFiles &files = openFiles();
    QMutexLocker lock(&files.mutex);
    const FileId id{dev_t(held.first), ino_t(held.second)};
    if (--files.count[id] <= 0)
        files.count.remove(id);
}

CatalogueFileKind checkCatalogueFile(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("The catalogue \"%1\" does not exist.").arg(path));
    if (!S_ISREG(st.st_mode))
        throw notACatalogue(path, QStringLiteral("it is a folder, not a file."));
    // Already open here: it proved to be a catalogue then, and reading it now with a handle of
    // our own would drop SQLite's locks. (A count made ahead may be opening it this moment.)
    CountAhead::settle();
    if (isOpenHere(FileId{st.st_dev, st.st_ino}))
        return CatalogueFileKind::WriteAheadLog;
    if (st.st_size == 0)
        return CatalogueFileKind::Empty;
    return checkHeader(path) ? CatalogueFileKind::WriteAheadLog : CatalogueFileKind::Rollback;
}

Connection::Connection()
    : m_name(QStringLiteral("tavro-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Connection::~Connection() { close(); }

namespace {
int busyTimeoutMs = 5000;
bool alwaysReadOnly = false;
}

void Connection::setAlwaysReadOnly(bool readOnly) { alwaysReadOnly = readOnly; }

void Connection::setBusyTimeout(int milliseconds) { busyTimeoutMs = milliseconds; }

void Connection::setUpEngine()
{
    // Keeping count of the memory in use costs a lock around every allocation SQLite makes (a
    // statement that writes a product makes a dozen); nothing here reads the count. A
    // connection is used by the thread that opened it alone (as Qt's own rule for a database
    // connection has it), so SQLite need not lock each connection around every call either.
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    });
}

void Connection::open(const QString &path, Access access)
{
    setUpEngine();
    if (isOpen())
        throw Failure(ErrorNo::ObjectOpen, QStringLiteral("The connection is already open."));
    if (ServerLink::isServerAddress(path)) {
        openServer(path, access);
        return;
    }
    const bool openHere = isCatalogueOpenHere(path);
    const CatalogueFileKind kind = checkCatalogueFile(path);
    const bool isNew = kind == CatalogueFileKind::Empty;
    if (isNew && access == Access::ReadOnlySource)
        throw notACatalogue(path, QStringLiteral("it is empty."));
    const QString folder = QFileInfo(path).absolutePath();
    const bool folderWritable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    m_readOnly = access == Access::ReadOnlySource || alwaysReadOnly || !folderWritable || ::access(QFile::encodeName(path).constData(), W_OK) != 0;
    QString name = path;
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (m_readOnly) {
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        // A file nobody is writing is read as it stands: without a writable folder the log's
        // shared-memory file cannot be made beside it, and a source read for an import must
        // not get a log and its shared memory beside it either. A file with a log or journal
        // beside it (another program may be writing it) is read through them.
        const bool sideFiles = QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-journal"));
        const bool asItStands = !folderWritable || (access == Access::ReadOnlySource && kind == CatalogueFileKind::WriteAheadLog);
        if (asItStands && !sideFiles && !openHere) {
            options += QStringLiteral(";QSQLITE_OPEN_URI");
            name = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
        }
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(name);
    m_db.setConnectOptions(options);
    if (!m_db.open()) {
        const Failure f = failureFrom(m_db.lastError(), QStringLiteral("opening the catalogue"));
        close();
        throw f;
    }
    m_fileId = holdOpenHere(path);
    const QVariant handle = m_db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(handle.constData());
    QStringList ownObjects;
    if (!isNew) {
        try {
            SchemaNames names = checkTables(*this, path);
            m_tables = std::move(names.tables);
            m_created = std::move(names.created);
            ownObjects = std::move(names.own);
        } catch (...) {
            close();
            throw;
        }
    }
    m_path = path;
    if (!m_readOnly && !isNew && lacksAddedColumns(m_handle)) {
        Schema::upgrade(m_db);
        m_created.clear(); // the tables' statements changed: their columns are read anew
    }
    if (!m_readOnly && kind != CatalogueFileKind::WriteAheadLog)
        sqlite3_exec(m_handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Every commit reaches the disk before it counts as done: a power cut loses nothing that
    // was committed (WAL keeps this to one sync per commit, and bulk changes commit about once
    // a second).
    if (!m_readOnly)
        sqlite3_exec(m_handle, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (isNew) {
        try {
            Schema::create(m_db);
            m_tables = Schema::tableNames();
        } catch (...) {
            close();
            throw;
        }
    }
    if (access != Access::ReadOnlySource)
        useTextIndex(ownObjects);
    if (access == Access::ReadWrite && !m_readOnly) {
        try {
            History::prepareFile(*this);
        } catch (const Failure &f) {
            // The catalogue still works; the log says why its history is not written.
            ReportError(QStringLiteral("(Module) Connection::Sub KeepHistory"), f.number(), f.description());
        }
    }
}

void Connection::useTextIndex(const QStringList &ownObjects)
{
    try {
        if (TextIndexes::ensure(*this, ownObjects)) {
            m_textIndex = TextIndexes::productsIndex(isServer());
            if (!isServer())
                m_textIndex->usable = [this] { return TextIndexes::stillInStep(*this); };
        }
    } catch (const Failure &) {
        // Searches read every product instead.
        m_textIndex.reset();
    }
}

void Connection::openServer(const QString &address, Access access)
{
    m_server = std::make_unique<ServerLink>(address);
    m_path = ServerLink::shownAddress(address);
    m_readOnly = access == Access::ReadOnlySource || alwaysReadOnly;
    try {
        m_tables = serverTables();
        if (m_tables.isEmpty()) {
            // An empty database becomes a catalogue, as an empty file does.
            if (m_readOnly)
                throw Failure(ErrorNo::NotACatalogue, QStringLiteral("The database %1 is empty: it holds no catalogue.").arg(m_path));
            Transaction make(*this, QStringLiteral("making the catalogue's tables"));
            for (const QString &sql : Schema::serverCreateStatements())
                StatementRun(*this, sql, {}, QStringLiteral("making the catalogue's tables"));
            make.commit();
            m_tables = serverTables();
        }
        bool hasProducts = false;
        for (const QString &t : std::as_const(m_tables))
            hasProducts = hasProducts || t.compare(QLatin1String("Products"), Qt::CaseInsensitive) == 0;
        if (!hasProducts) {
            QStringList shown = m_tables.mid(0, 8);
            if (m_tables.size() > 8)
                shown << QStringLiteral("...");
            throw Failure(ErrorNo::NotACatalogue, QStringLiteral("The database %1 is not a catalogue: it holds other tables (%2) and no Products "
                                                                 "table. Use an empty database for a new catalogue.")
                                                      .arg(m_path, shown.join(QStringLiteral(", "))));
        }
        m_rights = Rights::of(*this);
        if (m_rights.kind() == Rights::Kind::None)
            throw Failure(ErrorNo::NotPermitted, QStringLiteral("Your login %1 has no kind in the catalogue %2: ask one of its owners to add it as an "
                                                                "owner, a manager or a clerk.")
                                                     .arg(m_rights.login(), m_path));
        if (m_readOnly)
            return;
        // Columns later versions added, all in one transaction.
        QList<QPair<QString, QString>> missing;
        for (const auto &[table, column] : Schema::addedColumns()) {
            if (!columns(table).find(column))
                missing.append({table, column});
        }
        if (!missing.isEmpty()) {
            Transaction upgrade(*this, QStringLiteral("bringing the catalogue up to date"));
            for (const auto &[table, column] : std::as_const(missing))
                for (const QString &sql : Schema::upgradeStatements(table, column, true))
                    StatementRun(*this, sql, {}, QStringLiteral("bringing the catalogue up to date"));
            upgrade.commit();
            m_columns.clear();
        }
        keepBesideTables();
        useTextIndex({});
    } catch (...) {
        close();
        throw;
    }
}

void Connection::keepBesideTables()
{
    const QString doing = QStringLiteral("bringing the catalogue up to date");
    const ServerLink::Result kept = m_server->run(
        QStringLiteral("SELECT to_regclass('tavro_writes') IS NOT NULL, to_regclass('tavro_history') IS NOT NULL, "
                       "coalesce((SELECT c.relowner = u.oid OR u.rolsuper FROM pg_class c JOIN pg_roles u ON u.rolname = session_user "
                       "WHERE c.oid = to_regclass('\"Products\"')), false)"),
        {}, doing);
    const QVariantList row = kept.rows.value(0);
    const bool hasWrites = row.value(0).toBool(), hasHistory = row.value(1).toBool(), holdsTables = row.value(2).toBool();
    const QStringList writeKeys = WriteKeys::serverStatements();
    if (!hasWrites || (!hasHistory && holdsTables)) {
        // A catalogue just made, or one made before it kept a history, opened by the login that
        // made it: what the catalogue keeps beside its tables, and who may do what.
        Transaction t(*this, doing);
        for (const QString &sql : writeKeys)
            StatementRun(*this, sql, {}, doing);
        ServerUndo::prepare(*this);
        StatementRun(*this, Schema::countsTableStatement(), {}, doing);
        History::prepareServer(*this);
        People::setUp(*this);
        t.commit();
        m_rights = Rights::of(*this);
        return;
    }
    // The keys of the changes saved, to tell a lost answer from a lost change, kept a week (by
    // any login that may: one given a few privileges by hand leaves it to the others).
    try {
        StatementRun(*this, writeKeys.last(), {}, doing);
    } catch (const Failure &f) {
        if (f.number() != ErrorNo::NotPermitted)
            throw;
    }
}

bool isEmptyServerDatabase(const QString &address)
{
    ServerLink link(address);
    const ServerLink::Result tables = link.run(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"),
                                               {}, QStringLiteral("looking into the database"));
    return tables.rows.value(0).value(0).toLongLong() == 0;
}

QStringList Connection::serverTables()
{
    // The server's own catalog answers at once (its information_schema views are slow).
    StatementRun q(*this, QStringLiteral("SELECT c.relname::text FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace "
                                         "WHERE s.nspname = current_schema() AND c.relkind IN ('r', 'p') "
                                         "AND c.relname NOT LIKE 'tavro\\_%' ORDER BY 1"),
                   {}, QStringLiteral("listing the tables"));
    QStringList names;
    while (q.next()) {
        const QString name = q.value(0).toString();
        QString spelled = name;
        for (const QString &known : Schema::tableNames())
            if (known.compare(name, Qt::CaseInsensitive) == 0)
                spelled = known;
        names << spelled;
    }
    return names;
}

ColumnList Connection::serverColumns(const QString &table)
{
    const QList<Schema::ColumnDef> known = Schema::columnsOf(table);
    StatementRun q(*this, QStringLiteral("SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), "
                                         "CASE WHEN a.attnotnull THEN 'NO' ELSE 'YES' END "
                                         "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace s ON s.oid = c.relnamespace "
                                         "WHERE s.nspname = current_schema() AND lower(c.relname) = lower(?) AND a.attnum > 0 "
                                         "AND NOT a.attisdropped ORDER BY a.attnum"),
                   {table}, QStringLiteral("reading the table's columns"));
    QList<ColumnInfo> cols;
    while (q.next()) {
        ColumnInfo c;
        c.name = q.value(0).toString();
        const auto def = std::find_if(known.cbegin(), known.cend(), [&](const Schema::ColumnDef &d) { return d.name.compare(c.name, Qt::CaseInsensitive) == 0; });
        if (def != known.cend()) {
            c.name = def->name;
            c.kind = def->kind;
        } else {
            const QString type = q.value(1).toString();
            c.kind = type == QLatin1String("citext") ? ColumnKind::Text : Schema::kindFromDeclaredType(type);
        }
        c.required = q.value(2).toString() == QLatin1String("NO") && c.kind != ColumnKind::YesNo && c.kind != ColumnKind::Key;
        cols.append(c);
    }
    return ColumnList(cols);
}

void Connection::createCatalogue(const QString &path)
{
    if (QFileInfo::exists(path) && QFileInfo(path).size() > 0)
        throw Failure(ErrorNo::ObjectOpen, QStringLiteral("\"%1\" already exists.").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("\"%1\" cannot be created: %2").arg(path, f.errorString()));
    f.close();
    Connection c;
    c.open(path);
}

sqlite3_stmt *Connection::cachedStatement(const QString &sql) const
{
    for (const Recent &recent : m_recent)
        if (recent.statement && recent.sql.constData() == sql.constData() && recent.sql.size() == sql.size())
            return recent.statement;
    sqlite3_stmt *statement = m_statements.value(sql);
    if (statement && !sql.isDetached())
        m_recent[m_nextRecent++ % m_recent.size()] = {sql, statement};
    return statement;
}

bool Connection::keepStatement(const QString &sql, sqlite3_stmt *statement)
{
    if (m_statements.size() >= 64)
        return false;
    m_statements.insert(sql, statement);
    return true;
}

void Connection::close()
{
    // Kept statements go before the handle they belong to.
    for (sqlite3_stmt *st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
    m_recent = {};
    m_textIndex.reset();
    m_handle = nullptr;
    m_server.reset();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    if (m_fileId)
        releaseOpenHere(*std::exchange(m_fileId, std::nullopt));
    m_columns.clear();
    m_tables.clear();
    m_created.clear();
    m_counts.clear();
    m_path.clear();
    m_readOnly = false;
    m_historyPending = false;
}

const SqlDialect &Connection::dialect() const { return m_server ? serverDialect() : sqliteDialect(); }

bool Connection::isOpen() const
{
    if (m_server)
        return m_server->isOpen();
    return m_handle && m_db.isValid() && m_db.isOpen();
}

QStringList Connection::tables()
{
    if (!isOpen())
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("The connection is closed."));
    if (m_server)
        return serverTables();
    return readSchemaNames(*this).tables;
}

QString Connection::resolveTable(const QString &name)
{
    for (const QString &t : std::as_const(m_tables))
        if (t.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    // Not among the tables seen at opening: look again, in case one was added since.
    m_tables = tables();
    for (const QString &t : std::as_const(m_tables))
        if (t.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    throw Failure(ErrorNo::UnknownField, QStringLiteral("The catalogue has no table named \"%1\".").arg(name));
}

const ColumnList &Connection::columns(const QString &table)
{
    const auto found = m_columns.constFind(table);
    if (found != m_columns.constEnd())
        return *found;
    if (m_server) {
        const ColumnList cols = serverColumns(table);
        if (cols.size() == 0)
            throw Failure(ErrorNo::UnknownField, QStringLiteral("The catalogue has no table named \"%1\".").arg(table));
        return *m_columns.insert(table, cols);
    }
    if (const QString created = m_created.value(table); !created.isEmpty())
        if (const std::optional<ColumnList> same = columnsByStatement().find(created))
            return *m_columns.insert(table, *same);
    // The statement is read with the columns, so that the two always belong together.
    StatementRun q(*this, QStringLiteral("SELECT m.sql, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_master m "
                                         "JOIN pragma_table_info(m.name) p WHERE m.type = 'table' AND m.name = ? ORDER BY p.cid"),
                   {table}, QStringLiteral("reading the table's columns"));
    QList<ColumnInfo> cols;
    QString created;
    while (q.next()) {
        created = q.value(0).toString();
        ColumnInfo c;
        c.name = q.value(1).toString();
        const QString type = q.value(2).toString();
        const bool pk = q.value(4).toInt() > 0;
        c.kind = pk && type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 ? ColumnKind::Key
                                                                                          : Schema::kindFromDeclaredType(type);
        c.required = q.value(3).toInt() != 0 && c.kind != ColumnKind::YesNo;
        cols.append(c);
    }
    if (cols.isEmpty())
        throw Failure(ErrorNo::UnknownField, QStringLiteral("The catalogue has no table named \"%1\".").arg(table));
    const ColumnList list(cols);
    columnsByStatement().keep(created, list);
    return *m_columns.insert(table, list);
}

qint64 Connection::dataVersion()
{
    try {
        StatementRun q(*this, dialect().dataVersionQuery(), {}, QStringLiteral("checking for changes"));
        return q.next() ? q.value(0).toLongLong() : -1;
    } catch (const Failure &) {
        return -1;
    }
}

std::optional<int> Connection::rememberedCount(const QString &key)
{
    const auto it = m_counts.constFind(key);
    if (it == m_counts.constEnd())
        return std::nullopt;
    if (it->dataVersion < 0 || it->dataVersion != dataVersion()) {
        m_counts.clear();
        return std::nullopt;
    }
    return it->rows;
}

void Connection::rememberCount(const QString &key, int count, qint64 dataVersion)
{
    if (dataVersion >= 0)
        m_counts.insert(key, {count, dataVersion});
}

Failure Connection::failureFrom(const QSqlError &error, const QString &doing)
{
    const QString text = error.databaseText();
    return failureFrom(error.nativeErrorCode().toInt(), text.isEmpty() ? error.text() : text, doing);
}

Failure Connection::failureFrom(int sqliteCode, const QString &text, const QString &doing)
{
    const int code = sqliteCode & 0xff;
    switch (code) {
    case 5: // busy
    case 6: // locked
        return Failure(ErrorNo::FileBusy, QStringLiteral("The catalogue is busy: another program is using it. Try again in a moment."));
    case 19: { // constraint
        const int colon = int(text.lastIndexOf(QLatin1Char(':')));
        QString field = colon >= 0 ? text.mid(colon + 1).trimmed() : QString();
        if (const int dot = int(field.indexOf(QLatin1Char('.'))); dot >= 0)
            field = field.mid(dot + 1);
        if (text.contains(QLatin1String("NOT NULL")))
            return Failure(ErrorNo::ConstraintFailed, QStringLiteral("The record was not saved: %1 must not be empty.").arg(field));
        if (text.contains(QLatin1String("UNIQUE")))
            return Failure(ErrorNo::ConstraintFailed, QStringLiteral("The record was not saved: another record already has this %1.").arg(field));
        return Failure(ErrorNo::ConstraintFailed, QStringLiteral("The record was not saved: it breaks a rule of the catalogue."));
    }
    case 8:
        return Failure(ErrorNo::DatabaseError, QStringLiteral("The catalogue file is read-only; nothing can be saved in it."));
    case 13:
        return Failure(ErrorNo::DatabaseError, QStringLiteral("The disk is full; the change was not saved."));
    case 11:
    case 26:
        return Failure(ErrorNo::NotACatalogue, QStringLiteral("The catalogue file is damaged."));
    default:
        break;
    }
    if (text.contains(QLatin1String("no such table")))
        return Failure(ErrorNo::UnknownField, QStringLiteral("The catalogue lacks a table needed for %1.").arg(doing));
    if (text.contains(QLatin1String("no such column")))
        return Failure(ErrorNo::UnknownField, QStringLiteral("The catalogue lacks a field needed for %1.").arg(doing));
    return Failure(ErrorNo::DatabaseError, QStringLiteral("The catalogue could not be used for %1 (%2).").arg(doing, text));
}

} // namespace tavro
