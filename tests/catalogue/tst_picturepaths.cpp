/*
 * Checks how a product's picture column is resolved to what the picture box shows, and which
 * address Show Pic may open. files() rebuilds the scratch pictures folder with the names given,
 * writing a real two-by-two image for names starting with "real" and plain text for the others.
 * Each rules row gives the files present and the column, with "@" for the folder. It also gives
 * the stock number and the expected kind, shown path and new column value, "-" meaning the column
 * stays. browserAddress builds a real picture, an HTML page and a link to /etc/passwd, then checks
 * that only web addresses and real picture files give an address.
 */
#include "catalogue/picturepaths.h"

#include <QImage>
#include "fixtures/testenv.h"

#include <QDir>
#include <QFile>

using namespace tavro;

class TestPicturePaths : public QObject
{
    Q_OBJECT

    QString folder;

    void files(const QStringList &names)
    {
        // Clearing the folder first means each row sees only its own files.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString &n : names) {
            // Only these get image data; the file address row uses one, while the other names are
            // found by name alone.
            if (n.startsWith(QLatin1String("real"))) {   // a picture that reads as one
                QImage image(2, 2, QImage::Format_RGB32);
                image.fill(Qt::red);
                image.save(folder + n);
            } else {
                test::writeFile(folder + n, "picture");
            }
        }
    }

private slots:
    void initTestCase() { folder = test::scratchFolder() + QStringLiteral("/pictures/"); }

    void rules_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("column");   // "@" stands for the pictures folder
        QTest::addColumn<QString>("stockNo");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("newColumn"); // "-" for unchanged
        // Kinds are stored as ints so they fit in the data table and compare directly.
        const int none = int(PictureLookup::Kind::None), file = int(PictureLookup::Kind::File),
                  web = int(PictureLookup::Kind::Web);
        QTest::newRow("file present") << QStringList{"A1.jpg"} << "@A1.jpg" << "A1" << file << "@A1.jpg" << "-";
        // A missing extension is swapped for one that is present, and the column is rewritten to
        // the file found.
        QTest::newRow("gif asked, jpg there") << QStringList{"A1.jpg"} << "@A1.gif" << "A1" << file << "@A1.jpg" << "@A1.jpg";
        QTest::newRow("bmp asked, gif there") << QStringList{"A1.gif"} << "@A1.bmp" << "A1" << file << "@A1.gif" << "@A1.gif";
        // "ZZ" has no file, yet the png under the column's own base name is found, so that name is
        // tried before the stock number.
        QTest::newRow("jpg asked, png there") << QStringList{"A1.png"} << "@A1.jpg" << "ZZ" << file << "@A1.png" << "@A1.png";
        QTest::newRow("missing file, nothing for the stock number, path kept") << QStringList{} << "@A1.jpg" << "A1" << none << "" << "-";
        // When the column's file is gone, a file named by the stock number is used and written
        // back to the column.
        QTest::newRow("missing file, found by stock number") << QStringList{"B7.gif"} << "@gone.jpg" << "B7" << file << "@B7.gif" << "@B7.gif";
        // With an empty column, stock number X123 finds 123.gif with the leading X dropped; the
        // next row shows that X123 itself is tried first.
        QTest::newRow("empty column, X rule") << QStringList{"123.gif"} << "" << "X123" << file << "@123.gif" << "@123.gif";
        QTest::newRow("X123 before 123") << QStringList{"X123.gif", "123.jpg"} << "" << "X123" << file << "@X123.gif" << "@X123.gif";
        // With both present jpg wins over gif; other extensions such as webp are still found, and
        // names match in any letter case.
        QTest::newRow("jpg before gif") << QStringList{"C3.gif", "C3.jpg"} << "" << "C3" << file << "@C3.jpg" << "@C3.jpg";
        QTest::newRow("any extension by stock number") << QStringList{"D4.webp"} << "" << "D4" << file << "@D4.webp" << "@D4.webp";
        QTest::newRow("letter case of the file") << QStringList{"e5.JPG"} << "" << "E5" << file << "@e5.JPG" << "@e5.JPG";
        QTest::newRow("nothing anywhere") << QStringList{} << "" << "F6" << none << "" << "-";
        QTest::newRow("web address left alone") << QStringList{"G7.jpg"} << "http://example.com/g7.jpg" << "G7" << web
                                                << "http://example.com/g7.jpg" << "-";
        // Only the file name of a Windows path is looked up in the pictures folder, with the
        // extension swapped as needed; with nothing found the column is left as it was.
        QTest::newRow("old windows path") << QStringList{"H8.jpg"} << "C:\\Shop\\pictures\\H8.gif" << "H8" << file << "@H8.jpg" << "@H8.jpg";
        QTest::newRow("windows path, nothing found, path kept") << QStringList{} << "C:\\Shop\\pictures\\H8.gif" << "H8" << none << "" << "-";
        // Only web pages and pictures are loaded in the picture box; other addresses stay as
        // they are and show nothing.
        QTest::newRow("script address") << QStringList{"J1.jpg"} << "javascript://%0Aalert(1)" << "J1" << none << "" << "-";
        QTest::newRow("file address of a non-picture") << QStringList{} << "file:///etc/passwd" << "K1" << none << "" << "-";
        // A file address is shown only when it names a real picture; "/etc/passwd" above and the
        // ftp address below show nothing.
        QTest::newRow("file address of a picture") << QStringList{"real1.png"} << "file://@real1.png" << "K2" << file << "@real1.png" << "-";
        QTest::newRow("ftp address") << QStringList{} << "ftp://example.com/k3.jpg" << "K3" << none << "" << "-";
        QTest::newRow("secure web address") << QStringList{"S1.jpg"} << "https://example.com/s1.jpg" << "S1" << web
                                            << "https://example.com/s1.jpg" << "-";
    }
    void rules()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, column);
        QFETCH(QString, stockNo);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QFETCH(QString, newColumn);
        files(present);
        // at() swaps "@" for the folder, so both the input and the expected values become full
        // paths.
        auto at = [&](QString s) { return s.replace(QLatin1Char('@'), folder); };
        const PictureLookup r = resolvePicture(at(column), stockNo, folder);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.show, at(shown));
        if (newColumn == QLatin1String("-"))
            QVERIFY2(!r.newColumn.has_value(), qPrintable(r.newColumn.value_or(QString())));
        else
            QCOMPARE(r.newColumn.value_or(QStringLiteral("<unchanged>")), at(newColumn));
        // For a file found, foundName is the file name of the path shown.
        if (kind == int(PictureLookup::Kind::File))
            QCOMPARE(r.foundName, QFileInfo(r.show).fileName());
    }

    // Show Pic opens what the picture box would show: web pages and picture files, nothing else.
    void browserAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lastFound");
        QTest::addColumn<QString>("address");   // "<folder>" stands for the pictures folder
        // With no text, the last name found is taken from the pictures folder.
        QTest::newRow("the picture found") << "" << "real.png" << "file://<folder>real.png";
        QTest::newRow("a picture file") << "<folder>real.png" << "" << "file://<folder>real.png";
        QTest::newRow("a picture file's address") << "file://<folder>real.png" << "" << "file://<folder>real.png";
        QTest::newRow("a web picture") << "http://example.com/a.jpg" << "" << "http://example.com/a.jpg";
        QTest::newRow("a secure web picture") << "https://e.com/a.jpg" << "" << "https://e.com/a.jpg";
        // A path to a file that does not exist gives no address.
        QTest::newRow("a missing file") << "/x/y.jpg" << "" << "";
        QTest::newRow("a system file") << "file:///etc/passwd" << "" << "";
        // An existing file that is not a picture, and a .jpg link that points at a system file,
        // both give nothing.
        QTest::newRow("a page on this computer") << "<folder>page.html" << "" << "";
        QTest::newRow("a link named like a picture") << "<folder>link.jpg" << "" << "";
        QTest::newRow("another scheme") << "javascript:alert(1)//x://" << "" << "";
        QTest::newRow("nothing found") << "" << "" << "";
    }
    void browserAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, lastFound);
        QFETCH(QString, address);
        // Every row rebuilds a 4x4 png, an HTML page and the link.jpg link to /etc/passwd, which
        // is removed first because QFile::link does not replace an existing file.
        QDir().mkpath(folder);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(folder + QStringLiteral("real.png")));
        test::writeFile(folder + QStringLiteral("page.html"), "<html><body>not a picture</body></html>");
        QFile::remove(folder + QStringLiteral("link.jpg"));
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), folder + QStringLiteral("link.jpg")));
        text.replace(QStringLiteral("<folder>"), folder);
        address.replace(QStringLiteral("<folder>"), folder);
        QCOMPARE(pictureAddress(text, folder, lastFound), address);
    }
};

TAVRO_TEST_MAIN(TestPicturePaths)
#include "tst_picturepaths.moc"
