#include "import/databasesource.h"

#include <QLocale>

#include "base/errors.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/statement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>

#include <sys/resource.h>

namespace tavro {

namespace {
int g_timeLimit = 60000;
qint64 g_outputLimit = 0;
// Of what a failing reader writes to its error output, this much is kept for the message.
constexpr qsizetype kErrorKeep = 4096;
// A reader's answer read into memory (a table list, a count) is small; more is not right.
constexpr qsizetype kMaxAnswer = 4 << 20;

Failure unreadable(const QString &why)
{
    // What the user can do about a file the reader could not get through.
    const QString advice = why.endsWith(QLatin1String("probably damaged."))
        ? QStringLiteral(" Access's Compact and Repair may mend it; or save the table from Access as a text file and bring it in "
                         "with Text Files.")
        : QString();
    return Failure(ErrorNo::NotACatalogue, accessFailureText(why) + advice);
}

// The first line a failing reader wrote, without its program name.
QString firstLine(const QByteArray &err)
{
    const QString text = QString::fromUtf8(err).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
}

// Runs one of the mdbtools programs on a file: its output to `outputFile` (or returned),
// its error output drained as it comes and only its start kept, stopped at the time limit,
// under a memory limit, and without a core file.
QByteArray runReader(const QString &program, const QStringList &args, const QString &outputFile,
                     const std::function<bool()> &keepGoing, qint64 outputLimit = 0)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        throw unreadable(QStringLiteral("the mdbtools programs that read Access files are not installed (%1 was not found).").arg(program));
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Numbers with a decimal point and text in UTF-8, whatever the user's locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    reader.setProcessEnvironment(env);
    if (!outputFile.isEmpty())
        reader.setStandardOutputFile(outputFile, QIODevice::Truncate);
    reader.setChildProcessModifier([outputLimit] {
        const rlimit memory{rlim_t(AccessFile::kMemoryLimit), rlim_t(AccessFile::kMemoryLimit)};
        setrlimit(RLIMIT_AS, &memory);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // A reader that loops on a damaged file is stopped by the system at this size, before
        // it fills the disk.
        if (outputLimit > 0) {
            const rlimit size{rlim_t(outputLimit), rlim_t(outputLimit)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
    });
    reader.start(exe, args);
    if (!reader.waitForStarted(10000))
        throw unreadable(QStringLiteral("%1 could not be started: %2.").arg(program, reader.errorString()));

    QByteArray out, err;
    auto drain = [&] {
        const QByteArray e = reader.readAllStandardError();
        if (err.size() < kErrorKeep)
            err += e.left(kErrorKeep - err.size());
        if (outputFile.isEmpty())
            out += reader.readAllStandardOutput();
    };
    auto stop = [&] {
        reader.kill();
        reader.waitForFinished(5000);
    };
    QElapsedTimer clock;
    clock.start();
    while (!reader.waitForFinished(50)) {
        if (reader.state() == QProcess::NotRunning)
            break;
        drain();
        if (clock.elapsed() > g_timeLimit) {
            stop();
            throw unreadable(QStringLiteral("reading it took longer than %1 seconds, so it was stopped. The file is probably damaged.")
                                 .arg(g_timeLimit / 1000));
        }
        if (out.size() > kMaxAnswer) {
            stop();
            throw unreadable(QStringLiteral("%1 gave far more than expected. The file is probably damaged.").arg(program));
        }
        if (keepGoing && !keepGoing()) {
            stop();
            throw Failure(ErrorNo::NotACatalogue, QString());
        }
    }
    drain();
    if (outputLimit > 0 && QFileInfo(outputFile).size() >= outputLimit)
        throw unreadable(QStringLiteral("%1 wrote more than %2 MB for one table, so it was stopped. The file is probably damaged.")
                             .arg(program)
                             .arg(outputLimit >> 20));
    if (reader.exitStatus() == QProcess::CrashExit)
        throw unreadable(QStringLiteral("the reader stopped abruptly. The file is probably damaged."));
    if (reader.exitCode() != 0) {
        const QString said = firstLine(err);
        throw unreadable(said.isEmpty() ? QStringLiteral("the reader gave up. The file is probably damaged.")
                                        : QStringLiteral("the reader gave up (%1). The file is probably damaged.").arg(said));
    }
    return out;
}

// A table exported to a temporary file, read back as records; its first line names the fields.
class AccessTable : public TableRows
{
public:
    AccessTable(const QString &file, const QString &table, qint64 expected) : m_file(file)
    {
        if (!m_lines.open(file))
            throw unreadable(m_lines.errorText());
        m_reader = std::make_unique<RecordReader>(m_lines, QStringLiteral("\t"), 0, true);
        QStringList header;
        if (m_reader->next(header) != TextLines::Status::Line)
            throw unreadable(QStringLiteral("the table %1 has no fields.").arg(table));
        m_fields = header;
        // Every row is there, or nothing is imported: a damaged file often yields fewer.
        qint64 read = 0;
        QStringList row;
        TextLines::Status status;
        while ((status = m_reader->next(row)) == TextLines::Status::Line)
            ++read;
        if (status != TextLines::Status::End)
            throw unreadable(m_reader->errorText());
        if (read < expected)
            throw unreadable(QStringLiteral("the table %1 holds %2 rows, but only %3 could be read. The file is probably damaged.")
                                 .arg(table).arg(expected).arg(read));
        m_rows = read;
        rewind();
    }
    void rewind() override
    {
        m_lines.open(m_file);
        m_reader = std::make_unique<RecordReader>(m_lines, QStringLiteral("\t"), 0, true);
        QStringList header;
        m_reader->next(header);
        m_row = 0;
    }
    TextLines::Status next(QStringList &pieces) override
    {
        const TextLines::Status status = m_reader->next(pieces);
        if (status == TextLines::Status::Line)
            ++m_row;
        return status;
    }
    qint64 recordLine() const override { return m_row; }
    QString errorText() const override { return m_reader->errorText(); }
    int progress() const override { return m_rows > 0 ? int(m_row * 1000 / m_rows) : -1; }
    QStringList fields() const override { return m_fields; }
    qint64 rowCount() const override { return m_rows; }

private:
    QString m_file;
    TextLines m_lines;
    std::unique_ptr<RecordReader> m_reader;
    QStringList m_fields;
    qint64 m_rows = 0;
    qint64 m_row = 0;
};

// Owns the exported file for as long as its rows are read.
class ExportedTable : public TableRows
{
public:
    ExportedTable(std::unique_ptr<QTemporaryFile> file, const QString &table, qint64 expected)
        : m_file(std::move(file)), m_rows(m_file->fileName(), table, expected)
    {
    }
    TextLines::Status next(QStringList &pieces) override { return m_rows.next(pieces); }
    qint64 recordLine() const override { return m_rows.recordLine(); }
    QString errorText() const override { return m_rows.errorText(); }
    int progress() const override { return m_rows.progress(); }
    QStringList fields() const override { return m_rows.fields(); }
    qint64 rowCount() const override { return m_rows.rowCount(); }
    void rewind() override { m_rows.rewind(); }

private:
    std::unique_ptr<QTemporaryFile> m_file;
    AccessTable m_rows;
};
} // namespace

QString accessFailureText(const QString &why)
{
    return QStringLiteral("This file could not be read as an Access database: ") + why;
}

void AccessFile::setTimeLimit(int milliseconds) { g_timeLimit = milliseconds; }
void AccessFile::setOutputLimit(qint64 bytes) { g_outputLimit = bytes; }
int AccessFile::timeLimit() { return g_timeLimit; }

AccessFile::AccessFile(const QString &path) : m_path(path) {}
AccessFile::~AccessFile() = default;

AccessFile::Header AccessFile::checkHeader(const QString &path)
{
    // A catalogue open here is an SQLite file, and only SQLite may open it.
    if (isCatalogueOpenHere(path))
        return Header::NotAccess;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Header::NotAccess;
    const QByteArray page = file.read(0x80);
    // Access 97 to 2003 files say "Standard Jet DB"; Access 2007 and later (.accdb) "Standard ACE
    // DB", laid out as a Jet 4 file.
    if (page.size() < 0x80 || (page.mid(4, 15) != QByteArrayLiteral("Standard Jet DB") && page.mid(4, 15) != QByteArrayLiteral("Standard ACE DB"))
        || page.at(0) != 0)
        return Header::NotAccess;
    const auto *b = reinterpret_cast<const unsigned char *>(page.constData());
    // The password field is masked with fixed bytes: where it holds no password it holds
    // exactly the mask (in a Jet 4 file, every second character; the others also carry the
    // file's date).
    static constexpr unsigned char kJet3Mask[20] = {0x86, 0xfb, 0xec, 0x37, 0x5d, 0x44, 0x9c, 0xfa, 0xc6, 0x5e,
                                                    0x28, 0xe6, 0x13, 0xb6, 0x8a, 0x60, 0x54, 0x94, 0x7b, 0x36};
    static constexpr unsigned char kJet4Mask[20] = {0xec, 0x37, 0x9c, 0xfa, 0x28, 0xe6, 0x8a, 0x60, 0x7b, 0x36,
                                                    0xdf, 0xb1, 0x13, 0x43, 0xb1, 0x33, 0x79, 0x5b, 0x7c, 0x2a};
    const bool jet3 = b[0x14] == 0;
    for (int i = 0; i < 20; ++i) {
        const bool differs = jet3 ? b[0x42 + i] != kJet3Mask[i] : b[0x42 + 4 * (i / 2) + 2 + (i % 2)] != kJet4Mask[i];
        if (differs)
            return Header::Password;
    }
    return Header::Access;
}

QStringList AccessFile::tables(const std::function<bool()> &keepGoing)
{
    switch (checkHeader(m_path)) {
    case Header::NotAccess:
        throw unreadable(QStringLiteral("it is not an Access file."));
    case Header::Password:
        throw Failure(ErrorNo::NotACatalogue,
                      QStringLiteral("This Access file is protected by a password, so it cannot be read here. Open it in Access, "
                                     "remove the database password, and try again."));
    case Header::Access:
        break;
    }
    const QByteArray out = runReader(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), QStringLiteral("-S"), m_path}, QString(), keepGoing);
    QStringList names;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            names.append(line.trimmed());
    return names;
}

std::unique_ptr<TableRows> AccessFile::rows(const QString &table, const std::function<bool()> &keepGoing)
{
    const QByteArray counted = runReader(QStringLiteral("mdb-count"), {m_path, table}, QString(), keepGoing);
    bool ok = false;
    const qint64 expected = counted.trimmed().toLongLong(&ok);
    if (!ok)
        throw unreadable(QStringLiteral("the rows of the table %1 could not be counted.").arg(table));
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open())
        throw unreadable(QStringLiteral("no temporary file could be made to read it into."));
    file->close();
    // Divided by tabs: an Access field name may hold a comma, never a control character, and
    // the names in the first line are not quoted.
    const qint64 limit = g_outputLimit > 0 ? g_outputLimit : std::max<qint64>(256LL << 20, 20 * QFileInfo(m_path).size());
    runReader(QStringLiteral("mdb-export"),
              {QStringLiteral("-d"), QStringLiteral("\t"), QStringLiteral("-D"), QStringLiteral("%Y-%m-%d"), QStringLiteral("-T"),
               QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-b"), QStringLiteral("strip"), m_path, table},
              file->fileName(), keepGoing, limit);
    return std::make_unique<ExportedTable>(std::move(file), table, expected);
}

// Catalogue files ---------------------------------------------------------------------------

struct CatalogueSource::Open
{
    Connection connection;
};

namespace {
class CatalogueTable : public TableRows
{
public:
    CatalogueTable(Connection &c, const QString &table) : m_connection(c)
    {
        const QString name = c.resolveTable(table);
        for (const ColumnInfo &column : c.columns(name).all())
            m_fields.append(column.name);
        {
            StatementRun count(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Schema::quoteIdentifier(name)), {},
                               QStringLiteral("counting the rows to import"));
            if (count.next())
                m_rows = count.value(0).toLongLong();
        }
        QStringList columns;
        for (const QString &f : std::as_const(m_fields))
            columns.append(Schema::quoteIdentifier(f));
        m_sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(QStringLiteral(", ")), Schema::quoteIdentifier(name));
        rewind();
    }
    void rewind() override
    {
        m_run.reset();
        m_run = std::make_unique<StatementRun>(m_connection, m_sql, QVariantList(), QStringLiteral("reading the rows to import"));
        m_row = 0;
    }
    TextLines::Status next(QStringList &pieces) override
    {
        if (!m_run->next())
            return TextLines::Status::End;
        pieces.clear();
        for (int i = 0; i < m_fields.size(); ++i) {
            const QVariant v = m_run->value(i);
            if (v.isNull())
                pieces.append(QString());
            else if (v.typeId() == QMetaType::Double) {
                const double d = v.toDouble();
                // Whole amounts are common and cheap to write.
                if (d == std::trunc(d) && std::abs(d) < 1e15)
                    pieces.append(QString::number(qint64(d)));
                else   // the shortest text that reads back as the same number, never one cut to 15 digits
                    pieces.append(QString::number(d, 'g', QLocale::FloatingPointShortest));
            }
            else
                pieces.append(v.toString());
        }
        ++m_row;
        return TextLines::Status::Line;
    }
    qint64 recordLine() const override { return m_row; }
    QString errorText() const override { return QString(); }
    int progress() const override { return m_rows > 0 ? int(m_row * 1000 / m_rows) : -1; }
    QStringList fields() const override { return m_fields; }
    qint64 rowCount() const override { return m_rows; }

private:
    Connection &m_connection;
    QString m_sql;
    QStringList m_fields;
    qint64 m_rows = 0;
    qint64 m_row = 0;
    std::unique_ptr<StatementRun> m_run;
};
} // namespace

CatalogueSource::CatalogueSource(const QString &path) : m_open(std::make_unique<Open>())
{
    m_open->connection.open(path, Connection::Access::ReadOnlySource);
}

CatalogueSource::~CatalogueSource() = default;

QStringList CatalogueSource::tables(const std::function<bool()> &) { return m_open->connection.tables(); }

std::unique_ptr<TableRows> CatalogueSource::rows(const QString &table, const std::function<bool()> &)
{
    return std::make_unique<CatalogueTable>(m_open->connection, table);
}

std::unique_ptr<DatabaseSource> DatabaseSource::open(const QString &path)
{
    if (isCatalogueOpenHere(path))
        return std::make_unique<CatalogueSource>(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(ErrorNo::FileNotFound, QStringLiteral("The file %1 could not be opened: %2.").arg(path, file.errorString()));
    const QByteArray start = file.read(16);
    if (start == QByteArrayLiteral("SQLite format 3\0"))
        return std::make_unique<CatalogueSource>(path);
    return std::make_unique<AccessFile>(path);
}

} // namespace tavro
