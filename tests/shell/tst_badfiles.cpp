// The bad-files corpus fed to every reader of the program and to File > Open Database: each
// time a clear message, no crash, the file and the catalogue unchanged.
#include "base/appvalues.h"
#include "base/errors.h"
#include "catalogue/productswindow.h"
#include "data/connection.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "fixtures/testenv.h"
#include "import/databasesource.h"
#include "import/slotcutter.h"
#include "import/textlines.h"
#include "reports/reporttemplate.h"
#include "shell/mainwindow.h"
#include "shell/tipwindow.h"
#include "shell/startup.h"

#include "base/settings.h"

#include <QCryptographicHash>
#include <QSqlRecord>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace tavro;
using tavro::test::ScriptedPrompts;

namespace {

QString corpus(const QString &name)
{
    return QStringLiteral(TAVRO_FIXTURES_DIR "/badfiles/") + name;
}

QByteArray digest(const QString &path)
{
    return QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha256);
}

// Everything in a catalogue, as one text to compare before and after.
QString contents(const QString &catalogue)
{
    Connection c;
    c.open(catalogue);
    QString all;
    for (const QString &table : c.tables()) {
        QSqlQuery q(c.database());
        q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table));
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                all += q.value(i).toString() + QLatin1Char('|');
    }
    return all;
}

} // namespace

class TestBadFiles : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    AppValues values;
    QString longLine;

private slots:
    void initTestCase()
    {
        AccessFile::setTimeLimit(8000);
        // A single line of 10 MB without a line end: made here rather than kept in the fixtures.
        longLine = test::scratchFolder() + QStringLiteral("/long-line.txt");
        QFile f(longLine);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 10; ++i)
            f.write(block);
    }
    void init()
    {
        test::startFrameTest(prompts, values);
    }
    void cleanup() { QVERIFY2(prompts.done(), qPrintable(prompts.problems())); }

    void everyReader_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *name : {"junk.bin", "invalid-utf8.txt", "bom.txt", "mixed-line-ends.txt", "empty.txt", "not-a-picture.jpg",
                                 "truncated.db"})
            QTest::newRow(name) << corpus(QLatin1String(name));
        QTest::newRow("long-line.txt") << longLine;
    }
    void everyReader()
    {
        QFETCH(QString, path);
        // The fixture is read from a copy, so a reader that wrote to it could not spoil the corpus.
        const QString file = test::scratchFolder() + QStringLiteral("/bad-") + QFileInfo(path).fileName();
        QFile::remove(file);
        QVERIFY(QFile::copy(path, file));
        const QByteArray before = digest(file);

        // The supplier-file reader: records, or a message that says why it stopped.
        {
            TextLines lines;
            if (lines.open(file)) {
                RecordReader reader(lines, QStringLiteral(","), 0, true);
                QStringList pieces;
                int records = 0;
                TextLines::Status status;
                while ((status = reader.next(pieces)) == TextLines::Status::Line)
                    QVERIFY(++records < 100);
                if (status != TextLines::Status::End)
                    QVERIFY2(!reader.errorText().isEmpty(), qPrintable(file));
            } else {
                QVERIFY(!lines.errorText().isEmpty());
            }
        }

        // Import From Data Base: its tables and rows, or a plain message.
        try {
            const std::unique_ptr<DatabaseSource> source = DatabaseSource::open(file);
            for (const QString &table : source->tables()) {
                const std::unique_ptr<TableRows> rows = source->rows(table, [] { return true; });
                QStringList pieces;
                while (rows->next(pieces) == TextLines::Status::Line) {
                }
            }
        } catch (const Failure &f) {
            QVERIFY(!f.description().isEmpty());
            QVERIFY2(!f.description().contains(QLatin1String("SQL")), qPrintable(f.description()));
        }

        // A report template.
        try {
            ReportTemplate::load(file);
            QFAIL("read as a report template");
        } catch (const Failure &f) {
            QVERIFY2(f.description().startsWith(QStringLiteral("The report template %1 ").arg(file)), qPrintable(f.description()));
        }

        // The tips file: whatever it holds, the box opens and shows text.
        {
            TipWindow tip(values);
            tip.loadTips(file);
        }

        // A picture: the picture box says it cannot show it.
        {
            const QString catalogue = test::productCatalogue();
            test::exec(catalogue, QStringLiteral("UPDATE Products SET Picture = ? WHERE StockNo = 'A1'"), {file});
            values.databasePath = catalogue;
            auto products = test::loadForm<ProductsWindow>(values);
            products->showRecordPicture();
            if (products->shownPicture() == file)
                QCOMPARE(products->Image1->text(), QStringLiteral("This picture cannot be shown:\n%1").arg(QFileInfo(file).fileName()));
            products->close();
        }

        // File > Open Database: refused with a message; the catalogue open before stays open and
        // the current one, unchanged.
        {
            const QString current = test::productCatalogue();
            const QString before = contents(current);
            Settings::save(QStringLiteral("Settings"), QStringLiteral("DBName"), current);
            MainWindow frame(values);
            registerChildWindows(frame);
            frame.load();
            const int windows = int(frame.mdiArea()->subWindowList().size());
            // An empty file is refused by name (opening it would make it a new catalogue).
            QString expected = QStringLiteral("\"%1\" is not a catalogue: it is empty.").arg(QFileInfo(file).fileName());
            if (QFileInfo(file).size() > 0) {
                expected.clear();
                try {
                    Connection probe;
                    probe.open(file);
                } catch (const Failure &f) {
                    expected = f.description();
                }
            }
            QVERIFY2(!expected.isEmpty(), "the bad file opened as a catalogue");
            prompts.expectFile(ScriptedPrompts::Kind::OpenFile, file).expectMessage(expected, Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
            frame.openCatalogue();
            QCOMPARE(values.databasePath, current);
            QCOMPARE(frame.mdiArea()->subWindowList().size(), windows);
            frame.close();
            QCOMPARE(contents(current), before);
        }

        QCOMPARE(digest(file), before);
    }
};

TAVRO_TEST_MAIN(TestBadFiles)
#include "tst_badfiles.moc"
