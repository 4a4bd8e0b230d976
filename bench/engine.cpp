// The engine and the windows on a catalogue file: opening, searching, paging, Edit All Items, memory.
#include "benchcommon.h"

namespace measure {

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
    const auto [findOurs, findRaw] = bench::compare(runs, [&] { sink += findStockPart(quick, part); }, [&] {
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
    const auto [filterOurs, filterRaw] = bench::compare(runs, [&] { sink += filterByPrice(detailed, price++); }, [&] {
        const QByteArray where = "where Retail > " + QByteArray::number(rawPrice++) + " and Taxable <> 0";
        sink += raw.run("SELECT count(*) FROM Products " + where);
        sink += raw.run(withWhere(kFormRaw, where).constData(), 1);
    });
    bench::report(name("filter").constData(), filterOurs, filterRaw);

    // A 40-row page of the grid from the middle of the catalogue, every column read.
    const auto [pageOurs, pageRaw] = bench::compare(runs, [&] { sink += readGridPage(c, count / 2); }, [&] {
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
    const auto [ours, baseline] = compareProductsWindow(values, QByteArray(suffix) == "1m" ? 7 : 21, [&] {
        Raw raw(path);
        g_sink += raw.run("SELECT count(*) FROM Products") + raw.run(kFormRaw.constData(), 1);
        g_sink += raw.run("SELECT count(*) FROM Products") + raw.run(kGridRaw.constData(), 1);
    });
    bench::report(QStringLiteral("products_window_open_%1").arg(QLatin1String(suffix)).toUtf8().constData(), ours, baseline);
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

} // namespace measure
