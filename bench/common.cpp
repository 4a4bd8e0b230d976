// The catalogues the measurements work on, and the helpers they share.
#include "benchcommon.h"

namespace measure {

long long g_sink = 0;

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

// The program's side of the measurements made alike on a file and on the server.

// Quick search: the first product from the first on whose stock number holds `part`.
long long findStockPart(Recordset &form, const QByteArray &part)
{
    form.moveFirst();
    form.find(QStringLiteral("[StockNo]  like '*%1*'").arg(QString::fromUtf8(part)));
    return form.absolutePosition() + readRow(form);
}

// Detailed search on two fields, to the first record found with the exact count.
long long filterByPrice(Recordset &form, int price)
{
    form.setFilter(QStringLiteral("Retail > '%1' and Taxable = True").arg(price));
    return form.recordCount() + readRow(form);
}

// A 40-row page of the grid from row `first`, every column read.
long long readGridPage(Connection &c, int first)
{
    Recordset grid(c);
    grid.open(kGrid);
    grid.prefetch(first, first + 39);
    long long sink = 0;
    for (int r = first; r < first + 40; ++r)
        for (int f = 0; f < grid.fieldCount(); ++f)
            sink += grid.valueAt(r, f).toString().size();
    return sink;
}

// The Products window opening on `values`' catalogue, `runs` times, against `baseline`. Each
// window lets its connection go before the next turn, as a closed window does.
std::pair<double, double> compareProductsWindow(AppValues &values, int runs, const std::function<void()> &baseline)
{
    std::vector<std::unique_ptr<ProductsWindow>> windows;
    for (int i = 0; i < runs; ++i)
        windows.push_back(std::make_unique<ProductsWindow>(values));
    int next = 0;
    return bench::compare(runs, [&] {
        ProductsWindow &w = *windows[next++];
        w.load();
        g_sink += w.fieldText(27).size() + w.gridModel()->rowCount() + w.gridModel()->columnCount();
    }, baseline, [&] { windows[next - 1].reset(); });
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

void editAll(Connection &c, int box, const QString &text);

// Edit All Items over every product, one box of the bulk edit filled.
void editAll(Connection &c, int box, const QString &text)
{
    BulkUpdate update(c, QStringLiteral("Products"));
    BulkEditInput input;
    input.changed[box] = true;
    input.text[box] = text;
    const QList<ColumnChange> changes = BulkEdit::changes(input, update);
    const QVector<qint64> keys = update.keys(productsOfSearch(QString(), c));
    // As the window runs it (without its counter).
    update.inParts(keys, BulkUpdate::kBatchRows, [&](const QVector<qint64> &part) { update.apply(part, changes); }, [](int) { return true; },
                   c.isServer() ? BulkUpdate::Commit::EachPart : BulkUpdate::Commit::EachSecond);
}

void editAll(const QString &catalogue, int box, const QString &text)
{
    Connection c;
    c.open(catalogue);
    AsBulkChange change(c, QStringLiteral("Edit All Items"));
    editAll(c, box, text);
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

} // namespace measure
