#pragma once

#include "import/importnumbers.h"
#include "import/slotcutter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tavro {

class Connection;
class Transaction;
struct ColumnInfo;

// The field choice list: entry n fills the Products column at position n.
namespace FieldChoices {
constexpr int kCount = 31;
constexpr int kIgnore = 0;
constexpr int kSupplier = 1;
constexpr int kStockNo = 2;
constexpr int kDiscontinued = 21;
QStringList texts();
// The stock-count columns, which an import never writes.
bool refused(int choice);
bool isNumber(int choice);
bool isYesNo(int choice);
// A choice whose column holds a number: its values are read as the file writes numbers.
bool readsNumber(int choice);
} // namespace FieldChoices

// Which slot fills which column.
struct ImportMap
{
    std::array<int, SlotCutter::kMaxSlots> choice{};
    int stockSlot = -1;
    int lastSlot = -1;
    void set(int slot, int fieldChoice);
    // The supplier's price lists: stock number, page, name, packaging, then the price, which
    // fills the field `priceChoice` (Cost 1 to 4, or the retail price).
    static ImportMap priceList(int priceChoice);
};

struct MergeOptions
{
    bool editOnly = false;
    bool skipDiscontinued = false;
    QString supplier;   // written to every touched product when not empty
    QString note;       // a dated line in each touched product's notes when not empty
    bool typedValues = false;   // yes/no values come as a database writes them (1, -1, True)
    ImportNumbers::Mark decimalMark = ImportNumbers::Mark::Dot;   // how the file writes its numbers
};

// A value the catalogue would not take: the rest of its record is still saved.
struct Refusal
{
    qint64 line = 0;
    QString column;
    QString value;
    QString reason;
};

// What one import did, over all its files.
struct MergeTotals
{
    int checked = 0;
    int added = 0;
    int edited = 0;
    int refused = 0;
    QList<Refusal> firstRefusals;   // the first few, to name them
    static constexpr int kNamedRefusals = 5;

    QString progressText(const QString &stockNo) const;
    // The totals line, and under it the values that were refused, when there were any.
    QString totalsText() const;
};

// Conversions of the merge, as the old lists expect them.
namespace ImportValues {
// A yes/no field: "True" when it starts with Y, "False" for anything else.
QString yesNoText(const QString &value);
// A yes/no value from a database field: its true spellings as well as Y...
QString typedYesNoText(const QString &value);
// The discontinued test of the skip-discontinued choice: Y..., or the text True.
bool marksDiscontinued(const QString &value);
// Stock numbers that stand for no product.
bool isNoStockNumber(const QString &value);
} // namespace ImportValues

// Merges records into the Products table: a known stock number is edited column by column
// with a dated change log in its notes, a new one is added. Work is committed in batches;
// each product is written by one statement, so a crash never leaves half a product.
class ProductMerge
{
public:
    ProductMerge(Connection &connection, MergeTotals &totals);
    ~ProductMerge();
    ProductMerge(const ProductMerge &) = delete;
    ProductMerge &operator=(const ProductMerge &) = delete;

    void setMap(const ImportMap &map);
    void setOptions(const MergeOptions &options);

    // One record, its slots counted from 0; `line` names it in a refusal. On a server, where a
    // failed statement ends the whole transaction, the batch so far is merged again without the
    // failed record (which is then thrown, to be reported); a transaction the server undid to
    // settle a deadlock, or a connection made anew, is merged again whole.
    void merge(const QStringList &pieces, qint64 line);
    // Names the cells of a record that held an error instead of a value, where the record's
    // slot goes into a field.
    void refuseCells(qint64 line, const QList<QPair<int, QString>> &cells);
    // Makes what was merged so far permanent.
    void commit();
    int stockSlot() const { return m_map.stockSlot; }
    // Where a record the catalogue refuses is reported.
    QString procedureName() const { return m_procedure; }
    void setProcedureName(const QString &name) { m_procedure = name; }

    // Text columns hold at most this many characters.
    static constexpr int kMaxText = 255;

private:
    struct Prepared;
    struct Kept
    {
        QStringList pieces;
        qint64 line = 0;
    };
    void mergeOne(const QStringList &pieces, qint64 line);
    // The batch is rolled back and merged again from its records (on a server).
    void mergeBatchAgain();
    void begin();
    std::optional<QVariant> converted(int choice, const QString &text, qint64 line, std::optional<double> number = std::nullopt);
    void refuse(qint64 line, const ColumnInfo &column, const QString &value, const QString &reason);

    Connection &m_connection;
    MergeTotals &m_totals;
    ImportMap m_map;
    MergeOptions m_options;
    std::unique_ptr<Transaction> m_batch;
    std::unique_ptr<Prepared> m_sql;
    QString m_procedure;
    quint64 m_read = 0;   // the columns read of a found product
    QList<Kept> m_kept;   // the records of the batch, while the catalogue is on a server
    MergeTotals m_totalsBefore;   // the totals when the batch began
    bool m_mapsPrice = false;     // the file has a selling-price column of its own
};

// Merges every record a reader gives. Every `tickMs` (and at the end) `tick` is called with the
// last stock number read; it returns false to stop after the current record. What was merged
// is committed in batches, and always before the run ends. Returns End, or the status that
// stopped the reading.
TextLines::Status mergeRecords(RecordSource &reader, ProductMerge &merge, int tickMs,
                               const std::function<bool(const QString &stockNo)> &tick);

} // namespace tavro
