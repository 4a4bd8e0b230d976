#pragma once

#include "data/criteria.h"
#include "data/schema.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace tavro {

class Connection;
class Transaction;

// One column's change in a bulk update. Besides a plain value, the few rules that depend on
// the row itself: a note added under the row's notes, a price a percentage off the row's
// retail price, and a picture path made from a folder and the row's stock number.
struct ColumnChange
{
    enum class Kind { Set, AppendNote, PercentOffRetail, PicturePath };
    Kind kind = Kind::Set;
    QString column;
    QVariant value;      // Set: the value; AppendNote: the note; PicturePath: the folder
    double fraction = 0; // PercentOffRetail
    QString extension;   // PicturePath
};

// Writes the same changes into many rows of a table, a batch of rows at a time, so a run over
// 100,000 products is quick and a cancelled run keeps every batch it finished.
class BulkUpdate
{
public:
    // Rows per statement of Edit All Items: large enough to be quick, small enough that Cancel
    // answers at once.
    static constexpr int kBatchRows = 500;

    BulkUpdate(Connection &connection, const QString &table);
    // Commits an open batch: what was done stays.
    ~BulkUpdate();
    BulkUpdate(const BulkUpdate &) = delete;
    BulkUpdate &operator=(const BulkUpdate &) = delete;

    // The rows to change, read once before anything changes (a change must not move rows in or
    // out of the set being changed). They come in the order they are stored in, so that each
    // batch touches neighbouring pages of the file and every page is written about once.
    QVector<qint64> keys(const SqlCondition &where);
    // Applies the changes to these rows in one transaction. Throws Failure and changes
    // nothing of this batch when the file refuses.
    void apply(const QVector<qint64> &rows, const QList<ColumnChange> &changes);
    // Deletes these rows in one transaction; how many went.
    int remove(const QVector<qint64> &rows);

    // Between these, apply() and remove() share one transaction instead of one each: many
    // small steps (which a user can stop between) cost what one large step costs.
    void beginBatch();
    void commitBatch();

    // Runs `step` over `rows`, `partRows` at a time. With EachSecond, in transactions of about a
    // second each (each commit waits for the disk: one per part made a run over 100,000
    // products on a file wait for it 200 times); with EachPart, a part is its own transaction
    // (on a server, one undone to settle a deadlock is run again). `after(done)` is told how
    // far the run got after each part and returns false to stop there. What was done is
    // committed. Returns how many rows were done.
    enum class Commit { EachSecond, EachPart };
    int inParts(const QVector<qint64> &rows, int partRows, const std::function<void(const QVector<qint64> &)> &step,
                const std::function<bool(int done)> &after, Commit commit = Commit::EachSecond);
    // How long a transaction of a bulk change runs before it is committed (inParts(), and the
    // imports' merge of records).
    static constexpr int kCommitMs = 1000;

    // A value converted to what the column stores; Failure(TypeMismatch) when it cannot be.
    QVariant storageValue(const QString &column, const QVariant &value) const;

private:
    Connection &m_connection;
    QString m_table;
    ColumnList m_columns;
    std::unique_ptr<Transaction> m_batch;
};

// The products a search filter selects: a criteria text on Products, or one on Supplier for the
// products of those suppliers (the supplier buttons search that way). Everything when empty.
SqlCondition productsOfSearch(const QString &searchFilter, Connection &connection);

} // namespace tavro
