#pragma once

#include <functional>
#include "data/criteria.h"
#include "data/recordsetsql.h"
#include "data/rowcache.h"
#include "data/schema.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

namespace tavro {

class Connection;
class Failure;
class StatementRun;

// A client cursor over one of the program's SELECT statements, with the static-cursor
// behaviour the windows rely on: an exact count and 1-based position, BOF/EOF, Find forward,
// Filter, Sort, bookmarks, pending changes per row and a batch save.
//
// It holds neither the rows nor the whole key list: it counts, reads the ordered row keys a
// page at a time and the rows themselves in batches, into a bounded cache, so a million
// products open at once. Rows added through this recordset stay at its end until the next
// Requery, as a static cursor keeps them.
class Recordset : public QObject
{
    Q_OBJECT
public:
    using Bookmark = qint64;
    static constexpr int PosUnknown = -1, PosBOF = -2, PosEOF = -3;

    explicit Recordset(Connection &connection, QObject *parent = nullptr);
    ~Recordset() override;

    void open(const QString &sql);
    void close();
    bool isOpen() const { return m_open; }
    // The table the statement reads, as the catalogue spells it.
    const QString &table() const { return m_table; }
    void requery();
    // Rows read before another connection wrote to the catalogue are read again when next
    // shown (one quick question to the catalogue: was anything written?). The windows ask it
    // at each move, so another machine's change shows at the next move; new rows and the
    // order wait for Refresh.
    void forgetRowsWrittenElsewhere();

    int recordCount() const;
    int absolutePosition() const;
    bool bof() const;
    bool eof() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // Goes to a 1-based position.
    void moveTo(int position);

    int fieldCount() const { return int(m_fieldList.size()); }
    QString fieldName(int index) const;
    int fieldIndex(const QString &name) const;
    ColumnKind fieldKind(int index) const;
    const ColumnList &fields() const { return m_fieldList; }
    // Whether the login may read a field (one it may not always reads as empty).
    bool isReadable(int field) const;

    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    // Stores a value in the current row's pending change, converted to the column's kind.
    // Throws Failure(TypeMismatch) when it cannot be, leaving the row as it was.
    void setValue(int index, const QVariant &value);
    void setValue(const QString &name, const QVariant &value);
    // A field of the row at a 0-based visible index (for grids): pending changes included.
    QVariant valueAt(int row, int index) const;
    // Every field of the current row at once, pending changes included (for loops over many
    // rows: one look-up instead of one per field).
    QVector<QVariant> rowValues() const;

    void addNew();
    // Saves the current row's pending change; updateBatch saves every row's, in one transaction.
    // A row changed or deleted elsewhere since it was read is refused (Failure RecordChanged)
    // and its change kept.
    void update();
    // A row written by updateBatch: its key, and whether it was added.
    struct WrittenRow
    {
        qint64 key = 0;
        bool added = false;
    };
    // Writes every pending change in one transaction; `alongside` runs inside it, after the
    // rows are written, for what must change with them (a Failure there undoes all of it).
    void updateBatch(const std::function<void(const QList<WrittenRow> &)> &alongside = {});
    void cancelUpdate();
    // Reads the current row again from the file, so a change made elsewhere shows; a pending
    // change of the row stays.
    void resync();
    void deleteCurrent();
    bool hasPendingChanges() const { return !m_pending.isEmpty(); }
    // A pending change that holds at least one value (a new row nobody typed in has none).
    bool hasChangedValues() const;
    // What one row is called in messages ("product"); "record" unless set.
    void setRecordName(const QString &name) { m_recordName = name; }

    // Finds the first row from the current one on (the current one included) that meets the
    // criteria; past the end when none does.
    void find(const QString &criteria);
    bool findFirst(const QString &criteria);
    bool noMatch() const { return m_noMatch; }

    void setFilter(const QString &criteria);
    QString filter() const { return m_filterText; }
    void setSort(const QString &sort);
    QString sort() const { return m_sortText; }

    Bookmark bookmark() const;
    void setBookmark(Bookmark bookmark);

    // Reads and caches the rows of a 0-based index range (grids call this for a page).
    void prefetch(int first, int last) const;
    const RowCache &cache() const { return m_cache; }
    // Whether the row at a 0-based visible index is read already (showing it asks nothing).
    bool isRead(int index) const;
    // Bounds of what is kept read (tests make them small to see them hold).
    void setCacheLimits(int keys, int rows) { m_cache = RowCache(keys, rows); }

signals:
    void moveComplete();
    void willChangeRecord();
    // The set or the order of rows changed (filter, sort, requery, add, delete).
    void rowsReset();

private:
    void requireOpen() const;
    void requireCurrent() const;
    void reset();
    void recount();
    bool countedWithFirstKeys();
    void updateSql() const;
    qint64 keyAt(int index) const;
    void readKeyPage(int index) const;
    QVariantList orderValuesOf(qint64 key, bool *found = nullptr) const;
    const QVector<QVariant> &row(qint64 key) const;
    void fetchRows(const QVector<qint64> &keys) const;
    QVector<QVariant> readRow(const StatementRun &q, int firstColumn) const;
    int positionOfKey(qint64 key);
    // The first row from `start` on that meets the condition, or -1; moves nothing.
    int locate(int start, const SqlCondition &condition);
    // Writes one pending row; returns its key (for a new row, the key the file gave it).
    qint64 writeRow(qint64 key);
    Failure writeConflict(qint64 key, const QHash<int, QVariant> &changes);
    void afterWrite();
    void moved();
    int total() const { return m_dbCount + int(m_appended.size()); }

    Connection &m_connection;
    mutable RecordsetSql m_sql;
    bool m_open = false;
    QString m_table;
    ColumnList m_tableColumns;
    ColumnList m_fieldList;
    SqlCondition m_base;
    SqlCondition m_filter;
    QString m_filterText;
    QString m_sortText;
    QList<SortKey> m_statementOrder;

    int m_dbCount = 0;
    QVector<qint64> m_appended;      // rows added here: saved ones with their keys, new ones below 0
    int m_pos = -1;                  // 0-based; -1 before the first row, total() past the last
    bool m_onDeleted = false;        // the current row was just deleted
    bool m_noMatch = false;
    qint64 m_nextNewKey = -1;

    mutable RowCache m_cache;
    QHash<qint64, QHash<int, QVariant>> m_pending;
    // The values a row had when this recordset first changed it, for the optimistic lock: a
    // save that would overwrite what another window or program changed since is refused.
    QHash<qint64, QVector<QVariant>> m_original;
    qint64 m_rowsVersion = -1;   // the catalogue's write count when the cached rows were read
    QString m_unconfirmedKey;   // the key of a save whose answer the server's connection lost
    QString m_recordName = QStringLiteral("record");
};

} // namespace tavro
