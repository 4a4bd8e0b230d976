// The report's data: the rows copied out of the catalogue into a temporary table, read-only,
// within the limits of size and time.

#include "reports/reportdocument.h"
#include "reports/reportdocument_p.h"

#include "data/connection.h"
#include "data/statement.h"

#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace tavro {

namespace report {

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

// Calls the progress callback from inside a long SQLite step, a few times a second; a callback
// that says stop interrupts the step.
class StepWatch
{
public:
    StepWatch(sqlite3 *db, const ReportDocument::Progress &progress, qint64 timeLimit)
        : m_db(db), m_progress(progress), m_timeLimit(timeLimit)
    {
        m_clock.start();
        m_total.start();
        sqlite3_progress_handler(m_db, 20000, &StepWatch::tick, this);
        // The time limit holds even inside one long step of SQLite's (a sort, a huge value),
        // where the progress handler is not called: a watcher interrupts it from outside.
        m_watcher = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(m_timeLimit), [this] { return m_finished; })) {
                m_timedOut = true;
                sqlite3_interrupt(m_db);
            }
        });
    }
    ~StepWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_watcher.join();
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    bool stopped() const { return m_stopped; }
    bool timedOut() const { return m_timedOut; }

private:
    static int tick(void *self)
    {
        auto *w = static_cast<StepWatch *>(self);
        if (w->m_clock.elapsed() < kTickMs)
            return 0;
        w->m_clock.restart();
        if (w->m_timedOut || w->m_total.elapsed() > w->m_timeLimit) {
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
    std::atomic<bool> m_timedOut{false};
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watcher;
};

} // namespace report

using namespace report;

QString ReportDocument::runQuery() const
{
    QString query = m_report.query.trimmed();
    while (query.endsWith(QLatin1Char(';')))
        query = query.chopped(1).trimmed();
    return query;
}

QStringList ReportDocument::orderTerms(const QString &suffix) const
{
    QStringList order;
    for (const ReportGroup &g : m_report.groups)
        order.append(quoteName(m_fields[fieldIndex(g.by)]) + suffix);
    for (const QString &s : m_report.sort)
        order.append(quoteName(m_fields[fieldIndex(s)]) + suffix);
    return order;
}

bool ReportDocument::copyRows(const Progress &progress)
{
    if (m_connection->isServer())
        return copyRowsFromServer(progress);
    sqlite3 *db = m_connection->handle();
    const auto cannotRun = [&](const QString &why) {
        fail(QStringLiteral("The report template %1 could not be run on the catalogue %2: %3").arg(m_templatePath, m_cataloguePath, why));
    };
    const QString query = runQuery();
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

    QStringList columns;
    for (int i = 0; i < m_fields.size(); ++i)
        columns.append(QStringLiteral("c%1").arg(i));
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
    // Every value is cut to what a cell can show before the rows are sorted or copied: sorting
    // rows that carry a value of megabytes takes SQLite minutes in one step. The columns are
    // named by position (a query may name two alike), and sorted as the catalogue sorts text.
    QStringList cut, sortedBy;
    for (int i = 0; i < m_fields.size(); ++i)
        cut.append(QStringLiteral("CASE WHEN typeof(c%1) IN ('text', 'blob') AND length(c%1) > %2 THEN substr(c%1, 1, %2) ELSE c%1 END")
                       .arg(i)
                       .arg(kLongestCell + 1));
    for (const ReportGroup &g : m_report.groups)
        sortedBy.append(QStringLiteral("%1 COLLATE NOCASE").arg(cut.at(fieldIndex(g.by))));
    for (const QString &f : m_report.sort)
        sortedBy.append(QStringLiteral("%1 COLLATE NOCASE").arg(cut.at(fieldIndex(f))));
    QByteArray copy = "INSERT INTO temp.report_rows WITH q(" + columns.join(QLatin1Char(',')).toUtf8() + ") AS (" + sql + "\n) SELECT "
        + cut.join(QLatin1Char(',')).toUtf8() + " FROM q";
    if (!sortedBy.isEmpty())
        copy += " ORDER BY " + sortedBy.join(QLatin1Char(',')).toUtf8();
    sqlite3_set_authorizer(db, copyAuthorizer, nullptr);
    Statement insert(db, copy);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (insert.result() != SQLITE_OK)
        cannotRun(QString::fromUtf8(sqlite3_errmsg(db)) + QLatin1Char('.'));
    StepWatch watch(db, progress, timeLimit);
    const int rc = sqlite3_step(insert.get());
    if (watch.stopped())
        return false;
    if ((rc != SQLITE_DONE && watch.timedOut()) || (rc & 0xff) == SQLITE_FULL) {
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

// The same copy from a catalogue on a server: the query runs in a read-only transaction within
// the time limit, and its rows come over in batches into a private database of this run, which
// the layout and the painting then read as they read a file's copy.
bool ReportDocument::copyRowsFromServer(const Progress &progress)
{
    const auto cannotRun = [&](const QString &why) {
        fail(QStringLiteral("The report template %1 could not be run on the catalogue %2: %3").arg(m_templatePath, m_cataloguePath, why));
    };
    const QString query = runQuery();
    const qint64 timeLimit = g_timeLimit > 0 ? g_timeLimit : 10 * 60 * 1000;
    const qint64 temporaryLimit = g_temporaryLimit > 0 ? g_temporaryLimit : 2LL << 30;
    const QString doing = QStringLiteral("reading the report's rows");
    Connection &c = *m_connection;
    QElapsedTimer clock;
    clock.start();
    // A query that would write is refused by the server itself.
    StatementRun(c, QStringLiteral("BEGIN READ ONLY"), {}, doing);
    try {
        StatementRun(c, QStringLiteral("SET LOCAL statement_timeout = %1").arg(timeLimit), {}, doing);
        {
            StatementRun probe(c, QStringLiteral("SELECT * FROM (%1\n) q LIMIT 0").arg(query), {}, doing);
            m_fields = probe.columnNames();
        }
        if (m_fields.isEmpty())
            cannotRun(QStringLiteral("its query must be one SELECT statement."));
        checkFields();
        QStringList columns;
        for (int i = 0; i < m_fields.size(); ++i)
            columns.append(QStringLiteral("c%1").arg(i));
        // Blanks first, as the catalogue file sorts them.
        const QStringList order = orderTerms(QStringLiteral(" NULLS FIRST"));
        StatementRun(c, QStringLiteral("DECLARE report_rows NO SCROLL CURSOR FOR SELECT * FROM (%1\n) q%2")
                            .arg(query, order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(','))),
                     {}, doing);

        if (m_local)
            sqlite3_close(m_local);
        m_local = nullptr;
        // An empty name: a database of this run alone, on disk, gone when it is closed.
        if (sqlite3_open_v2("", &m_local, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            cannotRun(QStringLiteral("no room could be made for its rows."));
        sqlite3_exec(m_local, "PRAGMA temp_store=FILE", nullptr, nullptr, nullptr);
        const QByteArray limit = "PRAGMA temp.max_page_count = " + QByteArray::number(std::max<qint64>(16, temporaryLimit / 4096));
        sqlite3_exec(m_local, "PRAGMA temp.page_size = 4096", nullptr, nullptr, nullptr);
        sqlite3_exec(m_local, limit.constData(), nullptr, nullptr, nullptr);
        const QByteArray create = QStringLiteral("CREATE TEMP TABLE report_rows(%1)").arg(columns.join(QLatin1Char(','))).toUtf8();
        if (sqlite3_exec(m_local, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            cannotRun(QString::fromUtf8(sqlite3_errmsg(m_local)) + QLatin1Char('.'));
        QStringList marks;
        for (int i = 0; i < m_fields.size(); ++i)
            marks << QStringLiteral("?");
        Statement insert(m_local, QStringLiteral("INSERT INTO temp.report_rows VALUES (%1)").arg(marks.join(QLatin1Char(','))).toUtf8());
        sqlite3_exec(m_local, "BEGIN", nullptr, nullptr, nullptr);
        m_rows = 0;
        while (true) {
            StatementRun batch(c, QStringLiteral("FETCH 2000 FROM report_rows"), {}, doing);
            int got = 0;
            while (batch.next()) {
                ++got;
                for (int i = 0; i < m_fields.size(); ++i) {
                    const QVariant v = batch.value(i);
                    const int at = i + 1;
                    if (v.isNull())
                        sqlite3_bind_null(insert.get(), at);
                    else if (v.typeId() == QMetaType::LongLong)
                        sqlite3_bind_int64(insert.get(), at, v.toLongLong());
                    else if (v.typeId() == QMetaType::Double)
                        sqlite3_bind_double(insert.get(), at, v.toDouble());
                    else if (v.typeId() == QMetaType::QByteArray) {
                        const QByteArray b = v.toByteArray();
                        sqlite3_bind_blob(insert.get(), at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                    } else {
                        const QByteArray s = v.toString().toUtf8();
                        sqlite3_bind_text(insert.get(), at, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                    }
                }
                const int rc = sqlite3_step(insert.get());
                sqlite3_reset(insert.get());
                if ((rc & 0xff) == SQLITE_FULL) {
                    sqlite3_exec(m_local, "ROLLBACK", nullptr, nullptr, nullptr);
                    cannotRun(QStringLiteral("its rows took more than %1 MB of temporary space, so it was stopped.").arg(temporaryLimit >> 20));
                }
                if (rc != SQLITE_DONE)
                    cannotRun(QString::fromUtf8(sqlite3_errmsg(m_local)) + QLatin1Char('.'));
                ++m_rows;
            }
            if (got == 0)
                break;
            if (clock.elapsed() > timeLimit)
                cannotRun(QStringLiteral("reading its rows took longer than %1 seconds, so it was stopped.").arg(timeLimit / 1000));
            if (progress && !progress(0, 0)) {
                StatementRun(c, QStringLiteral("ROLLBACK"), {}, doing);
                return false;
            }
        }
        sqlite3_exec(m_local, "COMMIT", nullptr, nullptr, nullptr);
        StatementRun(c, QStringLiteral("COMMIT"), {}, doing);
    } catch (const Failure &f) {
        try {
            StatementRun(c, QStringLiteral("ROLLBACK"), {}, doing);
        } catch (const Failure &) {
        }
        if (f.description().startsWith(QStringLiteral("The report template")))
            throw;
        cannotRun(f.description());
    }
    return true;
}

} // namespace tavro
