// The same on a catalogue on a PostgreSQL server, against raw libpq.
#include "benchcommon.h"

namespace measure {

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

// The synthetic catalogue of makeCatalogue() written by the server itself, `count` products in
// one statement (a million in well under a minute, where copying them row by row takes several).
void fillOnServer(const QString &address, int count)
{
    ServerLink link(address);
    link.execute(QStringLiteral(
                     "INSERT INTO \"Products\" (\"Supplier\", \"StockNo\", \"ProdName\", \"ProdDesc\", \"Cost1\", \"Cost2\", \"Retail\", \"Price\", "
                     "\"Catagory\", \"Inventory\", \"Taxable\", \"Notes\", \"PageNo\") "
                     "SELECT (ARRAY['Acme Lighting Co.', 'O''Brien Linens', 'Greenleaf Garden Supply', 'Paper & Quill', 'Zed Imports'])[i %% 5 + 1], "
                     "'S' || lpad(((i::bigint * 7919) %% 1000003)::text, 7, '0'), 'Product number ' || i, "
                     "'A longer description of product ' || i || ' for the catalogue page', (i %% 500) * 0.37, (i %% 500) * 0.41, "
                     "(i %% 500) * 0.83, (i %% 500) * 0.80, 1 + i %% 12, i %% 40, i %% 2, 'Notes ' || (i %% 100), '12' "
                     "FROM generate_series(1, %1) i")
                     .arg(count)
                     .replace(QStringLiteral("%%"), QStringLiteral("%"))
                     .toUtf8(),
                 QStringLiteral("filling the catalogue"));
}

void benchServer(const QString &file, const QString &address, const char *suffix, int count)
{
    {
        Connection to;
        to.open(address);
        if (isEmptyCatalogue(to)) {
            if (file.isEmpty()) {
                fillOnServer(address, count);
            } else {
                Connection from;
                from.open(file);
                copyCatalogueRecords(from, to);
            }
        }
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
    const long long target = (static_cast<long long>(count / 2) * 7919) % 1000003;
    const QByteArray part = QStringLiteral("%1").arg(target, 7, 10, QLatin1Char('0')).mid(1, 5).toUtf8();
    Recordset quick(c);
    quick.open(kForm);
    const auto [findOurs, findRaw] = bench::compare(runs, [&] { sink += findStockPart(quick, part); }, [&] {
        sink += raw.run(inServerOrder(QString::fromUtf8(withWhere(kFormRaw, "where StockNo like $1"))) + QStringLiteral(" LIMIT 1"), 1, {"%" + part + "%"});
    });
    bench::report(name("find").constData(), findOurs, findRaw);

    // The searches' baseline is the raw scan, as on a file (where SQLite's LIKE reads every row):
    // the same statements with the server's indexes left aside, since the program's own trigram
    // indexes would otherwise serve the baseline too.
    RawServer scan(address);
    scan.run(QStringLiteral("SET enable_bitmapscan = off"));
    scan.run(QStringLiteral("SET enable_indexscan = off"));
    scan.run(QStringLiteral("SET enable_indexonlyscan = off"));
    benchTextSearches(c, count, runs, qPrintable(QStringLiteral("pg_") + QLatin1String(suffix)), [&](const QByteArray &where, const QByteArray &pattern, bool counted) {
        long long read = counted ? scan.run(QStringLiteral("SELECT count(*) FROM Products ") + QString::fromUtf8(where), 1, {pattern}) : 0;
        return read + scan.run(inServerOrder(QString::fromUtf8(withWhere(kFormRaw, where))) + QStringLiteral(" LIMIT 1"), 1, {pattern});
    });

    Recordset detailed(c);
    detailed.open(kForm);
    int price = 300, rawPrice = 300;
    const auto [filterOurs, filterRaw] = bench::compare(runs, [&] { sink += filterByPrice(detailed, price++); }, [&] {
        const QByteArray where = "where Retail > " + QByteArray::number(rawPrice++) + " and Taxable <> 0";
        sink += raw.run(QStringLiteral("SELECT count(*) FROM Products ") + QString::fromUtf8(where));
        sink += raw.run(inServerOrder(QString::fromUtf8(withWhere(kFormRaw, where))) + QStringLiteral(" LIMIT 1"));
    });
    bench::report(name("filter").constData(), filterOurs, filterRaw);

    const auto [pageOurs, pageRaw] = bench::compare(runs, [&] { sink += readGridPage(c, count / 2); }, [&] {
        sink += raw.run(QStringLiteral("SELECT count(*) FROM Products"));
        sink += raw.run(QStringLiteral("%1 LIMIT 40 OFFSET %2").arg(inServerOrder(kGrid)).arg(count / 2));
    });
    bench::report(name("page").constData(), pageOurs, pageRaw);

    // The Products window opening on the server catalogue.
    tavro::DialogPrompts prompts;
    AppValues values;
    values.prompts = &prompts;
    values.databasePath = address;
    values.setProgramFolder(QDir::tempPath() + QStringLiteral("/tavro-bench-home"));
    const auto [ours, baseline] = compareProductsWindow(values, runs, [&] {
        RawServer window(address);
        sink += window.run(QStringLiteral("SELECT count(*) FROM Products")) + window.run(inServerOrder(kForm) + QStringLiteral(" LIMIT 1"));
        sink += window.run(QStringLiteral("SELECT count(*) FROM Products")) + window.run(inServerOrder(kGrid) + QStringLiteral(" LIMIT 1"));
    });
    bench::report(QStringLiteral("products_window_open_pg_%1").arg(QLatin1String(suffix)).toUtf8().constData(), ours, baseline);

    // What walking every row of the grid leaves in memory: the heap the program holds (the
    // resident size hides new allocations in memory freed earlier in the run, and read 0.0
    // after the 100,000's measurements), and the resident peak.
    {
        resetPeak();
        const double before = statusMb("VmRSS:");
        const double heapBefore = bench::heapMb();
        Recordset grid(c);
        grid.open(kGrid);
        const int all = grid.recordCount();
        for (int r = 0; r < all; r += 40) {
            grid.prefetch(r, std::min(all, r + 40) - 1);
            for (int i = r; i < std::min(all, r + 40); ++i)
                sink += grid.valueAt(i, 0).toString().size();
        }
        std::printf("memory_walk_pg_%s added_mb=%.1f peak_added_mb=%.1f\n", suffix, bench::heapMb() - heapBefore, statusMb("VmHWM:") - before);
        std::fflush(stdout);
    }
    if (count > 100000)
        return;   // the bulk edits are measured at 100,000

    // Edit All Items over every product, with and without the server keeping the rows'
    // before-images for undo, against one raw UPDATE of the same rows.
    int value = 10;
    auto edit = [&](bool keepUndo) {
        Connection e;
        e.open(address);
        BulkUndo undo(address);
        if (keepUndo)
            undo.begin(e, QStringLiteral("Edit All Items"));
        // As the window runs it: a bulk change, one line of history.
        History::beginBulk(e);
        editAll(e, 12, QString::number(value++));
        if (keepUndo)
            undo.finish(&e);
        History::endBulk(e, QStringLiteral("Edit All Items"), count);
    };
    // The raw UPDATE is not written to the history row by row either.
    raw.run(QStringLiteral("SET tavro.bulk = '1'"));
    for (const bool keepUndo : {true, false}) {
        const auto [editOurs, editRaw] = bench::compare(3, [&] { edit(keepUndo); }, [&] {
            sink += raw.run(QStringLiteral("UPDATE Products SET Retail = %1").arg(value++));
        });
        bench::report(keepUndo ? "bulk_edit_pg_100k" : "bulk_edit_pg_100k_without_undo", editOurs, editRaw);
    }
}

} // namespace measure
