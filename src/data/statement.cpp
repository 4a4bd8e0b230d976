#include "data/statement.h"

#include "data/history.h"

#include "data/connection.h"
#include "data/serverlink.h"
#include "data/textindex.h"
#include "data/values.h"
#include "base/errors.h"

#include <QAtomicInt>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QThread>
#include <QUuid>
#include <sqlite3.h>

namespace tavro {

StatementRun::StatementRun(Connection &connection, const QString &sql, const QVariantList &binds, const QString &doing)
    : m_connection(connection), m_doing(doing)
{
    if (ServerLink *server = connection.server()) {
        m_onServer = true;
        ServerLink::Result result = server->run(sql, binds, doing);
        m_rows = std::move(result.rows);
        m_names = std::move(result.names);
        m_changed = result.changed;
        m_insertedKey = result.insertedKey.toLongLong();
        return;
    }
    sqlite3 *db = connection.handle();
    if (!db)
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("The catalogue is not open."));
    m_stmt = connection.cachedStatement(sql);
    if (!m_stmt || sqlite3_stmt_busy(m_stmt)) {
        // Not kept yet, or in use by another run: prepare one of our own.
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *fresh = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &fresh, nullptr) != SQLITE_OK)
            throw connection.failureFrom(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), doing);
        if (!m_stmt && connection.keepStatement(sql, fresh)) {
            m_stmt = fresh;
        } else {
            m_stmt = fresh;
            m_owned = true;
        }
    }
    try {
        if (connection.historyPending() && !sqlite3_stmt_readonly(m_stmt))
            History::beforeWrite(connection);
        bindAll(binds);
        // Statements that return no rows run at once, as a query's exec would.
        if (sqlite3_column_count(m_stmt) == 0)
            next();
    } catch (...) {
        // A constructor that throws runs no destructor: let the statement go here, or it keeps
        // its place in the connection's cache half run.
        release();
        throw;
    }
}

void StatementRun::bindAll(const QVariantList &binds)
{
    sqlite3 *db = m_connection.handle();
    m_bound = int(binds.size());
    // Every text is written into one buffer, made large enough first so that none moves.
    QStringEncoder toUtf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    qsizetype room = 0;
    for (const QVariant &b : binds)
        if (b.typeId() == QMetaType::QString)
            room += toUtf8.requiredSpace(static_cast<const QString *>(b.constData())->size());
    m_texts.resize(room);
    char *free = m_texts.data();
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &b = binds.at(i);
        int rc;
        switch (b.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(m_stmt, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            rc = b.isNull() ? sqlite3_bind_null(m_stmt, i + 1) : sqlite3_bind_int64(m_stmt, i + 1, b.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = b.isNull() ? sqlite3_bind_null(m_stmt, i + 1) : sqlite3_bind_double(m_stmt, i + 1, b.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = b.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            if (b.isNull()) {
                rc = sqlite3_bind_null(m_stmt, i + 1);
                break;
            }
            // SQLite reads the bytes where they are instead of copying them.
            char *const start = free;
            free = toUtf8.appendToBuffer(free, *static_cast<const QString *>(b.constData()));
            rc = sqlite3_bind_text(m_stmt, i + 1, start, int(free - start), SQLITE_STATIC);
            break;
        }
        default: {
            if (b.isNull()) {
                rc = sqlite3_bind_null(m_stmt, i + 1);
                break;
            }
            const QByteArray text = b.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            throw m_connection.failureFrom(rc, QString::fromUtf8(sqlite3_errmsg(db)), m_doing);
    }
}

StatementRun::~StatementRun() { release(); }

void StatementRun::release()
{
    if (!m_stmt)
        return;
    if (m_owned) {
        sqlite3_finalize(m_stmt);
    } else {
        sqlite3_reset(m_stmt);
        // Every parameter is bound again by the next run; only a run that bound fewer leaves
        // values behind that must not stay.
        if (m_bound < sqlite3_bind_parameter_count(m_stmt))
            sqlite3_clear_bindings(m_stmt);
    }
    m_stmt = nullptr;
    m_hasRow = false;
}

bool StatementRun::next()
{
    if (m_onServer) {
        m_hasRow = ++m_row < m_rows.size();
        return m_hasRow;
    }
    if (m_started && !m_hasRow)
        return false;
    m_started = true;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return true;
    }
    m_hasRow = false;
    if (rc != SQLITE_DONE) {
        sqlite3 *db = m_connection.handle();
        const Failure failure = m_connection.failureFrom(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), m_doing);
        // A statement stopped by an error still holds its read snapshot (and, for BEGIN, the
        // transaction it opened) until it is reset; keep none of it, so that the next try after
        // the other program lets go starts afresh.
        sqlite3_reset(m_stmt);
        throw failure;
    }
    return false;
}

QStringList StatementRun::columnNames() const
{
    if (m_onServer)
        return m_names;
    QStringList names;
    for (int i = 0; i < sqlite3_column_count(m_stmt); ++i)
        names << QString::fromUtf8(sqlite3_column_name(m_stmt, i));
    return names;
}

QVariant StatementRun::value(int column) const
{
    if (!m_hasRow)
        return QVariant();
    if (m_onServer)
        return m_rows.at(m_row).value(column);
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
}

StatementRun::Kind StatementRun::kind(int column) const
{
    if (!m_hasRow)
        return Kind::Null;
    if (m_onServer) {
        const QVariant v = m_rows.at(m_row).value(column);
        if (v.isNull())
            return Kind::Null;
        switch (v.typeId()) {
        case QMetaType::QString: return Kind::Text;
        case QMetaType::QByteArray: return Kind::Bytes;
        default: return Kind::Number;
        }
    }
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return Kind::Number;
    case SQLITE_NULL: return Kind::Null;
    case SQLITE_BLOB: return Kind::Bytes;
    default: return Kind::Text;
    }
}

double StatementRun::number(int column) const
{
    if (!m_hasRow)
        return 0;
    if (m_onServer)
        return m_rows.at(m_row).value(column).toDouble();
    return sqlite3_column_double(m_stmt, column);
}

QString StatementRun::text(int column) const
{
    if (!m_hasRow)
        return QString();
    if (m_onServer || sqlite3_column_type(m_stmt, column) != SQLITE_TEXT)
        return value(column).toString();
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
}

StatementRun::Kind StatementRun::read(int column, double &number, QString &text) const
{
    if (!m_hasRow || m_onServer) {
        const Kind k = kind(column);
        if (k == Kind::Number)
            number = this->number(column);
        else if (k != Kind::Null)
            text = this->text(column);
        return k;
    }
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        number = sqlite3_column_double(m_stmt, column);
        return Kind::Number;
    case SQLITE_NULL:
        return Kind::Null;
    case SQLITE_BLOB:
        text = value(column).toString();
        return Kind::Bytes;
    default: {
        // Plain ASCII (most stored text) is written into the caller's string, in its memory.
        const char *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        if (Values::isAscii(utf8, size))
            Values::assignAscii(text, utf8, size);
        else
            text = QString::fromUtf8(utf8, size);
        return Kind::Text;
    }
    }
}

int StatementRun::changes() const { return m_onServer ? int(m_changed) : sqlite3_changes(m_connection.handle()); }

qint64 StatementRun::lastInsertId() const
{
    return m_onServer ? m_insertedKey : sqlite3_last_insert_rowid(m_connection.handle());
}

Transaction::Transaction(Connection &connection, const QString &doing, const QString &writeKey)
    : m_connection(connection), m_doing(doing), m_writeKey(connection.isServer() ? writeKey : QString())
{
    // Made before the transaction, so that undoing it cannot take them away.
    History::beforeWrite(connection);
    StatementRun begin(connection, QStringLiteral("BEGIN IMMEDIATE"), {}, doing);
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        StatementRun rollback(m_connection, QStringLiteral("ROLLBACK"), {}, m_doing);
    } catch (...) {
        // Nothing more can be done; the file keeps what it had before the transaction.
    }
}

bool Transaction::commit()
{
    // The products this transaction added or renamed go into the search index with it.
    TextIndexes::catchUp(m_connection);
    if (!m_writeKey.isEmpty()) {
        // Waits for an earlier try of the same key that the server may still be finishing.
        StatementRun mark(m_connection, QStringLiteral("INSERT INTO tavro_writes (write_key) VALUES (?) ON CONFLICT DO NOTHING"),
                          {m_writeKey}, m_doing);
        if (mark.changes() == 0) {
            StatementRun rollback(m_connection, QStringLiteral("ROLLBACK"), {}, m_doing);
            m_open = false;
            return false;
        }
    }
    try {
        StatementRun commit(m_connection, QStringLiteral("COMMIT"), {}, m_doing);
    } catch (const Failure &failure) {
        if (failure.number() != ErrorNo::ConnectionLost || m_writeKey.isEmpty())
            throw;
        m_open = false;   // the server ends a transaction whose connection is gone
        // The commit went out and its answer did not come back: ask again on a new connection.
        bool written = false;
        try {
            written = WriteKeys::wasWritten(m_connection, m_writeKey);
        } catch (const Failure &) {
            throw Failure(ErrorNo::SaveUnconfirmed,
                          QStringLiteral("The connection to the server was lost just as %1 was being saved, and the server cannot be "
                                         "reached to ask whether it was. What you typed is kept: save again when the server is back, "
                                         "and it is saved once, never twice.")
                              .arg(m_doing));
        }
        if (!written)
            throw;
    }
    m_open = false;
    return true;
}

namespace WriteKeys {

QString make(const Connection &connection)
{
    return connection.isServer() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : QString();
}

bool wasWritten(Connection &connection, const QString &key)
{
    if (!connection.isServer() || key.isEmpty())
        return false;
    StatementRun q(connection, QStringLiteral("SELECT count(*) FROM tavro_writes WHERE write_key = ?"), {key},
                   QStringLiteral("asking the server whether the change was saved"));
    return q.next() && q.value(0).toLongLong() > 0;
}

QStringList serverStatements()
{
    // Pruned at every opening, through its own index (a busy week is a few hundred thousand).
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS tavro_writes (write_key TEXT PRIMARY KEY, written_at TIMESTAMPTZ NOT NULL DEFAULT now())"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS tavro_writes_at ON tavro_writes (written_at)"),
            QStringLiteral("DELETE FROM tavro_writes WHERE written_at < now() - interval '7 days'")};
}

} // namespace WriteKeys

namespace {
QAtomicInt g_runAgain;
} // namespace

int transactionsRunAgain() { return g_runAgain.loadRelaxed(); }

bool runTransaction(Connection &connection, const QString &doing, const std::function<void()> &work, const QString &writeKey, int tries)
{
    bool lineMadeAgain = false;
    for (int attempt = 1;; ++attempt) {
        bool committing = false;
        try {
            Transaction transaction(connection, doing, writeKey);
            work();
            committing = true;
            return transaction.commit();
        } catch (const Failure &failure) {
            // The line to the server broke before the commit went out: the server undid all of
            // it, so it is run once more on a new connection before the user hears of it. A
            // commit that went out is the write key's to settle.
            if (failure.number() == ErrorNo::ConnectionLost && !committing && !lineMadeAgain && connection.isServer()
                && connection.server()->connectAgain()) {
                lineMadeAgain = true;
                continue;
            }
            if (failure.number() != ErrorNo::TransactionUndone || attempt >= tries)
                throw;
        }
        g_runAgain.fetchAndAddRelaxed(1);
        // The other machine's transaction goes on meanwhile; a pause that grows, and differs
        // from machine to machine, keeps the two from meeting again.
        QThread::msleep(10 * attempt + QRandomGenerator::global()->bounded(20 * attempt));
    }
}

} // namespace tavro
