#pragma once

// What every part of the benchmark program shares: the program's headers it measures, the
// catalogues it makes, and the helpers of the timings (benchutil.h).
#include "benchutil.h"
// Times the catalogue engine against raw SQLite doing the same work, on generated catalogues.
// Prints one line per measurement: name ours_ms=... baseline_ms=... ratio=...
#include "search/bulkedit.h"
#include "data/connection.h"
#include "data/recordset.h"

#include "base/appvalues.h"
#include "catalogue/recordsetmodel.h"
#include "catalogue/productswindow.h"
#include "trading/orderswindow.h"
#include "trading/reorderwindow.h"
#include "import/productmerge.h"
#include "import/textlines.h"
#include "import/databasesource.h"
#include "import/headingmatch.h"
#include "import/spreadsheet.h"
#include "import/tableexport.h"
#include "data/bulkupdate.h"
#include "data/bulkundo.h"
#include "base/widgets/prompts.h"
#include "reports/reportdocument.h"
#include "reports/labeldocument.h"
#include "data/cataloguecopy.h"
#include "data/history.h"
#include "data/serverlink.h"
#include "data/statement.h"
#include "data/textindex.h"

#include <libpq-fe.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTreeWidget>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QFileInfo>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>

using namespace tavro;
using tavro::AppValues;
using bench::Raw;

namespace measure {

// A run of the program's code as a bulk change runs it: the connection's records are not
// written to the history one by one, and one line names the change at its end.
struct AsBulkChange
{
    Connection &c;
    QString name;
    AsBulkChange(Connection &catalogue, const QString &title) : c(catalogue), name(title) { History::beginBulk(c); }
    ~AsBulkChange() { History::endBulk(c, name, -1); }
};

extern long long g_sink;   // keeps the work from being optimised away
// The Products window's own statements; raw SQLite runs the same text.
extern const QString kForm;
extern const QString kGrid;
extern const QByteArray kFormRaw;
extern const QByteArray kGridRaw;

QByteArray withWhere(const QByteArray &statement, const QByteArray &where);
QString makeCatalogue(const QString &folder, int count);
long long readRow(const Recordset &rs);
long long findStockPart(Recordset &form, const QByteArray &part);
long long filterByPrice(Recordset &form, int price);
long long readGridPage(Connection &c, int first);
std::pair<double, double> compareProductsWindow(AppValues &values, int runs, const std::function<void()> &baseline);
QString withoutIndex(const QString &from);
double compactMb(const QString &path);
long long openProductsStatements(const QString &path);
void editAll(Connection &c, int box, const QString &text);
void editAll(const QString &catalogue, int box, const QString &text);
double statusMb(const char *key);
void resetPeak();
std::function<void()> workingCopy(const QString &from, const QString &work);
void benchTextSearches(Connection &c, int count, int runs, const char *suffix,
                       const std::function<long long(const QByteArray &where, const QByteArray &pattern, bool counted)> &raw);
void benchSize(const QString &folder, int count, const char *suffix);
void benchProductsWindow(const QString &path, const char *suffix);
void benchBulkEdit(const QString &path);
void benchOrdersWindow(const QString &path);
void benchMemory(const QString &path, const char *suffix);
void benchScanLookup(const QString &path);
QString inServerOrder(QString statement);
bool isEmptyCatalogue(Connection &c);
void fillOnServer(const QString &address, int count);
void benchServer(const QString &file, const QString &address, const char *suffix, int count);
void indexCost(const char *name, const QString &path, const QString &work, const std::function<void()> &change);
void writePriceList(const QString &list);
MergeTotals importPriceList(const QString &catalogue, const QString &list, const QString &supplier, const QString &note);
void historyCost(const char *name, const QString &path, const QString &work, const std::function<void()> &change);
void benchImport(const QString &path, const QString &folder);
void benchCatalogueImport(const QString &path, const QString &folder);
void benchAccessExport();
void deleteAll(const QString &catalogue);
void benchDeleteAll(const QString &path, const QString &folder);
MergeTotals mergeExport(const QString &catalogue, RecordSource &records, const QStringList &headings);
void benchSpreadsheets(const QString &path, const QString &folder);
void benchUndoCopy(const QString &path, const QString &folder);
QList<QByteArray> everyRow(const QString &catalogue);
qint64 folderBytes(const QString &folder);
void benchUndoRoundTrip(const QString &path, const QString &folder);
void benchReport(const QString &path, const QString &folder);
void benchReorder(const QString &path, const QString &folder);
void benchLabels(const QString &path, const QString &folder);
double pgbenchTps(const QString &shop, int clients, int each);
void benchTills(const QString &folder, const QString &server);
void benchStartup(const QString &folder, const QStringList &catalogues, const QStringList &names);

// The least a program can do to show a catalogue's first 40 products (the start's baseline).
int showFirstRows(QApplication &app, const char *catalogue);

} // namespace measure
