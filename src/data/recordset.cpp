/*
 * Shows the rows a SELECT text picks from one table as a cursor: positions, moves, reading,
 * editing, finding, filtering and sorting, read from the catalogue a little at a time. Positions
 * below m_dbCount are catalogue rows in sort order; later positions are m_appended, rows added
 * here, with negative keys until saved and, once saved, excluded from the catalogue's query so
 * they are not shown twice. m_cache maps positions to keys and keys to row values, each filled on
 * demand. Edits wait in m_pending per key, with m_original holding the values read before the
 * first edit, which an update checks against the catalogue. reset recounts and forgets the cache
 * after open, a filter, a sort or a requery.
 */
#include "data/recordset.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/countahead.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "data/values.h"

#include <QSet>
#include <limits>

namespace tavro {

namespace {
// Key pages are read aligned to multiples of this, e.g. position 300 reads positions 256 to 383.
constexpr int kPage = 128;          // row keys read at a time
constexpr int kRowBatch = 4;        // rows read at a time from the one asked for on
constexpr int kKeysPerRead = 500;   // keys named in one read of rows
// The smallest qint64, returned by keyAt for a position with no key.
constexpr qint64 kMissing = std::numeric_limits<qint64>::min();

StatementRun run(Connection &c, const SqlText &text, const QString &doing)
{
    return StatementRun(c, text.sql, text.binds, doing);
}

// A NULL order value gives no row to compare from, so readKeyPage counts the page from the start
// instead.
bool anyNull(const QVariantList &values)
{
    for (const QVariant &v : values)
        if (v.isNull())
            return true;
    return false;
}
} // namespace

Recordset::Recordset(Connection &connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_sql(connection.dialect())
{
}

Recordset::~Recordset() = default;

void Recordset::requireOpen() const
{
    if (!m_open)
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

void Recordset::requireCurrent() const
{
    requireOpen();
    // Right after a delete there is no current record until the cursor moves.
    if (bof() || eof() || m_onDeleted)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("There is no current record."));
}

// Every check runs before any member is set, so a bad SELECT leaves the recordset as it was.
void Recordset::open(const QString &sql)
{
    if (m_open)
        throw Failure(ErrorNo::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    if (!m_connection.isOpen())
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("The catalogue is not open."));
    const SelectStatement s = Criteria::parseSelect(sql);
    const QString table = m_connection.resolveTable(s.table);
    const ColumnList &columns = m_connection.columns(table);

    QList<ColumnInfo> fieldInfo;
    // No listed columns means every column but the hidden key.
    if (s.columns.isEmpty()) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).name != QLatin1String(Schema::kHiddenKey))
                fieldInfo << columns.at(i);
    } else {
        for (const QString &name : s.columns) {
            const ColumnInfo *c = columns.find(name);
            if (!c)
                throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field named \"%1\" in %2.").arg(name, table));
            fieldInfo << *c;
        }
    }
    QList<SortKey> order;
    for (const SortKey &k : s.orderBy) {
        const ColumnInfo *c = columns.find(k.column);
        if (!c)
            throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field named \"%1\" in %2.").arg(k.column, table));
        order.append({c->name, k.descending});
    }
    const SqlCondition base = Criteria::compile(s.where, columns, table, m_connection.textIndex());

    QStringList fieldNames;
    for (const ColumnInfo &c : std::as_const(fieldInfo))
        fieldNames << c.name;
    m_table = table;
    m_tableColumns = columns;
    m_fieldList = ColumnList(fieldInfo);
    m_base = base;
    m_filter = {};
    m_filterText.clear();
    m_sortText.clear();
    m_statementOrder = order;
    m_sql.setDialect(m_connection.dialect());
    // Columns the user's rights hide are passed along with the fields.
    m_sql.setTable(table, fieldNames, m_connection.rights().hiddenColumns(table));
    m_sql.setOrder(order);
    m_open = true;
    // A failing first read leaves the recordset closed again.
    try {
        reset();
    } catch (...) {
        m_open = false;
        throw;
    }
    emit rowsReset();
    moved();
}

bool Recordset::isReadable(int field) const
{
    // A number out of range counts as readable; only a real field asks the rights.
    return field < 0 || field >= m_fieldList.size() || m_connection.rights().mayRead(m_table, m_fieldList.at(field).name);
}

// The filter and sort texts are left here; the next open clears them.
void Recordset::close()
{
    requireOpen();
    m_open = false;
    m_cache.forgetKeys();
    m_cache.forgetRows();
    m_pending.clear();
    m_original.clear();
    m_appended.clear();
    m_dbCount = 0;
    m_pos = -1;
    m_onDeleted = false;
}

// Only saved rows added here are excluded: unsaved ones have no row in the catalogue yet.
void Recordset::updateSql() const
{
    QVector<qint64> saved;
    for (qint64 k : m_appended)
        if (k >= 0)
            saved << k;
    m_sql.setConditions(m_base, m_filter);
    m_sql.setExcluded(saved);
}

// Called after the query's conditions or order change, so every position and row read before is
// dropped.
void Recordset::reset()
{
    m_cache.forgetKeys();
    m_cache.forgetRows();
    // Rows added here go back into their sorted places.
    QVector<qint64> unsaved;
    for (qint64 k : std::as_const(m_appended))
        if (k < 0)
            unsaved << k;
    m_appended = unsaved;
    m_onDeleted = false;
    // Must come before the count, since the excluded keys change what is counted.
    updateSql();
    if (!countedWithFirstKeys())
        recount();
    // Positions on the first row when there is any, else before it.
    m_pos = total() > 0 ? 0 : -1;
    // A small result is read whole, so the window works on a snapshot of it.
    if (m_dbCount <= kPage)
        prefetch(0, m_dbCount - 1);
}

// On a server, a filter the trigram indexes serve costs a scan of them for the count and another
// for the first page (most of the time such a search takes): when its result is small, one
// statement counts it and reads its first keys. A larger result, and any other filter, is
// counted and paged as always.
bool Recordset::countedWithFirstKeys()
{
    // The statement gives on each row the count and one key, read into positions from 0; a count
    // over kFew drops the keys read and counts the usual way. No rows at all leave the count 0.
    constexpr int kFew = 1000;
    if (!m_connection.isServer() || !m_filter.indexed)
        return false;
    StatementRun q = run(m_connection, m_sql.countWithFirstKeys(kFew, kPage), QStringLiteral("counting the records"));
    qint64 count = 0;
    QVector<qint64> keys;
    while (q.next()) {
        count = q.value(0).toLongLong();
        keys << q.value(1).toLongLong();
    }
    if (count > kFew)
        return false;
    m_dbCount = int(count);
    m_cache.reserveKeys(int(keys.size()));
    for (int i = 0; i < keys.size(); ++i)
        m_cache.rememberKey(i, keys.at(i));
    return true;
}

// The remembered count's key is the SQL and each bind's type id and text, joined by the \x1f
// separator, so the same text with a bind of 5 and of "5" is kept apart.
void Recordset::recount()
{
    const SqlText t = m_sql.count();
    QString key = t.sql;
    for (const QVariant &b : t.binds)
        key += QLatin1Char('\x1f') + QString::number(b.typeId()) + QLatin1Char(':') + b.toString();
    if (const auto remembered = m_connection.rememberedCount(key)) {
        m_dbCount = *remembered;
        return;
    }
    // The version is read first: a commit between the two reads then makes the count be read
    // again next time, rather than a count from before it pass for one after it. (One
    // statement for both would lose SQLite's quick count of a whole table.)
    const qint64 version = m_connection.dataVersion();
    // A count of a whole table in a file may already have been made ahead of time by CountAhead.
    if (m_sql.wholeTable() && !m_connection.isServer()) {
        if (const auto ahead = CountAhead::take(m_connection, m_table)) {
            m_dbCount = *ahead;
            m_connection.rememberCount(key, m_dbCount, version);
            return;
        }
    }
    StatementRun q = run(m_connection, t, QStringLiteral("counting the records"));
    m_dbCount = q.next() ? q.value(0).toInt() : 0;
    m_connection.rememberCount(key, m_dbCount, version);
}

// Reads the key's values in the sort's columns, in the sort's order; an empty list when the key is
// not in the result.
QVariantList Recordset::orderValuesOf(qint64 key, bool *found) const
{
    StatementRun q = run(m_connection, m_sql.orderValues(key), QStringLiteral("finding the record"));
    const bool there = q.next();
    if (found)
        *found = there;
    QVariantList values;
    if (there)
        for (int i = 0; i < m_sql.order().size(); ++i)
            values << q.value(i);
    return values;
}

// A known key just before index pages forward from it; one just after pages backward, filling
// positions downward from index; reading stops at the result's ends.
void Recordset::readKeyPage(int index) const
{
    // Next to a row already known, the page is read from that row on through the order's
    // index: as quick at the millionth row as at the first. Elsewhere it is counted off from
    // the start of the result.
    if (m_sql.canPageFromARow()) {
        const auto previous = index > 0 ? m_cache.keyAt(index - 1) : std::nullopt;
        const auto following = index + 1 < m_dbCount && m_sql.canPageBackFromARow() ? m_cache.keyAt(index + 1) : std::nullopt;
        if (previous || following) {
            bool found = false;
            const qint64 known = previous ? *previous : *following;
            const QVariantList values = orderValuesOf(known, &found);
            if (found && !anyNull(values)) {
                const SqlText t = previous ? m_sql.keysAfter(values, known, kPage) : m_sql.keysBefore(values, known, kPage);
                StatementRun q = run(m_connection, t, QStringLiteral("reading the records"));
                m_cache.reserveKeys(kPage);
                int i = index;
                const int step = previous ? 1 : -1;
                while (q.next() && i >= 0 && i < m_dbCount) {
                    m_cache.rememberKey(i, q.value(0).toLongLong());
                    i += step;
                }
                // When the keyset read did not reach index, the page is read counted off from the
                // start.
                if (m_cache.keyAt(index))
                    return;
            }
        }
    }
    const int first = (index / kPage) * kPage;
    StatementRun q = run(m_connection, m_sql.keyPage(first, kPage), QStringLiteral("reading the records"));
    m_cache.reserveKeys(kPage);
    int i = first;
    while (q.next())
        m_cache.rememberKey(i++, q.value(0).toLongLong());
}

// A position at m_dbCount or later maps into m_appended, e.g. with 10 catalogue rows position 12
// is m_appended[2].
qint64 Recordset::keyAt(int index) const
{
    if (index < 0 || index >= total())
        return kMissing;
    if (index >= m_dbCount)
        return m_appended.at(index - m_dbCount);
    if (const auto known = m_cache.keyAt(index))
        return *known;
    readKeyPage(index);
    return m_cache.keyAt(index).value_or(kMissing);
}

// The key is in column 0, so the fields start at firstColumn 1.
QVector<QVariant> Recordset::readRow(const StatementRun &q, int firstColumn) const
{
    const int n = fieldCount();
    QVector<QVariant> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = q.value(i + firstColumn);
    return values;
}

void Recordset::fetchRows(const QVector<qint64> &keys) const
{
    // Keys are named at most 500 per read, e.g. 1200 keys take reads of 500, 500 and 200.
    for (int start = 0; start < keys.size(); start += kKeysPerRead) {
        const QVector<qint64> chunk = keys.mid(start, kKeysPerRead);
        m_cache.reserveRows(int(chunk.size()));
        StatementRun q = run(m_connection, m_sql.rowsByKeys(chunk), QStringLiteral("reading the records"));
        while (q.next())
            m_cache.rememberRow(q.value(0).toLongLong(), readRow(q, 1));
        // A row another window deleted meanwhile reads as empty rather than being asked for again.
        for (qint64 k : chunk)
            if (!m_cache.hasRow(k))
                m_cache.rememberRow(k, QVector<QVariant>(fieldCount()));
    }
}

bool Recordset::isRead(int index) const
{
    // Rows added here are held in memory and need no read.
    if (index >= m_dbCount)
        return true;   // added here: it is all in memory
    const std::optional<qint64> key = m_cache.keyAt(index);
    return key && m_cache.hasRow(*key);
}

void Recordset::prefetch(int first, int last) const
{
    if (!m_open)
        return;
    first = std::max(first, 0);
    last = std::min(last, total() - 1);
    if (first > last)
        return;
    QVector<qint64> wanted;
    const int dbLast = std::min(last, m_dbCount - 1);
    if (first <= dbLast) {
        // A key known at or next to the range means keyAt can page from it through the order's
        // index.
        const bool nearKnown = m_cache.keyAt(first) || (first > 0 && m_cache.keyAt(first - 1)) || m_cache.keyAt(dbLast + 1);
        if (!nearKnown) {
            // Nothing known about here: keys and rows come in one ordered read.
            const int count = dbLast - first + 1;
            // Keys and rows in one read, counted off from the start of the result at first.
            StatementRun q = run(m_connection, m_sql.rowRange(first, count), QStringLiteral("reading the records"));
            m_cache.reserveKeys(count);
            m_cache.reserveRows(count);
            int i = first;
            while (q.next()) {
                const qint64 key = q.value(0).toLongLong();
                m_cache.rememberKey(i++, key);
                m_cache.rememberRow(key, readRow(q, 1));
            }
        } else {
            for (int i = first; i <= dbLast; ++i) {
                const qint64 k = keyAt(i);
                if (k != kMissing && !m_cache.hasRow(k))
                    wanted << k;
            }
        }
    }
    // Rows added here are read by their keys.
    for (int i = std::max(first, m_dbCount); i <= last; ++i) {
        const qint64 k = m_appended.at(i - m_dbCount);
        if (k >= 0 && !m_cache.hasRow(k))
            wanted << k;
    }
    fetchRows(wanted);
}

const QVector<QVariant> &Recordset::row(qint64 key) const
{
    static const QVector<QVariant> empty;
    // The static empty row stands for a key with no stored row.
    if (key < 0)
        return empty; // a new row keeps everything in its pending change; or no row at all
    if (const QVector<QVariant> *cached = m_cache.row(key))
        return *cached;
    fetchRows({key});
    const QVector<QVariant> *fetched = m_cache.row(key);
    return fetched ? *fetched : empty;
}

int Recordset::recordCount() const
{
    requireOpen();
    return total();
}

// 1-based position, or PosUnknown, PosBOF or PosEOF.
int Recordset::absolutePosition() const
{
    requireOpen();
    if (total() == 0)
        return PosUnknown;
    if (m_pos < 0)
        return PosBOF;
    if (m_pos >= total())
        return PosEOF;
    return m_pos + 1;
}

bool Recordset::bof() const { return !m_open || total() == 0 || m_pos < 0; }
bool Recordset::eof() const { return !m_open || total() == 0 || m_pos >= total(); }

void Recordset::moved()
{
    emit moveComplete();
}

void Recordset::moveFirst()
{
    requireOpen();
    // Moves to the first or last row need at least one row.
    if (total() == 0)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("There are no records."));
    m_onDeleted = false;
    m_pos = 0;
    moved();
}

void Recordset::moveLast()
{
    requireOpen();
    if (total() == 0)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("There are no records."));
    m_onDeleted = false;
    m_pos = total() - 1;
    moved();
}

// Allowed at EOF right after a delete: deleting the last of 5 rows leaves position 4 with 4 rows,
// and the move keeps 4, which is EOF.
void Recordset::moveNext()
{
    requireOpen();
    if (eof() && !m_onDeleted)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("There is no record after the last one."));
    // After a delete the current place already holds the next row.
    if (!m_onDeleted)
        ++m_pos;
    m_onDeleted = false;
    m_pos = std::min(m_pos, total());
    moved();
}

// Always steps back, even after a delete, and stops at BOF (-1).
void Recordset::movePrevious()
{
    requireOpen();
    if (bof() && !m_onDeleted)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("There is no record before the first one."));
    --m_pos;
    m_onDeleted = false;
    m_pos = std::max(m_pos, -1);
    moved();
}

// Takes a 1-based position, as absolutePosition gives.
void Recordset::moveTo(int position)
{
    requireOpen();
    if (position < 1 || position > total())
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("There is no record %1.").arg(position));
    m_onDeleted = false;
    m_pos = position - 1;
    moved();
}

QString Recordset::fieldName(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field number %1.").arg(index));
    return m_fieldList.at(index).name;
}

int Recordset::fieldIndex(const QString &name) const
{
    const int i = m_fieldList.indexOf(name);
    if (i < 0)
        throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field named \"%1\" in %2.").arg(name, m_table));
    return i;
}

ColumnKind Recordset::fieldKind(int index) const
{
    // Called for its range check: it throws for a bad index.
    fieldName(index);
    return m_fieldList.at(index).kind;
}

QVariant Recordset::value(int index) const
{
    requireCurrent();
    return valueAt(m_pos, index);
}

QVariant Recordset::value(const QString &name) const { return value(fieldIndex(name)); }

// Pending values are laid over the stored ones; the resize gives a new row, whose stored row is
// empty, one NULL per field.
QVector<QVariant> Recordset::rowValues() const
{
    requireCurrent();
    if (!isRead(m_pos))
        prefetch(m_pos, m_pos + kRowBatch - 1);
    const qint64 key = keyAt(m_pos);
    QVector<QVariant> values = row(key);
    values.resize(fieldCount());
    const auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd())
        for (auto v = pending->cbegin(); v != pending->cend(); ++v)
            if (v.key() >= 0 && v.key() < values.size())
                values[v.key()] = v.value();
    return values;
}

// A pending value wins over what was read, so the window shows the edit before it is saved.
QVariant Recordset::valueAt(int rowIndex, int index) const
{
    requireOpen();
    fieldName(index);
    if (!isRead(rowIndex))
        prefetch(rowIndex, rowIndex + kRowBatch - 1);
    const qint64 key = keyAt(rowIndex);
    const auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd()) {
        const auto v = pending->constFind(index);
        if (v != pending->constEnd())
            return *v;
    }
    const QVector<QVariant> &values = row(key);
    return index < values.size() ? values.at(index) : QVariant();
}

void Recordset::setValue(int index, const QVariant &value)
{
    requireCurrent();
    fieldName(index);
    // Converted to the form the field stores before it is held.
    const QVariant stored = Values::storageValue(m_fieldList.at(index), value);
    const qint64 key = keyAt(m_pos);
    // The signal is sent only for a record's first edit.
    if (!m_pending.contains(key))
        emit willChangeRecord();
    // The values as read before the first edit, kept once per saved row for the check writeRow
    // makes.
    if (key >= 0 && !m_original.contains(key))
        m_original.insert(key, row(key));
    m_pending[key].insert(index, stored);
}

void Recordset::setValue(const QString &name, const QVariant &value) { setValue(fieldIndex(name), value); }

bool Recordset::hasChangedValues() const
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (!it->isEmpty())
            return true;
    return false;
}

void Recordset::addNew()
{
    requireOpen();
    emit willChangeRecord();
    // New rows take negative keys counting down, so they never meet a saved key.
    const qint64 key = m_nextNewKey--;
    m_appended << key;
    // An empty pending entry, so update writes the new row even when no value was set.
    m_pending.insert(key, {});
    m_onDeleted = false;
    m_pos = total() - 1;
    emit rowsReset();
    moved();
}

qint64 Recordset::writeRow(qint64 key)
{
    // A new row is inserted with only the fields set; an existing row is updated with them.
    const QHash<int, QVariant> changes = m_pending.value(key);
    QStringList columns;
    QVariantList values;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        columns << m_fieldList.at(it.key()).name;
        values << it.value();
    }
    m_connection.noteWrite();
    if (key < 0) {
        StatementRun q = run(m_connection, m_sql.insert(columns, values), QStringLiteral("saving the new record"));
        const qint64 newKey = q.lastInsertId();
        // The saved row keeps its place at the end under its real key, and updateSql keeps it out
        // of the catalogue's rows.
        const int at = int(m_appended.indexOf(key));
        if (at >= 0)
            m_appended[at] = newKey;
        m_pending.remove(key);
        m_cache.forgetRow(newKey);
        updateSql();
        return newKey;
    }
    // An existing row with no changed fields writes nothing but still drops its pending entry.
    if (!columns.isEmpty()) {
        // Only where the changed fields still hold what this recordset read.
        const QVector<QVariant> original = m_original.value(key);
        QStringList compared;
        QVariantList expected;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            // Only fields inside the kept original take part in the check.
            if (it.key() < original.size()) {
                compared << m_fieldList.at(it.key()).name;
                expected << original.at(it.key());
            }
        }
        StatementRun q = run(m_connection, m_sql.update(columns, values, key, compared, expected), QStringLiteral("saving the record"));
        // No row changed means the row is gone or one of the compared fields differs from what was
        // read.
        if (q.changes() == 0)
            throw writeConflict(key, changes);
    }
    m_pending.remove(key);
    m_original.remove(key);
    m_cache.forgetRow(key);
    return key;
}

// The columns read back and the loop below walk the same changes in the same order, so value i
// belongs to the i-th changed field.
Failure Recordset::writeConflict(qint64 key, const QHash<int, QVariant> &changes)
{
    QStringList columns;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        columns << m_fieldList.at(it.key()).name;
    StatementRun q = run(m_connection, m_sql.readColumns(columns, key), QStringLiteral("saving the record"));
    if (!q.next())
        return Failure(ErrorNo::RecordChanged, QStringLiteral("This %1 was deleted elsewhere since you opened it; what you typed is still in the boxes.")
                                                   .arg(m_recordName));
    QStringList now;
    int i = 0;
    const QVector<QVariant> original = m_original.value(key);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it, ++i) {
        const QVariant was = original.value(it.key());
        const QVariant is = q.value(i);
        // Only fields that differ from what was read are named, each value shortened to 40
        // characters.
        if (was.isNull() != is.isNull() || was.toString() != is.toString())
            now << QStringLiteral("%1 is now \"%2\"").arg(m_fieldList.at(it.key()).name, is.toString().left(40));
    }
    return Failure(ErrorNo::RecordChanged,
                   QStringLiteral("This %1 was changed elsewhere since you opened it: %2. Your changes were not saved; "
                                  "Cancel shows what it holds now.")
                       .arg(m_recordName, now.join(QStringLiteral(", "))));
}

void Recordset::update()
{
    requireOpen();
    // Only the current row is written.
    if (bof() || eof())
        return;
    const qint64 key = keyAt(m_pos);
    if (!m_pending.contains(key))
        return;
    emit willChangeRecord();
    // A failed write puts back the pending edits and the list of added rows, and the SQL that
    // excludes saved ones.
    const auto pendingBefore = m_pending;
    const auto appendedBefore = m_appended;
    try {
        writeRow(key);
    } catch (...) {
        m_pending = pendingBefore;
        m_appended = appendedBefore;
        updateSql();
        throw;
    }
    afterWrite();
}

// Writes every pending row in one transaction; alongside is called inside it with each row's key
// and whether it was new.
void Recordset::updateBatch(const std::function<void(const QList<WrittenRow> &)> &alongside)
{
    requireOpen();
    if (m_pending.isEmpty())
        return;
    emit willChangeRecord();
    const auto pendingBefore = m_pending;
    const auto appendedBefore = m_appended;
    const auto originalBefore = m_original;
    auto restore = [&] {
        m_pending = pendingBefore;
        m_appended = appendedBefore;
        m_original = originalBefore;
        updateSql();
    };
    // A save whose answer was lost with the server's connection is tried again under its own
    // key: when that try was saved after all, it is not saved twice.
    const QString key = m_unconfirmedKey.isEmpty() ? WriteKeys::make(m_connection) : m_unconfirmedKey;
    const QString doing = QStringLiteral("saving the changes");
    bool writtenNow = true;
    try {
        if (!m_unconfirmedKey.isEmpty() && WriteKeys::wasWritten(m_connection, key)) {
            writtenNow = false;
        } else {
            // runTransaction may run the lambda more than once; restore at its start gives each
            // run the state before the first.
            writtenNow = runTransaction(m_connection, doing, [&] {
                // Each try starts from the rows as they were before the first.
                restore();
                // Existing rows first, then the new ones in the order they were added.
                QList<qint64> keys;
                for (auto it = pendingBefore.cbegin(); it != pendingBefore.cend(); ++it)
                    if (it.key() >= 0)
                        keys << it.key();
                // Saved rows go in ascending key order, then new rows in the order they were
                // added.
                std::sort(keys.begin(), keys.end());
                for (qint64 k : appendedBefore)
                    if (k < 0 && pendingBefore.contains(k))
                        keys << k;
                QList<WrittenRow> written;
                for (qint64 k : std::as_const(keys))
                    written.append({writeRow(k), k < 0});
                if (alongside)
                    alongside(written);
            }, key);
        }
    } catch (const Failure &failure) {
        restore();
        // Only an unconfirmed save keeps its key, so the next updateBatch asks whether it was
        // written.
        if (failure.number() == ErrorNo::SaveUnconfirmed)
            m_unconfirmedKey = key;
        throw;
    } catch (...) {
        restore();
        throw;
    }
    // Whether saved or found saved, the key is not used again.
    m_unconfirmedKey.clear();
    if (!writtenNow) {
        // Saved by the try whose answer was lost: what the catalogue holds is read again.
        requery();
        return;
    }
    afterWrite();
}

void Recordset::afterWrite()
{
    // Read the saved rows back, so the window shows what the file now holds.
    emit rowsReset();
    moved();
}

// Drops the current row's edits; a new row is removed and the position moves back when it was the
// last.
void Recordset::cancelUpdate()
{
    requireOpen();
    if (bof() || eof())
        return;
    const qint64 key = keyAt(m_pos);
    m_pending.remove(key);
    m_unconfirmedKey.clear();
    // What the file holds now is read again, so a row refused for a change made elsewhere
    // shows that change.
    if (m_original.remove(key))
        m_cache.forgetRow(key);
    // A new row exists only here, so dropping it shortens the recordset.
    if (key < 0) {
        m_appended.removeAll(key);
        m_pos = std::min(m_pos, total() - 1);
        emit rowsReset();
        moved();
    }
}

void Recordset::forgetRowsWrittenElsewhere()
{
    if (!m_open)
        return;
    // A negative version always forgets the rows; otherwise only a version that moved does.
    const qint64 version = m_connection.dataVersion();
    if (version < 0 || version != m_rowsVersion) {
        m_cache.forgetRows();
        m_rowsVersion = version;
    }
}

// Forgets the current row's values so the next read shows the catalogue's; a row being edited
// keeps them.
void Recordset::resync()
{
    requireCurrent();
    const qint64 key = keyAt(m_pos);
    if (key >= 0 && !m_pending.contains(key))
        m_cache.forgetRow(key);
    moved();
}

// A row added here only leaves the list; a catalogue row's removal shifts every later position, so
// all known keys are dropped and the count lowered instead of read again.
void Recordset::deleteCurrent()
{
    requireCurrent();
    const qint64 key = keyAt(m_pos);
    emit willChangeRecord();
    if (key >= 0) {
        m_connection.noteWrite();
        run(m_connection, m_sql.remove(key), QStringLiteral("deleting the record"));
    }
    m_pending.remove(key);
    m_original.remove(key);
    m_cache.forgetRow(key);
    if (m_appended.contains(key)) {
        m_appended.removeAll(key);
        updateSql();
    } else {
        m_cache.forgetKeys();
        --m_dbCount;
    }
    // The same position now holds the next row, which moveNext takes without stepping.
    m_onDeleted = true;
    emit rowsReset();
}

// Looks in the added rows, then the known keys, then counts the rows before the key's order values
// in the catalogue; -1 when the key is not in the result.
int Recordset::positionOfKey(qint64 key)
{
    if (const int at = int(m_appended.indexOf(key)); at >= 0)
        return m_dbCount + at;
    if (const auto known = m_cache.indexOf(key))
        return *known;
    bool found = false;
    const QVariantList values = orderValuesOf(key, &found);
    if (!found)
        return -1;
    StatementRun q = run(m_connection, m_sql.position(values, key), QStringLiteral("finding the record"));
    const int index = q.next() ? q.value(0).toInt() : -1;
    if (index < 0 || index >= m_dbCount)
        return -1;
    // The rows before it were counted in the same order: the key is at that place. Its
    // neighbours are then read from it through the order's index, not counted off from the
    // first row again.
    if (const auto known = m_cache.keyAt(index))
        return *known == key ? index : -1;
    // Remembered so readKeyPage can page from this key to its neighbours.
    m_cache.rememberKey(index, key);
    return index;
}

// Searches the catalogue's rows from start on in sort order; when nothing matches, the saved rows
// added here from start on, which come after them. Unsaved new rows are never matched.
int Recordset::locate(int start, const SqlCondition &c)
{
    int found = -1;
    if (start < m_dbCount) {
        SqlText t = m_sql.firstMatch(c);
        // From a later start the search is bounded by that row's order values; from 0 no bound is
        // needed.
        if (start > 0) {
            const qint64 from = keyAt(start);
            bool there = false;
            const QVariantList values = orderValuesOf(from, &there);
            if (there)
                t = m_sql.firstMatchFrom(c, values, from);
        }
        StatementRun q = run(m_connection, t, QStringLiteral("finding a record"));
        if (q.next())
            found = positionOfKey(q.value(0).toLongLong());
    }
    if (found < 0) {
        // Then the rows added here, which sit after all the others.
        QVector<qint64> saved;
        for (int i = std::max(start - m_dbCount, 0); i < m_appended.size(); ++i)
            if (m_appended.at(i) >= 0)
                saved << m_appended.at(i);
        if (!saved.isEmpty()) {
            StatementRun q = run(m_connection, m_sql.matchesAmong(saved, c), QStringLiteral("finding a record"));
            QSet<qint64> matches;
            while (q.next())
                matches.insert(q.value(0).toLongLong());
            for (int i = std::max(start - m_dbCount, 0); i < m_appended.size() && found < 0; ++i)
                if (matches.contains(m_appended.at(i)))
                    found = m_dbCount + i;
        }
    }
    return found;
}

void Recordset::find(const QString &criteria)
{
    requireOpen();
    const SqlCondition c = Criteria::compile(criteria, m_tableColumns, m_table, m_connection.textIndex());
    // At EOF nothing is searched; no match leaves the cursor at EOF with m_noMatch set.
    const int found = eof() ? -1 : locate(std::max(m_pos, 0), c);
    m_onDeleted = false;
    m_pos = found >= 0 ? found : total();
    m_noMatch = found < 0;
    moved();
}

bool Recordset::findFirst(const QString &criteria)
{
    requireOpen();
    const SqlCondition c = Criteria::compile(criteria, m_tableColumns, m_table, m_connection.textIndex());
    const int found = total() > 0 ? locate(0, c) : -1;
    m_noMatch = found < 0;
    // The old record-by-record layer stays where it was when nothing matches.
    if (found >= 0) {
        m_onDeleted = false;
        m_pos = found;
        moved();
    }
    return found >= 0;
}

void Recordset::setFilter(const QString &criteria)
{
    requireOpen();
    // Compiled first, so bad criteria throw before anything changes.
    const SqlCondition c = Criteria::compile(criteria, m_tableColumns, m_table, m_connection.textIndex());
    const SqlCondition before = m_filter;
    const QString beforeText = m_filterText;
    m_filter = c;
    m_filterText = criteria.trimmed().isEmpty() ? QString() : criteria;
    try {
        // A failing reset puts back the previous filter and reads it again before the failure goes
        // on.
        reset();
    } catch (...) {
        m_filter = before;
        m_filterText = beforeText;
        reset();
        throw;
    }
    emit rowsReset();
    moved();
}

void Recordset::setSort(const QString &sort)
{
    requireOpen();
    const QList<SortKey> keys = Criteria::parseSort(sort, m_tableColumns, m_table);
    // A new order starts at its first row.
    m_sql.setOrder(keys.isEmpty() ? m_statementOrder : keys);
    m_sortText = sort.trimmed();
    reset();
    emit rowsReset();
    moved();
}

void Recordset::requery()
{
    requireOpen();
    // Every unsaved edit and every row added here is dropped before reading again.
    m_pending.clear();
    m_original.clear();
    m_appended.clear();
    reset();
    emit rowsReset();
    moved();
}

Recordset::Bookmark Recordset::bookmark() const
{
    // The bookmark is the row's key; a new row's is negative until it is saved.
    requireCurrent();
    return keyAt(m_pos);
}

void Recordset::setBookmark(Bookmark bookmark)
{
    requireOpen();
    // A key that no longer falls in the result gives -1 and the failure below.
    const int at = positionOfKey(bookmark);
    if (at < 0)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("The record this bookmark marks is no longer there."));
    m_onDeleted = false;
    m_pos = at;
    moved();
}

} // namespace tavro
