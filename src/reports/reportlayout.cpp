// The report's layout: the rows laid out on pages with their group headers and footers, and
// the values formatted as the template asks.

#include "reports/reportdocument.h"
#include "reports/reportdocument_p.h"

#include "data/connection.h"
#include "data/values.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace tavro {

namespace report {

// Counts of rows and groups, as a person writes them: 300,059.
QString countText(qint64 n)
{
    // Built once and fixed to US English, so counts are grouped with commas whatever the system's
    // locale: 300059 becomes "300,059".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

// Carriage returns, line feeds and tabs each become one space, so a value keeps its length and
// draws on a single line of its cell.
QString oneLine(QString s)
{
    for (QChar &c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return s;
}

// Writes the number with `decimals` places, then trims trailing zeros and a bare point, but only
// when there is a point, so "100" keeps its zeros: with 4 places 2.5 gives "2.5000" then "2.5",
// and 3 gives "3.0000" then "3".
QString plainNumber(double d, int decimals)
{
    QString s = QString::number(d, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative such as -0.00001 with 4 places gives "-0.0000", trimmed to "-0", and is
    // shown as "0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString formatValue(const QVariant &value, ReportFormat format)
{
    // A null is an empty cell in every format, YesNo included, so a missing value never reads
    // "No".
    if (value.isNull())
        return QString();
    // A value of millions of characters is cut first, before anything reads it as a number or
    // measures it.
    const QVariant v = value.typeId() == QMetaType::QString && value.toString().size() > kLongestCell
        ? QVariant(value.toString().left(kLongestCell) + QStringLiteral("..."))
        : value;
    // Doubles are written with 15 significant digits; this text is what Date parses and what every
    // format falls back to.
    const QString text = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
    bool numeric = false;
    // `numeric` is true for numbers and for strings that read as a number, so "12.50" stored as
    // text still formats as money.
    const double d = v.toDouble(&numeric);
    switch (format) {
    case ReportFormat::Text:
        return oneLine(text);
    case ReportFormat::Money:
        // NaN and infinities are not money: they fall back to the value's text.
        return numeric && std::isfinite(d) ? Values::formatMoney(d) : oneLine(text);
    case ReportFormat::Integer:
        // Rounded half away from zero (2.5 gives 3, -2.5 gives -3); magnitudes of 9e15 or more,
        // near where doubles stop holding every integer, keep their text instead.
        return numeric && std::isfinite(d) && std::fabs(d) < 9e15 ? QString::number(std::llround(d)) : oneLine(text);
    case ReportFormat::Number:
        return numeric && std::isfinite(d) ? plainNumber(d, 4) : oneLine(text);
    case ReportFormat::Date: {
        const QDate date = Values::parseDate(text);
        return date.isValid() ? Values::formatDate(date) : oneLine(text);
    }
    case ReportFormat::YesNo:
        // Any non-zero number is Yes; for text, only "true" or "yes" in any case is Yes, so "Y" or
        // "on" print as No.
        if (numeric)
            return d != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("Yes")
            : QStringLiteral("No");
    }
    // Reached only for a format value outside the cases above.
    return text;
}

} // namespace report

using namespace report;

// Lays the rows out on pages in one pass: group headers and footers with their figures, the
// rows between them as ranges, a group's header kept with its first row and a footer kept
// whole, and a group that runs on to a new page named again at its top.
class ReportDocument::Planner
{
public:
    // `m_by` holds each group's column in the result, and there is one scope per group level plus
    // a last one, at index `levels`, for the whole report's summary.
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

    // `change` becomes the outermost level whose key differs from the previous row's, or `levels`
    // when none does; levels close innermost first, so inner footers print above outer ones. With
    // groups A and B, going from (a1,b1) to (a1,b2) closes and opens level 1; going on to (a2,b2)
    // closes 1 then 0 and opens from 0.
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
        // The summary scope is never reset, so its first values are those of the report's first
        // row.
        if (index == 0)
            m_scopes[levels].first = values;
        if (change < levels)
            open(change, values);
        // After `open`, so a group just reset counts this row as its first.
        accumulate(values);
        addRow(index);
    }

    // Groups are closed only when there were rows, since with none no group was opened. The last
    // page is always appended, so the plan has at least one page.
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
        // Page header and footer texts are resolved against the summary scope: its counts are the
        // report's totals and its fields come from the first row.
        for (int i = 0; i < 3; ++i) {
            m_doc.m_slots[i] = resolve(m_t.header[i], levels);
            m_doc.m_slots[3 + i] = resolve(m_t.footer[i], levels);
        }
    }

private:
    // Running figures of one footer cell: money in whole cents, integers exactly, anything else as
    // a double; once `tooLarge` is set it stays set.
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
        // Scopes below `levels` use their group's footer lines; the last scope uses the summary.
        return scope < m_t.groups.size() ? m_t.groups[scope].footer : m_t.summary;
    }

    // A fresh scope: no first values, zero counts, and one empty figure per cell of each of its
    // lines.
    void reset(int scope)
    {
        Scope s;
        for (const ReportLine &line : linesOf(scope))
            s.figures.append(QList<Figure>(line.cells.size()));
        m_scopes[scope] = s;
    }

    // Nulls are neither counted nor added; a non-null value that is not a finite number, such as
    // "n/a", raises the count but adds nothing.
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
            // Each value is rounded before adding, and the limits keep the total well inside a
            // qint64.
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
        // Without groups `open` never runs, so a SumOfFirsts cell adds every row here instead, the
        // same as Sum.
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
                    // Sum and Count add every row; First is not accumulated, it reads the scope's
                    // first values when shown.
                    if (perRow)
                        add(scope.figures[l][c], cell, values[m_doc.fieldIndex(cell.field)]);
                }
        }
    }

    // Every level from `from` inward starts again, since a new outer key begins new inner groups
    // as well; a level whose header text resolves empty gets no header item but keeps its key.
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
        // Room for one line is kept below the headers so they never end a page without their first
        // row; only levels outside `from` are named again if the block moves.
        place(block, m_m.line, from);
    }

    void close(int level)
    {
        // A footer that moves to a new page names this group and those around it again above it.
        place(footerLines(m_t.groups[level].footer, level), 0, level + 1);
    }

    // A line with a `when` field is skipped when that field in the scope's first row is null or
    // blank. Cells go to their own column, the other columns stay empty, and only the first line
    // kept gets the rule.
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

    // Count and First are never marked too large; sums use their column's format, so Number sums
    // 1.25 and 2.5 as "3.75".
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

    // The report words are matched, in any case, before field names, so a field called "date" or
    // "count" cannot be reached through a placeholder. Count and groups are those of the given
    // scope.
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
        // The 0.01 absorbs rounding in `m_y`; a page with nothing on it yet always takes the row,
        // so a page too short for one line cannot loop. Every open group is named again on the new
        // page.
        if (m_y + m_m.line > m_m.bodyBottom + 0.01 && m_used)
            newPage(int(m_t.groups.size()));
        // A row that follows the last Rows item on the page extends it, so a page usually holds
        // one range per stretch between headers and footers.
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
        // A block too tall for an empty page is still put there and runs past the body's bottom.
        if (m_y + h > m_m.bodyBottom + 0.01 && m_used)
            newPage(continuing);
        for (const Item &item : block) {
            m_page.items.append(item);
            m_y += item.height(m_m);
        }
        if (!block.isEmpty())
            m_used = true;
    }

    // The repeated headers leave `m_used` false, so a page holding only "(continued)" headers
    // still takes the next row or block, whatever its height.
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

// Only the fields that group, add up or appear in a text are read; the others stay invalid in
// `values` for every row, which the planner never looks at.
bool ReportDocument::planPages(const Progress &progress)
{
    sqlite3 *db = rowsDatabase();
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
    // The set's order does not matter: each field is written to its own slot.
    const QList<int> fields(needed.begin(), needed.end());

    const Metrics metrics(m_report, pageLayout());
    Planner planner(*this, metrics);
    // The same rowid order that painting reads the rows back in.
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
        // Progress hears of the first row and then at most once every kTickMs (50 ms); a false
        // answer stops with the pages left unplanned.
        if (progress && (index == 1 || clock.elapsed() >= kTickMs)) {
            clock.restart();
            if (!progress(index, m_rows))
                return false;
        }
    }
    // The loop also ends on a step error, which is reported with SQLite's message.
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("The report %1 could not read its rows: %2").arg(m_report.title, QString::fromUtf8(sqlite3_errmsg(db))));
    // `m_pages` must already hold a list here; `finish` replaces its contents.
    planner.finish(*m_pages);
    return true;
}

} // namespace tavro
