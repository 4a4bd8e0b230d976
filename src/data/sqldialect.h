#pragma once

#include <QString>

namespace tavro {

// What the catalogue's SQL spells the backend's own way: SQLite for a catalogue file,
// PostgreSQL for a catalogue on a server. Nothing above this layer changes.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;
    // The hidden key every row of every table has, which stays with the row through sorts.
    virtual QString rowKey() const = 0;
    // A column equal to a bound value, nulls equal to each other.
    virtual QString same(const QString &column) const = 0;
    // The same, comparing text exactly (case included), whatever the column's collation.
    virtual QString sameExactly(const QString &column) const = 0;
    // "after" the bound values in the order of the columns given: a search the index serves.
    virtual QString tupleAfter(const QString &columns, int count) const;
    virtual QString tupleBefore(const QString &columns, int count) const;
    // One term of an ORDER BY: blanks (nulls) come first going up and last going down, as the
    // catalogue file sorts them.
    virtual QString orderTerm(const QString &column, bool descending) const;
    // A number rounded to `places` decimals, as a number of the column's own kind.
    virtual QString rounded(const QString &expression, int places) const;
    // The rows of a result from `offset` on, at most `count` of them.
    virtual QString limit(int count, int offset = 0) const;
    // The statement whose one value moves on whenever another connection commits.
    virtual QString dataVersionQuery() const = 0;
};

const SqlDialect &sqliteDialect();
const SqlDialect &serverDialect();

} // namespace tavro
