/*
 * Builds the SQL text and bind lists a Recordset runs: counts, pages of row keys, batches of rows,
 * a row's position, finds, and the insert, update and delete of one row. setTable and
 * setConditions fix the quoted table, the field list and the base and filter conditions. Together
 * with the sort keys and excluded keys the object holds, these shape every filtered statement
 * through where() and orderBy(). Every order ends with the row key, so it is total and a row's
 * place in it is exact. Each builder appends binds in the same order as the placeholders appear in
 * its text, which is why extra conditions always go last in where().
 */
#include "data/recordsetsql.h"

#include "data/sqldialect.h"

namespace tavro {

namespace {
// Comma-separated placeholders, one per value: 3 gives "?,?,?" and 0 gives an empty string; the
// reserve is two characters per placeholder.
QString placeholders(qsizetype n)
{
    QString s;
    s.reserve(int(n) * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}
} // namespace

RecordsetSql::RecordsetSql(const SqlDialect &dialect) : m_dialect(&dialect) {}

void RecordsetSql::setTable(const QString &table, const QStringList &fieldColumns, const QSet<QString> &hidden)
{
    m_table = Schema::quoteIdentifier(table);
    // The reserve counts each name plus three characters, for two quotes and a comma.
    qsizetype length = 0;
    for (const QString &c : fieldColumns)
        length += c.size() + 3;
    m_fields.clear();
    m_fields.reserve(length);
    for (const QString &c : fieldColumns) {
        if (!m_fields.isEmpty())
            m_fields += QLatin1Char(',');
        // A column the login may not read is never named: it reads as empty.
        if (!hidden.isEmpty() && hidden.contains(c.toLower()))
            m_fields += QStringLiteral("NULL AS ");
        Schema::appendQuotedIdentifier(m_fields, c);
    }
}

void RecordsetSql::setConditions(const SqlCondition &base, const SqlCondition &filter)
{
    m_base = base;
    m_filter = filter;
}

// True only when no sort key is descending, an empty order included; position() uses its
// index-range counts only then.
bool RecordsetSql::canPageFromARow() const
{
    for (const SortKey &k : m_order)
        if (k.descending)
            return false;
    return true;
}

// Joins base, filter, the excluded keys and `extra` with AND, appending the first three's binds as
// it goes. `extra` holds text only, so the caller appends its binds afterwards, which lines up
// because `extra` comes last. Returns an empty string when nothing applies, otherwise text with a
// leading " WHERE ".
QString RecordsetSql::where(QVariantList &binds, const QStringList &extra) const
{
    QStringList parts;
    if (!m_base.isEmpty()) {
        parts << m_base.sql;
        binds += m_base.binds;
    }
    if (!m_filter.isEmpty()) {
        parts << m_filter.sql;
        binds += m_filter.binds;
    }
    if (!m_excluded.isEmpty()) {
        parts << QStringLiteral("%1 NOT IN (%2)").arg(m_dialect->rowKey(), placeholders(m_excluded.size()));
        for (qint64 k : m_excluded)
            binds << k;
    }
    parts += extra;
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// The order's columns followed by the row key: the tuple that keysNextTo compares against its
// order values plus key.
QString RecordsetSql::orderColumns() const
{
    QStringList cols;
    for (const SortKey &k : m_order)
        cols << Schema::quoteIdentifier(k.column);
    cols << m_dialect->rowKey();
    return cols.join(QLatin1Char(','));
}

// `reversed` flips every term, the key's too, so a backward read with LIMIT takes the rows nearest
// the starting point first.
QString RecordsetSql::orderBy(bool reversed) const
{
    QStringList parts;
    for (const SortKey &k : m_order)
        parts << m_dialect->orderTerm(Schema::quoteIdentifier(k.column), k.descending != reversed);
    // The key is never blank: it goes plainly, as the indexes end with it.
    parts << m_dialect->rowKey() + (reversed ? QStringLiteral(" DESC") : QString());
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

SqlText RecordsetSql::count() const
{
    SqlText t;
    t.sql = QStringLiteral("SELECT count(*) FROM %1%2").arg(m_table, where(t.binds));
    return t;
}

SqlText RecordsetSql::keyPage(int offset, int count) const
{
    SqlText t;
    t.sql = QStringLiteral("SELECT %1 FROM %2%3%4%5").arg(m_dialect->rowKey(), m_table, where(t.binds), orderBy(), m_dialect->limit(count, offset));
    return t;
}

// A count capped at few+1, returned with the first keys. The CTE keeps at most few+1 matching
// rows, and every row returned carries their count. With few = 100, 40 matching rows give 40 and
// 5000 give 101. So a count of at most few is exact, and m then holds every matching row, making
// the keys the first `page` of the whole order. Both limits are literal numbers, so the only binds
// are where()'s.
SqlText RecordsetSql::countWithFirstKeys(int few, int page) const
{
    // Only the key and the order's columns (a login may not read every column of the table),
    // the key under a name of its own (the order may name the key's column too).
    QStringList columns{m_dialect->rowKey() + QStringLiteral(" AS tavro_key")};
    QStringList terms;
    for (const SortKey &k : m_order) {
        const QString column = Schema::quoteIdentifier(k.column);
        // Skips a sort column already listed, so the CTE names no column twice.
        if (!columns.contains(column))
            columns << column;
        terms << m_dialect->orderTerm(column, k.descending);
    }
    terms << QStringLiteral("tavro_key");
    SqlText t;
    const QString where = this->where(t.binds);
    t.sql = QStringLiteral("WITH m AS MATERIALIZED (SELECT %1 FROM %2%3 LIMIT %4) SELECT (SELECT count(*) FROM m), tavro_key FROM m ORDER BY %5 LIMIT %6")
                .arg(columns.join(QLatin1Char(',')), m_table, where, QString::number(few + 1), terms.join(QStringLiteral(", ")),
                     QString::number(page));
    return t;
}

// Keys nearest a row given by its order values and key. The tuple condition takes n = values + 1
// binds, appended after where()'s because it is the last condition. Reading backwards uses the
// reversed order, so those keys come back nearest first.
SqlText RecordsetSql::keysNextTo(const QVariantList &orderValues, qint64 key, int count, bool after) const
{
    SqlText t;
    const int n = int(orderValues.size()) + 1;
    const QString w = where(t.binds, {after ? m_dialect->tupleAfter(orderColumns(), n) : m_dialect->tupleBefore(orderColumns(), n)});
    t.binds += orderValues;
    t.binds << key;
    t.sql = QStringLiteral("SELECT %1 FROM %2%3%4%5").arg(m_dialect->rowKey(), m_table, w, orderBy(!after), m_dialect->limit(count));
    return t;
}

SqlText RecordsetSql::keysAfter(const QVariantList &orderValues, qint64 key, int count) const
{
    return keysNextTo(orderValues, key, count, true);
}

SqlText RecordsetSql::keysBefore(const QVariantList &orderValues, qint64 key, int count) const
{
    return keysNextTo(orderValues, key, count, false);
}

SqlText RecordsetSql::rowRange(int offset, int count) const
{
    SqlText t;
    t.sql = QStringLiteral("SELECT %1, %2 FROM %3%4%5%6")
                .arg(m_dialect->rowKey(), m_fields, m_table, where(t.binds), orderBy(), m_dialect->limit(count, offset));
    return t;
}

// Carries no conditions and no order: it reads rows by key whatever the filter, in whatever order
// the server returns them.
SqlText RecordsetSql::rowsByKeys(const QVector<qint64> &keys) const
{
    SqlText t;
    t.sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(m_dialect->rowKey(), m_fields, m_table, placeholders(keys.size()));
    for (qint64 k : keys)
        t.binds << k;
    return t;
}

SqlText RecordsetSql::orderValues(qint64 key) const
{
    QStringList cols;
    for (const SortKey &k : m_order)
        cols << Schema::quoteIdentifier(k.column);
    // A row key alone when there is no order: the query still tells whether the row is there.
    if (cols.isEmpty())
        cols << m_dialect->rowKey();
    // Reads by key alone, outside the base condition and the filter.
    return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols.join(QLatin1Char(',')), m_table, m_dialect->rowKey()), {key}};
}

// A condition true for the rows before (values, key) in the order, built from the last sort column
// back to the first. Each step wraps the previous one as (before in this column OR (same here AND
// previous)). Blanks come first ascending and last descending. So ascending, nothing is before a
// blank value, and descending, every non-blank row is. For name ascending, "Bo" and key 7 this
// gives ((name IS NULL OR name < ?) OR (same(name) AND key < ?)) with binds Bo, Bo, 7.
QString RecordsetSql::before(const QVariantList &values, qint64 key, QVariantList &binds) const
{
    QString cond = QStringLiteral("%1 < ?").arg(m_dialect->rowKey());
    QVariantList condBinds{key};
    for (int i = int(m_order.size()) - 1; i >= 0; --i) {
        const QString c = Schema::quoteIdentifier(m_order.at(i).column);
        // A missing value reads as null, so fewer values than sort keys are treated as blanks.
        const QVariant v = values.value(i);
        QString lt;
        QVariantList ltBinds;
        if (v.isNull()) {
            lt = m_order.at(i).descending ? QStringLiteral("%1 IS NOT NULL").arg(c) : QStringLiteral("FALSE");
        } else if (m_order.at(i).descending) {
            lt = QStringLiteral("(%1 IS NOT NULL AND %1 > ?)").arg(c);
            ltBinds << v;
        } else {
            lt = QStringLiteral("(%1 IS NULL OR %1 < ?)").arg(c);
            ltBinds << v;
        }
        cond = QStringLiteral("(%1 OR (%2 AND %3))").arg(lt, m_dialect->same(c), cond);
        // Binds go in text order: this column's comparison, then the value for same(), then those
        // of the inner condition.
        QVariantList all = ltBinds;
        all << v;
        all += condBinds;
        condBinds = all;
    }
    binds += condBinds;
    return cond;
}

// Counts the rows before the given one, which is its 0-based position. Short values or any blank
// one fall through to the general before() condition.
SqlText RecordsetSql::position(const QVariantList &orderValues, qint64 key) const
{
    SqlText t;
    bool blank = orderValues.size() != m_order.size();
    for (const QVariant &v : orderValues)
        blank = blank || v.isNull();
    if (canPageFromARow() && !blank) {
        // In an ascending order: the rows equal to it in the first columns of the order and
        // before it in the next (or blank there: blanks come first), and those equal in all of
        // them and before it by key. Each count is a range of the order's index.
        QStringList counts;
        // Makes 2n+1 disjoint counts for n sort columns, so their sum is exact. For name with "Bo"
        // and key 7 they are name < Bo, name IS NULL, and same(name) AND key < 7.
        const int n = int(m_order.size());
        for (int i = 0; i <= n; ++i) {
            QStringList extra;
            for (int j = 0; j < i; ++j)
                extra << m_dialect->same(Schema::quoteIdentifier(m_order.at(j).column));
            QStringList lastBlank = extra;
            if (i < n) {
                const QString c = Schema::quoteIdentifier(m_order.at(i).column);
                extra << QStringLiteral("%1 < ?").arg(c);
                lastBlank << QStringLiteral("%1 IS NULL").arg(c);
            } else {
                extra << QStringLiteral("%1 < ?").arg(m_dialect->rowKey());
            }
            // where() appends the base and filter binds again for each subquery. The binds of its
            // extra conditions follow: the i equal values, then the compared value (or the key).
            counts << QStringLiteral("(SELECT count(*) FROM %1%2)").arg(m_table, where(t.binds, extra));
            t.binds += orderValues.mid(0, i);
            t.binds << (i < n ? orderValues.at(i) : QVariant(key));
            if (i < n) {
                // A plain < never counts blank rows, so they get a count of their own.
                counts << QStringLiteral("(SELECT count(*) FROM %1%2)").arg(m_table, where(t.binds, lastBlank));
                t.binds += orderValues.mid(0, i);
            }
        }
        t.sql = QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + "));
        return t;
    }
    QString w = where(t.binds);
    w += (w.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + before(orderValues, key, t.binds);
    t.sql = QStringLiteral("SELECT count(*) FROM %1%2").arg(m_table, w);
    return t;
}

// The first row in the order, among those the recordset shows, that meets the condition. Its binds
// follow where()'s because it is the last condition.
SqlText RecordsetSql::firstMatch(const SqlCondition &condition) const
{
    SqlText t;
    QStringList extra;
    QVariantList extraBinds;
    if (!condition.isEmpty())
        extra << condition.sql;
    QString w = where(t.binds, extra);
    t.binds += condition.binds;
    t.sql = QStringLiteral("SELECT %1 FROM %2%3%4%5").arg(m_dialect->rowKey(), m_table, w, orderBy(), m_dialect->limit(1));
    return t;
}

// NOT before() keeps the given row and every row after it, so the search includes the current row.
// `tail` gathers the condition's binds and then before()'s, in the order of their text.
SqlText RecordsetSql::firstMatchFrom(const SqlCondition &condition, const QVariantList &orderValues, qint64 key) const
{
    SqlText t;
    QVariantList tail;
    QStringList extra;
    if (!condition.isEmpty()) {
        extra << condition.sql;
        tail += condition.binds;
    }
    extra << QStringLiteral("NOT ") + before(orderValues, key, tail);
    const QString w = where(t.binds, extra);
    t.binds += tail;
    t.sql = QStringLiteral("SELECT %1 FROM %2%3%4%5").arg(m_dialect->rowKey(), m_table, w, orderBy(), m_dialect->limit(1));
    return t;
}

// Which of the given keys meet the condition, ignoring base, filter and excluded keys, with no
// order.
SqlText RecordsetSql::matchesAmong(const QVector<qint64> &keys, const SqlCondition &condition) const
{
    SqlText t;
    t.sql = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3)").arg(m_dialect->rowKey(), m_table, placeholders(keys.size()));
    for (qint64 k : keys)
        t.binds << k;
    if (!condition.isEmpty()) {
        t.sql += QStringLiteral(" AND ") + condition.sql;
        t.binds += condition.binds;
    }
    return t;
}

// With no columns the row takes every default; otherwise `values` must line up with `columns`.
SqlText RecordsetSql::insert(const QStringList &columns, const QVariantList &values) const
{
    if (columns.isEmpty())
        return {QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table), {}};
    QStringList quoted;
    for (const QString &c : columns)
        quoted << Schema::quoteIdentifier(c);
    return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, quoted.join(QLatin1Char(',')), placeholders(columns.size())), values};
}

// Binds run values, key, then expected, one per compared column, matching the text. When a
// compared column no longer holds its expected value, the WHERE matches no row, so the update
// changes nothing.
SqlText RecordsetSql::update(const QStringList &columns, const QVariantList &values, qint64 key, const QStringList &compared,
                             const QVariantList &expected) const
{
    QStringList sets;
    for (const QString &c : columns)
        sets << Schema::quoteIdentifier(c) + QStringLiteral("=?");
    SqlText t{QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(m_table, sets.join(QLatin1Char(',')), m_dialect->rowKey()), values};
    t.binds << key;
    for (const QString &c : compared)
        t.sql += QStringLiteral(" AND ") + m_dialect->sameExactly(Schema::quoteIdentifier(c));
    t.binds += expected;
    return t;
}

SqlText RecordsetSql::readColumns(const QStringList &columns, qint64 key) const
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << Schema::quoteIdentifier(c);
    return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(quoted.join(QLatin1Char(',')), m_table, m_dialect->rowKey()), {key}};
}

SqlText RecordsetSql::remove(qint64 key) const
{
    return {QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_table, m_dialect->rowKey()), {key}};
}

} // namespace tavro
