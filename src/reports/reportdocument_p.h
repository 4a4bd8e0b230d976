#pragma once

// What the report engine's files share: the page plan, the template's placeholders, the
// planned items of a page and a prepared statement. Not for use outside src/reports.

#include "base/errors.h"
#include "reports/reportdocument.h"

#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace tavro::report {

constexpr double kMargin = 36;      // half an inch, in points
constexpr double kInset = 3;        // space either side of a cell's text
constexpr int kTickMs = 50;
// No cell holds more than a line of a page: a longer value is cut to this many characters
// (with an ellipsis) before anything measures it, and kept only a little longer when read.
constexpr qsizetype kLongestCell = 2000;

[[noreturn]] inline void fail(const QString &text)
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
QList<Placeholder> placeholders(const QString &text);
QString expand(const QString &text, const std::function<std::optional<QString>(const Placeholder &)> &lookup);
bool isReportWord(const QString &name);
QString formatValue(const QVariant &value, ReportFormat format);
QString countText(qint64 n);
QString plainNumber(double d, int decimals);
QVariant columnValue(sqlite3_stmt *s, int i);
bool sameKey(const QVariant &a, const QVariant &b);
QString quoteName(const QString &name);
int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *);
int copyAuthorizer(void *, int action, const char *table, const char *, const char *database, const char *);

// The limits of every report's temporary data and time (see ReportDocument::setLimits).
extern qint64 g_temporaryLimit;
extern qint64 g_timeLimit;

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

} // namespace tavro::report

namespace tavro {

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

    double height(const report::Metrics &m) const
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

} // namespace tavro
