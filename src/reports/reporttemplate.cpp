/*
 * Reads report and label templates from JSON into ReportTemplate and LabelTemplate values, and
 * stops at the first problem with a Failure that names the file and the spot. Each load() reads
 * the file through templateFile(), which enforces existence and a 1 MB limit. Each parse() gets
 * the root object from templateRoot() and then uses a Reader to pull every key with type, range
 * and size checks. The report parser reads columns before groups and summary, because their figure
 * cells must name existing columns. The label parser checks that the sheet fits the page and each
 * item fits its label.
 */
#include "reports/reporttemplate.h"

#include "base/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace tavro {

namespace {

// Bounds that keep a hand-edited template from asking for a report no page can hold.
constexpr int kMaxColumns = 40;
constexpr int kMaxGroups = 5;
constexpr int kMaxLines = 20;
// Table positions run from 0 to 63, so a template can list at most 64 tables.
constexpr int kMaxPosition = 63;
// Any single text value longer than this is rejected.
constexpr int kMaxText = 2000;

// Every getter either returns a checked value or throws through fail(). A missing key and a JSON
// null are treated alike.
class Reader
{
public:
    explicit Reader(QString fileName) : m_file(std::move(fileName)) {}

    // Always throws; [[noreturn]] lets callers go on as if the value were valid.
    [[noreturn]] void fail(const QString &problem) const
    {
        throw Failure(ErrorNo::InvalidProcedureCall,
                      QStringLiteral("The report template %1 is not valid: %2").arg(m_file, problem));
    }

    // A missing key gives an empty string unless it is required. A value that is not a string
    // fails. A required text that is only spaces, such as "  ", also fails.
    QString text(const QJsonObject &o, const char *key, const QString &where, bool required = false) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(QStringLiteral("%1 has no \"%2\".").arg(where, QLatin1String(key)));
            return QString();
        }
        if (!v.isString())
            fail(QStringLiteral("\"%1\" of %2 must be a text in quotes.").arg(QLatin1String(key), where));
        const QString s = v.toString();
        if (s.size() > kMaxText)
            fail(QStringLiteral("\"%1\" of %2 is longer than %3 characters.").arg(QLatin1String(key), where).arg(kMaxText));
        if (required && s.trimmed().isEmpty())
            fail(QStringLiteral("\"%1\" of %2 is empty.").arg(QLatin1String(key), where));
        return s;
    }

    // A missing or null key returns the fallback with no range check. Callers use this with a
    // fallback below `low`, such as -1, to detect absence. Otherwise the value must be a finite
    // JSON number within the bounds, which are inclusive; a number written in quotes fails.
    double number(const QJsonObject &o, const char *key, const QString &where, double fallback, double low, double high) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < low || v.toDouble() > high)
            fail(QStringLiteral("\"%1\" of %2 must be a number from %3 to %4.")
                     .arg(QLatin1String(key), where, QString::number(low), QString::number(high)));
        return v.toDouble();
    }

    // `most` caps the number of entries. Required lists must also have at least one entry.
    QJsonArray array(const QJsonObject &o, const char *key, const QString &where, int most, bool required = false) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(QStringLiteral("%1 has no \"%2\".").arg(where, QLatin1String(key)));
            return {};
        }
        if (!v.isArray())
            fail(QStringLiteral("\"%1\" of %2 must be a list in [ ].").arg(QLatin1String(key), where));
        const QJsonArray a = v.toArray();
        if (required && a.isEmpty())
            fail(QStringLiteral("\"%1\" of %2 is empty.").arg(QLatin1String(key), where));
        if (a.size() > most)
            fail(QStringLiteral("\"%1\" of %2 has more than %3 entries.").arg(QLatin1String(key), where).arg(most));
        return a;
    }

    QJsonObject object(const QJsonValue &v, const QString &where) const
    {
        if (!v.isObject())
            fail(QStringLiteral("%1 must be an entry in { }.").arg(where));
        return v.toObject();
    }

    // Fills the left, center and right slots. When the key is present, all three are overwritten,
    // and any slot it leaves out becomes empty.
    void pageSlots(const QJsonObject &o, const char *key, QString (&out)[3]) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return;
        const QString where = QStringLiteral("\"%1\"").arg(QLatin1String(key));
        const QJsonObject s = object(v, where);
        out[0] = text(s, "left", where);
        out[1] = text(s, "center", where);
        out[2] = text(s, "right", where);
    }

    // Each line is an object with an optional text, an optional condition in "when", and optional
    // "cells" that map a column field to a figure.
    QList<ReportLine> lines(const QJsonArray &a, const QString &where, const QList<ReportColumn> &columns) const
    {
        QList<ReportLine> out;
        for (int i = 0; i < a.size(); ++i) {
            const QString at = QStringLiteral("line %1 of %2").arg(i + 1).arg(where);
            const QJsonObject o = object(a.at(i), at);
            ReportLine line;
            line.text = text(o, "text", at);
            line.when = text(o, "when", at);
            const QJsonValue cells = o.value(QLatin1String("cells"));
            if (!cells.isUndefined() && !cells.isNull()) {
                const QJsonObject c = object(cells, QStringLiteral("\"cells\" of %1").arg(at));
                for (auto it = c.begin(); it != c.end(); ++it)
                    line.cells.append(cell(it.key(), it.value(), at, columns));
            }
            out.append(line);
        }
        return out;
    }

    // The column name is matched without regard to case; if two columns share a field, the later
    // one is used. A plain string such as "sum" totals the column's own field. A one-key object
    // such as {"count": "Id"} counts Id but shows the result under that column.
    ReportCell cell(const QString &columnField, const QJsonValue &v, const QString &where,
                    const QList<ReportColumn> &columns) const
    {
        ReportCell c;
        c.column = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].field.compare(columnField, Qt::CaseInsensitive) == 0)
                c.column = i;
        if (c.column < 0)
            fail(QStringLiteral("%1 puts a figure under \"%2\", which is not one of the columns.").arg(where, columnField));
        QString kind;
        c.field = columns[c.column].field;
        if (v.isString()) {
            kind = v.toString();
        } else if (v.isObject() && v.toObject().size() == 1 && v.toObject().begin().value().isString()) {
            kind = v.toObject().begin().key();
            c.field = v.toObject().begin().value().toString();
        } else {
            fail(QStringLiteral("the figure under \"%1\" in %2 must be \"sum\", \"count\", \"first\" or "
                                "\"sumOfFirsts\", or one of them with a field: {\"sum\": \"Field\"}.")
                     .arg(columnField, where));
        }
        if (kind == QLatin1String("sum"))
            c.aggregate = ReportCell::Aggregate::Sum;
        else if (kind == QLatin1String("count"))
            c.aggregate = ReportCell::Aggregate::Count;
        else if (kind == QLatin1String("first"))
            c.aggregate = ReportCell::Aggregate::First;
        else if (kind == QLatin1String("sumOfFirsts"))
            c.aggregate = ReportCell::Aggregate::SumOfFirsts;
        else
            fail(QStringLiteral("\"%1\" under \"%2\" in %3 is not a figure this program knows (sum, count, first, sumOfFirsts).")
                     .arg(kind, columnField, where));
        // Only the object form can name a blank field.
        if (c.field.trimmed().isEmpty())
            fail(QStringLiteral("the figure under \"%1\" in %2 names no field.").arg(columnField, where));
        return c;
    }

private:
    QString m_file;
};

QString lineAndColumn(const QByteArray &json, int offset)
{
    int line = 1, column = 1;
    for (int i = 0; i < offset && i < json.size(); ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

} // namespace

// `ok` must point to a bool. Names match without regard to case; an unknown name sets *ok to false
// and returns Text.
ReportFormat reportFormatNamed(const QString &name, bool *ok)
{
    static const struct { const char *name; ReportFormat format; } kFormats[] = {
        {"text", ReportFormat::Text}, {"money", ReportFormat::Money}, {"integer", ReportFormat::Integer},
        {"number", ReportFormat::Number}, {"date", ReportFormat::Date}, {"yesno", ReportFormat::YesNo},
    };
    *ok = true;
    for (const auto &f : kFormats)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.format;
    *ok = false;
    return ReportFormat::Text;
}

namespace {

// A syntax error is reported with its line and column. Valid JSON whose root is not an object,
// such as a list, is also refused.
QJsonObject templateRoot(const QByteArray &json, const QString &fileName)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw Failure(ErrorNo::InvalidProcedureCall,
                      QStringLiteral("The report template %1 could not be read: %2 at %3.")
                          .arg(fileName, error.errorString(), lineAndColumn(json, error.offset)));
    if (!doc.isObject())
        Reader(fileName).fail(QStringLiteral("the file must hold one entry in { }."));
    return doc.object();
}

QByteArray templateFile(const QString &path)
{
    QFile file(path);
    // Checked first so that a missing path or a folder is reported as not found rather than as an
    // open error.
    if (!QFileInfo(path).isFile())
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("The report template %1 could not be found.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(ErrorNo::FileNotFound,
                      QStringLiteral("The report template %1 could not be opened: %2.").arg(path, file.errorString()));
    // A template is a page of text; anything far larger is not one.
    constexpr qint64 kMaxSize = 1 << 20;
    // 1 << 20 is 1,048,576 bytes.
    if (file.size() > kMaxSize)
        throw Failure(ErrorNo::InvalidProcedureCall,
                      QStringLiteral("The report template %1 is not valid: it is larger than 1 MB.").arg(path));
    return file.readAll();
}

} // namespace

ReportTemplate ReportTemplate::parse(const QByteArray &json, const QString &fileName)
{
    const QJsonObject root = templateRoot(json, fileName);
    const Reader r(fileName);
    const QString top = QStringLiteral("the template");
    // A label template sent here is refused with a pointer to where it belongs.
    if (root.contains(QLatin1String("labels")))
        r.fail(QStringLiteral("it is a sheet of labels: print it with Print Labels."));

    ReportTemplate t;
    t.title = r.text(root, "title", top, true);
    t.query = r.text(root, "query", top, true);
    // Defaults to 9 points when absent; any given size must be from 5 to 24.
    t.fontSize = r.number(root, "fontSize", top, 9, 5, 24);

    QSet<int> positions;
    // At least one table is required, and at most 64, one for each position.
    const QJsonArray tables = r.array(root, "tables", top, kMaxPosition + 1, true);
    for (int i = 0; i < tables.size(); ++i) {
        const QString at = QStringLiteral("table %1").arg(i + 1);
        const QJsonObject o = r.object(tables.at(i), at);
        ReportTable table;
        table.position = int(r.number(o, "position", at, -1, 0, kMaxPosition));
        // A missing position returns the fallback -1 and fails here. A position of 2.5 becomes 2,
        // and since 2.5 differs from 2 it also fails.
        if (table.position < 0 || o.value(QLatin1String("position")).toDouble() != table.position)
            r.fail(QStringLiteral("%1 needs a whole-number \"position\" from 0 to %2.").arg(at).arg(kMaxPosition));
        table.name = r.text(o, "table", at, true);
        if (positions.contains(table.position))
            r.fail(QStringLiteral("two tables are at position %1.").arg(table.position));
        positions.insert(table.position);
        t.tables.append(table);
    }

    const QJsonValue page = root.value(QLatin1String("page"));
    if (!page.isUndefined() && !page.isNull()) {
        const QJsonObject p = r.object(page, QStringLiteral("\"page\""));
        const QString size = r.text(p, "size", QStringLiteral("\"page\""));
        if (!size.isEmpty()) {
            // The stored size uses the list's spelling, so "a4" becomes "A4".
            static const char *kSizes[] = {"Letter", "A4", "Legal"};
            bool known = false;
            for (const char *s : kSizes)
                if (size.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) {
                    t.pageSize = QLatin1String(s);
                    known = true;
                }
            if (!known)
                r.fail(QStringLiteral("the page size \"%1\" is not Letter, A4 or Legal.").arg(size));
        }
        const QString orientation = r.text(p, "orientation", QStringLiteral("\"page\""));
        // An empty orientation or "Portrait" leaves t.landscape as constructed.
        if (orientation.compare(QLatin1String("Landscape"), Qt::CaseInsensitive) == 0)
            t.landscape = true;
        else if (!orientation.isEmpty() && orientation.compare(QLatin1String("Portrait"), Qt::CaseInsensitive) != 0)
            r.fail(QStringLiteral("the orientation \"%1\" is not Portrait or Landscape.").arg(orientation));
    }

    // The defaults are set before the templates are read. A "pageHeader" that gives only "center"
    // therefore clears both the catalogue and date defaults.
    t.header[0] = QStringLiteral("{catalogue}");
    t.header[2] = QStringLiteral("{date}");
    t.footer[2] = QStringLiteral("Page {page} of {pages}");
    r.pageSlots(root, "pageHeader", t.header);
    r.pageSlots(root, "pageFooter", t.footer);

    // Between 1 and 40 columns are required; the figure cells below look up fields in this list.
    const QJsonArray columns = r.array(root, "columns", top, kMaxColumns, true);
    for (int i = 0; i < columns.size(); ++i) {
        const QString at = QStringLiteral("column %1").arg(i + 1);
        const QJsonObject o = r.object(columns.at(i), at);
        ReportColumn c;
        c.field = r.text(o, "field", at, true);
        c.caption = r.text(o, "caption", at);
        // Width defaults to 10 and must be from 0.1 to 1000.
        c.width = r.number(o, "width", at, 10, 0.1, 1000);
        bool known = true;
        const QString format = r.text(o, "format", at);
        // With no format given, the column keeps its constructed format and `known` stays true.
        if (!format.isEmpty())
            c.format = reportFormatNamed(format, &known);
        if (!known)
            r.fail(QStringLiteral("the format \"%1\" of %2 is not text, money, integer, number, date or yesno.").arg(format, at));
        const QString align = r.text(o, "align", at);
        // With no alignment given, money, integer and number columns go right and others go left.
        if (align.isEmpty())
            c.alignRight = c.format == ReportFormat::Money || c.format == ReportFormat::Integer || c.format == ReportFormat::Number;
        else if (align.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
            c.alignRight = true;
        else if (align.compare(QLatin1String("left"), Qt::CaseInsensitive) != 0)
            r.fail(QStringLiteral("the alignment \"%1\" of %2 is not left or right.").arg(align, at));
        t.columns.append(c);
    }

    // Optional; up to 40 non-blank field names, kept in the order given.
    const QJsonArray sort = r.array(root, "sort", top, kMaxColumns);
    for (const QJsonValue &s : sort) {
        if (!s.isString() || s.toString().trimmed().isEmpty())
            r.fail(QStringLiteral("\"sort\" must list field names in quotes."));
        t.sort.append(s.toString());
    }

    // Up to 5 groups, each needing a "by" field; footer lines are checked against the columns read
    // above.
    const QJsonArray groups = r.array(root, "groups", top, kMaxGroups);
    for (int i = 0; i < groups.size(); ++i) {
        const QString at = QStringLiteral("group %1").arg(i + 1);
        const QJsonObject o = r.object(groups.at(i), at);
        ReportGroup g;
        g.by = r.text(o, "by", at, true);
        g.header = r.text(o, "header", at);
        g.footer = r.lines(r.array(o, "footer", at, kMaxLines), at, t.columns);
        t.groups.append(g);
    }
    t.summary = r.lines(r.array(root, "summary", top, kMaxLines), QStringLiteral("\"summary\""), t.columns);
    return t;
}

ReportTemplate ReportTemplate::load(const QString &path)
{
    return parse(templateFile(path), path);
}

// Never throws: unreadable JSON yields a null document and so false.
bool LabelTemplate::isLabels(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return doc.isObject() && doc.object().contains(QLatin1String("labels"));
}

// Lists the fields the items use, without duplicates by case-insensitive match, keeping the first
// spelling. An item with barcode "Code" and text "{Name} - {Total:money}" adds Code, then Name,
// then Total. An unclosed brace ends the scan of that item's text.
QStringList LabelTemplate::fields() const
{
    QStringList out;
    const auto add = [&](const QString &f) {
        if (!f.isEmpty() && !out.contains(f, Qt::CaseInsensitive))
            out.append(f);
    };
    for (const LabelItem &item : items) {
        add(item.barcode);
        // {Field} and {Field:format}
        qsizetype from = 0;
        while ((from = item.text.indexOf(QLatin1Char('{'), from)) >= 0) {
            const qsizetype end = item.text.indexOf(QLatin1Char('}'), from + 1);
            if (end < 0)
                break;
            add(item.text.mid(from + 1, end - from - 1).section(QLatin1Char(':'), 0, 0).trimmed());
            from = end + 1;
        }
    }
    return out;
}

LabelTemplate LabelTemplate::parse(const QByteArray &json, const QString &fileName)
{
    const QJsonObject root = templateRoot(json, fileName);
    const Reader r(fileName);
    const QString top = QStringLiteral("the template");
    LabelTemplate t;
    t.title = r.text(root, "title", top, true);

    const QString pageWhere = QStringLiteral("\"page\"");
    // "page" is required: a missing value is not an object and fails.
    const QJsonObject page = r.object(root.value(QLatin1String("page")), pageWhere);
    const QString size = r.text(page, "size", pageWhere);
    if (!size.isEmpty()) {
        if (size.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
            t.pageSize = QStringLiteral("Letter");
        else if (size.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
            t.pageSize = QStringLiteral("A4");
        else
            r.fail(QStringLiteral("the page size \"%1\" is not Letter or A4 (a roll gives its width and height in mm).").arg(size));
    } else {
        t.pageSize.clear();
        // The fallback -1 marks a missing width or height; given values must be from 10 to 1000
        // mm.
        t.pageWidth = r.number(page, "width", pageWhere, -1, 10, 1000);
        t.pageHeight = r.number(page, "height", pageWhere, -1, 10, 1000);
        if (t.pageWidth < 0 || t.pageHeight < 0)
            r.fail(QStringLiteral("\"page\" needs a \"size\" (Letter or A4), or a \"width\" and \"height\" in mm."));
    }
    // A4 is 210 x 297 mm and Letter is 215.9 x 279.4 mm; a roll uses its own width and height.
    const double pageWidth = t.pageSize == QLatin1String("A4") ? 210 : t.pageSize == QLatin1String("Letter") ? 215.9 : t.pageWidth;
    const double pageHeight = t.pageSize == QLatin1String("A4") ? 297 : t.pageSize == QLatin1String("Letter") ? 279.4 : t.pageHeight;

    const QString sheetWhere = QStringLiteral("\"labels\"");
    const QJsonObject sheet = r.object(root.value(QLatin1String("labels")), sheetWhere);
    // Across and down default to 1, must be from 1 to 50, and must be whole numbers.
    const auto whole = [&](const char *key, int fallback) {
        const double v = r.number(sheet, key, sheetWhere, fallback, 1, 50);
        if (v != std::floor(v))
            r.fail(QStringLiteral("\"%1\" of \"labels\" must be a whole number.").arg(QLatin1String(key)));
        return int(v);
    };
    t.across = whole("across", 1);
    t.down = whole("down", 1);
    t.labelWidth = r.number(sheet, "width", sheetWhere, -1, 5, 1000);
    t.labelHeight = r.number(sheet, "height", sheetWhere, -1, 5, 1000);
    if (t.labelWidth < 0 || t.labelHeight < 0)
        r.fail(QStringLiteral("\"labels\" needs the \"width\" and \"height\" of a label in mm."));
    t.left = r.number(sheet, "left", sheetWhere, 0, 0, 1000);
    t.top = r.number(sheet, "top", sheetWhere, 0, 0, 1000);
    t.gapAcross = r.number(sheet, "gapAcross", sheetWhere, 0, 0, 1000);
    t.gapDown = r.number(sheet, "gapDown", sheetWhere, 0, 0, 1000);
    // Example: left 7, three labels of 63.5 mm and two gaps of 2.5 mm reach 202.5 mm, which fits
    // A4's 210 mm.
    const double right = t.left + t.across * t.labelWidth + (t.across - 1) * t.gapAcross;
    const double bottom = t.top + t.down * t.labelHeight + (t.down - 1) * t.gapDown;
    // The 0.01 mm slack lets sizes that add up exactly, but with decimal rounding, still pass.
    if (right > pageWidth + 0.01 || bottom > pageHeight + 0.01)
        r.fail(QStringLiteral("its %1 x %2 labels reach %3 x %4 mm, past the page of %5 x %6 mm.")
                   .arg(t.across)
                   .arg(t.down)
                   .arg(right, 0, 'f', 1)
                   .arg(bottom, 0, 'f', 1)
                   .arg(pageWidth, 0, 'f', 1)
                   .arg(pageHeight, 0, 'f', 1));

    // From 1 to 40 items.
    const QJsonArray items = r.array(root, "items", top, kMaxColumns, true);
    for (int i = 0; i < items.size(); ++i) {
        const QString at = QStringLiteral("item %1").arg(i + 1);
        const QJsonObject o = r.object(items.at(i), at);
        LabelItem item;
        item.text = r.text(o, "text", at);
        item.barcode = r.text(o, "barcode", at);
        // Exactly one of text and barcode must be given.
        if (item.text.isEmpty() == item.barcode.isEmpty())
            r.fail(QStringLiteral("%1 needs either a \"text\" or a \"barcode\" (the field it codes).").arg(at));
        item.x = r.number(o, "x", at, 0, 0, t.labelWidth);
        item.y = r.number(o, "y", at, 0, 0, t.labelHeight);
        // Width defaults to the rest of the label: on a 63.5 mm label with x at 5, it becomes 58.5
        // mm.
        item.width = r.number(o, "width", at, t.labelWidth - item.x, 1, t.labelWidth);
        item.height = r.number(o, "height", at, 4, 1, t.labelHeight);
        if (item.x + item.width > t.labelWidth + 0.01 || item.y + item.height > t.labelHeight + 0.01)
            r.fail(QStringLiteral("%1 reaches past the label's %2 x %3 mm.").arg(at).arg(t.labelWidth).arg(t.labelHeight));
        item.fontSize = r.number(o, "fontSize", at, 8, 4, 72);
        // When present, "bold" must be true or false, and null fails; when absent, it is false.
        const QJsonValue bold = o.value(QLatin1String("bold"));
        if (!bold.isUndefined() && !bold.isBool())
            r.fail(QStringLiteral("\"bold\" of %1 must be true or false.").arg(at));
        item.bold = bold.toBool();
        const QString align = r.text(o, "align", at);
        // An empty alignment or "left" leaves item.align as constructed.
        if (align.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
            item.align = Qt::AlignRight;
        else if (align.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
            item.align = Qt::AlignHCenter;
        else if (!align.isEmpty() && align.compare(QLatin1String("left"), Qt::CaseInsensitive) != 0)
            r.fail(QStringLiteral("the alignment \"%1\" of %2 is not left, center or right.").arg(align, at));
        t.items.append(item);
    }
    return t;
}

LabelTemplate LabelTemplate::load(const QString &path)
{
    return parse(templateFile(path), path);
}

} // namespace tavro
