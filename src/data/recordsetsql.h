#pragma once

#include "data/criteria.h"

#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace tavro {

class SqlDialect;

// A statement's text and the values bound to its placeholders.
struct SqlText
{
    QString sql;
    QVariantList binds;
};

// The SQL a recordset runs, written from what it shows: one table, its fields, the statement's
// condition and the filter, the order (ties broken by the row key), and the rows added
// through the recordset, which are kept out of the stored part of the result. Pure text:
// it reads nothing, so it is tested without a file.
class RecordsetSql
{
public:
    explicit RecordsetSql(const SqlDialect &dialect);

    // The connection's dialect, known once it is open.
    void setDialect(const SqlDialect &dialect) { m_dialect = &dialect; }
    // `hidden`: lower-case names of columns the login may not read.
    void setTable(const QString &table, const QStringList &fieldColumns, const QSet<QString> &hidden = {});
    void setConditions(const SqlCondition &base, const SqlCondition &filter);
    void setOrder(const QList<SortKey> &order) { m_order = order; }
    const QList<SortKey> &order() const { return m_order; }
    // Saved rows that sit at the recordset's end, out of the sorted part.
    void setExcluded(const QVector<qint64> &keys) { m_excluded = keys; }
    // Whether pages next to a known row can be read by the order's index (every column ascending).
    bool canPageFromARow() const;
    // Paging back from a known row likewise: with one column in the order only, since a row
    // equal in the first columns and blank in a later one sorts before it, and a comparison
    // of the columns together leaves blanks out.
    bool canPageBackFromARow() const { return canPageFromARow() && m_order.size() <= 1; }

    SqlText count() const;
    // Whether the statement reads the whole table: no condition, no filter, no row kept out.
    bool wholeTable() const { return m_base.isEmpty() && m_filter.isEmpty() && m_excluded.isEmpty(); }
    SqlText keyPage(int offset, int count) const;
    // At most `few` + 1 rows of the result, with how many there are and the first `page` keys in
    // order (on a server: the count and the first page in one statement when the result is small).
    SqlText countWithFirstKeys(int few, int page) const;
    // The keys after (or, nearest first, before) a row whose order values and key are given.
    SqlText keysAfter(const QVariantList &orderValues, qint64 key, int count) const;
    SqlText keysBefore(const QVariantList &orderValues, qint64 key, int count) const;
    // The key and fields of the rows at a range of positions, or of the given keys.
    SqlText rowRange(int offset, int count) const;
    SqlText rowsByKeys(const QVector<qint64> &keys) const;
    SqlText orderValues(qint64 key) const;
    // How many rows come before a row, in the recordset's order.
    SqlText position(const QVariantList &orderValues, qint64 key) const;
    // The first row meeting a condition, from the start or from a row on (that row included).
    SqlText firstMatch(const SqlCondition &condition) const;
    SqlText firstMatchFrom(const SqlCondition &condition, const QVariantList &orderValues, qint64 key) const;
    SqlText matchesAmong(const QVector<qint64> &keys, const SqlCondition &condition) const;

    SqlText insert(const QStringList &columns, const QVariantList &values) const;
    // Changes a row only where the compared columns still hold the given values.
    SqlText update(const QStringList &columns, const QVariantList &values, qint64 key, const QStringList &compared,
                   const QVariantList &expected) const;
    SqlText readColumns(const QStringList &columns, qint64 key) const;
    SqlText remove(qint64 key) const;

private:
    QString where(QVariantList &binds, const QStringList &extra = {}) const;
    QString orderBy(bool reversed = false) const;
    QString orderColumns() const;
    SqlText keysNextTo(const QVariantList &orderValues, qint64 key, int count, bool after) const;
    // Rows strictly before the given row, in the recordset's order (nulls first when
    // ascending, last when descending).
    QString before(const QVariantList &orderValues, qint64 key, QVariantList &binds) const;

    const SqlDialect *m_dialect;
    QString m_table;
    QString m_fields;
    SqlCondition m_base;
    SqlCondition m_filter;
    QList<SortKey> m_order;
    QVector<qint64> m_excluded;
};

} // namespace tavro
