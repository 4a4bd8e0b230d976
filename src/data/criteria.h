#pragma once

#include <functional>

#include "data/schema.h"

#include <QString>
#include <QVariantList>

namespace tavro {

// A condition ready for SQLite: text with ? placeholders and the values to bind to them.
struct SqlCondition
{
    QString sql;
    QVariantList binds;
    bool indexed = false;   // some part of it is looked up in the search index
    bool isEmpty() const { return sql.isEmpty(); }
};

struct SortKey
{
    QString column;  // the table's own spelling
    bool descending = false;
};

// A statement of the program's own dialect: select <columns|*> from <table> [where <criteria>]
// [order by <column> [asc|desc], ...].
struct SelectStatement
{
    QStringList columns;   // as written; empty for *
    QString table;         // as written
    QString where;         // the criteria text after "where", not yet compiled
    QList<SortKey> orderBy; // column names as written
};

// A trigram index over some text columns of a table: a "like" on one of them that holds three
// characters or more in a row is looked up in the index first, then checked as written, so
// it finds exactly what reading every row would, in the same order.
struct TextIndex
{
    enum class Kind { File, Server };
    Kind kind = Kind::File;
    QString table;           // the table indexed
    QStringList columns;     // the columns indexed
    QString indexTable;      // in a file: the index's own table (of all its columns together)
    QString pendingTable;    // in a file: the products changed since the index last took them in
    // Asked before a search uses it (when set): false leaves the search to read every row.
    std::function<bool()> usable;
};

namespace Criteria {

// Puts a value between single quotes, doubling the quotes inside, so that
// "[StockNo] = " + quote(value) finds O'Brien's lamp instead of failing.
QString quote(const QString &value);

// Compiles a criteria text (the dialect the windows and the detailed search write) into a
// condition over `columns`. Throws Failure(BadCriteria) when the text does not parse and
// Failure(UnknownField) when it names a column the table lacks. An empty text compiles to
// an empty condition.
// With `index`, conditions it can serve are served by it.
SqlCondition compile(const QString &text, const ColumnList &columns, const QString &tableName = QString(),
                     const TextIndex *index = nullptr);
// The runs of three characters or more between the wildcards of a LIKE pattern (backslash
// escapes read as the character), which a trigram index can look up.
QStringList literalRuns(const QString &likePattern);

// Parses one of the program's SELECT statements. Throws Failure(BadCriteria) when it is not one.
SelectStatement parseSelect(const QString &sql);

// Parses a sort text such as "Retail,StockNo Desc" against the table's columns.
QList<SortKey> parseSort(const QString &text, const ColumnList &columns, const QString &tableName = QString());

} // namespace Criteria
} // namespace tavro
