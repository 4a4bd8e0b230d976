#include "data/recordset.h"

#include "data/connection.h"
#include "base/errors.h"
#include "data/statement.h"
#include "data/values.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <limits>

namespace tavro {

namespace {
constexpr int kPage = 128;          // row keys read at a time
constexpr int kRowBatch = 4;        // rows read at a time from the one asked for on
constexpr int kRowCacheLimit = 40000;
constexpr qint64 kMissing = std::numeric_limits<qint64>::min();

QString kindName(ColumnKind k)
{
    switch (k) {
    case ColumnKind::Key:
    case ColumnKind::Integer: return QStringLiteral("a whole number");
    case ColumnKind::Money: return QStringLiteral("an amount of money");
    case ColumnKind::Number: return QStringLiteral("a number");
    case ColumnKind::Date: return QStringLiteral("a date");
    case ColumnKind::YesNo: return QStringLiteral("yes or no");
    default: return QStringLiteral("text");
    }
}

QString placeholders(int n)
{
    QString s;
    s.reserve(n * 2);
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}
} // namespace

Recordset::Recordset(Connection &connection, QObject *parent) : QObject(parent), m_connection(connection) {}

Recordset::~Recordset() = default;

static StatementRun run(Connection &c, const QString &sql, const QVariantList &binds, const QString &doing)
{
    return StatementRun(c, sql, binds, doing);
}

void Recordset::requireOpen() const
{
    if (!m_open)
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

void Recordset::requireCurrent() const
{
    requireOpen();
    if (bof() || eof() || m_onDeleted)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("There is no current record."));
}

void Recordset::open(const QString &sql)
{
    if (m_open)
        throw Failure(ErrorNo::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    if (!m_connection.isOpen())
        throw Failure(ErrorNo::ObjectClosed, QStringLiteral("The catalogue is not open."));
    const SelectStatement s = Criteria::parseSelect(sql);
    const QString table = m_connection.resolveTable(s.table);
    const ColumnList &columns = m_connection.columns(table);

    QVector<int> fields;
    QList<ColumnInfo> fieldInfo;
    if (s.columns.isEmpty()) {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).name == QLatin1String(Schema::kHiddenKey))
                continue;
            fields << i;
            fieldInfo << columns.at(i);
        }
    } else {
        for (const QString &name : s.columns) {
            const int i = columns.indexOf(name);
            if (i < 0)
                throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field named \"%1\" in %2.").arg(name, table));
            fields << i;
            fieldInfo << columns.at(i);
        }
    }
    QList<Order> order;
    for (const SortKey &k : s.orderBy) {
        const ColumnInfo *c = columns.find(k.column);
        if (!c)
            throw Failure(ErrorNo::UnknownField, QStringLiteral("There is no field named \"%1\" in %2.").arg(k.column, table));
        order.append({c->name, k.descending});
    }
    SqlCondition base = Criteria::compile(s.where, columns, table);

    m_table = table;
    m_tableColumns = columns;
    m_fields = fields;
    m_fieldList = ColumnList(fieldInfo);
    m_base = base;
    m_filter = {};
    m_filterText.clear();
    m_sortText.clear();
    m_statementOrder = order;
    m_order = order;
    m_open = true;
    try {
        reset();
    } catch (...) {
        m_open = false;
        throw;
    }
    emit rowsReset();
    moved();
}

void Recordset::openTable(const QString &table)
{
    open(QStringLiteral("select * from [%1]").arg(table));
}

void Recordset::close()
{
    requireOpen();
    m_open = false;
    forgetKeys();
    m_rows.clear();
    m_pending.clear();
    m_original.clear();
    m_appended.clear();
    m_dbCount = 0;
    m_pos = -1;
    m_onDeleted = false;
}

void Recordset::forgetKeys() const
{
    m_keyAt.clear();
    m_indexOf.clear();
}

void Recordset::rememberKey(int index, qint64 key) const
{
    m_keyAt.insert(index, key);
    m_indexOf.insert(key, index);
}

void Recordset::reset()
{
    forgetKeys();
    m_rows.clear();
    // Rows added here go back into their sorted places.
    QVector<qint64> unsaved;
    for (qint64 k : std::as_const(m_appended))
        if (k < 0)
            unsaved << k;
    m_appended = unsaved;
    m_onDeleted = false;
    recount();
    m_pos = total() > 0 ? 0 : -1;
    // A small result is read whole, so the window works on a snapshot of it.
    if (m_dbCount <= kPage)
        prefetch(0, m_dbCount - 1);
}

void Recordset::recount()
{
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT count(*) FROM %1%2").arg(Schema::quoteIdentifier(m_table), whereClause(binds));
    QString key = sql;
    for (const QVariant &b : std::as_const(binds))
        key += QLatin1Char('\x1f') + QString::number(b.typeId()) + QLatin1Char(':') + b.toString();
    if (const auto remembered = m_connection.rememberedCount(key)) {
        m_dbCount = *remembered;
        return;
    }
    StatementRun q = run(m_connection, sql, binds, QStringLiteral("counting the records"));
    m_dbCount = q.next() ? q.value(0).toInt() : 0;
    m_connection.rememberCount(key, m_dbCount);
}

QString Recordset::whereClause(QVariantList &binds) const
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
    QVariantList saved;
    for (qint64 k : m_appended)
        if (k >= 0)
            saved << k;
    if (!saved.isEmpty()) {
        parts << QStringLiteral("rowid NOT IN (%1)").arg(placeholders(int(saved.size())));
        binds += saved;
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString Recordset::orderClause() const
{
    QStringList parts;
    for (const Order &o : m_order)
        parts << Schema::quoteIdentifier(o.column) + (o.descending ? QStringLiteral(" DESC") : QString());
    parts << QStringLiteral("rowid");
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

qint64 Recordset::keyAt(int index) const
{
    if (index < 0 || index >= total())
        return kMissing;
    if (index >= m_dbCount)
        return m_appended.at(index - m_dbCount);
    const auto known = m_keyAt.constFind(index);
    if (known != m_keyAt.constEnd())
        return *known;
    const int first = (index / kPage) * kPage;
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT rowid FROM %1%2%3 LIMIT %4 OFFSET %5")
                            .arg(Schema::quoteIdentifier(m_table), whereClause(binds), orderClause())
                            .arg(kPage)
                            .arg(first);
    StatementRun q = run(m_connection, sql, binds, QStringLiteral("reading the records"));
    int i = first;
    while (q.next())
        rememberKey(i++, q.value(0).toLongLong());
    const auto found = m_keyAt.constFind(index);
    return found != m_keyAt.constEnd() ? *found : kMissing;
}

QString Recordset::fieldListSql() const
{
    QStringList cols;
    for (int f : m_fields)
        cols << Schema::quoteIdentifier(m_tableColumns.at(f).name);
    return cols.join(QLatin1Char(','));
}

QVector<QVariant> Recordset::readRow(const StatementRun &q, int firstColumn) const
{
    const int n = int(m_fields.size());
    QVector<QVariant> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = q.value(i + firstColumn);
    return values;
}

void Recordset::fetchRows(const QVector<qint64> &keys) const
{
    if (keys.isEmpty())
        return;
    if (m_rows.size() > kRowCacheLimit)
        m_rows.clear();
    for (int start = 0; start < keys.size(); start += 500) {
        const QVector<qint64> chunk = keys.mid(start, 500);
        QVariantList binds;
        for (qint64 k : chunk)
            binds << k;
        const QString sql = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                                .arg(fieldListSql(), Schema::quoteIdentifier(m_table), placeholders(int(chunk.size())));
        StatementRun q = run(m_connection, sql, binds, QStringLiteral("reading the records"));
        const int n = int(m_fields.size());
        while (q.next())
            m_rows.insert(q.value(0).toLongLong(), readRow(q, 1));
        // A row another window deleted meanwhile reads as empty rather than being asked for again.
        for (qint64 k : chunk)
            if (!m_rows.contains(k))
                m_rows.insert(k, QVector<QVariant>(n));
    }
}

void Recordset::prefetch(int first, int last) const
{
    if (!m_open)
        return;
    first = std::max(first, 0);
    last = std::min(last, total() - 1);
    if (first > last)
        return;
    // The stored rows of the range come in one ordered read that brings keys and values.
    const int dbLast = std::min(last, m_dbCount - 1);
    int from = first;
    while (from <= dbLast) {
        const auto k = m_keyAt.constFind(from);
        if (k == m_keyAt.constEnd() || !m_rows.contains(*k))
            break;
        ++from;
    }
    if (from <= dbLast) {
        if (m_rows.size() > kRowCacheLimit)
            m_rows.clear();
        QVariantList binds;
        const QString sql = QStringLiteral("SELECT rowid, %1 FROM %2%3%4 LIMIT %5 OFFSET %6")
                                .arg(fieldListSql(), Schema::quoteIdentifier(m_table), whereClause(binds), orderClause())
                                .arg(dbLast - from + 1)
                                .arg(from);
        StatementRun q = run(m_connection, sql, binds, QStringLiteral("reading the records"));
        int i = from;
        while (q.next()) {
            const qint64 key = q.value(0).toLongLong();
            rememberKey(i++, key);
            m_rows.insert(key, readRow(q, 1));
        }
    }
    // Rows added here are read by their keys.
    QVector<qint64> wanted;
    for (int i = std::max(first, m_dbCount); i <= last; ++i) {
        const qint64 k = m_appended.at(i - m_dbCount);
        if (k >= 0 && !m_rows.contains(k))
            wanted << k;
    }
    fetchRows(wanted);
}

const QVector<QVariant> &Recordset::row(qint64 key) const
{
    static const QVector<QVariant> empty;
    if (key < 0)
        return empty; // a new row keeps everything in its pending change; or no row at all
    auto it = m_rows.constFind(key);
    if (it != m_rows.constEnd())
        return *it;
    fetchRows({key});
    it = m_rows.constFind(key);
    return it != m_rows.constEnd() ? *it : empty;
}

int Recordset::recordCount() const
{
    requireOpen();
    return total();
}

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
    if (index < 0 || index >= m_fields.size())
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
    fieldName(index);
    return m_fieldList.at(index).kind;
}

QVariant Recordset::value(int index) const
{
    requireCurrent();
    return valueAt(m_pos, index);
}

QVariant Recordset::value(const QString &name) const { return value(fieldIndex(name)); }

QVariant Recordset::valueAt(int rowIndex, int index) const
{
    requireOpen();
    fieldName(index);
    const auto known = m_keyAt.constFind(rowIndex);
    if (rowIndex < m_dbCount && (known == m_keyAt.constEnd() || !m_rows.contains(*known)))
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

QVariant Recordset::storageValue(const ColumnInfo &column, const QVariant &value)
{
    auto mismatch = [&]() -> Failure {
        return Failure(ErrorNo::TypeMismatch, QStringLiteral("\"%1\" is not a valid value for %2, which holds %3.")
                                                  .arg(value.toString().left(40), column.name, kindName(column.kind)));
    };
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    if (value.isNull() || (isText && text.trimmed().isEmpty()))
        return column.kind == ColumnKind::YesNo ? QVariant(0) : QVariant();

    auto number = [&]() -> double {
        if (isText) {
            const auto v = column.kind == ColumnKind::Money ? Values::parseMoney(text) : Values::toNumber(text);
            if (!v)
                throw mismatch();
            return *v;
        }
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw mismatch();
        return v;
    };

    switch (column.kind) {
    case ColumnKind::Key:
    case ColumnKind::Integer: {
        const double v = std::nearbyint(number());
        if (v < -2147483648.0 || v > 2147483647.0)
            throw Failure(ErrorNo::Overflow, QStringLiteral("%1 is too large for %2.").arg(value.toString().left(40), column.name));
        return QVariant(qint64(v));
    }
    case ColumnKind::Money:
        return Money::fromDouble(number()).toDouble();
    case ColumnKind::Number:
        return number();
    case ColumnKind::YesNo: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        if (isText) {
            const QString t = text.trimmed();
            for (const char *y : {"true", "yes", "on", "-1", "1"})
                if (t.compare(QLatin1String(y), Qt::CaseInsensitive) == 0)
                    return 1;
            for (const char *n : {"false", "no", "off", "0"})
                if (t.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                    return 0;
            throw mismatch();
        }
        return number() != 0 ? 1 : 0;
    }
    case ColumnKind::Date: {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else
            d = Values::parseDate(value.toString());
        if (!d.isValid())
            throw mismatch();
        return Values::formatStorageDate(d);
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return value.toString();
    }
    return value;
}

void Recordset::setValue(int index, const QVariant &value)
{
    requireCurrent();
    fieldName(index);
    const QVariant stored = storageValue(m_fieldList.at(index), value);
    const qint64 key = keyAt(m_pos);
    if (!m_pending.contains(key))
        emit willChangeRecord();
    if (key >= 0 && !m_original.contains(key))
        m_original.insert(key, row(key));
    m_pending[key].insert(index, stored);
}

bool Recordset::hasChangedValues() const
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (!it->isEmpty())
            return true;
    return false;
}

void Recordset::setValue(const QString &name, const QVariant &value) { setValue(fieldIndex(name), value); }

bool Recordset::currentIsNew() const
{
    return m_open && !bof() && !eof() && keyAt(m_pos) < 0;
}

void Recordset::addNew()
{
    requireOpen();
    emit willChangeRecord();
    const qint64 key = m_nextNewKey--;
    m_appended << key;
    m_pending.insert(key, {});
    m_onDeleted = false;
    m_pos = total() - 1;
    emit rowsReset();
    moved();
}

void Recordset::writeRow(qint64 key)
{
    const QHash<int, QVariant> &changes = m_pending.value(key);
    QStringList cols;
    QVariantList binds;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        cols << Schema::quoteIdentifier(m_fieldList.at(it.key()).name);
        binds << it.value();
    }
    const QString table = Schema::quoteIdentifier(m_table);
    m_connection.noteWrite();
    if (key < 0) {
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QLatin1Char(',')), placeholders(int(cols.size())));
        StatementRun q = run(m_connection, sql, binds, QStringLiteral("saving the new record"));
        const qint64 newKey = q.lastInsertId();
        const int at = int(m_appended.indexOf(key));
        if (at >= 0)
            m_appended[at] = newKey;
        m_pending.remove(key);
        m_rows.remove(newKey);
    } else {
        if (!cols.isEmpty()) {
            QStringList sets;
            for (const QString &c : std::as_const(cols))
                sets << c + QStringLiteral("=?");
            // Only where the changed fields still hold what this recordset read.
            QString unchanged;
            binds << key;
            const QVector<QVariant> original = m_original.value(key);
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
                if (it.key() >= original.size())
                    continue;
                unchanged += QStringLiteral(" AND %1 IS ? COLLATE BINARY").arg(Schema::quoteIdentifier(m_fieldList.at(it.key()).name));
                binds << original.at(it.key());
            }
            StatementRun q = run(m_connection, QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3").arg(table, sets.join(QLatin1Char(',')), unchanged),
                                 binds, QStringLiteral("saving the record"));
            if (q.changes() == 0)
                throw writeConflict(key, changes);
        }
        m_pending.remove(key);
        m_original.remove(key);
        m_rows.remove(key);
    }
}

Failure Recordset::writeConflict(qint64 key, const QHash<int, QVariant> &changes)
{
    QStringList cols;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        cols << Schema::quoteIdentifier(m_fieldList.at(it.key()).name);
    StatementRun q = run(m_connection, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(cols.join(QLatin1Char(',')), Schema::quoteIdentifier(m_table)),
                         {key}, QStringLiteral("saving the record"));
    if (!q.next())
        return Failure(ErrorNo::RecordChanged, QStringLiteral("This %1 was deleted elsewhere since you opened it; what you typed is still in the boxes.")
                                                   .arg(m_recordName));
    QStringList now;
    int i = 0;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it, ++i) {
        const QVariant was = m_original.value(key).value(it.key());
        const QVariant is = q.value(i);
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
    if (bof() || eof())
        return;
    const qint64 key = keyAt(m_pos);
    if (!m_pending.contains(key))
        return;
    emit willChangeRecord();
    const auto pendingBefore = m_pending;
    const auto appendedBefore = m_appended;
    try {
        writeRow(key);
    } catch (...) {
        m_pending = pendingBefore;
        m_appended = appendedBefore;
        throw;
    }
    afterWrite();
}

void Recordset::updateBatch()
{
    requireOpen();
    if (m_pending.isEmpty())
        return;
    emit willChangeRecord();
    const auto pendingBefore = m_pending;
    const auto appendedBefore = m_appended;
    try {
        Transaction transaction(m_connection, QStringLiteral("saving the changes"));
        // Existing rows first, then the new ones in the order they were added.
        QList<qint64> keys;
        for (auto it = pendingBefore.cbegin(); it != pendingBefore.cend(); ++it)
            if (it.key() >= 0)
                keys << it.key();
        std::sort(keys.begin(), keys.end());
        for (qint64 k : appendedBefore)
            if (k < 0 && pendingBefore.contains(k))
                keys << k;
        for (qint64 k : std::as_const(keys))
            writeRow(k);
        transaction.commit();
    } catch (...) {
        m_pending = pendingBefore;
        m_appended = appendedBefore;
        throw;
    }
    afterWrite();
}

void Recordset::afterWrite()
{
    // Read the saved rows back, so the window shows what the file now holds.
    emit rowsReset();
    moved();
}

void Recordset::cancelUpdate()
{
    requireOpen();
    if (bof() || eof())
        return;
    const qint64 key = keyAt(m_pos);
    m_pending.remove(key);
    // What the file holds now is read again, so a row refused for a change made elsewhere
    // shows that change.
    if (m_original.remove(key))
        m_rows.remove(key);
    if (key < 0) {
        m_appended.removeAll(key);
        m_pos = std::min(m_pos, total() - 1);
        emit rowsReset();
        moved();
    }
}

void Recordset::cancelBatch()
{
    requireOpen();
    m_pending.clear();
    for (auto it = m_original.cbegin(); it != m_original.cend(); ++it)
        m_rows.remove(it.key());
    m_original.clear();
    const int before = total();
    m_appended.erase(std::remove_if(m_appended.begin(), m_appended.end(), [](qint64 k) { return k < 0; }), m_appended.end());
    if (total() != before) {
        m_pos = std::min(m_pos, total() - 1);
        emit rowsReset();
        moved();
    }
}

void Recordset::deleteCurrent()
{
    requireCurrent();
    const qint64 key = keyAt(m_pos);
    emit willChangeRecord();
    if (key >= 0) {
        m_connection.noteWrite();
        run(m_connection, QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(Schema::quoteIdentifier(m_table)), {key},
            QStringLiteral("deleting the record"));
    }
    m_pending.remove(key);
    m_original.remove(key);
    m_rows.remove(key);
    if (m_appended.contains(key)) {
        m_appended.removeAll(key);
    } else {
        forgetKeys();
        --m_dbCount;
    }
    m_onDeleted = true;
    emit rowsReset();
}

QString Recordset::beforeCondition(qint64 key, QVariantList &binds)
{
    // Rows that sort strictly before the given row, in the recordset's order (nulls first
    // when ascending, last when descending, the row key deciding ties).
    QVariantList values;
    if (!m_order.isEmpty()) {
        QStringList cols;
        for (const Order &o : std::as_const(m_order))
            cols << Schema::quoteIdentifier(o.column);
        StatementRun q = run(m_connection, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(cols.join(QLatin1Char(',')), Schema::quoteIdentifier(m_table)),
                          {key}, QStringLiteral("finding the record"));
        if (!q.next())
            return QString();
        for (int i = 0; i < m_order.size(); ++i)
            values << q.value(i);
    }
    QString cond = QStringLiteral("rowid < ?");
    QVariantList condBinds{key};
    for (int i = int(m_order.size()) - 1; i >= 0; --i) {
        const QString c = Schema::quoteIdentifier(m_order.at(i).column);
        const QVariant v = values.at(i);
        QString lt;
        QVariantList ltBinds;
        if (v.isNull()) {
            lt = m_order.at(i).descending ? QStringLiteral("%1 IS NOT NULL").arg(c) : QStringLiteral("0");
        } else if (m_order.at(i).descending) {
            lt = QStringLiteral("coalesce(%1 > ?, 0)").arg(c);
            ltBinds << v;
        } else {
            lt = QStringLiteral("(%1 IS NULL OR %1 < ?)").arg(c);
            ltBinds << v;
        }
        const QString eq = QStringLiteral("%1 IS ?").arg(c);
        cond = QStringLiteral("(%1 OR (%2 AND %3))").arg(lt, eq, cond);
        QVariantList all = ltBinds;
        all << v;
        all += condBinds;
        condBinds = all;
    }
    binds += condBinds;
    return cond;
}

int Recordset::positionOfKey(qint64 key)
{
    if (const int at = int(m_appended.indexOf(key)); at >= 0)
        return m_dbCount + at;
    if (const auto known = m_indexOf.constFind(key); known != m_indexOf.constEnd())
        return *known;
    QVariantList binds;
    QString where = whereClause(binds);
    const QString before = beforeCondition(key, binds);
    if (before.isEmpty())
        return -1;
    where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + before;
    StatementRun q = run(m_connection, QStringLiteral("SELECT count(*) FROM %1%2").arg(Schema::quoteIdentifier(m_table), where),
                      binds, QStringLiteral("finding the record"));
    const int index = q.next() ? q.value(0).toInt() : -1;
    return keyAt(index) == key ? index : -1;
}

int Recordset::locate(int start, const SqlCondition &c)
{
    int found = -1;
    if (start < m_dbCount) {
        QVariantList binds;
        QString where = whereClause(binds);
        QStringList extra;
        if (!c.isEmpty()) {
            extra << c.sql;
            binds += c.binds;
        }
        if (start > 0) {
            const QString before = beforeCondition(keyAt(start), binds);
            if (!before.isEmpty())
                extra << QStringLiteral("NOT ") + before;
        }
        if (!extra.isEmpty())
            where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + extra.join(QStringLiteral(" AND "));
        StatementRun q = run(m_connection, QStringLiteral("SELECT rowid FROM %1%2%3 LIMIT 1").arg(Schema::quoteIdentifier(m_table), where, orderClause()),
                          binds, QStringLiteral("finding a record"));
        if (q.next())
            found = positionOfKey(q.value(0).toLongLong());
    }
    if (found < 0) {
        // Then the rows added here, which sit after all the others.
        QVariantList saved;
        for (int i = std::max(start - m_dbCount, 0); i < m_appended.size(); ++i)
            if (m_appended.at(i) >= 0)
                saved << m_appended.at(i);
        if (!saved.isEmpty()) {
            QVariantList binds = saved;
            QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE rowid IN (%2)").arg(Schema::quoteIdentifier(m_table), placeholders(int(saved.size())));
            if (!c.isEmpty()) {
                sql += QStringLiteral(" AND ") + c.sql;
                binds += c.binds;
            }
            StatementRun q = run(m_connection, sql, binds, QStringLiteral("finding a record"));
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
    const SqlCondition c = Criteria::compile(criteria, m_tableColumns, m_table);
    const int found = eof() ? -1 : locate(std::max(m_pos, 0), c);
    m_onDeleted = false;
    m_pos = found >= 0 ? found : total();
    m_noMatch = found < 0;
    moved();
}

bool Recordset::findFirst(const QString &criteria)
{
    requireOpen();
    const SqlCondition c = Criteria::compile(criteria, m_tableColumns, m_table);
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
    const SqlCondition c = Criteria::compile(criteria, m_tableColumns, m_table);
    const SqlCondition before = m_filter;
    const QString beforeText = m_filterText;
    m_filter = c;
    m_filterText = criteria.trimmed().isEmpty() ? QString() : criteria;
    try {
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
    QList<Order> order;
    for (const SortKey &k : keys)
        order.append({k.column, k.descending});
    // A new order starts at its first row.
    m_order = order.isEmpty() ? m_statementOrder : order;
    m_sortText = sort.trimmed();
    reset();
    emit rowsReset();
    moved();
}

void Recordset::requery()
{
    requireOpen();
    m_pending.clear();
    m_original.clear();
    m_appended.clear();
    reset();
    emit rowsReset();
    moved();
}

Recordset::Bookmark Recordset::bookmark() const
{
    requireCurrent();
    return keyAt(m_pos);
}

void Recordset::setBookmark(Bookmark bookmark)
{
    requireOpen();
    const int at = positionOfKey(bookmark);
    if (at < 0)
        throw Failure(ErrorNo::NoCurrentRecord, QStringLiteral("The record this bookmark marks is no longer there."));
    m_onDeleted = false;
    m_pos = at;
    moved();
}

} // namespace tavro
