// Labels as a shop prints them: written to PDF, the pages turned into pictures by pdftoppm and
// read back by a real barcode reader; the words' places read back by pdftotext.
#include "base/appvalues.h"
#include "base/errors.h"
#include "base/programfolder.h"
#include "fixtures/fixturecatalogue.h"
#include "reports/barcode.h"
#include "reports/labeldocument.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace tavro;

namespace {

QString tool(const char *name)
{
    const QString path = QStandardPaths::findExecutable(QLatin1String(name));
    if (path.isEmpty())
        qFatal("%s is missing: scripts/setup installs poppler-utils", name);
    return path;
}

// The code a reader finds in each label's place of each page ("format:text", or "" where it
// reads none): each label is read on its own, so a code printed outside its label is not found.
QStringList decodeLabels(const QString &pdf, const LabelDocument &doc)
{
    QStringList out;
    const QString prefix = pdf + QStringLiteral(".page");
    constexpr int kDpi = 300;
    QProcess::execute(tool("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"), QStringLiteral("-png"), pdf, prefix});
    const QDir folder = QFileInfo(pdf).dir();
    QStringList files = folder.entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QImage page = QImage(folder.filePath(file)).convertToFormat(QImage::Format_Grayscale8);
        QFile::remove(folder.filePath(file));
        for (int n = 0; n < doc.sheet().perPage(); ++n) {
            const QRectF mm = doc.labelBox(n);
            const QRect px(int(mm.x() * kDpi / 25.4), int(mm.y() * kDpi / 25.4), int(mm.width() * kDpi / 25.4), int(mm.height() * kDpi / 25.4));
            const QImage label = page.copy(px);
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::UPCA);
            const ZXing::Result r = ZXing::ReadBarcode(
                ZXing::ImageView(label.constBits(), label.width(), label.height(), ZXing::ImageFormat::Lum, int(label.bytesPerLine())), hints);
            out << (r.isValid() ? QString::fromStdString(ZXing::ToString(r.format())) + QLatin1Char(':') + QString::fromStdString(r.text())
                                : QString());
        }
    }
    return out;
}

// Where each word of page 1 sits, in points: (word, its box).
QList<QPair<QString, QRectF>> wordsOfFirstPage(const QString &pdf)
{
    QProcess p;
    p.start(tool("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                                QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<QPair<QString, QRectF>> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return out;
}

} // namespace

class LabelsTest : public QObject
{
    Q_OBJECT
private:
    AppValues values;
    QString m_catalogue;

    LabelDocument labels(const char *sheet)
    {
        const QString path = programFolder() + QLatin1String(sheet);
        return LabelDocument(LabelTemplate::load(path), path);
    }
    qint64 pid(const QString &stockNo)
    {
        return test::scalar(m_catalogue, QStringLiteral("SELECT PID FROM Products WHERE StockNo = '%1'").arg(stockNo)).toLongLong();
    }

private slots:
    void init()
    {
        m_catalogue = test::productCatalogue();
        // The codes a shop has: a real EAN-13 and UPC-A, a number that looks like one but is
        // not, its own codes with leading zeros and dashes, and one no scanner types.
        test::exec(m_catalogue, QStringLiteral("INSERT INTO Products (StockNo, ProdName, Retail, Packaging) VALUES "
                                               "('4006381333931', 'Highlighter yellow', 1.95, 'Each'), "
                                               "('036000291452', 'Tissues box', 3.5, 'Box of 100'), "
                                               "('4006381333932', 'Typo in the code', 2, NULL), "
                                               "('00123', 'Lampenschirm Leinen cr\u00E8me with a name far longer than one line of a label', 12.25, NULL), "
                                               "('A-77.B', 'Towel', 7, NULL), "
                                               "('\u00DCber#1', 'Umlaut code', 1, NULL)"));
    }

    // The right code for each stock number, and the check digits a retail code must carry.
    void codesAreChosenFromTheStockNumber_data()
    {
        QTest::addColumn<QString>("stockNo");
        QTest::addColumn<QString>("kind");
        QTest::newRow("EAN-13") << "4006381333931" << "EAN-13";
        QTest::newRow("UPC-A") << "036000291452" << "UPC-A";
        QTest::newRow("EAN-13 with a wrong check digit") << "4006381333932" << "Code 128";
        QTest::newRow("UPC-A with a wrong check digit") << "036000291453" << "Code 128";
        QTest::newRow("leading zeros") << "00123" << "Code 128";
        QTest::newRow("letters, dash, point") << "A-77.B" << "Code 128";
        QTest::newRow("an umlaut") << "\u00DCber1" << "";
        QTest::newRow("a mark typed otherwise on other keyboards") << "AB#1" << "";
        QTest::newRow("a control character") << "AB\t1" << "";
        QTest::newRow("empty") << "" << "";
    }
    void codesAreChosenFromTheStockNumber()
    {
        QFETCH(QString, stockNo);
        QFETCH(QString, kind);
        const Barcode code = Barcode::forStockNumber(stockNo);
        QCOMPARE(Barcode::kindName(code.kind), kind);
        QCOMPARE(code.problem.isEmpty(), !kind.isEmpty());
    }

    // A Letter 3 x 10 sheet started at its 5th label: every code decodes to its product's stock
    // number (each as many times as asked), the retail codes as their kind, and every name lies
    // inside its own label's place on the page.
    void aSheetDecodesAndFitsItsLabels()
    {
        LabelDocument doc = labels("labels-letter-3x10.rpt");
        const QList<LabelDocument::Wanted> wanted{{pid(QStringLiteral("4006381333931")), 2}, {pid(QStringLiteral("036000291452")), 1},
                                                  {pid(QStringLiteral("4006381333932")), 1}, {pid(QStringLiteral("00123")), 1},
                                                  {pid(QStringLiteral("A-77.B")), 27},       {pid(QStringLiteral("\u00DCber#1")), 1},
                                                  {999999, 3}};
        QVERIFY(doc.prepare(m_catalogue, wanted, 5));
        QCOMPARE(doc.rowCount(), 33);
        QCOMPARE(doc.pageCount(), 2);   // 4 unused + 33 = 37 places
        const QString notes = doc.notes().join(QLatin1Char('\n'));
        QVERIFY2(notes.contains(QStringLiteral("1 of the products asked for is no longer in the catalogue")), qPrintable(notes));
        QVERIFY2(notes.contains(QStringLiteral("1 stock number (4006381333932) looks like an EAN-13 or UPC-A number but its check digit is wrong")),
                 qPrintable(notes));
        QVERIFY2(notes.contains(QStringLiteral("1 label has no barcode: its stock number \u00DCber#1 holds \"\u00DC\"")), qPrintable(notes));

        const QString pdf = test::scratchFolder() + QStringLiteral("/labels.pdf");
        QVERIFY(doc.writePdf(pdf));
        // Places 1-4 of the first sheet were used before; the last 23 places of the second are empty.
        QStringList expected{QString(), QString(), QString(), QString(), QStringLiteral("EAN-13:4006381333931"),
                             QStringLiteral("EAN-13:4006381333931"), QStringLiteral("UPC-A:036000291452"), QStringLiteral("Code128:4006381333932"),
                             QStringLiteral("Code128:00123")};
        for (int i = 0; i < 27; ++i)
            expected << QStringLiteral("Code128:A-77.B");
        expected << QString();   // the label without a code
        while (expected.size() < 60)
            expected << QString();
        QCOMPARE(decodeLabels(pdf, doc), expected);

        // The names on page 1, each inside its own label (in points; 2.835 points a millimetre).
        const auto words = wordsOfFirstPage(pdf);
        const auto placeOf = [&](const QString &word) {
            for (const auto &w : words)
                if (w.first == word)
                    return w.second;
            return QRectF();
        };
        const auto cell = [&](int n) {
            const QRectF mm = doc.labelBox(n);
            return QRectF(mm.x() * 72 / 25.4, mm.y() * 72 / 25.4, mm.width() * 72 / 25.4, mm.height() * 72 / 25.4);
        };
        QVERIFY(cell(4).contains(placeOf(QStringLiteral("Highlighter"))));   // label 5: first of the run
        QVERIFY(cell(6).contains(placeOf(QStringLiteral("Tissues"))));
        QVERIFY(cell(8).contains(placeOf(QStringLiteral("Lampenschirm"))));
        QList<int> towels;   // places 10 to 30, one each
        for (const auto &w : words)
            for (int n = 0; n < 30; ++n)
                if (w.first == QLatin1String("Towel") && cell(n).contains(w.second))
                    towels << n;
        std::sort(towels.begin(), towels.end());
        QList<int> expectedTowels;
        for (int n = 9; n < 30; ++n)
            expectedTowels << n;
        QCOMPARE(towels, expectedTowels);
        QVERIFY(!cell(0).intersects(placeOf(QStringLiteral("Highlighter"))));
        for (const auto &w : words) {
            bool inside = false;
            for (int n = 0; n < 30; ++n)
                inside = inside || cell(n).contains(w.second);
            QVERIFY2(inside, qPrintable(w.first));
        }
    }

    // The other installed sheets: an A4 sheet of 21 and a roll of one label a page.
    void theOtherSheetsDecode_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("pages");
        QTest::newRow("A4 3 x 7") << "labels-a4-3x7.rpt" << 1;
        QTest::newRow("roll 62 mm") << "labels-roll-62mm.rpt" << 3;
    }
    void theOtherSheetsDecode()
    {
        QFETCH(QString, sheet);
        QFETCH(int, pages);
        LabelDocument doc = labels(sheet.toLatin1().constData());
        QVERIFY(doc.prepare(m_catalogue, {{pid(QStringLiteral("4006381333931")), 1}, {pid(QStringLiteral("00123")), 2}}, 1));
        QCOMPARE(doc.pageCount(), pages);
        const QString pdf = test::scratchFolder() + QStringLiteral("/other.pdf");
        QVERIFY(doc.writePdf(pdf));
        QStringList codes = decodeLabels(pdf, doc);
        codes.removeAll(QString());
        QCOMPARE(codes, (QStringList{QStringLiteral("EAN-13:4006381333931"), QStringLiteral("Code128:00123"), QStringLiteral("Code128:00123")}));
    }

    // A copied sheet a user got wrong is refused with the reason, and so is a run too large.
    void badSheetsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        const QByteArray head = "{\"title\": \"T\", \"page\": {\"size\": \"Letter\"}, ";
        QTest::newRow("past the page") << head + "\"labels\": {\"across\": 4, \"down\": 10, \"width\": 66, \"height\": 25.4}, \"items\": [{\"text\": \"x\"}]}"
                                       << "labels reach 264.0 x 254.0 mm, past the page of 215.9 x 279.4 mm.";
        QTest::newRow("item past the label") << head + "\"labels\": {\"width\": 50, \"height\": 20}, \"items\": [{\"barcode\": \"StockNo\", \"x\": 40, \"width\": 20}]}"
                                             << "item 1 reaches past the label's 50 x 20 mm.";
        QTest::newRow("neither text nor code") << head + "\"labels\": {\"width\": 50, \"height\": 20}, \"items\": [{\"x\": 1}]}"
                                               << "item 1 needs either a \"text\" or a \"barcode\"";
        QTest::newRow("half a label") << head + "\"labels\": {\"across\": 2.5, \"width\": 50, \"height\": 20}, \"items\": [{\"text\": \"x\"}]}"
                                      << "\"across\" of \"labels\" must be a whole number.";
    }
    void badSheetsAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        try {
            LabelTemplate::parse(json, QStringLiteral("mine.rpt"));
            QFAIL("the sheet was taken");
        } catch (const Failure &f) {
            QVERIFY2(f.description().contains(reason), qPrintable(f.description()));
        }
    }
};

TAVRO_TEST_MAIN(LabelsTest)
#include "tst_labels.moc"
