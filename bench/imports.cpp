// Imports and exports: price lists, another catalogue, Access, spreadsheets, Delete All.
#include "benchcommon.h"

namespace measure {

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
    AsBulkChange change(c, QStringLiteral("Price Lists"));
    mergeRecords(reader, merge, 50, [](const QString &) { return true; });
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
    AsBulkChange change(c, QStringLiteral("Import From Data Base"));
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
    AsBulkChange change(c, QStringLiteral("Delete All"));
    BulkUpdate update(c, QStringLiteral("Products"));
    const QVector<qint64> keys = update.keys(productsOfSearch(QString(), c));
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    update.beginBatch();
    for (qsizetype start = 0; start < keys.size(); start += 100) {
        g_sink += update.remove(keys.mid(start, 100));
        if (sinceCommit.elapsed() >= BulkUpdate::kCommitMs) {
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

// The products merged from a source whose columns are the catalogue's own (an export).
MergeTotals mergeExport(const QString &catalogue, RecordSource &records, const QStringList &headings)
{
    Connection c;
    c.open(catalogue);
    AsBulkChange change(c, QStringLiteral("Text Files"));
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

} // namespace measure
