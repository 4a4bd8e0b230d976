// Times the catalogue engine against raw SQLite doing the same work, on generated catalogues.
// Prints one line per measurement: name ours_ms=... baseline_ms=... ratio=...
#include "benchutil.h"
#include "search/bulkedit.h"
#include "data/connection.h"
#include "data/recordset.h"

#include "base/appvalues.h"
#include "catalogue/recordsetmodel.h"
#include "catalogue/productswindow.h"
#include "trading/orderswindow.h"
#include "trading/reorderwindow.h"
#include "import/productmerge.h"
#include "import/textlines.h"
#include "import/databasesource.h"
#include "import/headingmatch.h"
#include "import/spreadsheet.h"
#include "import/tableexport.h"
#include "data/bulkupdate.h"
#include "data/bulkundo.h"
#include "base/widgets/prompts.h"
#include "reports/reportdocument.h"
#include "reports/labeldocument.h"
#include "data/cataloguecopy.h"
#include "data/history.h"
#include "data/serverlink.h"
#include "data/statement.h"
#include "data/textindex.h"

#include <libpq-fe.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTreeWidget>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QFileInfo>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>

using namespace tavro;
using tavro::AppValues;
using bench::Raw;

namespace {

long long g_sink = 0; // keeps the work from being optimised away

// The Products window's own statements; raw SQLite runs the same text.
const QString kForm = ProductsWindow::formStatement();
const QString kGrid = ProductsWindow::gridStatement();
const QByteArray kFormRaw = kForm.toUtf8();
const QByteArray kGridRaw = kGrid.toUtf8();

// A raw statement with a condition put before its order.
QByteArray withWhere(const QByteArray &statement, const QByteArray &where)
{
    QByteArray s = statement;
    return s.replace(" order by ", " " + where + " order by ");
}

// A catalogue of `count` products from a handful of suppliers, in shuffled stock-number order.
QString makeCatalogue(const QString &folder, int count)
{
    const QString path = QStringLiteral("%1/bench%2.db").arg(folder).arg(count);
    Connection::createCatalogue(path);
    Raw raw(path);
    sqlite3_exec(raw.db(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw.db(),
                       "INSERT INTO Products (Supplier, StockNo, ProdName, ProdDesc, Cost1, Cost2, Retail, Price, Catagory, "
                       "Inventory, Taxable, Notes, Picture, PageNo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    const char *suppliers[] = {"Acme Lighting Co.", "O'Brien Linens", "Greenleaf Garden Supply", "Paper & Quill", "Zed Imports"};
    for (int i = 1; i <= count; ++i) {
        const long long scrambled = (static_cast<long long>(i) * 7919) % 1000003;
        const QByteArray stock = QStringLiteral("S%1").arg(scrambled, 7, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("Product number %1").arg(i).toUtf8();
        const QByteArray desc = QStringLiteral("A longer description of product %1 for the catalogue page").arg(i).toUtf8();
        const QByteArray notes = QStringLiteral("Notes %1").arg(i % 100).toUtf8();
        sqlite3_bind_text(st, 1, suppliers[i % 5], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, stock.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, desc.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, (i % 500) * 0.37);
        sqlite3_bind_double(st, 6, (i % 500) * 0.41);
        sqlite3_bind_double(st, 7, (i % 500) * 0.83);
        sqlite3_bind_double(st, 8, (i % 500) * 0.80);
        sqlite3_bind_int(st, 9, 1 + i % 12);
        sqlite3_bind_int(st, 10, i % 40);
        sqlite3_bind_int(st, 11, i % 2);
        sqlite3_bind_text(st, 12, notes.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(st, 13);
        sqlite3_bind_text(st, 14, "12", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw.db(), "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(raw.db(), "ANALYZE", nullptr, nullptr, nullptr);
    // Opened once by the program, as a catalogue in use is: its search index takes in the
    // products written above.
    Connection program;
    program.open(path);
    return path;
}

long long readRow(const Recordset &rs)
{
    long long sink = 0;
    for (int f = 0; f < rs.fieldCount(); ++f)
        sink += rs.value(f).toString().size();
    return sink;
}

// A copy of a catalogue without the search index, for what raw SQLite and the program do
// without it; made once per source. The pages the index took stay free in the file, as they
// would after dropping it, so that the two files are laid out alike.
QString withoutIndex(const QString &from)
{
    const QString plain = from + QStringLiteral(".plain.db");
    if (!QFileInfo::exists(plain)) {
        QFile::copy(from, plain);
        Raw raw(plain);
        sqlite3_exec(raw.db(), "DROP TRIGGER IF EXISTS tavro_text_insert; DROP TRIGGER IF EXISTS tavro_text_update; "
                               "DROP TABLE IF EXISTS tavro_text; DROP TABLE IF EXISTS tavro_text_pending",
                     nullptr, nullptr, nullptr);
    }
    return plain;
}

// The size of a catalogue's file with nothing free in it.
double compactMb(const QString &path)
{
    const QString copy = path + QStringLiteral(".compact.db");
    QFile::remove(copy);
    {
        Raw raw(path);
        sqlite3_exec(raw.db(), ("VACUUM INTO '" + copy.toUtf8() + "'").constData(), nullptr, nullptr, nullptr);
    }
    const double mb = QFileInfo(copy).size() / 1048576.0;
    QFile::remove(copy);
    return mb;
}

// The two searches the search index serves, on the Products window's statement: a whole stock
// number typed (of a product near the end of the order, so that reading the products in order
// finds it late), and the detailed search's "like" on the name (the products whose name holds
// a part, to the first found with the exact count; each run asks for another part).
// `raw(where, pattern, counted)` is the baseline: the same condition on the form's statement,
// after the count when `counted`.
void benchTextSearches(Connection &c, int count, int runs, const char *suffix,
                       const std::function<long long(const QByteArray &where, const QByteArray &pattern, bool counted)> &raw)
{
    long long late = count / 3;
    while ((late * 7919) % 1000003 < 900000)
        ++late;
    const QByteArray typed = QStringLiteral("%1").arg((late * 7919) % 1000003, 7, 10, QLatin1Char('0')).toUtf8();
    Recordset quick(c);
    quick.open(kForm);
    const auto [quickOurs, quickRaw] = bench::compare(runs, [&] {
        quick.moveFirst();
        quick.find(QStringLiteral("[StockNo] like '*%1*'").arg(QString::fromUtf8(typed)));
        g_sink += quick.absolutePosition() + readRow(quick);
    }, [&] { g_sink += raw("where StockNo like ?", "%" + typed + "%", false); });
    bench::report(QStringLiteral("quick_search_%1").arg(QLatin1String(suffix)).toUtf8().constData(), quickOurs, quickRaw);

    Recordset like(c);
    like.open(kForm);
    int part = 4711, rawPart = 4711;
    const auto [likeOurs, likeRaw] = bench::compare(runs, [&] {
        like.setFilter(QStringLiteral("ProdName like '*number %1*'").arg(part++));
        g_sink += like.recordCount() + readRow(like);
    }, [&] { g_sink += raw("where ProdName like ?", "%number " + QByteArray::number(rawPart++) + "%", true); });
    bench::report(QStringLiteral("engine_filter_like_%1").arg(QLatin1String(suffix)).toUtf8().constData(), likeOurs, likeRaw);
}

// A new connection, and the Products window's two statements opened to their first row with
// the exact count.
long long openProductsStatements(const QString &path)
{
    Connection c;
    c.open(path);
    Recordset form(c), grid(c);
    form.open(kForm);
    grid.open(kGrid);
    return form.recordCount() + grid.recordCount() + readRow(form) + readRow(grid);
}

void benchSize(const QString &folder, int count, const char *suffix)
{
    const QString path = makeCatalogue(folder, count);
    const int runs = count > 500000 ? 5 : count > 50000 ? 9 : 21;
    long long &sink = g_sink;
    auto name = [&](const char *what) { return QStringLiteral("engine_%1_%2").arg(QLatin1String(what), QLatin1String(suffix)).toUtf8(); };

    // Opening the Products window's two statements to their first row, with the exact count.
    // Under a millisecond at the smaller sizes: many runs, for a steady median.
    const auto [openOurs, openRaw] = bench::compare(count > 500000 ? runs : 201, [&] { sink += openProductsStatements(path); }, [&] {
        Raw raw(path);
        sink += raw.run("SELECT count(*) FROM Products") + raw.run(kFormRaw.constData(), 1);
        sink += raw.run("SELECT count(*) FROM Products") + raw.run(kGridRaw.constData(), 1);
    });
    bench::report(name("open").constData(), openOurs, openRaw);

    Connection c;
    c.open(path);
    Raw raw(path);

    // Quick search: the first stock number containing a text, from the first record on.
    const long long target = (static_cast<long long>(count / 2) * 7919) % 1000003;
    const QByteArray part = QStringLiteral("%1").arg(target, 7, 10, QLatin1Char('0')).mid(1, 5).toUtf8();
    Recordset quick(c);
    quick.open(kForm);
    const QByteArray pattern = "%" + part + "%";
    const auto [findOurs, findRaw] = bench::compare(runs, [&] {
        quick.moveFirst();
        quick.find(QStringLiteral("[StockNo]  like '*%1*'").arg(QString::fromUtf8(part)));
        sink += quick.absolutePosition() + readRow(quick);
    }, [&] {
        sink += raw.run(withWhere(kFormRaw, "where StockNo like ?").constData(), 1, {pattern});
    });
    bench::report(name("find").constData(), findOurs, findRaw);

    benchTextSearches(c, count, runs, suffix, [&](const QByteArray &where, const QByteArray &pattern, bool counted) {
        long long read = counted ? raw.run("SELECT count(*) FROM Products " + where, 1, {pattern}) : 0;
        return read + raw.run(withWhere(kFormRaw, where).constData(), 1, {pattern});
    });

    // Detailed search: a filter on two fields, to the first found record with the exact count.
    // Each run asks for another price, so no count can be remembered from the run before.
    Recordset detailed(c);
    detailed.open(kForm);
    int price = 300, rawPrice = 300;
    const auto [filterOurs, filterRaw] = bench::compare(runs, [&] {
        detailed.setFilter(QStringLiteral("Retail > '%1' and Taxable = True").arg(price++));
        sink += detailed.recordCount() + readRow(detailed);
    }, [&] {
        const QByteArray where = "where Retail > " + QByteArray::number(rawPrice++) + " and Taxable <> 0";
        sink += raw.run("SELECT count(*) FROM Products " + where);
        sink += raw.run(withWhere(kFormRaw, where).constData(), 1);
    });
    bench::report(name("filter").constData(), filterOurs, filterRaw);

    // A 40-row page of the grid from the middle of the catalogue, every column read.
    const auto [pageOurs, pageRaw] = bench::compare(runs, [&] {
        Recordset grid(c);
        grid.open(kGrid);
        const int first = count / 2;
        grid.prefetch(first, first + 39);
        for (int r = first; r < first + 40; ++r)
            for (int f = 0; f < grid.fieldCount(); ++f)
                sink += grid.valueAt(r, f).toString().size();
    }, [&] {
        sink += raw.run("SELECT count(*) FROM Products");
        sink += raw.run(QStringLiteral("%1 LIMIT 40 OFFSET %2").arg(kGrid).arg(count / 2).toUtf8().constData());
    });
    bench::report(name("page").constData(), pageOurs, pageRaw);

    // The file with its search index, and what the index takes of it.
    const double withIndex = compactMb(path);
    const double without = compactMb(withoutIndex(path));
    std::printf("catalogue_mb_%s=%.1f index_mb_%s=%.1f\n", suffix, withIndex, suffix, withIndex - without);
    std::fflush(stdout);
    QFile::remove(withoutIndex(path));
}



// The Products window opening on a catalogue: both recordsets, the first product shown in its
// boxes, the grid's model ready. The window's controls are built beforehand; this is the
// work its load does.
void benchProductsWindow(const QString &path, const char *suffix)
{
    tavro::DialogPrompts prompts;
    AppValues values;
    values.prompts = &prompts;
    values.databasePath = path;
    values.setProgramFolder(QFileInfo(path).absolutePath());
    std::vector<std::unique_ptr<ProductsWindow>> windows;
    const int runs = QByteArray(suffix) == "1m" ? 7 : 21;
    for (int i = 0; i < runs; ++i)
        windows.push_back(std::make_unique<ProductsWindow>(values));
    int next = 0;
    const auto [ours, baseline] = bench::compare(runs, [&] {
        ProductsWindow &w = *windows[next++];
        w.load();
        g_sink += w.fieldText(27).size() + w.gridModel()->rowCount() + w.gridModel()->columnCount();
    }, [&] {
        Raw raw(path);
        g_sink += raw.run("SELECT count(*) FROM Products") + raw.run(kFormRaw.constData(), 1);
        g_sink += raw.run("SELECT count(*) FROM Products") + raw.run(kGridRaw.constData(), 1);
    }, [&] {
        // Each window lets its connection go before the next turn, as a closed window does.
        windows[next - 1].reset();
    });
    bench::report(QStringLiteral("products_window_open_%1").arg(QLatin1String(suffix)).toUtf8().constData(), ours, baseline);
}

// The window's statements in the order the engine asks the server for (blanks first, ties by
// key), so that raw libpq is served by the same indexes.
QString inServerOrder(QString statement)
{
    return statement.replace(QStringLiteral(" order by StockNo"), QStringLiteral(" order by StockNo NULLS FIRST, PID"));
}

// Raw libpq running the same statements the server link sends (its text, spelled for the server).
class RawServer
{
public:
    explicit RawServer(const QString &address) { m_conn = PQconnectdb(address.toUtf8().constData()); }
    ~RawServer() { PQfinish(m_conn); }
    // Runs one statement of the program's SQL with text values; reads every column of at most
    // `maxRows` rows.
    long long run(const QString &sql, int maxRows = 1 << 30, const std::vector<QByteArray> &texts = {})
    {
        const QByteArray text = ServerLink::translate(sql);
        std::vector<const char *> values;
        for (const QByteArray &b : texts)
            values.push_back(b.constData());
        PGresult *res = PQexecParams(m_conn, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        long long sink = 0;
        const int rows = std::min(PQntuples(res), maxRows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < PQnfields(res); ++c)
                sink += PQgetvalue(res, r, c)[0];
        PQclear(res);
        return sink + rows;
    }

private:
    PGconn *m_conn = nullptr;
};

// The engine on a catalogue on a PostgreSQL server (the one scripts/bench starts): the same
// measurements as on a file, against raw libpq doing the same work in the same run.
// True when the catalogue holds no products yet.
bool isEmptyCatalogue(Connection &c)
{
    StatementRun q(c, QStringLiteral("SELECT count(*) FROM Products"), {}, QStringLiteral("counting"));
    return q.next() && q.value(0).toLongLong() == 0;
}

void editAll(Connection &c, int box, const QString &text);

void benchServer(const QString &file, const QString &address, const char *suffix)
{
    {
        Connection from, to;
        from.open(file);
        to.open(address);
        if (isEmptyCatalogue(to))
            copyCatalogueRecords(from, to);
        StatementRun(to, QStringLiteral("ANALYZE"), {}, QStringLiteral("preparing"));
    }
    const int runs = 9;
    long long &sink = g_sink;
    auto name = [&](const char *what) { return QStringLiteral("engine_%1_pg_%2").arg(QLatin1String(what), QLatin1String(suffix)).toUtf8(); };
    const auto [openOurs, openRaw] = bench::compare(runs, [&] {
        Connection c;
        c.open(address);
        Recordset form(c), grid(c);
        form.open(kForm);
        grid.open(kGrid);
        sink += form.recordCount() + grid.recordCount() + readRow(form) + readRow(grid);
    }, [&] {
        RawServer raw(address);
        sink += raw.run(QStringLiteral("SELECT count(*) FROM Products")) + raw.run(inServerOrder(kForm) + QStringLiteral(" LIMIT 1"));
        sink += raw.run(QStringLiteral("SELECT count(*) FROM Products")) + raw.run(inServerOrder(kGrid) + QStringLiteral(" LIMIT 1"));
    });
    bench::report(name("open").constData(), openOurs, openRaw);

    Connection c;
    c.open(address);
    RawServer raw(address);
    const int count = 100000;
    const long long target = (static_cast<long long>(count / 2) * 7919) % 1000003;
    const QByteArray part = QStringLiteral("%1").arg(target, 7, 10, QLatin1Char('0')).mid(1, 5).toUtf8();
    Recordset quick(c);
    quick.open(kForm);
    const auto [findOurs, findRaw] = bench::compare(runs, [&] {
        quick.moveFirst();
        quick.find(QStringLiteral("[StockNo]  like '*%1*'").arg(QString::fromUtf8(part)));
        sink += quick.absolutePosition() + readRow(quick);
    }, [&] {
        sink += raw.run(inServerOrder(QString::fromUtf8(withWhere(kFormRaw, "where StockNo like $1"))) + QStringLiteral(" LIMIT 1"), 1, {"%" + part + "%"});
    });
    bench::report(name("find").constData(), findOurs, findRaw);

    benchTextSearches(c, count, runs, "pg_100k", [&](const QByteArray &where, const QByteArray &pattern, bool counted) {
        long long read = counted ? raw.run(QStringLiteral("SELECT count(*) FROM Products ") + QString::fromUtf8(where), 1, {pattern}) : 0;
        return read + raw.run(inServerOrder(QString::fromUtf8(withWhere(kFormRaw, where))) + QStringLiteral(" LIMIT 1"), 1, {pattern});
    });

    Recordset detailed(c);
    detailed.open(kForm);
    int price = 300, rawPrice = 300;
    const auto [filterOurs, filterRaw] = bench::compare(runs, [&] {
        detailed.setFilter(QStringLiteral("Retail > '%1' and Taxable = True").arg(price++));
        sink += detailed.recordCount() + readRow(detailed);
    }, [&] {
        const QByteArray where = "where Retail > " + QByteArray::number(rawPrice++) + " and Taxable <> 0";
        sink += raw.run(QStringLiteral("SELECT count(*) FROM Products ") + QString::fromUtf8(where));
        sink += raw.run(inServerOrder(QString::fromUtf8(withWhere(kFormRaw, where))) + QStringLiteral(" LIMIT 1"));
    });
    bench::report(name("filter").constData(), filterOurs, filterRaw);

    const auto [pageOurs, pageRaw] = bench::compare(runs, [&] {
        Recordset grid(c);
        grid.open(kGrid);
        const int first = count / 2;
        grid.prefetch(first, first + 39);
        for (int r = first; r < first + 40; ++r)
            for (int f = 0; f < grid.fieldCount(); ++f)
                sink += grid.valueAt(r, f).toString().size();
    }, [&] {
        sink += raw.run(QStringLiteral("SELECT count(*) FROM Products"));
        sink += raw.run(QStringLiteral("%1 LIMIT 40 OFFSET %2").arg(inServerOrder(kGrid)).arg(count / 2));
    });
    bench::report(name("page").constData(), pageOurs, pageRaw);

    // The Products window opening on the server catalogue.
    tavro::DialogPrompts prompts;
    AppValues values;
    values.prompts = &prompts;
    values.databasePath = address;
    values.setProgramFolder(QFileInfo(file).absolutePath());
    std::vector<std::unique_ptr<ProductsWindow>> windows;
    for (int i = 0; i < runs; ++i)
        windows.push_back(std::make_unique<ProductsWindow>(values));
    int next = 0;
    const auto [ours, baseline] = bench::compare(runs, [&] {
        ProductsWindow &w = *windows[next++];
        w.load();
        sink += w.fieldText(27).size() + w.gridModel()->rowCount() + w.gridModel()->columnCount();
    }, [&] {
        RawServer window(address);
        sink += window.run(QStringLiteral("SELECT count(*) FROM Products")) + window.run(inServerOrder(kForm) + QStringLiteral(" LIMIT 1"));
        sink += window.run(QStringLiteral("SELECT count(*) FROM Products")) + window.run(inServerOrder(kGrid) + QStringLiteral(" LIMIT 1"));
    }, [&] { windows[next - 1].reset(); });
    bench::report(QStringLiteral("products_window_open_pg_%1").arg(QLatin1String(suffix)).toUtf8().constData(), ours, baseline);

    // Edit All Items over every product, with and without the server keeping the rows'
    // before-images for undo, against one raw UPDATE of the same rows.
    int value = 10;
    auto edit = [&](bool keepUndo) {
        Connection e;
        e.open(address);
        BulkUndo undo(address);
        if (keepUndo)
            undo.begin(e, QStringLiteral("Edit All Items"));
        editAll(e, 12, QString::number(value++));
        if (keepUndo)
            undo.finish(&e);
    };
    for (const bool keepUndo : {true, false}) {
        const auto [editOurs, editRaw] = bench::compare(3, [&] { edit(keepUndo); }, [&] {
            sink += raw.run(QStringLiteral("UPDATE Products SET Retail = %1").arg(value++));
        });
        bench::report(keepUndo ? "bulk_edit_pg_100k" : "bulk_edit_pg_100k_without_undo", editOurs, editRaw);
    }
}

// Edit All Items over every product, one box of the bulk edit filled.
void editAll(Connection &c, int box, const QString &text)
{
    BulkUpdate update(c, QStringLiteral("Products"));
    BulkEditInput input;
    input.changed[box] = true;
    input.text[box] = text;
    const QList<ColumnChange> changes = BulkEdit::changes(input, update);
    const QVector<qint64> keys = update.keys(productsOfSearch(QString(), c));
    for (int start = 0; start < keys.size(); start += BulkUpdate::kBatchRows)
        update.apply(keys.mid(start, BulkUpdate::kBatchRows), changes);
}

void editAll(const QString &catalogue, int box, const QString &text)
{
    Connection c;
    c.open(catalogue);
    editAll(c, box, text);
}

// The bulk edit's run over every product (one field set), against one raw UPDATE of the same
// rows in one transaction. Each run writes another value, so every run really writes.
void benchBulkEdit(const QString &path)
{
    int value = 10;
    const auto [ours, baseline] = bench::compare(5, [&] { editAll(path, 12, QString::number(value++)); }, [&] {
        Raw raw(path);
        sqlite3_exec(raw.db(), "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw.db(), "UPDATE Products SET Retail = ?", -1, &st, nullptr);
        sqlite3_bind_double(st, 1, value++);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_exec(raw.db(), "COMMIT", nullptr, nullptr, nullptr);
    });
    bench::report("bulk_edit_100k", ours, baseline);
}

// The Orders window opening over 100,000 order lines: its three recordsets, the first line in
// its boxes with the net cost worked out; against raw SQLite reading the same counts and
// first rows.
void benchOrdersWindow(const QString &path)
{
    {
        Raw raw(path);
        sqlite3_exec(raw.db(),
                     "BEGIN; WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x < 100000) "
                     "INSERT INTO Orders ([Order ID], ProductOrderID, Description, NumberOrdered, Cost, WtPrice, Discount, Shipping, Fees, "
                     "[Date Ordered]) SELECT printf('%06d', x / 4), printf('S%07d', (x * 7919) % 1000003), 'Product number ' || x, "
                     "1 + x % 12, (1 + x % 12) * 2.5, 2.5, 0.5, 1.25, 0.75, '2026-03-01' FROM n; COMMIT",
                     nullptr, nullptr, nullptr);
    }
    tavro::DialogPrompts prompts;
    AppValues values;
    values.prompts = &prompts;
    values.databasePath = path;
    constexpr int runs = 21;
    std::vector<std::unique_ptr<OrdersWindow>> windows;
    for (int i = 0; i < runs; ++i)
        windows.push_back(std::make_unique<OrdersWindow>(values));
    const QByteArray lines = "select [Order ID],[Back Ordered],Cost,[Date Ordered],[Date Received],Description,NumberOrdered,Packing,"
                             "ProductOrderID,TotalItems,WtPrice,Discount,Shipping,Fees from Orders Order by [Order ID],ProductOrderID";
    int next = 0;
    const auto [ours, baseline] = bench::compare(runs, [&] {
        OrdersWindow &w = *windows[next++];
        w.load();
        g_sink += w.fieldText(0).size() + w.fieldText(13).size();
    }, [&] {
        Raw raw(path);
        g_sink += raw.run("SELECT count(*) FROM Orders") + raw.run(lines.constData(), 1);
        g_sink += raw.run("SELECT count(*) FROM Products") + raw.run("select StockNo,Inventory,Notes,OnOrder,Retail from Products order by StockNo", 1);
        g_sink += raw.run("SELECT count(*) FROM Inventory")
            + raw.run("select [Product Id],Number,Description,Wholesale,Retail,[Date in],[Date Sold],cost from Inventory order by [Product Id]", 1);
    }, [&] { windows[next - 1].reset(); });
    bench::report("orders_window_open_100k", ours, baseline);
}

// Memory added by the Products window's two recordsets after the form has been walked through
// every product and back, one at a time, and the grid shown in the middle.
void benchMemory(const QString &path, const char *suffix)
{
    Connection c;
    c.open(path);
    const double before = bench::heapMb();
    Recordset form(c), grid(c);
    form.open(kForm);
    grid.open(kGrid);
    while (!form.eof()) {
        g_sink += form.value(27).toString().size();
        form.moveNext();
    }
    form.movePrevious();
    while (!form.bof()) {
        g_sink += form.value(27).toString().size();
        form.movePrevious();
    }
    const int middle = grid.recordCount() / 2;
    grid.prefetch(middle, middle + 39);
    const double after = bench::heapMb();
    std::printf("engine_memory_%s added_mb=%.2f\n", suffix, after - before);
    std::fflush(stdout);
}

// A copy of a catalogue to work on, made now and again by the function returned (each run of a
// changing measurement starts from the same file).
std::function<void()> workingCopy(const QString &from, const QString &work)
{
    auto fresh = [from, work] {
        QFile::remove(work);
        QFile::copy(from, work);
    };
    fresh();
    return fresh;
}

// What the search index costs a change: the program's own run on the catalogue with it, against
// the same run on the catalogue without it.
void indexCost(const char *name, const QString &path, const QString &work, const std::function<void()> &change)
{
    const QString plain = withoutIndex(path);
    double with = 0, without = 0;
    for (const bool indexed : {true, false}) {
        TextIndexes::setMadeWhenMissing(indexed);
        const auto fresh = workingCopy(indexed ? path : plain, work);
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            change();
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
            fresh();
        }
        std::sort(runs.begin(), runs.end());
        (indexed ? with : without) = runs[1];
    }
    TextIndexes::setMadeWhenMissing(true);
    std::printf("index_cost_%s with_index_ms=%.1f without_index_ms=%.1f ratio=%.2f\n", name, with, without, with / without);
    std::fflush(stdout);
}

// A supplier's white price list of 100,000 lines: nine in ten are known stock numbers of the
// generated catalogue with a new price, one in ten is new.
void writePriceList(const QString &list)
{
    QFile out(list);
    out.open(QIODevice::WriteOnly);
    for (int i = 1; i <= 100000; ++i) {
        const long long scrambled = i % 10 == 0 ? 2000000 + i : (static_cast<long long>(i) * 7919) % 1000003;
        out.write(QStringLiteral("S%1,%2,Product number %3,Box of %4,%5\r\n")
                      .arg(scrambled, 7, 10, QLatin1Char('0')).arg(i % 300).arg(i).arg(1 + i % 24).arg((i % 700) * 0.53, 0, 'f', 2)
                      .toUtf8());
    }
}

// The price-list import as the wizard runs it.
MergeTotals importPriceList(const QString &catalogue, const QString &list, const QString &supplier, const QString &note)
{
    Connection c;
    c.open(catalogue);
    TextLines lines;
    lines.open(list);
    RecordReader reader(lines, QStringLiteral(","), 0, false);
    MergeTotals totals;
    ProductMerge merge(c, totals);
    merge.setMap(ImportMap::priceList(7));
    merge.setOptions({false, false, supplier, note});
    // As the wizard runs it: a bulk change, written to the history once.
    History::beginBulk(c);
    mergeRecords(reader, merge, 50, [](const QString &) { return true; });
    History::endBulk(c, QStringLiteral("Price Lists"), totals.checked);
    return totals;
}

// What keeping the history costs the import: the same run on a copy whose history was never
// made (the table gone, none made again).
void historyCost(const char *name, const QString &path, const QString &work, const std::function<void()> &change)
{
    const QString plain = path + QStringLiteral(".nohistory.db");
    QFile::remove(plain);
    QFile::copy(path, plain);
    History::setMadeWithCatalogues(false);
    {
        Raw raw(plain);
        sqlite3_exec(raw.db(), "DROP TABLE IF EXISTS tavro_history", nullptr, nullptr, nullptr);
    }
    const auto withHistory = workingCopy(path, work);
    const auto [ours, baseline] = bench::compare(3, [&] {
        History::setMadeWithCatalogues(true);
        change();
    }, [&] {
        History::setMadeWithCatalogues(false);
        change();
    }, [&] {
        QFile::remove(work);
        QFile::copy(plain, work);
    }, [&] { withHistory(); });
    History::setMadeWithCatalogues(true);
    bench::report((QByteArray(name) + "_history").constData(), ours, baseline);
    QFile::remove(plain);
}

// The price list merged into the 100,000-product catalogue: every product gets the import's
// note and supplier. The baseline is raw SQLite applying the same changes: the file read and
// split by commas, then per line one prepared update by stock number and, where it finds
// nothing, one prepared insert, all in one transaction.
void benchImport(const QString &path, const QString &folder)
{
    const QString list = folder + QStringLiteral("/wp-cd.txt");
    writePriceList(list);
    const QString work = folder + QStringLiteral("/import.db");
    const auto fresh = workingCopy(path, work);
    // Raw SQLite works on the catalogue as it would be without the program's search index.
    const QString rawWork = folder + QStringLiteral("/import-raw.db");
    const auto freshRaw = workingCopy(withoutIndex(path), rawWork);
    const QString note = QStringLiteral("12/12/26 wp-cd.txt");
    const QString supplier = QStringLiteral("Acme Lighting Co.");
    int checked = 0;
    const auto [ours, baseline] = bench::compare(3, [&] {
        const MergeTotals totals = importPriceList(work, list, supplier, note);
        g_sink += totals.checked + totals.added + totals.edited;
        checked = totals.checked;
    }, [&] {
        Raw raw(rawWork);
        QFile in(list);
        in.open(QIODevice::ReadOnly);
        sqlite3_exec(raw.db(), "PRAGMA cache_size = -65536; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *update = nullptr, *insert = nullptr;
        sqlite3_prepare_v2(raw.db(), "UPDATE Products SET PageNo = ?1, ProdName = ?2, Packaging = ?3, Cost1 = ?4, Supplier = ?5, "
                                     "Notes = coalesce(Notes || char(13,10), '') || ?6 WHERE StockNo = ?7", -1, &update, nullptr);
        sqlite3_prepare_v2(raw.db(), "INSERT INTO Products (PageNo, ProdName, Packaging, Cost1, Supplier, Notes, StockNo) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &insert, nullptr);
        const QByteArray checked = (note + QStringLiteral(" - Checked This Product\r\n")).toUtf8();
        const QByteArray added = (note + QStringLiteral(" - Added This Product\r\n")).toUtf8();
        const QByteArray who = supplier.toUtf8();
        while (!in.atEnd()) {
            const QList<QByteArray> f = in.readLine().trimmed().split(',');
            if (f.size() < 5)
                continue;
            auto bind = [&](sqlite3_stmt *st, const QByteArray &noteLine) {
                sqlite3_bind_text(st, 1, f[1].constData(), int(f[1].size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 2, f[2].constData(), int(f[2].size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 3, f[3].constData(), int(f[3].size()), SQLITE_STATIC);
                sqlite3_bind_double(st, 4, f[4].toDouble());
                sqlite3_bind_text(st, 5, who.constData(), int(who.size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 6, noteLine.constData(), int(noteLine.size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 7, f[0].constData(), int(f[0].size()), SQLITE_STATIC);
                sqlite3_step(st);
                sqlite3_reset(st);
            };
            bind(update, checked);
            if (sqlite3_changes(raw.db()) == 0)
                bind(insert, added);
        }
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
        sqlite3_exec(raw.db(), "COMMIT", nullptr, nullptr, nullptr);
    }, fresh, freshRaw);
    bench::report("import_pricelist_100k", ours, baseline);
    std::printf("import_pricelist_100k records_per_second=%.0f\n", checked / (ours / 1000.0));
    std::fflush(stdout);
    indexCost("import_pricelist_100k", path, work, [&] { importPriceList(work, list, supplier, note); });
    historyCost("import_pricelist_100k", path, work, [&] { importPriceList(work, list, supplier, note); });
    QFile::remove(rawWork);
    QFile::remove(work);
    QFile::remove(list);
}

// Products from another catalogue of 100,000: every cost changed, one product in ten new, the
// fields matched by position as a user would match them. The baseline is raw SQLite upserting
// the same rows: read from the other file, updated by stock number or inserted.
const char *const kImportedColumns[] = {"Supplier", "StockNo", "ProdName", "ProdDesc", "PageNo", "Packaging", "Cost1", "Cost2",
                                        "Cost3", "Cost4", "Cost5", "Retail", "Price", "Weight", "MinOrdW", "MinOrdR", "Picture",
                                        "Catagory", "OnSpecial", "OutStock", "Disco", "Orderable", "ReOrder", "Ship1", "Ship2",
                                        "Notes", "Taxable"};

// Another catalogue's products merged as the wizard merges them, every field matched by position.
MergeTotals importCatalogue(const QString &catalogue, const QString &source)
{
    Connection c;
    c.open(catalogue);
    CatalogueSource from(source);
    auto rows = from.rows(QStringLiteral("Products"), {});
    MergeTotals totals;
    ProductMerge merge(c, totals);
    ImportMap map;
    for (int slot = 1; slot < FieldChoices::kCount; ++slot)
        map.set(slot, FieldChoices::refused(slot) ? 0 : slot);
    merge.setMap(map);
    MergeOptions options;
    options.typedValues = true;
    merge.setOptions(options);
    mergeRecords(*rows, merge, 50, [](const QString &) { return true; });
    return totals;
}

void benchCatalogueImport(const QString &path, const QString &folder)
{
    const QString source = folder + QStringLiteral("/other.db");
    QFile::remove(source);
    QFile::copy(path, source);
    {
        Raw raw(source);
        sqlite3_exec(raw.db(), "UPDATE Products SET Cost1 = round(Cost1 * 1.05 + 0.01, 2); "
                               "UPDATE Products SET StockNo = 'N' || StockNo WHERE PID % 10 = 0", nullptr, nullptr, nullptr);
    }
    const QString work = folder + QStringLiteral("/import.db");
    const auto fresh = workingCopy(path, work);
    const QString rawWork = folder + QStringLiteral("/import-raw.db");
    const auto freshRaw = workingCopy(withoutIndex(path), rawWork);
    const auto [ours, baseline] = bench::compare(3, [&] {
        const MergeTotals totals = importCatalogue(work, source);
        g_sink += totals.checked + totals.added + totals.edited;
    }, [&] {
        // Raw SQLite, row by row as ours: each row of the other file read, then one prepared
        // update of every matched column by stock number, and an insert where none matched.
        Raw raw(rawWork);
        Raw from(source);
        QByteArrayList sets, names, marks;
        for (const char *column : kImportedColumns) {
            sets << QByteArray(column) + " = ?";
            names << QByteArray(column);
            marks << "?";
        }
        const int n = int(names.size());
        sqlite3_exec(raw.db(), "PRAGMA cache_size = -65536; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *read = nullptr, *update = nullptr, *insert = nullptr;
        sqlite3_prepare_v2(from.db(), ("SELECT " + names.join(", ") + " FROM Products ORDER BY rowid").constData(), -1, &read, nullptr);
        sqlite3_prepare_v2(raw.db(), ("UPDATE Products SET " + sets.join(", ") + " WHERE StockNo = ?").constData(), -1, &update, nullptr);
        sqlite3_prepare_v2(raw.db(), ("INSERT INTO Products (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")").constData(), -1,
                           &insert, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(update, i + 1, sqlite3_column_value(read, i));
            sqlite3_bind_value(update, n + 1, sqlite3_column_value(read, 1));
            sqlite3_step(update);
            sqlite3_reset(update);
            if (sqlite3_changes(raw.db()) == 0) {
                for (int i = 0; i < n; ++i)
                    sqlite3_bind_value(insert, i + 1, sqlite3_column_value(read, i));
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(read);
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
        sqlite3_exec(raw.db(), "COMMIT", nullptr, nullptr, nullptr);
    }, fresh, freshRaw);
    bench::report("import_catalogue_100k", ours, baseline);
    indexCost("import_catalogue_100k", path, work, [&] { importCatalogue(work, source); });
    QFile::remove(source);
    QFile::remove(rawWork);
}

// The Access path: rows per second of the child's export and check on the largest sample.
void benchAccessExport()
{
    const QString sample = QStringLiteral(TAVRO_SOURCE_DIR "/tests/fixtures/mdb/good/jet3_msproject.mdb");
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    constexpr int runs = 5;
    for (int i = 0; i < runs; ++i) {
        AccessFile file(sample);
        auto table = file.rows(QStringLiteral("MSP_PROJECTS"), {});
        QStringList row;
        while (table->next(row) == TextLines::Status::Line)
            ++rows;
    }
    std::printf("import_access_export rows=%lld ms_per_table=%.1f rows_per_second=%.0f\n", rows / runs,
                double(t.nsecsElapsed()) / 1e6 / runs, rows / (double(t.nsecsElapsed()) / 1e9));
    std::fflush(stdout);
}

// Delete All as the wizard does it: keys read once, batches of 100 rows, a second's worth to a
// transaction.
void deleteAll(const QString &catalogue)
{
    Connection c;
    c.open(catalogue);
    BulkUpdate update(c, QStringLiteral("Products"));
    const QVector<qint64> keys = update.keys(productsOfSearch(QString(), c));
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    update.beginBatch();
    for (qsizetype start = 0; start < keys.size(); start += 100) {
        g_sink += update.remove(keys.mid(start, 100));
        if (sinceCommit.elapsed() >= ProductMerge::kBatchMs) {
            update.commitBatch();
            update.beginBatch();
            sinceCommit.restart();
        }
    }
    update.commitBatch();
}

// Delete All over 100,000 products as the wizard does it (keys read once, small batches),
// against one raw DELETE of the same rows.
void benchDeleteAll(const QString &path, const QString &folder)
{
    const QString work = folder + QStringLiteral("/delete.db");
    const auto fresh = workingCopy(path, work);
    const QString rawWork = folder + QStringLiteral("/delete-raw.db");
    const auto freshRaw = workingCopy(withoutIndex(path), rawWork);
    const auto [ours, baseline] = bench::compare(3, [&] { deleteAll(work); }, [&] {
        Raw raw(rawWork);
        sqlite3_exec(raw.db(), "DELETE FROM Products WHERE PID > 0", nullptr, nullptr, nullptr);
    }, fresh, freshRaw);
    bench::report("delete_all_100k", ours, baseline);
    indexCost("delete_all_100k", path, work, [&] { deleteAll(work); });
    QFile::remove(work);
    QFile::remove(rawWork);
}

// What undo costs: the copy of a 100,000-product catalogue kept before a bulk change, against
// the cheapest bulk change there is (one raw UPDATE of one column of every product).
void benchUndoCopy(const QString &path, const QString &folder)
{
    const QString work = folder + QStringLiteral("/undo.db");
    const auto fresh = workingCopy(path, work);
    int value = 1;
    const auto [ours, baseline] = bench::compare(3, [&] {
        Connection c;
        c.open(work);
        BulkUndo undo(work);
        undo.begin(c, QStringLiteral("bench"));
        undo.finish(&c);   // as a bulk change ends: where the history stands is noted
    }, [&] {
        // SQLite's own online backup of the same file into another.
        Raw raw(work);
        const QByteArray target = QFile::encodeName(folder + QStringLiteral("/undo-backup.db"));
        QFile::remove(QString::fromLocal8Bit(target));
        sqlite3 *to = nullptr;
        sqlite3_open(target.constData(), &to);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", raw.db(), "main");
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(to);
        g_sink += value++;
    });
    bench::report("undo_copy_100k", ours, baseline);
    fresh();
    QDir(work + QStringLiteral(".undo")).removeRecursively();
    QFile::remove(work);
}

// Every row of every table of a catalogue, in row order, as bytes to compare.
QList<QByteArray> everyRow(const QString &catalogue)
{
    QList<QByteArray> rows;
    Raw raw(catalogue);
    QStringList tables;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw.db(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    for (const QString &table : tables) {
        const QByteArray sql = "SELECT rowid, * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        sqlite3_prepare_v2(raw.db(), sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QByteArray row = table.toUtf8();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                row += '\x1f' + QByteArray::number(sqlite3_column_type(st, c)) + ':';
                row += QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
            }
            rows.append(row);
        }
        sqlite3_finalize(st);
    }
    return rows;
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
        bytes += f.size();
    return bytes;
}

// Undo put to the test at 100,000 products: for a bulk edit, a price-list import and Delete
// All, the catalogue is kept before the change as the program keeps it, changed, and put back;
// then every row of every table is compared with the catalogue as it was.
void benchUndoRoundTrip(const QString &path, const QString &folder)
{
    const QString work = folder + QStringLiteral("/roundtrip.db");
    const QString list = folder + QStringLiteral("/wp-undo.txt");
    writePriceList(list);
    const struct
    {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"bulk_edit", [&] { editAll(work, 12, QStringLiteral("Checked by the bench")); }},
        {"price_list_import", [&] { importPriceList(work, list, QStringLiteral("Acme Lighting Co."), QStringLiteral("12/12/26 wp-undo.txt")); }},
        {"delete_all", [&] { deleteAll(work); }},
    };
    for (const auto &kind : changes) {
        QFile::remove(work);
        QDir(work + QStringLiteral(".undo")).removeRecursively();
        QFile::copy(path, work);
        const QList<QByteArray> before = everyRow(work);
        Connection c;
        c.open(work);
        BulkUndo undo(work);
        QElapsedTimer t;
        t.start();
        undo.begin(c, QString::fromLatin1(kind.name));
        const double copyMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        kind.change();
        undo.finish();
        const double changeMs = double(t.nsecsElapsed()) / 1e6;
        const qsizetype changed = everyRow(work) != before;
        const double spaceMb = folderBytes(undo.folder()) / 1048576.0;
        t.restart();
        undo.restore(c, *undo.last());
        const double restoreMs = double(t.nsecsElapsed()) / 1e6;
        c.close();
        const QList<QByteArray> after = everyRow(work);
        qsizetype differing = std::abs(after.size() - before.size());
        for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i)
            differing += after[i] != before[i];
        std::printf("undo_roundtrip_100k change=%s rows_compared=%lld differing=%lld changed_by_it=%s copy_ms=%.0f change_ms=%.0f "
                    "restore_ms=%.0f undo_space_mb=%.1f catalogue_mb=%.1f\n",
                    kind.name, static_cast<long long>(before.size()), static_cast<long long>(differing), changed ? "yes" : "no",
                    copyMs, changeMs, restoreMs, spaceMb, QFileInfo(work).size() / 1048576.0);
        std::fflush(stdout);
    }
    QFile::remove(work);
    QFile::remove(list);
    QDir(work + QStringLiteral(".undo")).removeRecursively();
}

// A size from the kernel's account of this process, in MB: "VmRSS:" resident now, "VmHWM:" the
// peak since the last resetPeak().
double statusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The Cost 1 price list of 100,000 products written to a PDF by the report engine, against the
// least any report must do: the same rows read with raw SQLite in the same order and painted as
// plain text lines, one per product, onto the same Letter pages with QPainter.
void benchReport(const QString &path, const QString &folder)
{
    const QString rpt = QStringLiteral(TAVRO_SOURCE_DIR "/resources/reports/cost1.rpt");
    const QString ours = folder + QStringLiteral("/ours.pdf"), plain = folder + QStringLiteral("/plain.pdf");
    int pages = 0;
    const auto runOurs = [&] {
        ReportDocument doc(ReportTemplate::load(rpt), rpt);
        doc.prepare({{4, path}});
        doc.writePdf(ours);
        pages = doc.pageCount();
    };
    int plainPages = 0;
    const auto runPlain = [&] {
        Raw raw(path);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw.db(),
                           "SELECT Catagory, StockNo, ProdName, Packaging, PageNo, Cost1 FROM Products "
                           "WHERE Disco = 0 OR Disco IS NULL ORDER BY Catagory, StockNo",
                           -1, &st, nullptr);
        QPdfWriter writer(plain);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setResolution(600);
        QPainter painter(&writer);
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSizeF(9);
        painter.setFont(font);
        const double k = writer.logicalDpiY() / 72.0, line = 9 * 1.45 * k, top = 36 * k, bottom = (792 - 36) * k;
        double y = top;
        plainPages = 1;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QString text;
            for (int c = 0; c < 6; ++c) {
                const unsigned char *t = sqlite3_column_text(st, c);
                text += QString::fromUtf8(reinterpret_cast<const char *>(t ? t : reinterpret_cast<const unsigned char *>(""))) + QLatin1Char(' ');
            }
            if (y + line > bottom) {
                writer.newPage();
                ++plainPages;
                y = top;
            }
            painter.drawText(QPointF(36 * k, y + line), text);
            y += line;
        }
        painter.end();
        sqlite3_finalize(st);
    };
    // Peaks first, each run in turn after a reset: ours goes first, into a process that has not
    // yet grown for this work.
    resetPeak();
    double before = statusMb("VmRSS:");
    runOurs();
    const double oursPeak = statusMb("VmHWM:") - before;
    resetPeak();
    before = statusMb("VmRSS:");
    runPlain();
    const double plainPeak = statusMb("VmHWM:") - before;
    const auto [o, b] = bench::compare(3, runOurs, runPlain);
    bench::report("report_cost1_100k", o, b);
    std::printf("report_cost1_100k_memory peak_added_mb_ours=%.1f peak_added_mb_baseline=%.1f pages_ours=%d pages_baseline=%d "
                "pdf_mb_ours=%.1f pdf_mb_baseline=%.1f\n",
                oursPeak, plainPeak, pages, plainPages, QFileInfo(ours).size() / 1048576.0, QFileInfo(plain).size() / 1048576.0);
    std::fflush(stdout);
}

// The Re-Order window filled at 100,000 products of which 5% run low (their lines, the
// suppliers' totals, the tree) against raw SQLite reading the same rows.
void benchReorder(const QString &path, const QString &folder)
{
    const QString work = folder + QStringLiteral("/reorder.db");
    QFile::remove(work);
    QFile::copy(path, work);
    {
        Raw raw(work);
        sqlite3_exec(raw.db(), "UPDATE Products SET Orderable = 1, ReOrder = CASE WHEN PID % 20 = 0 THEN Inventory + 2 ELSE 0 END", nullptr,
                     nullptr, nullptr);
    }
    tavro::DialogPrompts prompts;
    AppValues values;
    values.prompts = &prompts;
    values.databasePath = work;
    // Each window goes after its turn, outside the time, as a closed window does.
    std::unique_ptr<ReorderWindow> window;
    const auto [o, b] = bench::compare(5, [&] {
        window = std::make_unique<ReorderWindow>(values);
        g_sink += window->grdReorder->topLevelItemCount();
    }, [&] {
        Raw raw(work);
        g_sink += raw.run("SELECT PID, StockNo, ProdName, Packaging, Supplier, coalesce(Inventory, 0), coalesce(OnOrder, 0), ReOrder, "
                          "coalesce(MinOrdW, 0), coalesce(Cost1, 0) FROM Products WHERE ReOrder > 0 AND coalesce(Inventory, 0) + "
                          "coalesce(OnOrder, 0) <= ReOrder AND (Disco = 0 OR Disco IS NULL) AND (Orderable <> 0 OR Orderable IS NULL) "
                          "ORDER BY Supplier, StockNo, PID");
    }, [&] { window.reset(); });
    bench::report("reorder_window_100k", o, b);
    QFile::remove(work);
}

// 1,000 labels of the Letter sheet to PDF (names, prices, stock numbers and a barcode each)
// against painting the same texts in the same places without barcodes.
void benchLabels(const QString &path, const QString &folder)
{
    const QString sheetPath = QStringLiteral(TAVRO_SOURCE_DIR "/resources/reports/labels-letter-3x10.rpt");
    const LabelTemplate sheet = LabelTemplate::load(sheetPath);
    QList<LabelDocument::Wanted> wanted;
    for (int pid = 1; pid <= 1000; ++pid)
        wanted.append({pid, 1});
    const QString ours = folder + QStringLiteral("/labels.pdf"), plain = folder + QStringLiteral("/labels-plain.pdf");
    const auto [o, b] = bench::compare(3, [&] {
        LabelDocument doc(sheet, sheetPath);
        doc.prepare(path, wanted, 1);
        doc.writePdf(ours);
        g_sink += doc.pageCount();
    }, [&] {
        // The sheet's texts (not its codes), each in its item's place and font, in a plain loop.
        QStringList fields;
        QList<const LabelItem *> texts;
        for (const LabelItem &item : sheet.items)
            if (!item.text.isEmpty()) {
                texts << &item;
                fields << item.text.mid(1).section(QLatin1Char('}'), 0, 0).section(QLatin1Char(':'), 0, 0);
            }
        Raw raw(path);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw.db(), ("SELECT " + fields.join(QLatin1Char(',')) + " FROM Products WHERE PID <= 1000 ORDER BY PID").toUtf8().constData(),
                           -1, &st, nullptr);
        QPdfWriter writer(plain);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(600);
        QPainter painter(&writer);
        const double mm = writer.logicalDpiX() / 25.4;
        QList<QFont> fonts;
        for (const LabelItem *item : texts) {
            QFont font(QStringLiteral("Sans Serif"));
            font.setPointSizeF(item->fontSize);
            font.setBold(item->bold);
            fonts << font;
        }
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (n > 0 && n % sheet.perPage() == 0)
                writer.newPage();
            const int at = n % sheet.perPage();
            const double x = sheet.left + (at % sheet.across) * (sheet.labelWidth + sheet.gapAcross);
            const double y = sheet.top + (at / sheet.across) * (sheet.labelHeight + sheet.gapDown);
            for (int i = 0; i < texts.size(); ++i) {
                const LabelItem &item = *texts.at(i);
                const QString text = item.text.contains(QLatin1String(":money"))
                    ? QStringLiteral("$%1").arg(sqlite3_column_double(st, i), 0, 'f', 2)
                    : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
                painter.setFont(fonts.at(i));
                painter.drawText(QRectF((x + item.x) * mm, (y + item.y) * mm, item.width * mm, item.height * mm),
                                 int(item.align | Qt::AlignVCenter), text);
            }
            ++n;
        }
        painter.end();
        sqlite3_finalize(st);
        g_sink += n;
    });
    bench::report("labels_pdf_1000", o, b);
}

// A scanned stock number found in the Products window's recordset of a million products (the
// product, its place in the order and its row) against raw SQLite finding the same by the
// stock-number index and counting the products before it.
void benchScanLookup(const QString &path)
{
    Connection c;
    c.open(path);
    Recordset form(c);
    form.open(kForm);
    int next = 0, rawNext = 0;
    const auto code = [](int i) { return QStringLiteral("S%1").arg((qint64(1 + (i * 104729) % 999983) * 7919) % 1000003, 7, 10, QLatin1Char('0')); };
    Raw raw(path);
    const auto [o, b] = bench::compare(51, [&] {
        form.findFirst(QStringLiteral("[StockNo] = '%1'").arg(code(next++)));
        g_sink += form.absolutePosition() + readRow(form);
    }, [&] {
        const QByteArray stock = code(rawNext++).toUtf8();
        g_sink += raw.run(withWhere(kFormRaw, "where StockNo = ?").constData(), 1, {stock});
        g_sink += raw.run("SELECT count(*) FROM Products WHERE StockNo < ?", 1, {stock});
    });
    bench::report("scan_lookup_1m", o, b);
}

// From the program's start to its Products window showing the first rows, on a small and on a
// million-product catalogue, against a plain Qt program starting and showing a window; each a
// process of its own, timed from outside. Tips are off, as a shop that has read them has them.
void benchStartup(const QString &folder, const QStringList &catalogues, const QStringList &names)
{
    const QString tavro = QCoreApplication::applicationDirPath() + QStringLiteral("/tavro");
    if (!QFileInfo(tavro).isExecutable()) {
        std::printf("startup: %s is not built\n", qPrintable(tavro));
        return;
    }
    const QString config = folder + QStringLiteral("/startup-config");
    QDir().mkpath(config + QStringLiteral("/Tavro"));
    {
        QFile settings(config + QStringLiteral("/Tavro/Tavro Catalog 2001.ini"));
        settings.open(QIODevice::WriteOnly | QIODevice::Truncate);
        settings.write("[Options]\nShow Tips at Startup=0\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TAVRO_HOME"), folder + QStringLiteral("/startup-home"));
    env.insert(QStringLiteral("TAVRO_STARTUP_PROBE"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto timed = [&](const QString &program, const QStringList &arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        p.waitForFinished(-1);
        g_sink += p.exitCode();
    };
    for (int i = 0; i < catalogues.size(); ++i) {
        const auto [o, b] = bench::compare(5, [&] { timed(tavro, {catalogues.at(i)}); },
                                           [&] { timed(QCoreApplication::applicationFilePath(), {QStringLiteral("window"), catalogues.at(i)}); });
        bench::report(QStringLiteral("start_to_rows_%1").arg(names.at(i)).toUtf8().constData(), o, b);
    }
}

// Tills at work on one catalogue, each its own process of the till program (tools/till), the
// day's changes split between them: changes saved per second for the whole shop. With one till
// as the baseline, the ratio says how far more tills go. On a server (1, 4 and 16 tills) and on
// a file (one copy, then two copies of the program).
// Transactions a second pgbench runs of a till's kinds of change (bench/tills.pgbench) with
// `clients` at once on a shop; 0 when pgbench is not there.
double pgbenchTps(const QString &shop, int clients, int each)
{
    QStringList where;
    for (const QFileInfo &version : QDir(QStringLiteral("/usr/lib/postgresql")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        where << version.absoluteFilePath() + QStringLiteral("/bin");
    const QString pgbench = QStandardPaths::findExecutable(QStringLiteral("pgbench"), where);
    if (pgbench.isEmpty()) {
        std::printf("pgbench_%d_tps: pgbench is not installed\n", clients);
        return 0;
    }
    QProcess run;
    run.start(pgbench, {QStringLiteral("-n"), QStringLiteral("-f"), QStringLiteral(TAVRO_SOURCE_DIR "/bench/tills.pgbench"), QStringLiteral("-c"),
                        QString::number(clients), QStringLiteral("-j"), QString::number(std::min(clients, 2)), QStringLiteral("-t"),
                        QString::number(each), shop});
    run.waitForFinished(-1);
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(out);
    if (!m.hasMatch()) {
        std::printf("pgbench_%d_tps: pgbench failed: %s\n", clients, qPrintable(QString::fromUtf8(run.readAllStandardError()).simplified().left(300)));
        return 0;
    }
    return m.captured(1).toDouble();
}

void benchTills(const QString &folder, const QString &server)
{
    const QString till = QCoreApplication::applicationDirPath() + QStringLiteral("/tavro_till");
    constexpr int kDay = 4000;   // changes in all
    auto day = [&](const QString &shop, int tills, const std::function<void()> &prepared = {}) -> double {
        QProcess prepare;
        prepare.start(till, {QStringLiteral("prepare"), shop});
        prepare.waitForFinished(-1);
        if (prepared)
            prepared();
        QList<QProcess *> running;
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= tills; ++i) {
            auto *p = new QProcess;
            p->start(till, {QStringLiteral("run"), shop, QString::number(i), QString::number(kDay / tills), QString::number(i),
                            folder + QStringLiteral("/till%1.log").arg(i)});
            running << p;
        }
        bool ok = true;
        for (QProcess *p : std::as_const(running)) {
            ok = p->waitForFinished(-1) && p->exitCode() == 0 && ok;
            delete p;
        }
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (!ok)
            std::printf("tills: a till failed on %s\n", qPrintable(ServerLink::shownAddress(shop)));
        return kDay / seconds;
    };
    double one = 0;
    if (!server.isEmpty()) {
        for (int tills : {1, 4, 16}) {
            const QString name = QStringLiteral("tills_%1").arg(tills);
            ServerLink admin(server);
            admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name), {}, QStringLiteral("making the shop"));
            admin.run(QStringLiteral("CREATE DATABASE %1").arg(name), {}, QStringLiteral("making the shop"));
            QString shop = server;
            shop.replace(QStringLiteral("@/postgres?"), QStringLiteral("@/%1?").arg(name));
            const double perSecond = day(shop, tills);
            if (tills == 1)
                one = perSecond;
            std::printf("tills_%d_changes_per_second=%.0f ratio_to_one_till=%.2f\n", tills, perSecond, perSecond / one);
            // The server's own pace on the same shop: the same kinds of change, as pgbench runs them.
            const double tps = pgbenchTps(shop, tills, kDay / tills);
            if (tps > 0)
                std::printf("pgbench_%d_tps=%.0f tills_to_pgbench=%.2f\n", tills, tps, perSecond / tps);
            if (tills == 4) {
                // What the history costs a till: the same day on a shop whose history triggers
                // were taken away.
                const double without = day(shop, tills, [&] {
                    ServerLink link(shop);
                    for (const QString &table : History::followedTables())
                        for (const char *trigger : {"tavro_history_added", "tavro_history_changed", "tavro_history_deleted"})
                            link.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON \"%2\"").arg(QLatin1String(trigger), table).toUtf8(),
                                         QStringLiteral("taking the history away"));
                });
                std::printf("tills_4_no_history_changes_per_second=%.0f history_cost_ratio=%.2f\n", without, without / perSecond);
            }
            std::fflush(stdout);
        }
    }
    for (int copies : {1, 2}) {
        const QString shop = folder + QStringLiteral("/tills%1.db").arg(copies);
        QFile::remove(shop);
        const double perSecond = day(shop, copies);
        if (copies == 1)
            one = perSecond;
        std::printf("tills_file_%d_changes_per_second=%.0f ratio_to_one_copy=%.2f\n", copies, perSecond, perSecond / one);
        std::fflush(stdout);
    }
}

// The products merged from a source whose columns are the catalogue's own (an export).
MergeTotals mergeExport(const QString &catalogue, RecordSource &records, const QStringList &headings)
{
    Connection c;
    c.open(catalogue);
    MergeTotals totals;
    ProductMerge merge(c, totals);
    ImportMap map;
    const QList<int> choices = HeadingMatch::proposeAll(headings, {});
    for (int slot = 0; slot < choices.size(); ++slot)
        map.set(slot, choices.at(slot));
    merge.setMap(map);
    MergeOptions options;
    options.typedValues = true;
    merge.setOptions(options);
    mergeRecords(records, merge, 50, [](const QString &) { return true; });
    return totals;
}

// Spreadsheets in and out at 100,000 products: the export to .xlsx against libxlsxwriter
// writing the same cells in a plain loop; the import of that workbook back into the catalogue
// against the import of the same products from CSV; and the memory a 1,000,000-row workbook's
// import adds.
void benchSpreadsheets(const QString &path, const QString &folder)
{
    const QString book = folder + QStringLiteral("/products.xlsx"), plain = folder + QStringLiteral("/plain.xlsx"),
                  csv = folder + QStringLiteral("/products.csv");
    {
        const auto [ours, baseline] = bench::compare(3, [&] {
            Connection c;
            c.open(path);
            g_sink += TableExport::write(c, QStringLiteral("Products"), QString(), book, TableExport::Format::Xlsx).rows;
        }, [&] {
            Raw raw(path);
            lxw_workbook_options options{};
            options.constant_memory = LXW_TRUE;
            lxw_workbook *wb = workbook_new_opt(plain.toUtf8().constData(), &options);
            lxw_worksheet *sheet = workbook_add_worksheet(wb, "Products");
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw.db(), "SELECT * FROM Products ORDER BY PID", -1, &st, nullptr);
            lxw_row_t row = 1;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int col = 0; col < sqlite3_column_count(st); ++col) {
                    switch (sqlite3_column_type(st, col)) {
                    case SQLITE_INTEGER:
                    case SQLITE_FLOAT:
                        worksheet_write_number(sheet, row, lxw_col_t(col), sqlite3_column_double(st, col), nullptr);
                        break;
                    case SQLITE_TEXT:
                        worksheet_write_string(sheet, row, lxw_col_t(col), reinterpret_cast<const char *>(sqlite3_column_text(st, col)), nullptr);
                        break;
                    default:
                        break;
                    }
                }
                ++row;
            }
            sqlite3_finalize(st);
            workbook_close(wb);
        });
        bench::report("export_xlsx_100k", ours, baseline);
    }
    {
        Connection c;
        c.open(path);
        TableExport::write(c, QStringLiteral("Products"), QString(), csv, TableExport::Format::Csv);
    }
    QStringList headings;
    {
        const std::unique_ptr<Workbook> wb = Workbook::open(book);
        const std::unique_ptr<RecordSource> rows = wb->rows(0);
        rows->next(headings);
    }
    const QString work = folder + QStringLiteral("/sheets.db");
    const auto fresh = workingCopy(path, work);
    const auto [ours, baseline] = bench::compare(3, [&] {
        const std::unique_ptr<Workbook> wb = Workbook::open(book);
        const std::unique_ptr<RecordSource> rows = wb->rows(0);
        QStringList skip;
        rows->next(skip);
        g_sink += mergeExport(work, *rows, headings).checked;
    }, [&] {
        TextLines lines;
        lines.open(csv);
        lines.skip(1);
        RecordReader reader(lines, QStringLiteral(","), 0, true);
        g_sink += mergeExport(work, reader, headings).checked;
    }, fresh, fresh);
    bench::report("import_xlsx_100k", ours, baseline);

    // A million rows: written by libxlsxwriter, imported into an empty catalogue; the heap is
    // sampled as the rows come.
    const QString million = folder + QStringLiteral("/million.xlsx");
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(million.toUtf8().constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(wb, "Prices");
        worksheet_write_string(sheet, 0, 0, "StockNo", nullptr);
        worksheet_write_string(sheet, 0, 1, "ProdName", nullptr);
        worksheet_write_string(sheet, 0, 2, "Retail", nullptr);
        for (lxw_row_t r = 1; r < 1000000; ++r) {
            worksheet_write_string(sheet, r, 0, QByteArray("M" + QByteArray::number(r)).constData(), nullptr);
            worksheet_write_string(sheet, r, 1, QByteArray("Product from a big sheet " + QByteArray::number(r)).constData(), nullptr);
            worksheet_write_number(sheet, r, 2, 1.25 + r % 100, nullptr);
        }
        workbook_close(wb);
    }
    const QString empty = folder + QStringLiteral("/million.db");
    QFile::remove(empty);
    Connection::createCatalogue(empty);
    malloc_trim(0);
    const double before = bench::heapMb();
    double peak = before;
    {
        // The rows as the import reads them, the heap looked at every 20,000.
        class Sampled final : public RecordSource
        {
        public:
            Sampled(RecordSource &inner, double &peak) : m_inner(inner), m_peak(peak) {}
            TextLines::Status next(QStringList &pieces) override
            {
                if (++m_count % 20000 == 0)
                    m_peak = std::max(m_peak, bench::heapMb());
                return m_inner.next(pieces);
            }
            qint64 recordLine() const override { return m_inner.recordLine(); }
            QString errorText() const override { return m_inner.errorText(); }

        private:
            RecordSource &m_inner;
            double &m_peak;
            qint64 m_count = 0;
        };
        const std::unique_ptr<Workbook> wb = Workbook::open(million);
        const std::unique_ptr<RecordSource> rows = wb->rows(0);
        QStringList head;
        rows->next(head);
        Sampled sampled(*rows, peak);
        QElapsedTimer clock;
        clock.start();
        const MergeTotals totals = mergeExport(empty, sampled, head);
        std::printf("import_xlsx_1m rows=%d seconds=%.1f heap_added_mb=%.1f (target: under 100)\n", totals.added, clock.elapsed() / 1000.0,
                    peak - before);
        std::fflush(stdout);
    }
    QFile::remove(million);
    QFile::remove(empty);
    QFile::remove(book);
    QFile::remove(plain);
    QFile::remove(csv);
    QFile::remove(work);
}

} // namespace

int main(int argc, char *argv[])
{
    Connection::setUpEngine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    // "tavro_bench import" measures the import alone.
    if (argc > 1 && qstrcmp(argv[1], "import") == 0) {
        const QString catalogue = makeCatalogue(folder.path(), 100000);
        benchImport(catalogue, folder.path());
        benchCatalogueImport(catalogue, folder.path());
        benchAccessExport();
        benchDeleteAll(catalogue, folder.path());
        benchUndoCopy(catalogue, folder.path());
        return 0;
    }
    // "tavro_bench server" measures the engine on the server scripts/bench started.
    if (argc > 1 && qstrcmp(argv[1], "server") == 0) {
        const QString address = qEnvironmentVariable("TAVRO_BENCH_SERVER");
        if (address.isEmpty()) {
            std::printf("engine_pg skipped: no server (scripts/bench starts one)\n");
            return 0;
        }
        benchServer(makeCatalogue(folder.path(), 100000), address, "100k");
        return 0;
    }
    // "tavro_bench tills" measures tills at work on a file, and on the server scripts/bench
    // started (TAVRO_BENCH_SERVER) when there is one.
    if (argc > 1 && qstrcmp(argv[1], "tills") == 0) {
        benchTills(folder.path(), qEnvironmentVariable("TAVRO_BENCH_SERVER"));
        return 0;
    }
    // "tavro_bench open" opens the Products window's statements 20,000 times (for a profiler).
    if (argc > 1 && qstrcmp(argv[1], "open") == 0) {
        const QString path = makeCatalogue(folder.path(), 10000);
        for (int i = 0; i < 20000; ++i)
            g_sink += openProductsStatements(path);
        return 0;
    }
    // "tavro_bench engine" measures the engine at 10,000 and 100,000 products.
    if (argc > 1 && qstrcmp(argv[1], "engine") == 0) {
        benchSize(folder.path(), 10000, "10k");
        benchSize(folder.path(), 100000, "100k");
        return 0;
    }
    // "tavro_bench search" measures the engine's searches at 100,000 and 1,000,000 products.
    if (argc > 1 && qstrcmp(argv[1], "search") == 0) {
        benchSize(folder.path(), 100000, "100k");
        benchSize(folder.path(), 1000000, "1m");
        return 0;
    }
    // "tavro_bench pricelist" runs the price-list import alone (for a profiler).
    if (argc > 1 && qstrcmp(argv[1], "pricelist") == 0) {
        benchImport(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench bulkedit" measures the bulk edit alone.
    if (argc > 1 && qstrcmp(argv[1], "bulkedit") == 0) {
        benchBulkEdit(makeCatalogue(folder.path(), 100000));
        return 0;
    }
    // "tavro_bench undo" puts undo to the test after each kind of bulk change.
    if (argc > 1 && qstrcmp(argv[1], "undo") == 0) {
        benchUndoRoundTrip(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench sheets" measures spreadsheets in and out alone.
    if (argc > 1 && qstrcmp(argv[1], "sheets") == 0) {
        benchSpreadsheets(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench window": a plain program showing a window and quitting, the baseline of startup.
    if (argc > 3 && qstrcmp(argv[1], "catalogue") == 0) {
        // A synthetic catalogue of N products kept at a path, to look into by hand.
        const QString made = makeCatalogue(folder.path(), QByteArray(argv[2]).toInt());
        QFile::remove(QString::fromLocal8Bit(argv[3]));
        return QFile::copy(made, QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    if (argc > 1 && qstrcmp(argv[1], "window") == 0) {
        // The least a program can do to show a catalogue: open the file with the same SQLite,
        // read the first 40 products in stock-number order into a table view, show it.
        QTableWidget table(40, 4);
        if (argc > 2) {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, "SELECT StockNo, ProdName, Retail, Inventory FROM Products ORDER BY StockNo, PID LIMIT 40", -1, &st, nullptr);
            for (int row = 0; sqlite3_step(st) == SQLITE_ROW; ++row)
                for (int c = 0; c < 4; ++c)
                    table.setItem(row, c, new QTableWidgetItem(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)))));
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        table.resize(800, 600);
        table.show();
        QTimer::singleShot(0, &app, &QApplication::quit);
        return app.exec();
    }
    // "tavro_bench startup" measures the program's start alone.
    if (argc > 1 && qstrcmp(argv[1], "startup") == 0) {
        benchStartup(folder.path(), {makeCatalogue(folder.path(), 10000), makeCatalogue(folder.path(), 1000000)}, {QStringLiteral("10k"), QStringLiteral("1m")});
        return 0;
    }
    // "tavro_bench scan CATALOGUE" measures the scanner's look-up on a catalogue made before.
    if (argc > 2 && qstrcmp(argv[1], "scan") == 0) {
        benchScanLookup(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    // "tavro_bench reorder" measures the Re-Order window alone.
    if (argc > 1 && qstrcmp(argv[1], "reorder") == 0) {
        benchReorder(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    // "tavro_bench labels" measures labels and the scanner's look-up alone.
    if (argc > 1 && qstrcmp(argv[1], "labels") == 0) {
        benchLabels(makeCatalogue(folder.path(), 100000), folder.path());
        benchScanLookup(makeCatalogue(folder.path(), 1000000));
        return 0;
    }
    // "tavro_bench report" measures the printed price list alone.
    if (argc > 1 && qstrcmp(argv[1], "report") == 0) {
        benchReport(makeCatalogue(folder.path(), 100000), folder.path());
        return 0;
    }
    benchSize(folder.path(), 10000, "10k");
    benchSize(folder.path(), 100000, "100k");
    const QString hundredK = folder.path() + QStringLiteral("/bench100000.db");
    benchProductsWindow(hundredK, "100k");
    benchBulkEdit(hundredK);
    benchOrdersWindow(hundredK);
    benchMemory(hundredK, "100k");
    benchImport(hundredK, folder.path());
    benchCatalogueImport(hundredK, folder.path());
    benchAccessExport();
    benchDeleteAll(hundredK, folder.path());
    benchUndoCopy(hundredK, folder.path());
    benchUndoRoundTrip(hundredK, folder.path());
    benchReport(hundredK, folder.path());
    benchLabels(hundredK, folder.path());
    benchReorder(hundredK, folder.path());
    benchSpreadsheets(hundredK, folder.path());
    QFile::remove(folder.path() + QStringLiteral("/bench10000.db"));

    // Ten times today's size: the caches must hold there too.
    benchSize(folder.path(), 1000000, "1m");
    const QString million = folder.path() + QStringLiteral("/bench1000000.db");
    benchProductsWindow(million, "1m");
    benchMemory(million, "1m");
    benchScanLookup(million);
    benchStartup(folder.path(), {hundredK, million}, {QStringLiteral("100k"), QStringLiteral("1m")});
    std::fprintf(stderr, "checksum %lld\n", g_sink);
    return 0;
}
