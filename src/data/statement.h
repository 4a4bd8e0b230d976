#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVarLengthArray>
#include <functional>

struct sqlite3_stmt;

namespace tavro {

class Connection;

// One run of a prepared statement on a connection's own SQLite handle. Statements are kept
// prepared on the connection, so the recordset's page and row reads cost little more than
// SQLite's own work. Throws a Failure with a plain message when SQLite refuses.
class StatementRun
{
public:
    StatementRun(Connection &connection, const QString &sql, const QVariantList &binds, const QString &doing);
    ~StatementRun();
    StatementRun(const StatementRun &) = delete;
    StatementRun &operator=(const StatementRun &) = delete;

    bool next();
    // The names of the result's columns.
    QStringList columnNames() const;
    QVariant value(int column) const;
    // The same read without a QVariant, for loops over many rows: what a value is, and its
    // number or its text (a number's text as QVariant would give it).
    enum class Kind { Null, Number, Text, Bytes };
    Kind kind(int column) const;
    double number(int column) const;
    QString text(int column) const;
    // What a value is, with its number or its text read at once (the text left as it was for
    // a number or null).
    Kind read(int column, double &number, QString &text) const;
    qint64 lastInsertId() const;
    // Rows the statement inserted, changed or deleted.
    int changes() const;

private:
    void bindAll(const QVariantList &binds);
    void release();

    Connection &m_connection;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_owned = false;
    bool m_started = false;
    bool m_hasRow = false;
    QString m_doing;
    // The text values bound, as UTF-8 one after another, kept until the statement is let go: a
    // record's texts fit without an allocation of their own.
    QVarLengthArray<char, 768> m_texts;
    int m_bound = 0;
    // On a server the whole result comes back at once.
    bool m_onServer = false;
    QList<QVariantList> m_rows;
    QStringList m_names;
    int m_row = -1;
    qint64 m_changed = 0;
    qint64 m_insertedKey = 0;
};

// A transaction on a connection that rolls back unless it is committed, so a failed step
// anywhere inside leaves the file as it was.
//
// On a server a transaction may carry a write key: its commit then leaves the key in the
// catalogue, in the same transaction. When the answer to the commit is lost with the
// connection, the key says whether the commit was made, so a change is told saved when it
// was, and a try again with the same key is never written twice.
class Transaction
{
public:
    Transaction(Connection &connection, const QString &doing, const QString &writeKey = QString());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    // Returns false when an earlier try with the same key was committed already: this one is
    // rolled back, so the change is there once. Throws Failure(SaveUnconfirmed) when the
    // server's answer was lost and it cannot be asked again now.
    bool commit();

private:
    Connection &m_connection;
    QString m_doing;
    QString m_writeKey;
    bool m_open = true;
};

namespace WriteKeys {
// A key no other change has, one per change the user saves on a server; none for a file,
// where the answer to a commit is never lost.
QString make(const Connection &connection);
// Whether the change of this key was committed (false on a file, where an answer is never lost).
bool wasWritten(Connection &connection, const QString &key);
// The table that keeps them on a server, and keeps them for a week.
QStringList serverStatements();
} // namespace WriteKeys

// Runs `work` in one transaction (with the write key, when one is given). When the server
// undoes the transaction to settle a deadlock with another machine, nothing of it stays, and
// it is run again from the start after a short pause, up to `tries` times in all; the last
// refusal is then thrown. `work` must start from what the catalogue holds, not from what an
// earlier try left in memory.
// Returns what the commit returned.
bool runTransaction(Connection &connection, const QString &doing, const std::function<void()> &work,
                    const QString &writeKey = QString(), int tries = 5);
// How many times this program ran a transaction again (for the load test's figures).
int transactionsRunAgain();

} // namespace tavro
