// A report document: its template checked against the data, the data read, then laid out and
// painted (in the files beside this one).

#include "reports/reportdocument.h"
#include "reports/reportdocument_p.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/statement.h"

#include <QFileInfo>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace tavro {

namespace report {

// 0 means the copy picks its own limit: 2 GiB, or 20 times the catalogue file's size if that is
// larger, for a file. For a server it is 2 GiB.
qint64 g_temporaryLimit = 0;
// 0 means ten minutes.
qint64 g_timeLimit = 0;

// The {name} and {name:format} parts of a text, in order.
QList<Placeholder> placeholders(const QString &text)
{
    QList<Placeholder> out;
    qsizetype from = 0;
    // An opening brace with no closing brace after it ends the scan. The colon is found from the
    // right, so "{a:b:c}" gives the name "a:b" and the format "c". "{Price:money} {Name}" gives
    // (Price, money) and then (Name, empty).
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
    // Text with no opening brace is returned as it is.
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
        // With no complete placeholder left, the rest of the text is copied as written.
        if (close < 0) {
            out += text.mid(from);
            return out;
        }
        out += text.mid(from, open - from);
        const QString inside = text.mid(open + 1, close - open - 1);
        const qsizetype colon = inside.lastIndexOf(QLatin1Char(':'));
        const Placeholder p = colon < 0 ? Placeholder{inside, QString()} : Placeholder{inside.left(colon), inside.mid(colon + 1)};
        const std::optional<QString> value = lookup(p);
        // With only count known as 12, "Total {count} {x}" becomes "Total 12 {x}".
        out += value ? *value : text.mid(open, close - open + 1);
        from = close + 1;
    }
}

bool isReportWord(const QString &name)
{
    // These names are accepted in placeholders without being fields of the query; they match
    // regardless of case.
    static const char *kWords[] = {"title", "catalogue", "shop", "date", "page", "pages", "count", "groups"};
    for (const char *w : kWords)
        if (name.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace report

using namespace report;

// The page list exists from the start, so pageCount is 0 until pages are planned.
ReportDocument::ReportDocument(ReportTemplate report, QString templatePath)
    : m_report(std::move(report)), m_templatePath(std::move(templatePath)), m_pages(std::make_unique<QList<Page>>())
{
}

ReportDocument::~ReportDocument()
{
    // m_local is only opened by a copy from a server.
    if (m_local)
        sqlite3_close(m_local);
}

// A server run reads its rows from the private copy; a file run reads them from the catalogue's
// own connection, where its temporary table lives.
sqlite3 *ReportDocument::rowsDatabase() const { return m_local ? m_local : m_connection->handle(); }

// These values are shared by every later run of any document. A value of zero or below brings back
// the defaults.
void ReportDocument::setLimits(qint64 temporaryBytes, qint64 milliseconds)
{
    g_temporaryLimit = temporaryBytes;
    g_timeLimit = milliseconds;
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
    // Any page size other than exactly "A4" or "Legal" gives Letter. Margins are zero and sizes
    // are in points.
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
    // Names match regardless of case, and the first match wins. Callers that index m_fields with
    // the result rely on checkFields having already run.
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
    // Every table the template declares needs a data file at its position.
    for (const ReportTable &t : m_report.tables)
        if (!dataFiles.contains(t.position))
            fail(QStringLiteral("The report template %1 does not match this program: it reads the table %2 at position %3, "
                                "but the program gives data files for %4 %5 only.")
                     .arg(file, t.name)
                     .arg(t.position)
                     .arg(given.size() == 1 ? QStringLiteral("position") : QStringLiteral("positions"), given.join(QStringLiteral(", "))));
    QString path;
    for (auto it = dataFiles.begin(); it != dataFiles.end(); ++it) {
        // Every data file given must be at a declared position, and all of them must be the same
        // file once made absolute: positions 1 and 2 may both give stock.db.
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
        // The error number is kept; the text gains the report title and the catalogue path.
        throw Failure(f.number(), QStringLiteral("The report %1 could not read the catalogue %2: %3")
                                      .arg(m_report.title, path, f.description()));
    }
    const QStringList tables = m_connection->tables();
    // The shop is the company of the Setup window (its first, as the window shows them).
    m_shopName.clear();
    try {
        // Takes the alphabetically first non-blank company name, with its whitespace simplified.
        StatementRun company(*m_connection,
                             QStringLiteral("SELECT \"Company Name\" FROM Setup WHERE TRIM(COALESCE(\"Company Name\", '')) <> '' "
                                            "ORDER BY \"Company Name\" LIMIT 1"),
                             {}, QStringLiteral("reading the shop's name"));
        if (company.next())
            m_shopName = company.value(0).toString().simplified();
    } catch (const Failure &) {
        // A catalogue without a Setup table: the catalogue's name stands in.
    }
    // Table names are compared regardless of case.
    for (const ReportTable &t : m_report.tables)
        if (!tables.contains(t.name, Qt::CaseInsensitive))
            fail(QStringLiteral("The report template %1 does not match the catalogue %2: the catalogue has no table %3 "
                                "(position %4).")
                     .arg(file, path, t.name)
                     .arg(t.position));
    // Pages are planned only if the copy finished. A stop from the progress callback in either
    // step gives false.
    return copyRows(progress) && planPages(progress);
}

void ReportDocument::checkText(const QString &text, const QString &where) const
{
    for (const Placeholder &p : placeholders(text)) {
        bool known = true;
        // A non-empty format must be one that reportFormatNamed knows.
        if (!p.format.isEmpty())
            reportFormatNamed(p.format, &known);
        if (!known)
            fail(QStringLiteral("The report template %1 is not valid: %2 asks for {%3:%4}, and %4 is not a format "
                                "(text, money, integer, number, date, yesno).")
                     .arg(m_templatePath, where, p.name, p.format));
        // Report words are checked before fields, so a placeholder named like one never needs a
        // field.
        if (!isReportWord(p.name) && fieldIndex(p.name) < 0)
            fail(QStringLiteral("The report template %1 does not match the catalogue %2: %3 names {%4}, which is not a field "
                                "of its query (the query gives %5).")
                     .arg(m_templatePath, m_cataloguePath, where, p.name, m_fields.join(QStringLiteral(", "))));
    }
}

void ReportDocument::checkFields() const
{
    // Reports a name the query does not give, together with the query's full field list.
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
            // A line's condition field is optional; when present it must exist.
            if (!line.when.isEmpty())
                need(line.when, where);
            for (const ReportCell &cell : line.cells)
                need(cell.field, where);
        }
    };
    for (int i = 0; i < m_report.groups.size(); ++i) {
        // Groups are numbered from 1 in messages.
        const QString where = QStringLiteral("group %1").arg(i + 1);
        need(m_report.groups[i].by, where);
        checkText(m_report.groups[i].header, where);
        checkLines(m_report.groups[i].footer, where);
    }
    checkLines(m_report.summary, QStringLiteral("the summary"));
    // All three parts of the page header and footer are checked.
    for (int i = 0; i < 3; ++i) {
        checkText(m_report.header[i], QStringLiteral("the page header"));
        checkText(m_report.footer[i], QStringLiteral("the page footer"));
    }
}

} // namespace tavro
