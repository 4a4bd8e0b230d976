#include "reports/reportdocument.h"

#include "base/errors.h"
#include "base/wholefile.h"
#include "data/connection.h"
#include "data/statement.h"
#include "data/values.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSet>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace tavro {

namespace {

constexpr double kMargin = 36;      // half an inch, in points
constexpr double kInset = 3;        // space either side of a cell's text
constexpr int kTickMs = 50;

[[noreturn]] void fail(const QString &text)
{
    throw Failure(ErrorNo::InvalidProcedureCall, text);
}

// The page plan in points: where the bands sit and how tall each is.
struct Metrics
{
    Metrics(const ReportTemplate &t, const QPageLayout &layout)
    {
        const QRectF page = layout.fullRectPoints();
        width = page.width();
        height = page.height();
        const double f = t.fontSize;
        line = f * 1.45;
        groupLine = f * 2.1;
        titleHeight = f * 2.4;
        slotHeight = f * 1.7;
        captionHeight = f * 2.0;
        footHeight = f * 1.8;
        bodyTop = kMargin + titleHeight + slotHeight + captionHeight;
        bodyBottom = height - kMargin - footHeight;
        double shares = 0;
        for (const ReportColumn &c : t.columns)
            shares += c.width;
        const double printable = width - 2 * kMargin;
        double x = kMargin;
        for (const ReportColumn &c : t.columns) {
            const double w = printable * c.width / shares;
            columnX.append(x);
            columnWidth.append(w);
            x += w;
        }
    }
    double width, height, line, groupLine, titleHeight, slotHeight, captionHeight, footHeight, bodyTop, bodyBottom;
    QList<double> columnX, columnWidth;
};

struct Placeholder
{
    QString name;
    QString format;
};

// The {name} and {name:format} parts of a text, in order.
QList<Placeholder> placeholders(const QString &text)
{
    QList<Placeholder> out;
    qsizetype from = 0;
    while ((from = text.indexOf(QLatin1Char('{'), from)) >= 0) {
        const qsizetype end = text.indexOf(QLatin1Char('}'), from + 1);
        if (end < 0)
            break;
        const QString inside = text.mid(from + 1, end - from - 1);
        const qsizetype colon = inside.lastIndexOf(QLatin1Char(':'));
        out.append(colon < 0 ? Placeholder{inside, QString()} : Placeholder{inside.left(colon), inside.mid(colon + 1)});
        from = end + 1;
    }
    return out;
}

// Replaces each placeholder that `lookup` knows; the others stay as written.
QString expand(const QString &text, const std::function<std::optional<QString>(const Placeholder &)> &lookup)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) {
            out += text.mid(from);
            return out;
        }
        out += text.mid(from, open - from);
        const QString inside = text.mid(open + 1, close - open - 1);
        const qsizetype colon = inside.lastIndexOf(QLatin1Char(':'));
        const Placeholder p = colon < 0 ? Placeholder{inside, QString()} : Placeholder{inside.left(colon), inside.mid(colon + 1)};
        const std::optional<QString> value = lookup(p);
        out += value ? *value : text.mid(open, close - open + 1);
        from = close + 1;
    }
}

bool isReportWord(const QString &name)
{
    static const char *kWords[] = {"title", "catalogue", "shop", "date", "page", "pages", "count", "groups"};
    for (const char *w : kWords)
        if (name.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Counts of rows and groups, as a person writes them: 300,059.
QString countText(qint64 n)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

QString oneLine(QString s)
{
    for (QChar &c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return s;
}

QString plainNumber(double d, int decimals)
{
    QString s = QString::number(d, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString formatValue(const QVariant &value, ReportFormat format)
{
    if (value.isNull())
        return QString();
    // No cell holds more than a line of a page: a value of millions of characters is cut first,
    // before anything reads it as a number or measures it.
    constexpr qsizetype kLongestCell = 2000;
    const QVariant v = value.typeId() == QMetaType::QString && value.toString().size() > kLongestCell
        ? QVariant(value.toString().left(kLongestCell) + QStringLiteral("..."))
        : value;
    const QString text = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
    bool numeric = false;
    const double d = v.toDouble(&numeric);
    switch (format) {
    case ReportFormat::Text:
        return oneLine(text);
    case ReportFormat::Money:
        return numeric && std::isfinite(d) ? Values::formatMoney(d) : oneLine(text);
    case ReportFormat::Integer:
        return numeric && std::isfinite(d) && std::fabs(d) < 9e15 ? QString::number(std::llround(d)) : oneLine(text);
    case ReportFormat::Number:
        return numeric && std::isfinite(d) ? plainNumber(d, 4) : oneLine(text);
    case ReportFormat::Date: {
        const QDate date = Values::parseDate(text);
        return date.isValid() ? Values::formatDate(date) : oneLine(text);
    }
    case ReportFormat::YesNo:
        if (numeric)
            return d != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("Yes")
            : QStringLiteral("No");
    }
    return text;
}

QVariant columnValue(sqlite3_stmt *s, int i)
{
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(s, i));
    case SQLITE_NULL: return QVariant();
    default: break;
    }
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
    return QString::fromUtf8(text, sqlite3_column_bytes(s, i));
}

// Rows that fall in one group: nulls together, numbers by value, texts without regard to case
// (the catalogue sorts them that way).
bool sameKey(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const bool na = a.typeId() != QMetaType::QString, nb = b.typeId() != QMetaType::QString;
    if (na && nb)
        return a.toDouble() == b.toDouble();
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

QString quoteName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A template's query may only read: whatever else it asks for is refused when it is prepared.
int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// The copy into the run's own rows: reading, and inserting into that one temporary table.
int copyAuthorizer(void *, int action, const char *table, const char *, const char *database, const char *)
{
    if (action == SQLITE_INSERT)
        return table && database && qstrcmp(table, "report_rows") == 0 && qstrcmp(database, "temp") == 0 ? SQLITE_OK : SQLITE_DENY;
    return readOnlyAuthorizer(nullptr, action, nullptr, nullptr, nullptr, nullptr);
}

class Statement
{
public:
    Statement(sqlite3 *db, const QByteArray &sql) { m_rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, &m_tail); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    int result() const { return m_rc; }
    const char *tail() const { return m_tail; }

private:
    sqlite3_stmt *m_stmt = nullptr;
    const char *m_tail = nullptr;
    int m_rc = SQLITE_OK;
};

// Calls the progress callback from inside a long SQLite step, a few times a second; a callback
// that says stop interrupts the step.
qint64 g_temporaryLimit = 0;
qint64 g_timeLimit = 0;

class StepWatch
{
public:
    StepWatch(sqlite3 *db, const ReportDocument::Progress &progress, qint64 timeLimit)
        : m_db(db), m_progress(progress), m_timeLimit(timeLimit)
    {
        m_clock.start();
        m_total.start();
        sqlite3_progress_handler(m_db, 20000, &StepWatch::tick, this);
    }
    ~StepWatch() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    bool stopped() const { return m_stopped; }
    bool timedOut() const { return m_timedOut; }

private:
    static int tick(void *self)
    {
        auto *w = static_cast<StepWatch *>(self);
        if (w->m_clock.elapsed() < kTickMs)
            return 0;
        w->m_clock.restart();
        if (w->m_total.elapsed() > w->m_timeLimit) {
            w->m_timedOut = true;
            return 1;
        }
        w->m_stopped = w->m_progress && !w->m_progress(0, 0);
        return w->m_stopped ? 1 : 0;
    }
    sqlite3 *m_db;
    const ReportDocument::Progress &m_progress;
    qint64 m_timeLimit;
    QElapsedTimer m_clock, m_total;
    bool m_stopped = false;
    bool m_timedOut = false;
};

} // namespace

struct ReportDocument::Item
{
    enum Kind { GroupHeader, Rows, Footer };
    Kind kind = Rows;
    int level = 0;
    qint64 first = 0;   // Rows: the rows after this many
    int count = 0;
    QString text;       // a group's header, or a footer line's words
    QStringList cells;  // a footer line's figures, one per column
    bool rule = false;  // a footer block's first line has a rule above it

    double height(const Metrics &m) const
    {
        switch (kind) {
        case GroupHeader: return m.groupLine;
        case Rows: return count * m.line;
        case Footer: return rule ? m.line * 1.4 : m.line;
        }
        return 0;
    }
};

struct ReportDocument::Page
{
    QList<Item> items;
};

// Lays the rows out on pages in one pass: group headers and footers with their figures, the
// rows between them as ranges, a group's header kept with its first row and a footer kept
// whole, and a group that runs on to a new page named again at its top.
class ReportDocument::Planner
{
public:
    Planner(ReportDocument &doc, const Metrics &m) : m_doc(doc), m_t(doc.m_report), m_m(m)
    {
        for (const ReportGroup &g : m_t.groups)
            m_by.append(doc.fieldIndex(g.by));
        m_scopes.resize(m_t.groups.size() + 1);
        for (int i = 0; i < m_scopes.size(); ++i)
            reset(i);
        m_headers.resize(m_t.groups.size());
        m_page.items.clear();
        m_y = m_m.bodyTop;
    }

    void row(qint64 index, const QVariantList &values)
    {
        const int levels = int(m_t.groups.size());
        int change = levels;
        if (index == 0) {
            change = 0;
        } else {
            for (int i = 0; i < levels; ++i)
                if (!sameKey(m_keys[i], values[m_by[i]])) {
                    change = i;
                    break;
                }
            for (int i = levels - 1; i >= change; --i)
                close(i);
        }
        if (index == 0)
            m_scopes[levels].first = values;
        if (change < levels)
            open(change, values);
        accumulate(values);
        addRow(index);
    }

    void finish(QList<Page> &pages)
    {
        const int levels = int(m_t.groups.size());
        if (m_doc.m_rows > 0)
            for (int i = levels - 1; i >= 0; --i)
                close(i);
        QList<Item> block;
        if (m_doc.m_rows == 0) {
            Item none;
            none.kind = Item::Footer;
            none.text = QStringLiteral("There is nothing to print: the catalogue has no rows for this report.");
            block.append(none);
        }
        block += footerLines(m_t.summary, levels);
        place(block, 0, 0);
        m_pages.append(m_page);
        pages = m_pages;
        for (int i = 0; i < 3; ++i) {
            m_doc.m_slots[i] = resolve(m_t.header[i], levels);
            m_doc.m_slots[3 + i] = resolve(m_t.footer[i], levels);
        }
    }

private:
    struct Figure
    {
        Money money;
        qint64 whole = 0;
        double number = 0;
        qint64 count = 0;
        bool tooLarge = false;
    };
    struct Scope
    {
        QVariantList first;
        qint64 rows = 0;
        qint64 groups = 0;
        QList<QList<Figure>> figures; // per footer line, per cell
    };

    const QList<ReportLine> &linesOf(int scope) const
    {
        return scope < m_t.groups.size() ? m_t.groups[scope].footer : m_t.summary;
    }

    void reset(int scope)
    {
        Scope s;
        for (const ReportLine &line : linesOf(scope))
            s.figures.append(QList<Figure>(line.cells.size()));
        m_scopes[scope] = s;
    }

    void add(Figure &f, const ReportCell &cell, const QVariant &v) const
    {
        if (v.isNull())
            return;
        ++f.count;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return;
        // Exact sums stay exact: a total past what they can hold (only a damaged or foreign file
        // has such figures) is shown as too large rather than wrapped round. A money total adds
        // the amounts as each line shows them, in whole cents, so the lines add up to it.
        switch (m_t.columns[cell.column].format) {
        case ReportFormat::Money:
            if (std::fabs(d) < 1e12 && std::fabs(f.money.toDouble() + d) < 1e14)
                f.money += Money::fromDouble(d).roundedToCents();
            else
                f.tooLarge = true;
            break;
        case ReportFormat::Integer:
            if (std::fabs(d) < 1e15 && std::fabs(double(f.whole) + d) < 1e18)
                f.whole += std::llround(d);
            else
                f.tooLarge = true;
            break;
        default: f.number += d; break;
        }
    }

    void accumulate(const QVariantList &values)
    {
        const bool grouped = !m_t.groups.isEmpty();
        for (int s = 0; s < m_scopes.size(); ++s) {
            Scope &scope = m_scopes[s];
            ++scope.rows;
            const QList<ReportLine> &lines = linesOf(s);
            for (int l = 0; l < lines.size(); ++l)
                for (int c = 0; c < lines[l].cells.size(); ++c) {
                    const ReportCell &cell = lines[l].cells[c];
                    const bool perRow = cell.aggregate == ReportCell::Aggregate::Sum || cell.aggregate == ReportCell::Aggregate::Count
                        || (!grouped && cell.aggregate == ReportCell::Aggregate::SumOfFirsts);
                    if (perRow)
                        add(scope.figures[l][c], cell, values[m_doc.fieldIndex(cell.field)]);
                }
        }
    }

    void open(int from, const QVariantList &values)
    {
        const int levels = int(m_t.groups.size());
        QList<Item> block;
        for (int i = from; i < levels; ++i) {
            reset(i);
            m_scopes[i].first = values;
            m_keys.resize(levels);
            m_keys[i] = values[m_by[i]];
            m_headers[i] = resolve(m_t.groups[i].header, i);
            if (!m_headers[i].isEmpty()) {
                Item header;
                header.kind = Item::GroupHeader;
                header.level = i;
                header.text = m_headers[i];
                block.append(header);
            }
        }
        // A new innermost group counts once in every scope around it, with its first values.
        for (int s = 0; s < m_scopes.size(); ++s) {
            Scope &scope = m_scopes[s];
            ++scope.groups;
            const QList<ReportLine> &lines = linesOf(s);
            for (int l = 0; l < lines.size(); ++l)
                for (int c = 0; c < lines[l].cells.size(); ++c)
                    if (lines[l].cells[c].aggregate == ReportCell::Aggregate::SumOfFirsts)
                        add(scope.figures[l][c], lines[l].cells[c], values[m_doc.fieldIndex(lines[l].cells[c].field)]);
        }
        place(block, m_m.line, from);
    }

    void close(int level)
    {
        place(footerLines(m_t.groups[level].footer, level), 0, level + 1);
    }

    QList<Item> footerLines(const QList<ReportLine> &lines, int scope) const
    {
        QList<Item> block;
        const Scope &s = m_scopes[scope];
        for (int l = 0; l < lines.size(); ++l) {
            const ReportLine &line = lines[l];
            if (!line.when.isEmpty()) {
                const QVariant v = s.first.value(m_doc.fieldIndex(line.when));
                if (v.isNull() || v.toString().trimmed().isEmpty())
                    continue;
            }
            Item item;
            item.kind = Item::Footer;
            item.level = scope < m_t.groups.size() ? scope : 0;
            item.text = resolve(line.text, scope);
            item.cells = QStringList(m_t.columns.size());
            for (int c = 0; c < line.cells.size(); ++c)
                item.cells[line.cells[c].column] = figureText(line.cells[c], s.figures[l][c], s);
            block.append(item);
        }
        if (!block.isEmpty())
            block.first().rule = true;
        return block;
    }

    QString figureText(const ReportCell &cell, const Figure &f, const Scope &s) const
    {
        const ReportFormat format = m_t.columns[cell.column].format;
        switch (cell.aggregate) {
        case ReportCell::Aggregate::Count:
            return countText(f.count);
        case ReportCell::Aggregate::First:
            return formatValue(s.first.value(m_doc.fieldIndex(cell.field)), format);
        case ReportCell::Aggregate::Sum:
        case ReportCell::Aggregate::SumOfFirsts:
            break;
        }
        if (f.tooLarge)
            return QStringLiteral("too large");
        switch (format) {
        case ReportFormat::Money: return Values::formatMoney(f.money.toDouble());
        case ReportFormat::Integer: return QString::number(f.whole);
        default: return plainNumber(f.number, 4);
        }
    }

    QString resolve(const QString &text, int scope) const
    {
        const Scope &s = m_scopes[scope];
        return expand(text, [&](const Placeholder &p) -> std::optional<QString> {
            if (p.name.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0)
                return m_t.title;
            if (p.name.compare(QLatin1String("catalogue"), Qt::CaseInsensitive) == 0)
                return m_doc.catalogueName();
            if (p.name.compare(QLatin1String("shop"), Qt::CaseInsensitive) == 0)
                return m_doc.shopName();
            if (p.name.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
                return Values::formatDate(QDate::currentDate());
            if (p.name.compare(QLatin1String("count"), Qt::CaseInsensitive) == 0)
                return countText(s.rows);
            if (p.name.compare(QLatin1String("groups"), Qt::CaseInsensitive) == 0)
                return countText(s.groups);
            const int field = m_doc.fieldIndex(p.name);
            if (field < 0)
                return std::nullopt;  // {page} and {pages} wait for the painting
            bool known = true;
            const ReportFormat format = p.format.isEmpty() ? ReportFormat::Text : reportFormatNamed(p.format, &known);
            return formatValue(s.first.value(field), format);
        });
    }

    void addRow(qint64 index)
    {
        if (m_y + m_m.line > m_m.bodyBottom + 0.01 && m_used)
            newPage(int(m_t.groups.size()));
        if (!m_page.items.isEmpty() && m_page.items.last().kind == Item::Rows
            && m_page.items.last().first + m_page.items.last().count == index) {
            ++m_page.items.last().count;
        } else {
            Item rows;
            rows.kind = Item::Rows;
            rows.first = index;
            rows.count = 1;
            m_page.items.append(rows);
        }
        m_y += m_m.line;
        m_used = true;
    }

    // Puts a block on the page, with room for `below` after it, or on a new page when it does
    // not fit; `continuing` groups are named again at the top of that page.
    void place(const QList<Item> &block, double below, int continuing)
    {
        double h = below;
        for (const Item &item : block)
            h += item.height(m_m);
        if (m_y + h > m_m.bodyBottom + 0.01 && m_used)
            newPage(continuing);
        for (const Item &item : block) {
            m_page.items.append(item);
            m_y += item.height(m_m);
        }
        if (!block.isEmpty())
            m_used = true;
    }

    void newPage(int continuing)
    {
        m_pages.append(m_page);
        m_page.items.clear();
        m_y = m_m.bodyTop;
        m_used = false;
        for (int i = 0; i < continuing && i < m_headers.size(); ++i) {
            if (m_headers[i].isEmpty())
                continue;
            Item header;
            header.kind = Item::GroupHeader;
            header.level = i;
            header.text = m_headers[i] + QStringLiteral(" (continued)");
            m_page.items.append(header);
            m_y += header.height(m_m);
        }
    }

    ReportDocument &m_doc;
    const ReportTemplate &m_t;
    const Metrics &m_m;
    QList<int> m_by;
    QVariantList m_keys;
    QList<Scope> m_scopes;
    QStringList m_headers;
    QList<Page> m_pages;
    Page m_page;
    double m_y = 0;
    bool m_used = false;
};

ReportDocument::ReportDocument(ReportTemplate report, QString templatePath)
    : m_report(std::move(report)), m_templatePath(std::move(templatePath)), m_pages(std::make_unique<QList<Page>>())
{
}

ReportDocument::~ReportDocument() = default;

void ReportDocument::setLimits(qint64 temporaryBytes, qint64 milliseconds)
{
    g_temporaryLimit = temporaryBytes;
    g_timeLimit = milliseconds;
}

QString ReportDocument::catalogueName() const
{
    return QFileInfo(m_cataloguePath).fileName();
}

QString ReportDocument::shopName() const
{
    return m_shopName.isEmpty() ? catalogueName() : m_shopName;
}

int ReportDocument::pageCount() const
{
    return int(m_pages->size());
}

QPageLayout ReportDocument::pageLayout() const
{
    QPageSize::PageSizeId id = QPageSize::Letter;
    if (m_report.pageSize == QLatin1String("A4"))
        id = QPageSize::A4;
    else if (m_report.pageSize == QLatin1String("Legal"))
        id = QPageSize::Legal;
    return QPageLayout(QPageSize(id), m_report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

int ReportDocument::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ReportDocument::prepare(const QMap<int, QString> &dataFiles, const Progress &progress)
{
    const QString file = m_templatePath;
    QStringList given;
    for (auto it = dataFiles.begin(); it != dataFiles.end(); ++it)
        given.append(QString::number(it.key()));
    for (const ReportTable &t : m_report.tables)
        if (!dataFiles.contains(t.position))
            fail(QStringLiteral("The report template %1 does not match this program: it reads the table %2 at position %3, "
                                "but the program gives data files for %4 %5 only.")
                     .arg(file, t.name)
                     .arg(t.position)
                     .arg(given.size() == 1 ? QStringLiteral("position") : QStringLiteral("positions"), given.join(QStringLiteral(", "))));
    QString path;
    for (auto it = dataFiles.begin(); it != dataFiles.end(); ++it) {
        const bool declared = std::any_of(m_report.tables.begin(), m_report.tables.end(),
                                          [&](const ReportTable &t) { return t.position == it.key(); });
        if (!declared)
            fail(QStringLiteral("The report template %1 does not match this program: the program gives a data file for "
                                "position %2, and the template has no table there.")
                     .arg(file)
                     .arg(it.key()));
        if (!path.isEmpty() && QFileInfo(it.value()).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
            fail(QStringLiteral("The report template %1 reads its tables from different files; a report reads one catalogue.").arg(file));
        path = it.value();
    }
    m_cataloguePath = path;
    m_connection = std::make_unique<Connection>();
    try {
        m_connection->open(path);
    } catch (const Failure &f) {
        throw Failure(f.number(), QStringLiteral("The report %1 could not read the catalogue %2: %3")
                                      .arg(m_report.title, path, f.description()));
    }
    const QStringList tables = m_connection->tables();
    // The shop is the company of the Setup window (its first, as the window shows them).
    m_shopName.clear();
    try {
        StatementRun company(*m_connection,
                             QStringLiteral("SELECT \"Company Name\" FROM Setup WHERE TRIM(COALESCE(\"Company Name\", '')) <> '' "
                                            "ORDER BY \"Company Name\" LIMIT 1"),
                             {}, QStringLiteral("reading the shop's name"));
        if (company.next())
            m_shopName = company.value(0).toString().simplified();
    } catch (const Failure &) {
        // A catalogue without a Setup table: the catalogue's name stands in.
    }
    for (const ReportTable &t : m_report.tables)
        if (!tables.contains(t.name, Qt::CaseInsensitive))
            fail(QStringLiteral("The report template %1 does not match the catalogue %2: the catalogue has no table %3 "
                                "(position %4).")
                     .arg(file, path, t.name)
                     .arg(t.position));
    return copyRows(progress) && planPages(progress);
}

void ReportDocument::checkText(const QString &text, const QString &where) const
{
    for (const Placeholder &p : placeholders(text)) {
        bool known = true;
        if (!p.format.isEmpty())
            reportFormatNamed(p.format, &known);
        if (!known)
            fail(QStringLiteral("The report template %1 is not valid: %2 asks for {%3:%4}, and %4 is not a format "
                                "(text, money, integer, number, date, yesno).")
                     .arg(m_templatePath, where, p.name, p.format));
        if (!isReportWord(p.name) && fieldIndex(p.name) < 0)
            fail(QStringLiteral("The report template %1 does not match the catalogue %2: %3 names {%4}, which is not a field "
                                "of its query (the query gives %5).")
                     .arg(m_templatePath, m_cataloguePath, where, p.name, m_fields.join(QStringLiteral(", "))));
    }
}

void ReportDocument::checkFields() const
{
    const auto need = [&](const QString &name, const QString &where) {
        if (fieldIndex(name) < 0)
            fail(QStringLiteral("The report template %1 does not match the catalogue %2: %3 names the field %4, which its "
                                "query does not give (the query gives %5).")
                     .arg(m_templatePath, m_cataloguePath, where, name, m_fields.join(QStringLiteral(", "))));
    };
    for (const ReportColumn &c : m_report.columns)
        need(c.field, QStringLiteral("a column"));
    for (const QString &s : m_report.sort)
        need(s, QStringLiteral("\"sort\""));
    const auto checkLines = [&](const QList<ReportLine> &lines, const QString &where) {
        for (const ReportLine &line : lines) {
            checkText(line.text, where);
            if (!line.when.isEmpty())
                need(line.when, where);
            for (const ReportCell &cell : line.cells)
                need(cell.field, where);
        }
    };
    for (int i = 0; i < m_report.groups.size(); ++i) {
        const QString where = QStringLiteral("group %1").arg(i + 1);
        need(m_report.groups[i].by, where);
        checkText(m_report.groups[i].header, where);
        checkLines(m_report.groups[i].footer, where);
    }
    checkLines(m_report.summary, QStringLiteral("the summary"));
    for (int i = 0; i < 3; ++i) {
        checkText(m_report.header[i], QStringLiteral("the page header"));
        checkText(m_report.footer[i], QStringLiteral("the page footer"));
    }
}

bool ReportDocument::copyRows(const Progress &progress)
{
    sqlite3 *db = m_connection->handle();
    const auto cannotRun = [&](const QString &why) {
        fail(QStringLiteral("The report template %1 could not be run on the catalogue %2: %3").arg(m_templatePath, m_cataloguePath, why));
    };
    QString query = m_report.query.trimmed();
    while (query.endsWith(QLatin1Char(';')))
        query = query.chopped(1).trimmed();
    const QByteArray sql = query.toUtf8();
    {
        sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
        Statement probe(db, sql);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        if (probe.result() == SQLITE_AUTH)
            cannotRun(QStringLiteral("its query may only read the catalogue's tables."));
        if (probe.result() != SQLITE_OK)
            cannotRun(QString::fromUtf8(sqlite3_errmsg(db)) + QLatin1Char('.'));
        if (!probe.get() || (probe.tail() && QByteArray(probe.tail()).trimmed().size() > 0) || sqlite3_column_count(probe.get()) == 0)
            cannotRun(QStringLiteral("its query must be one SELECT statement."));
        m_fields.clear();
        for (int i = 0; i < sqlite3_column_count(probe.get()); ++i)
            m_fields.append(QString::fromUtf8(sqlite3_column_name(probe.get(), i)));
    }
    checkFields();

    QStringList columns, order;
    for (int i = 0; i < m_fields.size(); ++i)
        columns.append(QStringLiteral("c%1").arg(i));
    for (const ReportGroup &g : m_report.groups)
        order.append(quoteName(m_fields[fieldIndex(g.by)]));
    for (const QString &s : m_report.sort)
        order.append(quoteName(m_fields[fieldIndex(s)]));
    // The run's copy lives in SQLite's temporary store on disk, not in this program's memory,
    // and may grow only so far there.
    sqlite3_exec(db, "PRAGMA temp_store=FILE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DROP TABLE IF EXISTS temp.report_rows", nullptr, nullptr, nullptr);
    const qint64 temporaryLimit =
        g_temporaryLimit > 0 ? g_temporaryLimit : std::max<qint64>(2LL << 30, 20 * QFileInfo(m_cataloguePath).size());
    const qint64 timeLimit = g_timeLimit > 0 ? g_timeLimit : 10 * 60 * 1000;
    {
        qint64 pageSize = 4096;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA temp.page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            pageSize = std::max<qint64>(512, sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        const QByteArray limit = "PRAGMA temp.max_page_count = " + QByteArray::number(std::max<qint64>(16, temporaryLimit / pageSize));
        sqlite3_exec(db, limit.constData(), nullptr, nullptr, nullptr);
    }
    const QByteArray create = QStringLiteral("CREATE TEMP TABLE report_rows(%1)").arg(columns.join(QLatin1Char(','))).toUtf8();
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        cannotRun(QString::fromUtf8(sqlite3_errmsg(db)) + QLatin1Char('.'));
    QByteArray copy = "INSERT INTO temp.report_rows SELECT * FROM (" + sql + "\n)";
    if (!order.isEmpty())
        copy += " ORDER BY " + order.join(QLatin1Char(',')).toUtf8();
    sqlite3_set_authorizer(db, copyAuthorizer, nullptr);
    Statement insert(db, copy);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (insert.result() != SQLITE_OK)
        cannotRun(QString::fromUtf8(sqlite3_errmsg(db)) + QLatin1Char('.'));
    StepWatch watch(db, progress, timeLimit);
    const int rc = sqlite3_step(insert.get());
    if (watch.stopped())
        return false;
    if (watch.timedOut() || (rc & 0xff) == SQLITE_FULL) {
        // What was copied goes at once: the space is given back.
        sqlite3_reset(insert.get());
        sqlite3_exec(db, "DROP TABLE IF EXISTS temp.report_rows", nullptr, nullptr, nullptr);
        cannotRun(watch.timedOut() ? QStringLiteral("reading its rows took longer than %1 seconds, so it was stopped.").arg(timeLimit / 1000)
                                   : QStringLiteral("its rows took more than %1 MB of temporary space, so it was stopped.")
                                         .arg(temporaryLimit >> 20));
    }
    if (rc != SQLITE_DONE)
        cannotRun(QString::fromUtf8(sqlite3_errmsg(db)) + QLatin1Char('.'));
    m_rows = sqlite3_changes64(db);
    return true;
}

bool ReportDocument::planPages(const Progress &progress)
{
    sqlite3 *db = m_connection->handle();
    // Only the fields that group, add up or are named in a text are read for the plan.
    QSet<int> needed;
    const auto note = [&](const QString &name) {
        if (const int i = fieldIndex(name); i >= 0)
            needed.insert(i);
    };
    const auto noteText = [&](const QString &text) {
        for (const Placeholder &p : placeholders(text))
            note(p.name);
    };
    const auto noteLines = [&](const QList<ReportLine> &lines) {
        for (const ReportLine &line : lines) {
            noteText(line.text);
            note(line.when);
            for (const ReportCell &cell : line.cells)
                note(cell.field);
        }
    };
    for (const ReportGroup &g : m_report.groups) {
        note(g.by);
        noteText(g.header);
        noteLines(g.footer);
    }
    noteLines(m_report.summary);
    for (int i = 0; i < 3; ++i) {
        noteText(m_report.header[i]);
        noteText(m_report.footer[i]);
    }
    const QList<int> fields(needed.begin(), needed.end());

    const Metrics metrics(m_report, pageLayout());
    Planner planner(*this, metrics);
    Statement rows(db, "SELECT * FROM temp.report_rows ORDER BY rowid");
    if (rows.result() != SQLITE_OK)
        fail(QStringLiteral("The report %1 could not read its rows: %2").arg(m_report.title, QString::fromUtf8(sqlite3_errmsg(db))));
    QVariantList values(m_fields.size());
    QElapsedTimer clock;
    clock.start();
    qint64 index = 0;
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        for (int i : fields)
            values[i] = columnValue(rows.get(), i);
        planner.row(index++, values);
        if (progress && (index == 1 || clock.elapsed() >= kTickMs)) {
            clock.restart();
            if (!progress(index, m_rows))
                return false;
        }
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("The report %1 could not read its rows: %2").arg(m_report.title, QString::fromUtf8(sqlite3_errmsg(db))));
    planner.finish(*m_pages);
    return true;
}

void ReportDocument::paintPage(QPainter &painter, int page) const
{
    if (page < 0 || page >= m_pages->size())
        return;
    QPaintDevice *device = painter.device();
    const double kx = device->logicalDpiX() / 72.0, ky = device->logicalDpiY() / 72.0;
    const Metrics m(m_report, pageLayout());
    const auto X = [kx](double points) { return points * kx; };
    const auto Y = [ky](double points) { return points * ky; };

    const QString family = QStringLiteral("Sans Serif");
    QFont body(family);
    body.setPointSizeF(m_report.fontSize);
    // Plain glyphs: no ligatures, so the words of a PDF can be found and copied as typed (and
    // drawing is faster).
    body.setStyleStrategy(QFont::PreferNoShaping);
    QFont bold = body;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(m_report.fontSize + 7);
    QFont group = bold;
    group.setPointSizeF(m_report.fontSize + 1.5);

    painter.save();
    painter.setPen(Qt::black);
    QPen rule(Qt::black);
    rule.setWidthF(Y(0.6));

    // Text in a box of the page, in points: clipped with an ellipsis when it does not fit.
    // Measured once a page: a page has hundreds of cells and four fonts.
    const QFontMetricsF bodyFm(body, device), boldFm(bold, device), titleFm(title, device), groupFm(group, device);
    const auto draw = [&](const QFont &font, const QFontMetricsF &fm, const QString &text, double left, double width, double top,
                          double height, Qt::Alignment align) {
        if (text.isEmpty())
            return;
        painter.setFont(font);
        const double room = X(width - 2 * kInset);
        // Never more than could fit (the narrowest glyph is not a fifth of the average one) is
        // measured, whatever the text's length.
        const qsizetype fits = qsizetype(room / std::max(0.1, fm.averageCharWidth() * 0.2)) + 2;
        QString shown = text.size() > fits ? text.left(fits) : text;
        // Most cells are short: measure only the ones that could be too wide.
        const double widest = fm.averageCharWidth() * 2.2;
        double advance = -1;
        if (shown.size() * widest > room) {
            advance = fm.horizontalAdvance(shown);
            if (advance > room) {
                shown = fm.elidedText(shown, Qt::ElideRight, room);
                advance = -1;
            }
        }
        double x = X(left + kInset);
        if (align != Qt::AlignLeft) {
            if (advance < 0)
                advance = fm.horizontalAdvance(shown);
            x = align == Qt::AlignRight ? X(left + width - kInset) - advance : X(left) + (X(width) - advance) / 2;
        }
        const double baseline = Y(top) + (Y(height) - fm.height()) / 2 + fm.ascent();
        painter.drawText(QPointF(x, baseline), shown);
    };
    const auto pageText = [&](const QString &text) {
        return expand(text, [&](const Placeholder &p) -> std::optional<QString> {
            if (p.name.compare(QLatin1String("page"), Qt::CaseInsensitive) == 0)
                return QString::number(page + 1);
            if (p.name.compare(QLatin1String("pages"), Qt::CaseInsensitive) == 0)
                return QString::number(m_pages->size());
            return std::nullopt;
        });
    };
    const double printable = m.width - 2 * kMargin;

    // Page header: the title, the header line, the column captions over a rule.
    double y = kMargin;
    draw(title, titleFm, m_report.title, kMargin, printable, y, m.titleHeight, Qt::AlignHCenter);
    y += m.titleHeight;
    const Qt::Alignment slotAlign[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i)
        draw(body, bodyFm, pageText(m_slots[i]), kMargin, printable, y, m.slotHeight, slotAlign[i]);
    y += m.slotHeight;
    for (int c = 0; c < m_report.columns.size(); ++c)
        draw(bold, boldFm, m_report.columns[c].caption, m.columnX[c], m.columnWidth[c], y, m.captionHeight,
             m_report.columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft);
    painter.setPen(rule);
    painter.drawLine(QPointF(X(kMargin), Y(m.bodyTop - 1)), QPointF(X(m.width - kMargin), Y(m.bodyTop - 1)));
    painter.setPen(Qt::black);

    QList<int> shownFields;
    for (const ReportColumn &c : m_report.columns)
        shownFields.append(fieldIndex(c.field));
    y = m.bodyTop;
    for (const Item &item : m_pages->at(page).items) {
        switch (item.kind) {
        case Item::GroupHeader:
            draw(group, groupFm, item.text, kMargin + item.level * 12, printable - item.level * 12, y + m.groupLine * 0.2,
                 m.groupLine * 0.8, Qt::AlignLeft);
            break;
        case Item::Rows: {
            Statement rows(m_connection->handle(), "SELECT * FROM temp.report_rows WHERE rowid > ? ORDER BY rowid LIMIT ?");
            sqlite3_bind_int64(rows.get(), 1, item.first);
            sqlite3_bind_int64(rows.get(), 2, item.count);
            double rowY = y;
            while (sqlite3_step(rows.get()) == SQLITE_ROW) {
                for (int c = 0; c < m_report.columns.size(); ++c) {
                    const ReportColumn &column = m_report.columns[c];
                    draw(body, bodyFm, formatValue(columnValue(rows.get(), shownFields[c]), column.format), m.columnX[c],
                         m.columnWidth[c], rowY, m.line, column.alignRight ? Qt::AlignRight : Qt::AlignLeft);
                }
                rowY += m.line;
            }
            break;
        }
        case Item::Footer: {
            // Figures sit at the right of their columns; the words take the room left of the first.
            const double top = item.rule ? y + m.line * 0.4 : y;
            double wordsEnd = m.width - kMargin;
            for (int c = 0; c < item.cells.size(); ++c) {
                if (item.cells[c].isEmpty())
                    continue;
                const double right = m.columnX[c] + m.columnWidth[c] - kInset;
                wordsEnd = std::min(wordsEnd, right - boldFm.horizontalAdvance(item.cells[c]) / kx - 2 * kInset);
                if (item.rule) {
                    painter.setPen(rule);
                    painter.drawLine(QPointF(X(m.columnX[c] + kInset), Y(y + m.line * 0.25)), QPointF(X(right), Y(y + m.line * 0.25)));
                    painter.setPen(Qt::black);
                }
                draw(bold, boldFm, item.cells[c], m.columnX[c], m.columnWidth[c], top, m.line, Qt::AlignRight);
            }
            const double left = kMargin + item.level * 12;
            draw(bold, boldFm, item.text, left, std::max(wordsEnd - left, 20.0), top, m.line, Qt::AlignLeft);
            break;
        }
        }
        y += item.height(m);
    }

    // Page footer.
    const double footTop = m.height - kMargin - m.footHeight;
    painter.setPen(rule);
    painter.drawLine(QPointF(X(kMargin), Y(footTop + 2)), QPointF(X(m.width - kMargin), Y(footTop + 2)));
    painter.setPen(Qt::black);
    for (int i = 0; i < 3; ++i)
        draw(body, bodyFm, pageText(m_slots[3 + i]), kMargin, printable, footTop + 3, m.footHeight - 3, slotAlign[i]);
    painter.restore();
}

bool ReportDocument::paintPages(QPainter &painter, QPagedPaintDevice &device, int from, int to, const Progress &progress) const
{
    from = std::max(from, 0);
    to = std::min(to, pageCount() - 1);
    QElapsedTimer clock;
    clock.start();
    for (int page = from; page <= to; ++page) {
        if (page > from)
            device.newPage();
        paintPage(painter, page);
        if (progress && (clock.elapsed() >= kTickMs || page == to)) {
            clock.restart();
            if (!progress(page - from + 1, to - from + 1))
                return false;
        }
    }
    return true;
}

QImage ReportDocument::pageImage(int page, double dotsPerInch) const
{
    const QRectF points = pageLayout().fullRectPoints();
    QImage image(int(points.width() / 72 * dotsPerInch), int(points.height() / 72 * dotsPerInch), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dotsPerInch / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dotsPerInch / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintPage(painter, page);
    return image;
}

bool ReportDocument::writePdf(const QString &path, const Progress &progress) const
{
    WholeFile file(path);
    bool done = false;
    {
        QPdfWriter writer(file.device());
        writer.setPageLayout(pageLayout());
        writer.setTitle(m_report.title);
        writer.setCreator(QStringLiteral("Tavro"));
        writer.setResolution(600);
        QPainter painter;
        if (!painter.begin(&writer))
            fail(QStringLiteral("The file %1 could not be written.").arg(path));
        done = paintPages(painter, writer, 0, pageCount() - 1, progress);
        painter.end();
    }
    if (!done)
        return false;   // the partial file goes with `file`
    file.commit();
    return true;
}

} // namespace tavro
