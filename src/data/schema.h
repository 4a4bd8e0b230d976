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
// Those columns, by table.
QList<QPair<QString, QString>> addedColumns();

// Quotes an identifier for SQL: "Order ID".
QString quoteIdentifier(const QString &name);

} // namespace Schema
} // namespace tavro
