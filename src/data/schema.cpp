/*
 * Describes the catalogue's eight tables in one static list of columns and kinds, and derives
 * everything else from that list: the table names, the Products column names, each table's column
 * definitions, the SQLite statements that create runs in a single transaction, and the server
 * statements handed to the server link. Each kind maps to a SQLite declared type whose first word
 * names the kind, and kindFromDeclaredType reads a kind back from any declared type. Columns added
 * after the first layout are kept in a separate list, each with an UPDATE that fills it. upgrade
 * adds the missing ones to a file column by column, and upgradeStatements gives the same pair of
 * statements for a server.
 */
#include "data/schema.h"

#include "base/errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tavro {

namespace Schema {

namespace {
using K = ColumnKind;
// One column of the fixed layout; a required column gets NOT NULL in both the file and the server
// statements.
struct Col { const char *name; K kind; bool required = false; };
struct Table { const char *name; std::initializer_list<Col> columns; };

// The order of tables and columns here is the order used by tableNames, productColumns and every
// CREATE TABLE. Products must stay first, because productColumns reads kTables[0]. Each table
// without a key of its own ends its list with the hidden RowKey key.
const Table kTables[] = {
    {"Products", {{"PID", K::Key}, {"Supplier", K::Text}, {"StockNo", K::Text, true}, {"ProdName", K::Text},
                  {"ProdDesc", K::Memo}, {"PageNo", K::Text}, {"Packaging", K::Text}, {"Cost1", K::Money},
                  {"Cost2", K::Money}, {"Cost3", K::Money}, {"Cost4", K::Money}, {"Cost5", K::Money},
                  {"Retail", K::Money}, {"Price", K::Money}, {"Weight", K::Text}, {"MinOrdW", K::Integer},
                  {"MinOrdR", K::Integer}, {"Picture", K::Text}, {"Catagory", K::Integer}, {"OnSpecial", K::YesNo},
                  {"OutStock", K::Text}, {"Disco", K::YesNo}, {"Orderable", K::YesNo}, {"Inventory", K::Integer},
                  {"OnOrder", K::Integer}, {"ReOrder", K::Integer}, {"NoSold", K::Integer}, {"Ship1", K::Number},
                  {"Ship2", K::Number}, {"Notes", K::Memo}, {"Taxable", K::YesNo}}},
    {"Supplier", {{"SID", K::Key}, {"Add1", K::Text}, {"Add2", K::Text}, {"City", K::Text}, {"Contact", K::Text},
                  {"Discounts", K::Number}, {"Email", K::Text}, {"Fax", K::Text}, {"Name", K::Text},
                  {"Notes", K::Memo}, {"OtherChgs", K::Number}, {"Phone1", K::Text}, {"Phone2", K::Text},
                  {"Ship1", K::Number}, {"Ship2", K::Number}, {"Ship3", K::Number}, {"Ship4", K::Number},
                  {"State", K::Text}, {"URL", K::Text}, {"Zip", K::Text}, {"UserName", K::Text},
                  {"PassWord", K::Text}, {"TaxRate", K::Number}}},
    {"Catagory", {{"CID", K::Key}, {"CatName", K::Text}, {"CatNum", K::Integer}}},
    {"Setup", {{"Company Name", K::Text}, {"Company Address", K::Text}, {"Company Address 2", K::Text},
               {"Company City", K::Text}, {"Company State", K::Text}, {"Company Zip", K::Text}, {"Email", K::Text},
               {"Fax", K::Text}, {"Owner Name", K::Text}, {"Phone", K::Text}, {"Web Page", K::Text},
               {kHiddenKey, K::Key}}},
    {"Inventory", {{"Product Id", K::Text}, {"Cost", K::Money}, {"Date In", K::Date}, {"Date Sold", K::Date},
                   {"Description", K::Text}, {"Number", K::Integer}, {"Retail", K::Money}, {"Wholesale", K::Money},
                   {kHiddenKey, K::Key}}},
    {"Sales", {{"Sales Product ID", K::Text}, {"Cost", K::Money}, {"Date Sold", K::Date}, {"Expenses", K::Money},
               {"Number Sold", K::Integer}, {"Price Sold", K::Money}, {"Where Sold", K::Text}, {kHiddenKey, K::Key}}},
    {"Orders", {{"Order ID", K::Text}, {"Back Ordered", K::Integer}, {"Cost", K::Money}, {"Date Ordered", K::Date},
                {"Date Received", K::Date}, {"Description", K::Text}, {"NumberOrdered", K::Integer},
                {"Packing", K::Text}, {"ProductOrderID", K::Text}, {"TotalItems", K::Integer}, {"WtPrice", K::Money},
                {"Discount", K::Money}, {"Shipping", K::Money}, {"Fees", K::Money}, {kHiddenKey, K::Key},
                {"Received", K::Integer}, {"TaxRate", K::Number}}},
    {"Invoice", {{"Order ID", K::Text}, {"Discount", K::Money}, {"Grand Total", K::Money}, {"Shipping", K::Money},
                 {"Sub Total", K::Money}, {"Sub Total2", K::Money}, {"Tax", K::Money}, {"Total Order", K::Money},
                 {kHiddenKey, K::Key}}},
};

// The file's indexes, run by create after all tables exist; the server has its own list in
// serverCreateStatements.
const char *kIndexes[] = {
    "CREATE INDEX ProductsStockNo ON Products(StockNo)",
    "CREATE INDEX ProductsSupplier ON Products(Supplier)",
    "CREATE INDEX SupplierName ON Supplier(Name)",
    "CREATE INDEX OrdersOrderID ON Orders(\"Order ID\", ProductOrderID)",
    "CREATE INDEX InvoiceOrderID ON Invoice(\"Order ID\")",
    "CREATE INDEX InventoryProductId ON Inventory(\"Product Id\")",
    "CREATE INDEX SalesProductID ON Sales(\"Sales Product ID\")",
};
} // namespace

const QStringList &tableNames()
{
    // Built once on the first call and returned by reference, so every caller shares one list.
    static const QStringList names = [] {
        QStringList n;
        for (const Table &t : kTables)
            n << QString::fromLatin1(t.name);
        return n;
    }();
    return names;
}

const QStringList &productColumns()
{
    static const QStringList names = [] {
        QStringList n;
        // kTables[0] is Products, so its columns come out in table order: PID, Supplier, StockNo
        // and so on.
        for (const Col &c : kTables[0].columns)
            n << QString::fromLatin1(c.name);
        return n;
    }();
    return names;
}

QList<ColumnDef> columnsOf(const QString &table)
{
    // The match ignores case, so "products" finds Products; an unknown name falls through to the
    // empty list.
    for (const Table &t : kTables)
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            QList<ColumnDef> out;
            for (const Col &c : t.columns)
                out.append({QString::fromLatin1(c.name), c.kind, c.required});
            return out;
        }
    return {};
}

namespace {
// A column's type on a server: text compares without regard to the case of its letters, as it
// does in a catalogue file, and keys count up by themselves.
QString serverType(ColumnKind kind)
{
    switch (kind) {
    // An identity column takes the next number when an insert gives none, and still accepts a key
    // that is given.
    case K::Key: return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case K::Text:
    // CITEXT comes from the citext extension, which serverCreateStatements creates before any
    // table.
    case K::Memo: return QStringLiteral("CITEXT COLLATE \"C\"");
    case K::Integer: return QStringLiteral("BIGINT");
    case K::Money:
    case K::Number: return QStringLiteral("DOUBLE PRECISION");
    // Dates are kept as text on both the file and the server.
    case K::Date: return QStringLiteral("TEXT");
    case K::YesNo: return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("TEXT");
}
} // namespace

QStringList serverCreateStatements()
{
    // The extension statement must come first, since the CREATE TABLE statements after it use
    // CITEXT.
    QStringList statements{QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")};
    for (const Table &t : kTables) {
        QStringList cols;
        // Going through columnsOf gives the server the same names, order and required flags as the
        // file.
        for (const ColumnDef &c : columnsOf(QString::fromLatin1(t.name)))
            cols << quoteIdentifier(c.name) + QLatin1Char(' ') + serverType(c.kind) + (c.required ? QStringLiteral(" NOT NULL") : QString());
        statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(QString::fromLatin1(t.name)), cols.join(QStringLiteral(", ")));
    }
    // Blanks sort first, as in a file, and ties go by the row's key: the server's indexes are
    // made in that order, so that a window's pages are read from them and never sorted.
    const char *serverIndexes[] = {
        "CREATE INDEX ProductsStockNo ON Products (StockNo NULLS FIRST, PID)",
        "CREATE INDEX ProductsSupplier ON Products (Supplier NULLS FIRST, PID)",
        "CREATE INDEX SupplierName ON Supplier (Name NULLS FIRST, SID)",
        "CREATE INDEX OrdersOrderID ON Orders (\"Order ID\" NULLS FIRST, ProductOrderID NULLS FIRST, RowKey)",
        "CREATE INDEX InvoiceOrderID ON Invoice (\"Order ID\" NULLS FIRST, RowKey)",
        "CREATE INDEX InventoryProductId ON Inventory (\"Product Id\" NULLS FIRST, RowKey)",
        "CREATE INDEX SalesProductID ON Sales (\"Sales Product ID\" NULLS FIRST, RowKey)",
    };
    // These run after every CREATE TABLE, because each index names a table made above.
    for (const char *index : serverIndexes)
        statements << QString::fromLatin1(index);
    return statements;
}

QString keyColumnOf(const QString &table)
{
    // The first Key column: "PID" for Products, "RowKey" for Sales; empty for a table that is not
    // the catalogue's.
    for (const ColumnDef &c : columnsOf(table))
        if (c.kind == K::Key)
            return c.name;
    return QString();
}

QString countsTableStatement()
{
    // One row per product per named count, kept unique by the primary key. IF NOT EXISTS lets the
    // statement run against a catalogue that already has the table.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS tavro_counts (count_name TEXT NOT NULL, pid BIGINT NOT NULL, counted BIGINT NOT NULL, "
                          "expected BIGINT NOT NULL, counted_at TEXT NOT NULL, counter TEXT, PRIMARY KEY (count_name, pid))");
}

QString declaredType(ColumnKind kind)
{
    // The first word names the kind; the second gives SQLite the storage it needs.
    switch (kind) {
    // In SQLite, an INTEGER PRIMARY KEY column is the row's rowid, so a key left out of an insert
    // is numbered by the file.
    case K::Key: return QStringLiteral("INTEGER PRIMARY KEY");
    case K::Text: return QStringLiteral("TEXT COLLATE NOCASE");
    // The leading MEMO is what separates a memo from plain text when kindFromDeclaredType reads
    // the type back.
    case K::Memo: return QStringLiteral("MEMO TEXT COLLATE NOCASE");
    case K::Integer: return QStringLiteral("INTEGER");
    // CURRENCY marks money, and DOUBLE gives it real storage.
    case K::Money: return QStringLiteral("CURRENCY DOUBLE");
    case K::Number: return QStringLiteral("DOUBLE");
    case K::Date: return QStringLiteral("DATE TEXT");
    case K::YesNo: return QStringLiteral("YESNO INTEGER NOT NULL DEFAULT 0");
    }
    return QStringLiteral("TEXT");
}

ColumnKind kindFromDeclaredType(const QString &declared)
{
    // The order of the tests decides mixed types. "CURRENCY DOUBLE" is Money before DOUB is
    // reached, "YESNO INTEGER" is YesNo before INT, "MEMO TEXT" is Memo before TEXT, and "DATE
    // TEXT" is Date.
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("CURRENCY")) || t.contains(QLatin1String("MONEY")))
        return K::Money;
    if (t.contains(QLatin1String("YESNO")) || t.contains(QLatin1String("BOOL")))
        return K::YesNo;
    // startsWith catches "DATE" and "DATETIME"; contains catches "TIMESTAMP".
    if (t.startsWith(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return K::Date;
    if (t.contains(QLatin1String("MEMO")))
        return K::Memo;
    // Any type with INT in it reads as Integer, including "INTEGER PRIMARY KEY" and "BIGINT"; no
    // declared type reads back as Key.
    if (t.contains(QLatin1String("INT")))
        return K::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return K::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"))
        || t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("DEC")))
        return K::Number;
    // A type matching none of the words, or an empty type, is read as Text.
    return K::Text;
}

namespace {
// Columns later versions added: a catalogue made before gets them, and keeps all it has.
struct Added { const char *table, *column; K kind; const char *fill; };
// Lines an older program stamped with a date received were received whole.
// A line's tax rate is its supplier's when the line was ordered; older lines take the rate
// their product's supplier has now.
const Added kAdded[] = {{"Orders", "Received", K::Integer,
                         "UPDATE Orders SET Received = NumberOrdered WHERE \"Date Received\" IS NOT NULL"},
                        {"Orders", "TaxRate", K::Number,
                         "UPDATE Orders SET TaxRate = (SELECT s.TaxRate FROM Products p JOIN Supplier s ON s.Name = p.Supplier "
                         "WHERE p.StockNo = Orders.ProductOrderID ORDER BY p.StockNo LIMIT 1)"}};
} // namespace

// The pairs come in kAdded order, e.g. ("Orders", "Received") and then ("Orders", "TaxRate").
QList<QPair<QString, QString>> addedColumns()
{
    QList<QPair<QString, QString>> out;
    for (const Added &a : kAdded)
        out.append({QString::fromLatin1(a.table), QString::fromLatin1(a.column)});
    return out;
}

QStringList upgradeStatements(const QString &table, const QString &column, bool onServer)
{
    // Table and column match without regard to case. The result is the ALTER and then its fill, to
    // be run in that order; it is empty for a column not in kAdded.
    for (const Added &a : kAdded)
        if (table.compare(QLatin1String(a.table), Qt::CaseInsensitive) == 0 && column.compare(QLatin1String(a.column), Qt::CaseInsensitive) == 0)
            return {QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                        .arg(quoteIdentifier(QString::fromLatin1(a.table)), quoteIdentifier(QString::fromLatin1(a.column)),
                             onServer ? serverType(a.kind) : declaredType(a.kind)),
                    QString::fromLatin1(a.fill)};
    return {};
}

// Each added column gets its own transaction. A failure rolls back only that column and is not
// reported, and the next column is still tried.
void upgrade(QSqlDatabase &db)
{
    QSqlQuery q(db);
    for (const Added &a : kAdded) {
        const QString table = quoteIdentifier(QString::fromLatin1(a.table));
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            continue;
        bool has = false, exists = false;
        while (q.next()) {
            exists = true;
            // Column 1 of table_info's rows is the column's name. A table missing from the file
            // gives no rows, so exists stays false and the table is skipped.
            has = has || q.value(1).toString().compare(QLatin1String(a.column), Qt::CaseInsensitive) == 0;
        }
        if (!exists || has || !db.transaction())
            continue;
        // The fill runs in the same transaction as the ALTER, so a column is never left added but
        // unfilled.
        if (q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, quoteIdentifier(QString::fromLatin1(a.column)), declaredType(a.kind)))
            && q.exec(QString::fromLatin1(a.fill)))
            db.commit();
        else
            db.rollback();
    }
}

void create(QSqlDatabase &db)
{
    // Every statement is built before the transaction opens, so nothing is written while the list
    // is still being made.
    QStringList statements;
    for (const Table &t : kTables) {
        QStringList cols;
        for (const Col &c : t.columns) {
            QString def = quoteIdentifier(QString::fromLatin1(c.name)) + QLatin1Char(' ') + declaredType(c.kind);
            if (c.required)
                def += QStringLiteral(" NOT NULL");
            cols << def;
        }
        statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(QString::fromLatin1(t.name)),
                                                                 cols.join(QStringLiteral(", ")));
    }
    for (const char *index : kIndexes)
        statements << QString::fromLatin1(index);

    if (!db.transaction())
        throw Failure(ErrorNo::DatabaseError, QStringLiteral("The new catalogue could not be written."));
    QSqlQuery q(db);
    for (const QString &sql : std::as_const(statements)) {
        // The first failing statement rolls back every table already made and throws with the
        // database's own error text.
        if (!q.exec(sql)) {
            db.rollback();
            throw Failure(ErrorNo::DatabaseError,
                          QStringLiteral("The new catalogue could not be written: %1").arg(q.lastError().text()));
        }
    }
    // A failed commit also throws, so a return means the whole layout was written.
    if (!db.commit())
        throw Failure(ErrorNo::DatabaseError, QStringLiteral("The new catalogue could not be written."));
}

} // namespace Schema
} // namespace tavro
