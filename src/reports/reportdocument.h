#pragma once

#include "reports/pageddocument.h"
#include "reports/reporttemplate.h"

#include <QMap>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QImage;

struct sqlite3;

namespace tavro {

class Connection;

// One run of a report: the template's rows, read once from the catalogue into the run's own
// ordered copy (SQLite's temporary store, on disk), and the pages laid out over them. Pages are
// painted on demand from that copy, so a report of any length holds only its page plan in
// memory, and the catalogue is never written.
class ReportDocument final : public PagedDocument
{
public:

    ReportDocument(ReportTemplate report, QString templatePath);

    // How much temporary space and time reading a report's rows may take before it is stopped
    // with a message (a query that never ends must not fill the disk); 0 for the defaults of
    // 2 GB, or twenty times the catalogue when that is more, and ten minutes.
    static void setLimits(qint64 temporaryBytes, qint64 milliseconds);
    ~ReportDocument() override;
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;

    // Reads the rows and lays out the pages. `dataFiles` gives the catalogue of each table
    // position. Returns false when `progress` stopped it; a Failure says plainly what is wrong
    // (a position without a table, a table or field the catalogue lacks, a query that fails).
    bool prepare(const QMap<int, QString> &dataFiles, const Progress &progress = {});

    const ReportTemplate &report() const { return m_report; }
    QString title() const override { return m_report.title; }
    // The shop's name for a list handed to customers: the company in the Setup window, or the
    // catalogue's name when none is set.
    QString shopName() const;
    QString cataloguePath() const override { return m_cataloguePath; }
    int pageCount() const override;
    qint64 rowCount() const override { return m_rows; }
    QPageLayout pageLayout() const override;

    // Paints one page (0-based) onto whatever device the painter is on, at its resolution.
    void paintPage(QPainter &painter, int page) const override;

private:
    struct Item;
    struct Page;
    class Planner;

    int fieldIndex(const QString &name) const;
    void checkFields() const;
    void checkText(const QString &text, const QString &where) const;
    // The template's query without its closing semicolons.
    QString runQuery() const;
    // The run's ORDER BY: its groups, then its sort, `suffix` after each.
    QStringList orderTerms(const QString &suffix) const;
    bool copyRows(const Progress &progress);
    // A catalogue on a server: its rows are copied into a private database of this run.
    bool copyRowsFromServer(const Progress &progress);
    // Where the run's copy of the rows is read from.
    sqlite3 *rowsDatabase() const;
    bool planPages(const Progress &progress);

    ReportTemplate m_report;
    QString m_templatePath;
    QString m_cataloguePath;
    QString m_shopName;
    std::unique_ptr<Connection> m_connection;
    sqlite3 *m_local = nullptr;    // the private database holding the rows of a server's report
    QStringList m_fields;          // the query's result columns
    QString m_slots[6];            // page header and footer texts, but for the page numbers
    qint64 m_rows = 0;
    std::unique_ptr<QList<Page>> m_pages;
};

} // namespace tavro
