#pragma once

#include "data/columns.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace tavro {

namespace Schema {

// The eight tables of a catalogue, and the Products columns in their fixed table order.
const QStringList &tableNames();
const QStringList &productColumns();
// Columns a table gets only so its rows can be found again; never shown.
inline constexpr char kHiddenKey[] = "RowKey";

// The declared type a column is created with, and the kind read back from any declared type.
QString declaredType(ColumnKind kind);
ColumnKind kindFromDeclaredType(const QString &declared);

// Creates every table and index of a new catalogue (inside one transaction).
void create(QSqlDatabase &db);
// Adds to an existing catalogue the columns it lacks from later versions; changes nothing else.
void upgrade(QSqlDatabase &db);
// The statements that add one of those columns to a catalogue and fill it (on a server, with the
// server's column types).
QStringList upgradeStatements(const QString &table, const QString &column, bool onServer);
// Those columns, by table.
QList<QPair<QString, QString>> addedColumns();

// A table's columns as a new catalogue has them; empty for a table that is not the catalogue's.
struct ColumnDef
{
    QString name;
    ColumnKind kind;
    bool required;
};
QList<ColumnDef> columnsOf(const QString &table);

// The statements that make a new catalogue's tables and indexes on a database server, in the
// program's SQL (the server link spells them its own way).
QStringList serverCreateStatements();

// Quotes an identifier for SQL: "Order ID".
QString quoteIdentifier(const QString &name);
// A table's key column ("PID", "SID", the hidden row key), as the catalogue makes it.
QString keyColumnOf(const QString &table);
// The table a stock count keeps its counts in, on a file or a server.
QString countsTableStatement();
void appendQuotedIdentifier(QString &to, const QString &name);

} // namespace Schema
} // namespace tavro
