#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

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
    QList<QByteArray> m_texts;   // the text values bound, kept until the statement is let go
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
class Transaction
{
public:
    Transaction(Connection &connection, const QString &doing);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    void bindAll(const QVariantList &binds);
    void release();

    Connection &m_connection;
    QString m_doing;
    bool m_open = true;
};

} // namespace tavro
