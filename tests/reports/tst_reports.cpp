#include "data/cataloguecopy.h"
#include "base/appvalues.h"
#include "base/errors.h"
#include "data/values.h"
#include "fixtures/fixturecatalogue.h"
#include "fixtures/scriptedprompts.h"
#include "fixtures/testenv.h"
#include "reports/reportcontrol.h"
#include "data/connection.h"
#include "reports/reportdocument.h"
#include "reports/reportpreview.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "trading/reordering.h"

#include <QAction>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

using namespace tavro;
using tavro::test::ScriptedPrompts;

namespace {

// The text of a PDF as pdftotext lays it out, page breaks as form feeds.
QString pdfText(const QString &pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        qFatal("pdftotext is missing: scripts/setup installs poppler-utils");
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of the text that holds `word` as a word of its own.
QString lineWith(const QString &text, const QString &word)
{
    const QRegularExpression re(QStringLiteral("(?<![\\w])%1(?![\\w])").arg(QRegularExpression::escape(word)));
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (re.match(line).hasMatch())
            return line;
    return QString();
}

// The program folder's template of that name, for tests that spoil and mend it.
QString templatePath(const char *name)
{
    return qEnvironmentVariable("TAVRO_HOME") + QLatin1Char('/') + QLatin1String(name);
}

// A catalogue of `count` products in categories of 40, with known prices.
QString bigCatalogue(int count)
{
    const QString path = test::newCatalogue();
    Connection c;
    c.open(path);
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("INSERT INTO Products (StockNo, ProdName, Catagory, Cost1, Retail, Disco) VALUES (?,?,?,?,?,0)"));
    for (int i = 0; i < count; ++i) {
        q.addBindValue(QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("Product number %1").arg(i));
        q.addBindValue(i / 40);
        q.addBindValue(1 + i % 100 / 100.0);
        q.addBindValue(2.5);
        q.exec();
    }
    q.exec(QStringLiteral("COMMIT"));
    return path;
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

    ScriptedPrompts prompts;
    AppValues values;
    std::unique_ptr<MainWindow> frame;

    // Runs a report from the Reports menu and exports its preview to a PDF; the PDF's text.
    QString runToPdf(const char *menuItem, ReportPreview **shown = nullptr)
    {
        frame->menuItem(QString::fromLatin1(menuItem))->trigger();
        ReportPreview *preview = frame->Report->lastPreview();
        if (!preview)
            return QString();
        if (shown)
            *shown = preview;
        const QString pdf = test::scratchFolder() + QStringLiteral("/%1.pdf").arg(QLatin1String(menuItem));
        QFile::remove(pdf);
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, pdf);
        preview->exportPdf();
        return pdfText(pdf);
    }

    QString demo() const { return qEnvironmentVariable("TAVRO_HOME") + QStringLiteral("/tavrodemo.db"); }

private slots:
    void init()
    {
        test::startFrameTest(prompts, values);
        frame = std::make_unique<MainWindow>(values);
        registerChildWindows(*frame);
        frame->load();
        frame->show();
    }
    void cleanup()
    {
        frame.reset();
        QVERIFY2(prompts.done(), qPrintable(prompts.problems()));
    }

    void priceLists_data()
    {
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("price");
        QTest::newRow("cost 1") << "mnuR1" << "Cost 1 Price List" << "Cost1";
        QTest::newRow("cost 2") << "mnuR2" << "Cost 2 Price List" << "Cost2";
        QTest::newRow("cost 3") << "mnuR3" << "Cost 3 Price List" << "Cost3";
        QTest::newRow("cost 4") << "mnuR4" << "Cost 4 Price List" << "Cost4";
        QTest::newRow("cost 5") << "mnuR5" << "Cost 5 Price List" << "Cost5";
        QTest::newRow("retail") << "mnuR6" << "Retail Price List" << "Retail";
    }
    // Each price list shows its own price level for every product that is not discontinued,
    // grouped by catagory, with the shop's name (not the catalogue's file) and numbered pages.
    void priceLists()
    {
        QFETCH(QString, menuItem);
        QFETCH(QString, title);
        QFETCH(QString, price);
        ReportPreview *preview = nullptr;
        const QString text = runToPdf(menuItem.toLatin1().constData(), &preview);
        QVERIFY(preview);
        QVERIFY2(text.contains(title), qPrintable(text.left(400)));
        const QString shop = test::scalar(demo(), QStringLiteral("SELECT \"Company Name\" FROM Setup ORDER BY 1 LIMIT 1")).toString();
        QVERIFY(!shop.isEmpty());
        QVERIFY(text.contains(shop));
        QVERIFY(!text.contains(QStringLiteral("tavrodemo.db")));
        const int pages = preview->document().pageCount();
        QVERIFY(text.contains(QStringLiteral("Page 1 of %1").arg(pages)));
        QVERIFY(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
        QCOMPARE(text.count(QLatin1Char('\f')), pages);
        QVERIFY(text.contains(QStringLiteral("Catagory 1")));
        for (const char *stock : {"LT100", "KT305", "CN602"}) {
            const double value = test::scalar(demo(), QStringLiteral("SELECT %1 FROM Products WHERE StockNo = '%2'").arg(price, QLatin1String(stock))).toDouble();
            const QString line = lineWith(text, QLatin1String(stock));
            QVERIFY2(line.contains(Values::formatMoney(value)), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(stock), line)));
        }
        // The discontinued product is left out; every other one is there once.
        const QString discontinued = test::scalar(demo(), QStringLiteral("SELECT StockNo FROM Products WHERE Disco <> 0")).toString();
        QVERIFY(!discontinued.isEmpty());
        QVERIFY(lineWith(text, discontinued).isEmpty());
        const int listed = test::scalar(demo(), QStringLiteral("SELECT count(*) FROM Products WHERE Disco = 0")).toInt();
        QVERIFY(text.contains(QStringLiteral("%1 products in").arg(listed)));
    }

    // The same reports of the same catalogue read alike from a file and from a server.
    void aReportOnAServerReadsAsOnTheFile_data()
    {
        QTest::addColumn<QString>("menuItem");
        QTest::newRow("retail price list") << "mnuR6";
        QTest::newRow("catagory report") << "mnuR7";
        QTest::newRow("inventory report") << "mnuR8";
        QTest::newRow("orders report") << "mnuR9";
        QTest::newRow("re-order list") << "mnuR10";
    }
    void aReportOnAServerReadsAsOnTheFile()
    {
        QFETCH(QString, menuItem);
        const QString onFile = runToPdf(menuItem.toLatin1().constData());
        QVERIFY(!onFile.isEmpty());
        const QString server = test::newServerDatabase();
        {
            Connection from, to;
            from.open(demo());
            to.open(server);
            copyCatalogueRecords(from, to);
        }
        values.databasePath = server;
        const QString onServer = runToPdf(menuItem.toLatin1().constData());
        // Alike but for the catalogue's name (a file's, a database's) where it is shown, and the
        // spaces a line of another width is laid out with.
        const auto withoutName = [](const QString &text, const QString &name) {
            QStringList lines;
            for (const QString &line : text.split(QLatin1Char('\n')))
                if (!line.contains(name))
                    lines << line.simplified();
            return lines;
        };
        const QString database = QUrl(server).path().section(QLatin1Char('/'), -1);
        QCOMPARE(withoutName(onServer, database), withoutName(onFile, QStringLiteral("tavrodemo.db")));
    }

    // Catagories with their products and counts; lots with their value and totals; orders with
    // their lines and invoices: every total against the sums of the file itself.
    void catagoryInventoryAndOrders()
    {
        const QString cat = runToPdf("mnuR7");
        QVERIFY(cat.contains(QStringLiteral("Catagory Report")));
        const QString lighting = QStringLiteral("Products in Lighting");
        const int lightingCount = test::scalar(demo(), QStringLiteral("SELECT count(*) FROM Products WHERE Catagory = 1")).toInt();
        const int lightingStock = test::scalar(demo(), QStringLiteral("SELECT sum(Inventory) FROM Products WHERE Catagory = 1")).toInt();
        QVERIFY2(lineWith(cat, lighting).contains(QRegularExpression(QStringLiteral("\\b%1\\s+%2\\s*$").arg(lightingCount).arg(lightingStock))),
                 qPrintable(cat));
        const int products = test::scalar(demo(), QStringLiteral("SELECT count(*) FROM Products")).toInt();
        const int catagories = test::scalar(demo(), QStringLiteral("SELECT count(DISTINCT Catagory) FROM Products")).toInt();
        QVERIFY2(lineWith(cat, QStringLiteral("%1 catagories").arg(catagories)).contains(QStringLiteral(" %1 ").arg(products)),
                 qPrintable(cat.right(600)));

        const QString inv = runToPdf("mnuR8");
        QVERIFY(inv.contains(QStringLiteral("Inventory Report")));
        Money value;
        qint64 onHand = 0;
        Connection c;
        c.open(demo());
        QSqlQuery q(c.database());
        q.exec(QStringLiteral("SELECT Number, Cost FROM Inventory"));
        int lots = 0;
        while (q.next()) {
            ++lots;
            onHand += q.value(0).toLongLong();
            value += Money::fromDouble(q.value(0).toDouble() * q.value(1).toDouble()).roundedToCents();
        }
        QVERIFY(lots > 0);
        const QString totals = lineWith(inv, QStringLiteral("%1 lots").arg(lots));
        QVERIFY2(totals.contains(QStringLiteral(" %1 ").arg(onHand)) && totals.endsWith(Values::formatMoney(value.toDouble())),
                 qPrintable(totals));
        QVERIFY(lineWith(inv, QStringLiteral("LT100")).contains(QStringLiteral("10/19/2026")));

        const QString ord = runToPdf("mnuR9");
        QVERIFY(ord.contains(QStringLiteral("Orders Report")));
        QVERIFY(ord.contains(QStringLiteral("Order 1001")));
        QVERIFY(ord.contains(QStringLiteral("Acme Lighting Co.")));
        QVERIFY2(lineWith(ord, QStringLiteral("Grand Total")).endsWith(QStringLiteral("$253.60")), qPrintable(ord));
        // Order 1002 has no invoice yet: its lines and their sum, and no invoice lines.
        QCOMPARE(ord.count(QRegularExpression(QStringLiteral("^\\s*Grand Total"), QRegularExpression::MultilineOption)), 1);
        q.exec(QStringLiteral("SELECT count(DISTINCT \"Order ID\"), count(*), sum(NumberOrdered), sum(Cost) FROM Orders"));
        QVERIFY(q.next());
        const QString summary = lineWith(ord, QStringLiteral("%1 orders, %2 lines").arg(q.value(0).toInt()).arg(q.value(1).toInt()));
        QVERIFY2(summary.contains(QStringLiteral(" %1 ").arg(q.value(2).toInt())) && summary.endsWith(Values::formatMoney(q.value(3).toDouble())),
                 qPrintable(summary));
        QVERIFY(lineWith(ord, QStringLiteral("Invoices Grand Total")).endsWith(QStringLiteral("$253.60")));
    }

    // The Re-Order List prints what the Re-Order window finds, with the same suggested quantity,
    // under each supplier.
    void theReorderListIsWhatRunsLow()
    {
        // CN600 below a level of 40 with a minimum of 30 (put back afterwards: the demo is shared).
        const QString before = test::joined(demo(), QStringLiteral("SELECT coalesce(ReOrder, 'NULL'), coalesce(MinOrdW, 'NULL') FROM Products WHERE StockNo = 'CN600'"),
                                            QStringLiteral(", MinOrdW = "));
        const auto putBack = qScopeGuard([&] {
            test::exec(demo(), QStringLiteral("UPDATE Products SET ReOrder = %1 WHERE StockNo = 'CN600'").arg(before));
        });
        test::exec(demo(), QStringLiteral("UPDATE Products SET ReOrder = 40, MinOrdW = 30 WHERE StockNo = 'CN600'"));
        QList<ReorderLine> low;
        {
            Connection c;
            c.open(demo());
            low = lowProducts(c);
        }
        QVERIFY(low.size() > 1);
        const QString text = runToPdf("mnuR10");
        QVERIFY(text.contains(QStringLiteral("Re-Order List")));
        for (const ReorderLine &l : low) {
            const QString line = lineWith(text, l.stockNo);
            QVERIFY2(line.contains(QStringLiteral(" %1 ").arg(l.quantity)), qPrintable(l.stockNo + QLatin1Char(':') + line));
            QVERIFY(text.contains(l.supplier));
        }
        QVERIFY2(lineWith(text, QStringLiteral("CN600")).contains(QStringLiteral(" 34 ")), qPrintable(lineWith(text, QStringLiteral("CN600"))));
        QVERIFY(text.contains(QStringLiteral("%1 products run low").arg(low.size())));
    }

    void templateFaults_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");   // empty: the file is removed
        QTest::addColumn<QString>("message");      // %1 is the template's path
        QTest::newRow("missing") << "cost1.rpt" << QByteArray()
                                 << "The report template %1 could not be found.";
        QTest::newRow("not JSON") << "cost1.rpt" << QByteArray("{\n  \"title\": \"Cost 1\",\n  oops\n}")
                                  << "The report template %1 could not be read: unterminated object at line 3, column 4.";
        QTest::newRow("binary junk") << "cost1.rpt" << QByteArray("\x00\xff\xfe\x01", 4)
                                     << "The report template %1 could not be read: illegal value at line 1, column 2.";
        QTest::newRow("no columns") << "cost1.rpt"
                                    << QByteArray(R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "SELECT 1"})")
                                    << "The report template %1 is not valid: the template has no \"columns\".";
        QTest::newRow("wrong position") << "cost2.rpt"
                                        << QByteArray(R"({"title": "T", "tables": [{"position": 3, "table": "Products"}], "query": "SELECT StockNo FROM Products", "columns": [{"field": "StockNo"}]})")
                                        << "The report template %1 does not match this program: it reads the table Products at position 3, "
                                           "but the program gives data files for position 4 only.";
        QTest::newRow("unknown table") << "cost3.rpt"
                                       << QByteArray(R"({"title": "T", "tables": [{"position": 4, "table": "Prices"}], "query": "SELECT 1", "columns": [{"field": "1"}]})")
                                       << "The report template %1 does not match the catalogue %2: the catalogue has no table Prices (position 4).";
        QTest::newRow("unknown field") << "cost4.rpt"
                                       << QByteArray(R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "SELECT StockNo FROM Products", "columns": [{"field": "Cost9"}]})")
                                       << "The report template %1 does not match the catalogue %2: a column names the field Cost9, which its "
                                          "query does not give (the query gives StockNo).";
        QTest::newRow("bad query") << "cost5.rpt"
                                   << QByteArray(R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "SELECT Cost9 FROM Products", "columns": [{"field": "Cost9"}]})")
                                   << "The report template %1 could not be run on the catalogue %2: no such column: Cost9.";
        QTest::newRow("query that writes") << "retail.rpt"
                                           << QByteArray(R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "DELETE FROM Products", "columns": [{"field": "x"}]})")
                                           << "The report template %1 could not be run on the catalogue %2: its query may only read the catalogue's tables.";
        QTest::newRow("two statements") << "retail.rpt"
                                        << QByteArray(R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "SELECT 1 AS x; DROP TABLE Products", "columns": [{"field": "x"}]})")
                                        << "The report template %1 could not be run on the catalogue %2: its query must be one SELECT statement.";
        QTest::newRow("unknown placeholder") << "cost1.rpt"
                                             << QByteArray(R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "SELECT StockNo FROM Products", "columns": [{"field": "StockNo"}], "pageFooter": {"left": "{Company}"}})")
                                             << "The report template %1 does not match the catalogue %2: the page footer names {Company}, which is "
                                                "not a field of its query (the query gives StockNo).";
    }
    // A template that is missing, broken or does not fit the catalogue gets a message naming the
    // file and what is wrong; nothing is changed, and once the file is mended the report runs.
    void templateFaults()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = templatePath(file.toLatin1().constData());
        const QByteArray good = test::readFile(path);
        QVERIFY(!good.isEmpty());
        const int products = test::scalar(demo(), QStringLiteral("SELECT count(*) FROM Products")).toInt();
        if (content.isEmpty())
            QFile::remove(path);
        else
            test::writeFile(path, content);
        const QStringList items = {"cost1.rpt", "cost2.rpt", "cost3.rpt", "cost4.rpt", "cost5.rpt", "retail.rpt"};
        const QString item = QStringLiteral("mnuR%1").arg(items.indexOf(file) + 1);
        prompts.expectMessage(message.contains(QLatin1String("%2")) ? message.arg(path, demo()) : message.arg(path), Prompts::Ok,
                              Prompts::OkOnly | Prompts::Exclamation);
        frame->menuItem(item)->trigger();
        QVERIFY(!frame->Report->lastPreview());
        QCOMPARE(test::scalar(demo(), QStringLiteral("SELECT count(*) FROM Products")).toInt(), products);
        test::writeFile(path, good);
        frame->menuItem(item)->trigger();
        QVERIFY(frame->Report->lastPreview());
        QVERIFY(frame->Report->lastPreview()->document().pageCount() > 0);
    }

    // The message about a template that does not fit comes alone: the progress window of the
    // work that stopped does not pop up over it while it waits for OK (its timer shows it after
    // four seconds).
    void aTemplateFaultComesAlone()
    {
        const QString path = templatePath("cost4.rpt");
        const QByteArray good = test::readFile(path);
        test::writeFile(path, R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "SELECT StockNo FROM Products", "columns": [{"field": "Cost9"}]})");
        prompts.expectMessage(QStringLiteral("The report template %1 does not match the catalogue %2: a column names the field Cost9, which "
                                             "its query does not give (the query gives StockNo).")
                                  .arg(path, demo()),
                              Prompts::Ok, Prompts::OkOnly | Prompts::Exclamation);
        bool strayProgress = false;
        prompts.whileAsking = [&] {
            // A message box's own loop (QTest::qWait would also run the deletes left for later).
            QEventLoop loop;
            QTimer::singleShot(4500, &loop, &QEventLoop::quit);
            loop.exec();
            for (const QProgressDialog *d : frame->findChildren<QProgressDialog *>())
                strayProgress = strayProgress || d->isVisible();
        };
        // The command runs from the program's event loop, as a click does.
        QEventLoop program;
        QTimer::singleShot(0, &program, [&] {
            frame->menuItem(QStringLiteral("mnuR4"))->trigger();
            program.quit();
        });
        program.exec();
        prompts.whileAsking = nullptr;
        QVERIFY(!strayProgress);
        test::writeFile(path, good);
    }

    // The values a report shows add up to its total: each line's amount counted as shown. The
    // price list's header names the shop of the Setup window.
    void shownValuesAddUpAndTheShopIsNamed()
    {
        const QString other = test::productCatalogue();
        for (int i = 0; i < 3; ++i)
            test::exec(other, QStringLiteral("INSERT INTO Inventory (\"Product Id\", Number, Cost, \"Date In\") VALUES ('A1', 1, 0.3333, '2026-12-01')"));
        test::exec(other, QStringLiteral("INSERT INTO Setup (\"Company Name\") VALUES ('Corner Lamp Shop')"));
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, other);
        frame->openCatalogue();
        const QString inv = runToPdf("mnuR8");
        QCOMPARE(inv.count(QStringLiteral("$0.33")), 6);    // three lines, each cost and value
        QVERIFY2(lineWith(inv, QStringLiteral("3 lots")).endsWith(QStringLiteral("$0.99")), qPrintable(lineWith(inv, QStringLiteral("3 lots"))));
        const QString list = runToPdf("mnuR1");
        QVERIFY(list.contains(QStringLiteral("Corner Lamp Shop")));
        QVERIFY(!list.contains(QFileInfo(other).fileName()));
    }

    // A value of millions of characters is cut before it is measured: the list is written,
    // its line ends with an ellipsis, and the rest of the report is as ever.
    void aHugeValueIsCutOnThePage()
    {
        const QString other = test::productCatalogue();
        test::exec(other, QStringLiteral("UPDATE Products SET ProdName = ? WHERE StockNo = 'A1'"), {QString(20 << 20, QLatin1Char('w'))});
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, other);
        frame->openCatalogue();
        const QString text = runToPdf("mnuR1");
        const QString line = lineWith(text, QStringLiteral("A1"));
        QVERIFY2(line.contains(QStringLiteral("www")) && line.size() < 400, qPrintable(line.left(400)));
        QVERIFY(!lineWith(text, QStringLiteral("b2")).isEmpty());
    }

    // A sorted, grouped list whose every row carries a value of 20 million characters (the name
    // of the category all its products are in): each value is cut before the rows are sorted,
    // so the list is made at once, in little temporary space, the name cut on its page.
    void aSortedListOfHugeValuesIsCutBeforeSorting()
    {
        const QString path = bigCatalogue(40);
        test::exec(path, QStringLiteral("INSERT INTO Catagory (CatNum, CatName) VALUES (0, ?)"), {QString(20 << 20, QLatin1Char('w'))});
        ReportDocument::setLimits(qint64(256) << 20, 0);   // far less than the rows would take whole
        ReportDocument doc(ReportTemplate::load(templatePath("cost1.rpt")), QStringLiteral("cost1.rpt"));
        const bool made = doc.prepare({{4, path}});
        ReportDocument::setLimits(0, 0);
        QVERIFY(made);
        const QString pdf = test::scratchFolder() + QStringLiteral("/huge-group.pdf");
        QVERIFY(doc.writePdf(pdf));
        const QString text = pdfText(pdf);
        const QString header = lineWith(text, QStringLiteral("Catagory 0"));
        QVERIFY2(header.contains(QStringLiteral("www")) && header.size() < 400, qPrintable(header.left(400)));
        QVERIFY(!lineWith(text, QStringLiteral("S000039")).isEmpty());
        QVERIFY2(text.contains(QStringLiteral("40 products in 1 catagories")), qPrintable(text.right(300)));
    }

    // Cancel while a slow query's rows are read and sorted ends the reading within a moment.
    void cancelEndsASlowQuery()
    {
        const QString path = test::writeFile(test::scratchFolder() + QStringLiteral("/slow.rpt"),
                                             R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS StockNo FROM r", "sort": ["StockNo"], "columns": [{"field": "StockNo"}]})");
        ReportDocument doc(ReportTemplate::load(path), QStringLiteral("slow.rpt"));
        QElapsedTimer clock, sinceCancel;
        clock.start();
        const bool made = doc.prepare({{4, bigCatalogue(1)}}, [&](qint64, qint64) {
            if (clock.elapsed() < 500)
                return true;
            if (!sinceCancel.isValid())
                sinceCancel.start();
            return false;
        });
        QVERIFY(!made);
        QVERIFY(sinceCancel.isValid());
        // (a second is the aim; the bound leaves room for a busy machine)
        QVERIFY2(sinceCancel.elapsed() < 2000, qPrintable(QString::number(sinceCancel.elapsed())));
    }

    // A query that never ends is stopped at its limits, of temporary space and of time, with
    // a message; the space is given back, and the report runs once the template is mended.
    void aQueryThatNeverEndsIsStopped_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("why");
        QTest::newRow("space") << qint64(8 << 20) << qint64(600000) << "its rows took more than 8 MB of temporary space, so it was stopped.";
        QTest::newRow("time") << qint64(1LL << 40) << qint64(1000) << "reading its rows took longer than 1 seconds, so it was stopped.";
    }
    void aQueryThatNeverEndsIsStopped()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, milliseconds);
        QFETCH(QString, why);
        const QString path = templatePath("cost5.rpt");
        const QByteArray good = test::readFile(path);
        test::writeFile(path, R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS StockNo, printf('%0200d', x) AS Pad FROM r", "columns": [{"field": "StockNo"}, {"field": "Pad"}]})");
        ReportDocument::setLimits(bytes, milliseconds);
        prompts.expectMessage(QStringLiteral("The report template %1 could not be run on the catalogue %2: %3").arg(path, demo(), why), Prompts::Ok,
                              Prompts::OkOnly | Prompts::Exclamation);
        frame->menuItem(QStringLiteral("mnuR5"))->trigger();
        ReportDocument::setLimits(0, 0);
        QVERIFY(!frame->Report->lastPreview());
        test::writeFile(path, good);
        frame->menuItem(QStringLiteral("mnuR5"))->trigger();
        QVERIFY(frame->Report->lastPreview());
    }

    // File > Exit while a report's query runs stops the report at once: nothing is shown after,
    // and the program is not kept waiting for the query.
    void exitStopsAReportAtOnce()
    {
        const QString path = templatePath("cost5.rpt");
        const QByteArray good = test::readFile(path);
        test::writeFile(path, R"({"title": "T", "tables": [{"position": 4, "table": "Products"}], "query": "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS StockNo FROM r ORDER BY x DESC", "columns": [{"field": "StockNo"}]})");
        QElapsedTimer clock;
        QTimer::singleShot(700, frame.get(), [&] {
            clock.start();
            frame->exitProgram();
        });
        QEventLoop program;
        QTimer::singleShot(0, &program, [&] {
            frame->menuItem(QStringLiteral("mnuR5"))->trigger();
            program.quit();
        });
        program.exec();
        QVERIFY(clock.isValid());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!frame->isVisible());
        QVERIFY(!frame->Report->lastPreview());
        test::writeFile(path, good);
    }

    // After File > Open Database every report reads the file chosen.
    void reportsReadTheCatalogueOpenNow()
    {
        const QString other = test::productCatalogue();
        test::exec(other, QStringLiteral("UPDATE Products SET ProdName = 'Only in the other file', Cost1 = 4321.5 WHERE StockNo = 'A1'"));
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, other);
        frame->openCatalogue();
        const QString text = runToPdf("mnuR1");
        QVERIFY(text.contains(QFileInfo(other).fileName()));
        QVERIFY2(lineWith(text, QStringLiteral("A1")).contains(QStringLiteral("Only in the other file")), qPrintable(text));
        QVERIFY(lineWith(text, QStringLiteral("A1")).contains(QStringLiteral("$4,321.50")));
        QVERIFY(lineWith(text, QStringLiteral("LT100")).isEmpty());
        QCOMPARE(frame->Report->lastPreview()->document().cataloguePath(), other);
    }

    // The preview pages through the report, and its pictures are pages with print on them.
    void previewPages()
    {
        frame->menuItem(QStringLiteral("mnuR6"))->trigger();
        ReportPreview *preview = frame->Report->lastPreview();
        QVERIFY(preview);
        QVERIFY(qobject_cast<QMdiSubWindow *>(preview->parentWidget()));
        const int pages = preview->document().pageCount();
        QVERIFY(pages >= 2);
        QCOMPARE(preview->currentPage(), 0);
        preview->lastPage();
        QCOMPARE(preview->currentPage(), pages - 1);
        preview->nextPage();
        QCOMPARE(preview->currentPage(), pages - 1);
        preview->firstPage();
        preview->previousPage();
        QCOMPARE(preview->currentPage(), 0);
        QVERIFY(preview->lblStatus->text().startsWith(QStringLiteral("Page 1 of %1").arg(pages)));
        const QImage page = preview->document().pageImage(0, 48);
        QCOMPARE(page.size(), QSize(8.5 * 48, 11 * 48));
        int ink = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                ink += qGray(page.pixel(x, y)) < 128;
        QVERIFY2(ink > 2000, qPrintable(QString::number(ink)));
        // Close takes the whole window away, frame and all.
        QMdiArea *area = frame->findChild<QMdiArea *>();
        const qsizetype windows = area->subWindowList().size();
        preview->findChild<QAction *>(QStringLiteral("cmdClose"))->trigger();
        QTRY_COMPARE(area->subWindowList().size(), windows - 1);
    }

    // A long report: every row printed once, in order, pages numbered through, a catagory that
    // runs over a page named again at the top of the next, the totals right; the copy of the
    // rows never touches the catalogue.
    void longReportKeepsEveryRow()
    {
        const int count = 3000;
        const QString path = bigCatalogue(count);
        ReportTemplate t = ReportTemplate::load(templatePath("cost1.rpt"));
        t.summary.append(ReportLine{QStringLiteral("Total"), {ReportCell{4, ReportCell::Aggregate::Sum, QStringLiteral("Cost1")}}, QString()});
        t.groups[0].footer.append(ReportLine{QStringLiteral("Catagory {Catagory}: {count}"), {}, QString()});
        ReportDocument doc(t, QStringLiteral("cost1.rpt"));
        QVERIFY(doc.prepare({{4, path}}));
        QCOMPARE(doc.rowCount(), count);
        const QString pdf = test::scratchFolder() + QStringLiteral("/long.pdf");
        QVERIFY(doc.writePdf(pdf));
        const QString text = pdfText(pdf);
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), doc.pageCount());
        QRegularExpression stock(QStringLiteral("\\bS(\\d{6})\\b"));
        int expected = 0;
        for (const QString &page : pages)
            for (auto it = stock.globalMatch(page); it.hasNext();)
                QCOMPARE(it.next().captured(1).toInt(), expected++);
        QCOMPARE(expected, count);
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())));
        QVERIFY(text.contains(QStringLiteral("(continued)")));
        QVERIFY(text.contains(QStringLiteral("3,000 products in 75 catagories")));
        // Catagory 1 holds rows 40 to 79; its header comes once, its footer says 40.
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("Catagory 1\\s*\\n"))), 1);
        QVERIFY(text.contains(QStringLiteral("Catagory 1: 40")));
        Money sum;
        for (int i = 0; i < count; ++i)
            sum += Money::fromDouble(1 + i % 100 / 100.0);
        QVERIFY2(lineWith(text, QStringLiteral("Total")).endsWith(Values::formatMoney(sum.toDouble())), qPrintable(lineWith(text, QStringLiteral("Total"))));
        QCOMPARE(test::scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'report_rows'")).toInt(), 0);
    }

    // A window closed while its report is being read or written stops the work: no preview
    // for a frame that has gone, no half-written PDF, nothing touched afterwards.
    void windowsClosedDuringWork()
    {
        const QString big = bigCatalogue(20000);
        prompts.expectFile(ScriptedPrompts::Kind::OpenFile, big);
        frame->openCatalogue();
        frame->menuItem(QStringLiteral("mnuR1"))->trigger();
        QPointer<ReportPreview> preview = frame->Report->lastPreview();
        QVERIFY(preview);
        const QString pdf = test::scratchFolder() + QStringLiteral("/closed.pdf");
        QFile::remove(pdf);
        prompts.expectFile(ScriptedPrompts::Kind::SaveFile, pdf);
        QTimer::singleShot(0, preview, [&] { preview->close(); });
        preview->exportPdf();
        QVERIFY(!QFileInfo::exists(pdf));
        QTRY_VERIFY(!preview);

        QTimer::singleShot(0, frame.get(), [this] { frame->close(); });
        frame->menuItem(QStringLiteral("mnuR2"))->trigger();
        QVERIFY(!frame->Report->lastPreview());
        QVERIFY(!frame->isVisible());
    }

    // Figures past exact money (a foreign file's) print as they are and their total says it is
    // too large, instead of wrapping round.
    void hugeFigures()
    {
        const QString path = test::productCatalogue();
        test::exec(path, QStringLiteral("UPDATE Products SET Cost1 = 1e13 WHERE StockNo = 'A1'"));
        ReportTemplate t = ReportTemplate::load(templatePath("cost1.rpt"));
        t.summary.append(ReportLine{QStringLiteral("Total"), {ReportCell{4, ReportCell::Aggregate::Sum, QStringLiteral("Cost1")}}, QString()});
        ReportDocument doc(t, QStringLiteral("cost1.rpt"));
        QVERIFY(doc.prepare({{4, path}}));
        const QString pdf = test::scratchFolder() + QStringLiteral("/huge.pdf");
        QVERIFY(doc.writePdf(pdf));
        const QString text = pdfText(pdf);
        // Wider than its column: cut with an ellipsis, never printed over the next.
        QVERIFY2(lineWith(text, QStringLiteral("A1")).contains(QStringLiteral("$10,000,000,")), qPrintable(text));
        QVERIFY(lineWith(text, QStringLiteral("Total")).endsWith(QStringLiteral("too large")));
    }

    // Work stopped part way leaves nothing behind: no half-written PDF, no half-made report.
    void cancelledWork()
    {
        const QString path = bigCatalogue(5000);
        ReportDocument doc(ReportTemplate::load(templatePath("cost1.rpt")), QStringLiteral("cost1.rpt"));
        QVERIFY(!doc.prepare({{4, path}}, [](qint64, qint64) { return false; }));
        ReportDocument again(ReportTemplate::load(templatePath("cost1.rpt")), QStringLiteral("cost1.rpt"));
        QVERIFY(again.prepare({{4, path}}));
        const QString pdf = test::scratchFolder() + QStringLiteral("/stopped.pdf");
        QFile::remove(pdf);
        QVERIFY(!again.writePdf(pdf, [](qint64 done, qint64) { return done < 3; }));
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(again.writePdf(pdf));
        QVERIFY(QFileInfo(pdf).size() > 1000);
    }
};

TAVRO_TEST_MAIN(TestReports)
#include "tst_reports.moc"
