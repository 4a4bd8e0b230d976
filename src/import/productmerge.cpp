#include "import/productmerge.h"

#include "import/importnumbers.h"

#include "base/errors.h"
#include "data/bulkupdate.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/statement.h"
#include "data/values.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringBuilder>
#include <QThread>
#include <charconv>
#include <cmath>

namespace tavro {

namespace FieldChoices {

QStringList texts()
{
    return {
        QStringLiteral("* SKIP THIS ONE / IGNORE! *"),
        QStringLiteral("Suppliers Name / ID Number"),
        QStringLiteral("Stock # / Item ID ** NOTE: Required! ** (Letters Or Numbers Okay)"),
        QStringLiteral("Product Name / Short Description"),
        QStringLiteral("Full Description"),
        QStringLiteral("Page # (Letters Or Numbers Okay)"),
        QStringLiteral("Packaging  (Letters Or Numbers Okay)"),
        QStringLiteral("Cost 1 / Wholesale  (Numbers Only!)"),
        QStringLiteral("Cost 2 / Next Price Up  (Numbers Only!)"),
        QStringLiteral("Cost 3 / Other Prices  (Numbers Only!)"),
        QStringLiteral("Cost 4 / Other Prices  (Numbers Only!)"),
        QStringLiteral("Cost 5 / Other Prices  (Numbers Only!)"),
        QStringLiteral("Retail Price  (Numbers Only!)"),
        QStringLiteral("Sales Price / Selling Price  (Numbers Only!)"),
        QStringLiteral("Items Weight (Letter Or Numbers Okay)"),
        QStringLiteral("Minimum Order Wholesale (Numbers Only)"),
        QStringLiteral("Minimum Order Retail (Numbers Only)"),
        QStringLiteral("Picture Path / Picture Name"),
        QStringLiteral("Catagory  / Group Number  (Numbers Only)"),
        QStringLiteral("On Special / On Sale  (True/False Y/N Yes/No)"),
        QStringLiteral("Suppliers Stock Information  (Letters Or Numbers)"),
        QStringLiteral("Discontinued Item  (True/False Y/N Yes/No)"),
        QStringLiteral("Is Item Orderable  (True/False Y/N Yes/No)"),
        QStringLiteral("** DON'T USE THIS ONE **"),
        QStringLiteral("** DON'T USE THIS ONE **"),
        QStringLiteral("Re-Order Level  (Numbers Only)"),
        QStringLiteral("** DON'T USE THIS ONE **"),
        QStringLiteral("Shipping Charges 1 / Handling Fee's"),
        QStringLiteral("Shipping Charges 2 / Handling Fee's"),
        QStringLiteral("Notes"),
        QStringLiteral("Taxable (True/False Y/N Yes/No)"),
    };
}

bool refused(int choice) { return choice == 23 || choice == 24 || choice == 26; }
bool isNumber(int choice) { return choice >= 7 && choice <= 13; }
bool isYesNo(int choice) { return choice == 19 || choice == 21 || choice == 22 || choice == 30; }
bool readsNumber(int choice)
{
    static const QList<Schema::ColumnDef> columns = Schema::columnsOf(QStringLiteral("Products"));
    if (choice <= 0 || choice >= columns.size() || refused(choice))
        return false;
    switch (columns.at(choice).kind) {
    case ColumnKind::Money:
    case ColumnKind::Number:
    case ColumnKind::Integer:
        return true;
    default:
        return isNumber(choice);
    }
}

} // namespace FieldChoices

void ImportMap::set(int slot, int fieldChoice)
{
    if (slot < 0 || slot >= SlotCutter::kMaxSlots)
        return;
    choice[size_t(slot)] = fieldChoice;
    if (fieldChoice == FieldChoices::kStockNo)
        stockSlot = slot;
    lastSlot = std::max(lastSlot, slot);
}

ImportMap ImportMap::priceList(int priceChoice)
{
    ImportMap map;
    for (const auto &[slot, choice] : {std::pair{0, 2}, {1, 5}, {2, 3}, {3, 6}, {4, priceChoice}})
        map.set(slot, choice);
    return map;
}

QString MergeTotals::progressText(const QString &stockNo) const
{
    return QStringLiteral("Adding Product ID # ") + stockNo + QStringLiteral("   Checked: ") + QString::number(checked)
         + QStringLiteral("   New: ") + QString::number(added) + QStringLiteral("   Edited: ") + QString::number(edited);
}

QString MergeTotals::totalsText() const
{
    QString text = QStringLiteral("Total Checked: ") + QString::number(checked) + QStringLiteral("   Total Added: ")
                 + QString::number(added) + QStringLiteral("   Total Edited: ") + QString::number(edited);
    if (refused > 0) {
        text += QStringLiteral("\n%1 value%2 could not be stored and %3 left out:")
                    .arg(refused).arg(refused == 1 ? QString() : QStringLiteral("s"),
                                      refused == 1 ? QStringLiteral("was") : QStringLiteral("were"));
        for (const Refusal &r : firstRefusals)
            text += QStringLiteral("\nLine %1, %2: %3").arg(r.line).arg(r.column, r.reason);
        if (refused > firstRefusals.size())
            text += QStringLiteral("\n...");
    }
    return text;
}

namespace ImportValues {

QString yesNoText(const QString &value)
{
    return value.trimmed().startsWith(QLatin1Char('Y'), Qt::CaseInsensitive) ? QStringLiteral("True") : QStringLiteral("False");
}

QString typedYesNoText(const QString &value)
{
    const QString v = value.trimmed();
    for (const char *yes : {"1", "-1", "true", "yes", "on"})
        if (v.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return QStringLiteral("True");
    return yesNoText(v);
}

bool marksDiscontinued(const QString &value)
{
    return value.trimmed().startsWith(QLatin1Char('Y'), Qt::CaseInsensitive) || value == QStringLiteral("True");
}

bool isNoStockNumber(const QString &value)
{
    const QString v = value.trimmed();
    return v.isEmpty() || v == QStringLiteral("0") || v == QStringLiteral("99999999");
}

} // namespace ImportValues

namespace {
const QString kDoing = QStringLiteral("importing into the catalogue");
constexpr int kPrice = 13;
constexpr int kRetail = 12;
constexpr int kNotes = 29;
constexpr int kSupplierColumn = 1;
constexpr int kStockColumn = 2;
constexpr int kDiscoColumn = 21;
// Set in a column mask: the lines the import adds to a product's notes are appended by the
// UPDATE itself, after the other columns.
constexpr quint64 kAppendNotes = quint64(1) << 62;

// One stored value of the product being merged, read without a QVariant: a merge compares
// most columns of most products, and a plain value costs a tenth of a QVariant to look at.
struct Cell
{
    bool null = true;
    bool isText = false;
    double number = 0;
    QString text;

    void read(const StatementRun &run, int column)
    {
        const StatementRun::Kind kind = run.read(column, number, text);
        null = kind == StatementRun::Kind::Null;
        isText = kind == StatementRun::Kind::Text || kind == StatementRun::Kind::Bytes;
    }
    bool blank() const { return null || (isText && text.isEmpty()); }
    // The value as text, as a QVariant would give it.
    QString asText() const
    {
        if (null)
            return QString();
        if (isText)
            return text;
        return QVariant(number).toString();
    }
    std::optional<double> asNumber() const
    {
        if (null)
            return std::nullopt;
        return isText ? Values::toNumber(text) : std::optional<double>(number);
    }
};

// True when a stored value already is what the text says (the quick test; anything it is
// unsure of goes the long way).
bool sameAsStored(const ColumnInfo &column, const Cell &current, const QString &text, std::optional<double> number)
{
    if (current.null)
        return false;
    switch (column.kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return current.isText && current.text == text;
    case ColumnKind::YesNo: {
        const bool yes = current.isText ? current.text.toInt() != 0 : current.number != 0;
        return (text == QStringLiteral("True")) == yes && (text == QStringLiteral("True") || text == QStringLiteral("False"));
    }
    case ColumnKind::Money:
    case ColumnKind::Number:
    case ColumnKind::Integer:
    case ColumnKind::Key: {
        if (current.isText)
            return false;
        if (!number)
            number = Values::toNumber(text);
        return number && *number == current.number;
    }
    default:
        return false;
    }
}

// A number as QString::number(v, 'g', 15) writes it, appended. Most numbers have a short exact
// form, which is what that gives; only the others go the long way.
void appendNumber(QString &to, double v)
{
    if (std::fabs(v) >= 1e-4 && std::fabs(v) < 1e15) {
        char digits[40];
        const auto end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
        if (end.ec == std::errc()) {
            int significant = 0;
            for (const char *p = digits; p < end.ptr; ++p)
                if (*p >= '0' && *p <= '9' && (significant > 0 || *p != '0'))
                    ++significant;
            if (significant <= 15) {
                to += QLatin1StringView(digits, end.ptr - digits);
                return;
            }
        }
    }
    to += QString::number(v, 'g', 15);
}

// A stored value as the change log quotes it, appended.
void appendLogText(QString &to, const ColumnInfo &column, const Cell &v)
{
    if (v.null)
        return;
    if (column.kind == ColumnKind::YesNo)
        to += (v.isText ? v.text.toInt() != 0 : v.number != 0) ? QStringView(u"True") : QStringView(u"False");
    else if (column.numeric())
        appendNumber(to, v.isText ? v.text.toDouble() : v.number);
    else
        to += v.asText();
}

bool blank(const QVariant &v) { return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); }
} // namespace

// The statements of one column layout, made once per import, and what the merge of a record
// keeps for the next so that their memory is reused.
struct ProductMerge::Prepared
{
    ColumnList columns;
    QString table;
    QString select;          // PID and every column, found by stock number
    QString disco;
    QHash<quint64, QString> updates;   // by the set of columns written
    QHash<quint64, QString> inserts;
    QStringList changedFrom;   // the start of a column's line in the change log
    std::array<Cell, FieldChoices::kCount> was;
    std::array<QVariant, FieldChoices::kCount> now;
    QVariantList binds;   // the values bound to a statement
    QString added;        // the lines a product's notes get

    QString columnList(quint64 mask) const
    {
        QStringList names;
        for (int c = 0; c < columns.size(); ++c)
            if (mask & (quint64(1) << c))
                names.append(Schema::quoteIdentifier(columns.at(c).name));
        return names.join(QStringLiteral(", "));
    }
    const QString &update(quint64 mask)
    {
        auto it = updates.find(mask);
        if (it == updates.end()) {
            QStringList sets;
            for (int c = 0; c < columns.size(); ++c)
                if (mask & (quint64(1) << c))
                    sets.append(Schema::quoteIdentifier(columns.at(c).name) + QStringLiteral(" = ?"));
            if (mask & kAppendNotes) {
                const QString notes = Schema::quoteIdentifier(columns.at(kNotes).name);
                sets.append(notes + QStringLiteral(" = ") + Values::noteAppendedSql(notes));
            }
            it = updates.insert(mask, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                          .arg(table, sets.join(QStringLiteral(", ")), Schema::quoteIdentifier(columns.at(0).name)));
        }
        return *it;
    }
    const QString &insert(quint64 mask)
    {
        auto it = inserts.find(mask);
        if (it == inserts.end()) {
            QStringList marks;
            for (int c = 0; c < columns.size(); ++c)
                if (mask & (quint64(1) << c))
                    marks.append(QStringLiteral("?"));
            it = inserts.insert(mask, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(table, columnList(mask), marks.join(QStringLiteral(", "))));
        }
        return *it;
    }
};

ProductMerge::ProductMerge(Connection &connection, MergeTotals &totals)
    : m_connection(connection), m_totals(totals), m_sql(std::make_unique<Prepared>())
{
    m_sql->table = Schema::quoteIdentifier(connection.resolveTable(QStringLiteral("Products")));
    // Merging walks the stock-number index and the table in no useful order: a page cache
    // of 64 MB keeps a large catalogue's pages at hand instead of reading them again.
    StatementRun cache(connection, QStringLiteral("PRAGMA cache_size = -65536"), {}, kDoing);
    m_sql->columns = connection.columns(QStringLiteral("Products"));
    if (m_sql->columns.size() < FieldChoices::kCount)
        throw Failure(ErrorNo::NotACatalogue, QStringLiteral("The Products table of this catalogue does not have the columns an import fills."));
    for (const ColumnInfo &column : m_sql->columns.all())
        m_sql->changedFrom.append(QStringLiteral("   Changed: ") + column.name + QStringLiteral(" From '"));
    const QString stock = Schema::quoteIdentifier(m_sql->columns.at(kStockColumn).name);
    const QString key = Schema::quoteIdentifier(m_sql->columns.at(0).name);
    m_sql->disco = QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = (SELECT %3 FROM %1 WHERE %4 = ? ORDER BY %3 LIMIT 1)")
                       .arg(m_sql->table, Schema::quoteIdentifier(m_sql->columns.at(kDiscoColumn).name), key, stock);
    setMap(ImportMap());
}

ProductMerge::~ProductMerge()
{
    // What was merged stays, also when the import is stopped part-way.
    try {
        commit();
    } catch (...) {
    }
}

void ProductMerge::setMap(const ImportMap &map)
{
    m_map = map;
    m_mapsPrice = false;
    for (int i = 0; i < SlotCutter::kMaxSlots; ++i)
        m_mapsPrice = m_mapsPrice || map.choice[size_t(i)] == kPrice;
    // A product is read with the columns the merge compares, and no others: its notes only
    // when the file fills them (the import's own lines are appended by the catalogue).
    quint64 read = 0;
    for (int c : {0, kSupplierColumn, kStockColumn, kRetail, kPrice})
        read |= quint64(1) << c;
    for (int i = 0; i <= map.lastSlot && i < SlotCutter::kMaxSlots; ++i)
        if (const int c = map.choice[size_t(i)]; c > 0 && c < FieldChoices::kCount)
            read |= quint64(1) << c;
    m_read = read;
    m_sql->select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4 LIMIT 1")
                        .arg(m_sql->columnList(read), m_sql->table, Schema::quoteIdentifier(m_sql->columns.at(kStockColumn).name),
                             Schema::quoteIdentifier(m_sql->columns.at(0).name));
}
void ProductMerge::setOptions(const MergeOptions &options) { m_options = options; }

void ProductMerge::begin()
{
    if (m_batch)
        return;
    m_batch = std::make_unique<Transaction>(m_connection, kDoing, WriteKeys::make(m_connection));
    m_kept.clear();
    m_totalsBefore = m_totals;
}

void ProductMerge::commit()
{
    for (int attempt = 1;; ++attempt) {
        if (!m_batch)
            return;
        try {
            std::unique_ptr<Transaction> batch = std::move(m_batch);
            batch->commit();
            m_kept.clear();
            m_connection.noteWrite();
            return;
        } catch (const Failure &failure) {
            // The line broke and the server says the batch was not made: it is made again.
            if (failure.number() != ErrorNo::ConnectionLost || attempt >= 3) {
                m_totals = m_totalsBefore;   // counted only once it is known to be saved
                m_kept.clear();
                throw;
            }
            mergeBatchAgain();
        }
    }
}

void ProductMerge::mergeBatchAgain()
{
    const QList<Kept> kept = m_kept;
    m_batch.reset();   // rolled back, or gone with the connection
    m_totals = m_totalsBefore;
    for (int attempt = 1;; ++attempt) {
        try {
            begin();
            for (const Kept &k : kept) {
                mergeOne(k.pieces, k.line);
                m_kept.append(k);
            }
            return;
        } catch (const Failure &failure) {
            m_batch.reset();
            m_totals = m_totalsBefore;
            if ((failure.number() != ErrorNo::TransactionUndone && failure.number() != ErrorNo::ConnectionLost) || attempt >= 5)
                throw;
            QThread::msleep(50 * attempt);
        }
    }
}

void ProductMerge::merge(const QStringList &pieces, qint64 line)
{
    if (!m_connection.isServer()) {
        // In a file a failed statement undoes itself alone.
        mergeOne(pieces, line);
        return;
    }
    for (int attempt = 1;; ++attempt) {
        const bool inBatch = m_batch != nullptr;
        try {
            mergeOne(pieces, line);
            m_kept.append({pieces, line});
            return;
        } catch (const Failure &failure) {
            if (!inBatch && !m_batch)
                throw;
            // The server ended the batch's transaction with the failed statement: what came
            // before this record is merged again.
            mergeBatchAgain();
            const bool again = failure.number() == ErrorNo::TransactionUndone || failure.number() == ErrorNo::ConnectionLost;
            if (!again || attempt >= 5)
                throw;
        }
    }
}

void ProductMerge::refuseCells(qint64 line, const QList<QPair<int, QString>> &cells)
{
    if (!m_sql)
        return;
    for (const auto &[slot, shown] : cells) {
        const int c = slot >= 0 && slot < SlotCutter::kMaxSlots ? m_map.choice[size_t(slot)] : 0;
        if (c > 0 && c < FieldChoices::kCount && !FieldChoices::refused(c))
            refuse(line, m_sql->columns.at(c), shown, QStringLiteral("\"%1\" is an error the cell shows, not a value.").arg(shown));
    }
}

void ProductMerge::refuse(qint64 line, const ColumnInfo &column, const QString &value, const QString &reason)
{
    ++m_totals.refused;
    if (m_totals.firstRefusals.size() < MergeTotals::kNamedRefusals)
        m_totals.firstRefusals.append({line, column.name, value, reason});
}

std::optional<QVariant> ProductMerge::converted(int choice, const QString &text, qint64 line, std::optional<double> number)
{
    const ColumnInfo &column = m_sql->columns.at(choice);
    // A number already read from the text is not read again.
    if (number && column.numeric() && column.kind != ColumnKind::YesNo) {
        try {
            return Values::storageNumber(column, *number, text.trimmed());
        } catch (const Failure &failure) {
            refuse(line, column, text, failure.description());
            return std::nullopt;
        }
    }
    if ((column.kind == ColumnKind::Text) && text.size() > kMaxText) {
        refuse(line, column, text,
               QStringLiteral("\"%1...\" is longer than the %2 characters it holds.").arg(text.left(20)).arg(kMaxText));
        return std::nullopt;
    }
    // Text as it stands (most of a price list): nothing to convert.
    if ((column.kind == ColumnKind::Text || column.kind == ColumnKind::Memo) && !text.isEmpty() && !text.front().isSpace()
        && !text.back().isSpace())
        return QVariant(text);
    try {
        return Values::storageValue(column, text);
    } catch (const Failure &failure) {
        refuse(line, column, text, failure.description());
        return std::nullopt;
    }
}

void ProductMerge::mergeOne(const QStringList &record, qint64 line)
{
    QStringList pieces = record;
    const int last = std::max(int(pieces.size()) - 1, m_map.lastSlot);
    // Slots past the end of a short record are empty, never another record's values.
    while (pieces.size() <= last)
        pieces.append(QString());
    const QString stock = m_map.stockSlot >= 0 ? pieces.at(m_map.stockSlot).trimmed() : QString();
    if (ImportValues::isNoStockNumber(stock))
        return;
    // A stock number the catalogue cannot hold names no product: the record is left out whole.
    if (stock.size() > kMaxText) {
        refuse(line, m_sql->columns.at(kStockColumn), stock,
               QStringLiteral("\"%1...\" is longer than the %2 characters it holds; the product was left out.").arg(stock.left(20)).arg(kMaxText));
        ++m_totals.checked;
        return;
    }
    for (int i : {7, 8})
        if (i < pieces.size() && pieces.at(i).trimmed() == QStringLiteral("-"))
            pieces[i].clear();

    begin();
    if (m_options.skipDiscontinued) {
        for (int i = 0; i < int(record.size()) && i < SlotCutter::kMaxSlots; ++i) {
            const bool marked = m_options.typedValues ? ImportValues::typedYesNoText(pieces.at(i)) == QStringLiteral("True")
                                                      : ImportValues::marksDiscontinued(pieces.at(i));
            if (m_map.choice[size_t(i)] == FieldChoices::kDiscontinued && marked) {
                m_sql->binds = {stock};
                StatementRun run(m_connection, m_sql->disco, m_sql->binds, kDoing);
                m_sql->binds.clear();
                return;
            }
        }
    }

    // What the catalogue holds (read once), and what the merge writes over it. Both are kept
    // from record to record, so that their memory is reused: a column of `now` is read only
    // once this record wrote it, and every column of `was` starts as null.
    std::array<Cell, FieldChoices::kCount> &was = m_sql->was;
    std::array<QVariant, FieldChoices::kCount> &now = m_sql->now;
    for (Cell &cell : was)
        cell.null = true;
    bool found = false;
    {
        m_sql->binds.clear();
        m_sql->binds.append(stock);
        StatementRun find(m_connection, m_sql->select, m_sql->binds, kDoing);
        m_sql->binds.clear();
        if (find.next()) {
            found = true;
            int at = 0;
            for (int c = 0; c < FieldChoices::kCount; ++c)
                if (m_read & (quint64(1) << c))
                    was[size_t(c)].read(find, at++);
        }
    }
    if (!found && m_options.editOnly) {
        ++m_totals.checked;
        return;
    }

    quint64 written = 0;
    auto isWritten = [&](int c) { return (written & (quint64(1) << c)) != 0; };
    auto write = [&](int c, QVariant value) {
        now[size_t(c)] = std::move(value);
        written |= quint64(1) << c;
    };
    // The lines the product's notes get: the import's dated line, then one for each changed
    // field, built in one string.
    QString &added = m_sql->added;
    added.resize(0);
    if (!m_options.note.isEmpty())
        added += m_options.note % (found ? QStringView(u" - Checked This Product\r\n") : QStringView(u" - Added This Product\r\n"));
    bool changed = false;
    bool supplierInFile = false;
    for (int i = 0; i <= last && i < SlotCutter::kMaxSlots; ++i) {
        const int c = m_map.choice[size_t(i)];
        if (c <= 0 || c >= FieldChoices::kCount || FieldChoices::refused(c))
            continue;
        QString text = c == FieldChoices::kStockNo && i == m_map.stockSlot ? stock : pieces.at(i);
        if (text.isEmpty())
            continue;
        std::optional<double> number;
        const ColumnInfo &target = m_sql->columns.at(c);
        if (FieldChoices::isNumber(c) || (target.numeric() && target.kind != ColumnKind::YesNo)) {
            // Read as the file writes its numbers; what is not wholly a number is refused and
            // named, never cut to its first digits.
            number = ImportNumbers::read(text, m_options.decimalMark);
            if (!number) {
                refuse(line, target, text, ImportNumbers::refusal(text, m_options.decimalMark));
                continue;
            }
            if ((target.kind == ColumnKind::Integer || target.kind == ColumnKind::Key) && *number != std::nearbyint(*number)) {
                refuse(line, target, text, QStringLiteral("\"%1\" is not a whole number.").arg(text.trimmed()));
                continue;
            }
        } else if (FieldChoices::isYesNo(c))
            text = m_options.typedValues ? ImportValues::typedYesNoText(text) : ImportValues::yesNoText(text);
        // The same column twice in one record: the later value is merged over the earlier.
        const bool again = isWritten(c);
        Cell earlier;
        if (again)
            earlier = Cell{now[size_t(c)].isNull(), now[size_t(c)].typeId() == QMetaType::QString, now[size_t(c)].toDouble(),
                           now[size_t(c)].toString()};
        const Cell &current = again ? earlier : was[size_t(c)];
        // The file names the product's supplier (the same one as stored, or another): the one
        // picked for the import is not written over it.
        if (c == FieldChoices::kSupplier && !text.trimmed().isEmpty())
            supplierInFile = true;
        // Most of a known product is as it was: the same value costs no conversion.
        if (found && sameAsStored(m_sql->columns.at(c), current, text, number))
            continue;
        std::optional<QVariant> value = converted(c, text, line, number);
        if (!value)
            continue;
        if (c == FieldChoices::kSupplier && !blank(*value))
            supplierInFile = true;
        const ColumnInfo &column = m_sql->columns.at(c);
        if (!found) {
            write(c, std::move(*value));
            continue;
        }
        bool differs = true;
        bool sameNumber = false;
        if (!current.blank()) {
            if (column.numeric()) {
                const std::optional<double> before = current.asNumber();
                sameNumber = before && *before == value->toDouble();
                differs = !sameNumber;
            } else {
                // (Both are most often text already, looked at where they are.)
                const QString beforeNumber = current.isText ? QString() : current.asText();
                const QString &before = current.isText ? current.text : beforeNumber;
                const QString otherText = value->typeId() == QMetaType::QString ? QString() : value->toString();
                const QString &after = value->typeId() == QMetaType::QString ? *static_cast<const QString *>(value->constData())
                                                                              : otherText;
                differs = before != after;
                // Text that reads as the same number is stored as given, without a log line.
                if (differs) {
                    const std::optional<double> n = Values::toNumber(before);
                    sameNumber = n && n == Values::toNumber(after);
                }
            }
        }
        if (!current.blank() && !differs)
            continue;
        if (!sameNumber) {
            changed = true;
            added += m_sql->changedFrom.at(c);
            appendLogText(added, column, current);
            added += QStringView(u"' To '") % text % QStringView(u"'\r\n");
        }
        write(c, std::move(*value));
    }

    // A column as the product will hold it.
    auto merged = [&](int c) -> QVariant {
        if (isWritten(c))
            return now[size_t(c)];
        const Cell &cell = was[size_t(c)];
        if (cell.null)
            return QVariant();
        return cell.isText ? QVariant(cell.text) : QVariant(cell.number);
    };
    auto mergedIsNull = [&](int c) { return isWritten(c) ? now[size_t(c)].isNull() : was[size_t(c)].null; };
    // A product without a selling price sells at retail, unless the file has a selling-price
    // column of its own and leaves it empty for this product.
    if (mergedIsNull(kPrice) && !mergedIsNull(kRetail) && !m_mapsPrice)
        write(kPrice, merged(kRetail));

    const bool notesRead = m_read & (quint64(1) << kNotes);
    if (found && !notesRead) {
        if (!added.isEmpty())
            written |= kAppendNotes;
    } else {
        const QString before = merged(kNotes).toString();
        const QString notes = added.isEmpty() ? before : Values::withNoteLine(before, added.chopped(2));
        if (notes != before)
            write(kNotes, notes);
    }
    // The supplier picked for the whole file fills in where the file names none of its own.
    if (!m_options.supplier.isEmpty() && !supplierInFile && merged(kSupplierColumn).toString() != m_options.supplier)
        write(kSupplierColumn, m_options.supplier);

    if (!found)
        write(kStockColumn, stock);
    QVariantList &binds = m_sql->binds;
    binds.clear();
    for (int c = 0; c < FieldChoices::kCount; ++c)
        if (isWritten(c))
            binds.append(std::move(now[size_t(c)]));
    if (found) {
        if (written) {
            if (written & kAppendNotes)
                binds.append(added);
            binds.append(qlonglong(was[0].number));
            StatementRun run(m_connection, m_sql->update(written), binds, kDoing);
            binds.clear();
        }
        ++m_totals.checked;
        if (changed)
            ++m_totals.edited;
        return;
    }
    {
        StatementRun run(m_connection, m_sql->insert(written), binds, kDoing);
        binds.clear();
    }
    ++m_totals.added;
    ++m_totals.checked;
}

TextLines::Status mergeRecords(RecordSource &reader, ProductMerge &merge, int tickMs,
                               const std::function<bool(const QString &stockNo)> &tick)
{
    QElapsedTimer sinceTick, sinceCommit;
    sinceTick.start();
    sinceCommit.start();
    QStringList pieces;
    QString stock;
    const int stockSlot = merge.stockSlot();
    while (true) {
        const TextLines::Status status = reader.next(pieces);
        if (status != TextLines::Status::Line) {
            merge.commit();
            tick(stock);
            return status;
        }
        stock = stockSlot >= 0 && stockSlot < pieces.size() ? pieces.at(stockSlot) : QString();
        if (const QList<QPair<int, QString>> errors = reader.cellErrors(); !errors.isEmpty())
            merge.refuseCells(reader.recordLine(), errors);
        try {
            merge.merge(pieces, reader.recordLine());
        } catch (const Failure &failure) {
            // A busy catalogue stops the run (every record would wait for it in turn), as does
            // a server that cannot be reached; a record the catalogue would not take is left
            // out and the rest go on.
            if (failure.number() == ErrorNo::FileBusy || failure.number() == ErrorNo::ConnectionLost
                || failure.number() == ErrorNo::TransactionUndone)
                throw;
            ReportError(merge.procedureName(), failure.number(), failure.description());
        }
        if (sinceTick.elapsed() >= tickMs) {
            // Each commit writes every page the batch touched, so batches are long: a second
            // of work. What stops the run is committed first.
            if (sinceCommit.elapsed() >= BulkUpdate::kCommitMs) {
                merge.commit();
                sinceCommit.restart();
            }
            if (!tick(stock)) {
                merge.commit();
                return TextLines::Status::Line;
            }
            sinceTick.restart();
        }
    }
}

} // namespace tavro
