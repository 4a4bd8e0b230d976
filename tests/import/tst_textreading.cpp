/*
 * Tests the import side's text reading: SlotCutter guessing a divider and cutting one line,
 * TextLines decoding a file line by line, and RecordReader joining those lines into records that
 * honour quotes. Every `_data` function adds columns and named rows, and the slot of the same name
 * without `_data` fetches them with QFETCH. Each file row is written to a scratch file and opened
 * with TextLines. A RecordReader is then built over that open TextLines, and its `next()` is
 * called until End. After an Unclosed status, `readOpenedLineAsText()` must be called before
 * reading on.
 */
#include "import/slotcutter.h"
#include "import/textlines.h"
#include "fixtures/testenv.h"

#include <QFile>

using namespace tavro;

namespace {
// Renders pieces as one comparable string, e.g. {"A1", "", "Lamp", ""} gives "[A1||Lamp|]"; an
// empty list and a list of one empty piece both give "[]".
QString show(const QStringList &pieces) { return QLatin1Char('[') + pieces.join(QStringLiteral("|")) + QLatin1Char(']'); }
} // namespace

class TextReadingTest : public QObject
{
    Q_OBJECT
private slots:
    // The divider is guessed over the first records, outside quoted fields: one that every
    // record holds alike is proposed before one that comes and goes; more than one is offered
    // when the records fit several.
    void separatorIsProposed_data()
    {
        QTest::addColumn<QString>("text");
        // Empty when nothing is proposed. In the first row "," comes before "\t", and both appear
        // twice in the record.
        QTest::addColumn<QString>("proposed");   // the dividers offered, the likeliest first
        QTest::newRow("two commas and two tabs") << QStringLiteral("A1,Lamp\tshade,12.50\tx") << QStringLiteral(",|\t");
        // One comma against two tabs: only the tab, which occurs more than once, is offered.
        QTest::newRow("one comma, two tabs") << QStringLiteral("A1,Lamp\tshade\t12.50") << QStringLiteral("\t");
        // Each candidate occurs once, so none is proposed.
        QTest::newRow("one of each, no proposal") << QStringLiteral("A1,Lamp\tshade 12") << QString();
        QTest::newRow("spaces") << QStringLiteral("A1  Lamp shade  12.50") << QStringLiteral("  ");
        // The runs of three and four spaces count like two, so both records hold the "  " divider
        // twice alike.
        QTest::newRow("a run of spaces divides once") << QStringLiteral("A1   Lamp    7\nB2  Shade  8") << QStringLiteral("  ");
        QTest::newRow("brackets") << QStringLiteral("A1]Lamp]12") << QStringLiteral("]");
        QTest::newRow("empty line") << QString() << QString();
        // Splitting on '\n' gives "\"Lamp" and "shade\",A1,7". The quoted break must join them
        // into one record with two commas outside the quotes.
        QTest::newRow("a first record over two lines") << QStringLiteral("\"Lamp\nshade\",A1,7") << QStringLiteral(",");
        // Commas come 2, 0 and 1 times per record, while semicolons come twice in every record.
        QTest::newRow("semicolons, commas in the descriptions")
            << QStringLiteral("A1;Shade, linen, big;7.5\nB2;Lamp;2.95\nC3;Pins, 100;0.57") << QStringLiteral(";");
        // The semicolons sit inside quotes and are not counted, leaving two commas per record.
        QTest::newRow("semicolons in quoted fields")
            << QStringLiteral("A1,\"Shade; linen; big\",7.5\nB2,\"Lamp;\",2\nC3,Pins,1") << QStringLiteral(",");
        // Each record holds two semicolons and one decimal comma, so both fit, with ";" offered
        // first.
        QTest::newRow("semicolons and decimal commas fit both")
            << QStringLiteral("A1;Lamp;7,5\nB2;Shade;2,95") << QStringLiteral(";|,");
        QTest::newRow("from the start line on") << QStringLiteral("Price list, 2026, all items\nA1;Lamp;7\nB2;Shade;2")
                                                << QStringLiteral(";");
    }
    void separatorIsProposed()
    {
        QFETCH(QString, text);
        QFETCH(QString, proposed);
        QStringList lines = text.split(QLatin1Char('\n'));
        // The start line is chosen by the row's tag, so renaming that row sends its title line
        // into the guess.
        const qsizetype start = QTest::currentDataTag() == QByteArray("from the start line on") ? 1 : 0;
        QCOMPARE(SlotCutter::proposeSeparators(lines, start).join(QLatin1Char('|')), proposed);
    }

    void linesAreCutIntoSlots_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("cut");
        // A separator at the end yields a trailing empty piece, and ",," yields an empty one
        // between.
        QTest::newRow("comma keeps empty fields") << QStringLiteral("A1,,Lamp,") << QStringLiteral(",") << QStringLiteral("[A1||Lamp|]");
        // With the "  " divider, a run of two or of four spaces gives the same two pieces, the
        // second keeping one leading space.
        QTest::newRow("two spaces") << QStringLiteral("Lamp  shade") << QStringLiteral("  ") << QStringLiteral("[Lamp| shade]");
        QTest::newRow("four spaces") << QStringLiteral("Lamp    shade") << QStringLiteral("  ") << QStringLiteral("[Lamp| shade]");
        QTest::newRow("typed two characters") << QStringLiteral("A1::Lamp::7") << QStringLiteral("::") << QStringLiteral("[A1|Lamp|7]");
        QTest::newRow("bracket list") << QStringLiteral("A1]Lamp]-]Y") << QStringLiteral("]") << QStringLiteral("[A1|Lamp|-|Y]");
        // kSeparateLines makes the whole line one piece, commas and all.
        QTest::newRow("separate lines") << QStringLiteral("a,b") << SlotCutter::kSeparateLines << QStringLiteral("[a,b]");
    }
    void linesAreCutIntoSlots()
    {
        QFETCH(QString, line);
        QFETCH(QString, separator);
        QFETCH(QString, cut);
        QCOMPARE(show(SlotCutter::cutLine(line, separator)), cut);
    }

    // Whole files as suppliers and spreadsheets write them, read record by record.
    void filesAreReadRecordByRecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        // 0 is used wherever line ends alone make records; only the last row groups lines.
        QTest::addColumn<int>("linesPerItem");
        // When false, quote characters are plain text.
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QStringList>("records");
        // The CR of CR LF is not left at the end of the last piece.
        QTest::newRow("CR LF") << QByteArray("A1,1\r\nB2,2\r\n") << QStringLiteral(",") << 0 << false
                               << QStringList{"[A1|1]", "[B2|2]"};
        // CR, LF and CR LF each end a line, and a last line without an end is still read.
        QTest::newRow("mixed line ends") << QByteArray("A1,1\rB2,2\nC3,3\r\nD4,4") << QStringLiteral(",") << 0 << false
                                         << QStringList{"[A1|1]", "[B2|2]", "[C3|3]", "[D4|4]"};
        // An empty line is still a record, shown as "[]".
        QTest::newRow("blank line kept") << QByteArray("A1,1\n\nB2,2\n") << QStringLiteral(",") << 0 << false
                                         << QStringList{"[A1|1]", "[]", "[B2|2]"};
        // The UTF-8 byte order mark is dropped and the rest is read as UTF-8.
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF" "A1,Caf\xC3\xA9\n") << QStringLiteral(",") << 0 << false
                                    << QStringList{QStringLiteral("[A1|Caf\u00E9]")};
        // Bytes that are not valid UTF-8 are read as Windows-1252, giving é, the euro sign and an
        // en dash here.
        QTest::newRow("Windows-1252 accents") << QByteArray("A1,Caf\xE9 \x80 \x96\n") << QStringLiteral(",") << 0 << false
                                              << QStringList{QStringLiteral("[A1|Caf\u00E9 \u20AC \u2013]")};
        // The length is given because the bytes hold NULs: 2 mark bytes plus 6 characters of 2
        // bytes each make 14.
        QTest::newRow("UTF-16 with mark") << QByteArray("\xFF\xFE" "A\0" "1\0" ",\0" "x\0" "\r\0\n\0", 14) << QStringLiteral(",") << 0
                                          << false << QStringList{"[A1|x]"};
        // Inside quotes a comma stays in the field and "" becomes one quote mark.
        QTest::newRow("quoted divider and quotes") << QByteArray("A1,\"Lamp, \"\"big\"\"\",7\n") << QStringLiteral(",") << 0 << true
                                                   << QStringList{"[A1|Lamp, \"big\"|7]"};
        // The CR LF inside the quotes is kept as it stands in the field.
        QTest::newRow("quoted line break") << QByteArray("A1,\"two\r\nlines\",7\nB2,x,8\n") << QStringLiteral(",") << 0 << true
                                           << QStringList{"[A1|two\r\nlines|7]", "[B2|x|8]"};
        QTest::newRow("quotes in tab files") << QByteArray("A1\t\"a\tb\"\n") << QStringLiteral("\t") << 0 << true
                                             << QStringList{"[A1|a\tb]"};
        // Unquoted reading splits inside the quotes and keeps the quote marks.
        QTest::newRow("fixed lists take quotes as they are") << QByteArray("A1,\"x,y\"\n") << QStringLiteral(",") << 0 << false
                                                             << QStringList{"[A1|\"x|y\"]"};
        // First comes the message for the record's start line, then that line read as plain text
        // with its quote, then the next line.
        QTest::newRow("a quote never closed") << QByteArray("A1,\"open\nB2,x\n") << QStringLiteral(",") << 0 << true
                                              << QStringList{"never closed on line 1", "[A1|\"open]", "[B2|x]"};
        QTest::newRow("quoted LF kept") << QByteArray("A1,\"two\nlines\",7\n") << QStringLiteral(",") << 0 << true
                                        << QStringList{"[A1|two\nlines|7]"};
        QTest::newRow("quoted CR kept") << QByteArray("A1,\"two\rlines\",7\r") << QStringLiteral(",") << 0 << true
                                        << QStringList{"[A1|two\rlines|7]"};
        // The field spans the line end, and its "" before the closing quote is an escaped quote.
        QTest::newRow("a quote closing at a line's end") << QByteArray("A1,\"x\n\"\"y\"\nB2,1\n") << QStringLiteral(",") << 0 << true
                                                         << QStringList{"[A1|x\n\"y]", "[B2|1]"};
        // Text after the closing quote is appended to the field.
        QTest::newRow("text after the closing quote") << QByteArray("A1,\"x\" y,7\n") << QStringLiteral(",") << 0 << true
                                                      << QStringList{"[A1|x y|7]"};
        {
            // 105 fields, a quoted line break in the 103rd: one record of 101 slots, then the next.
            QStringList fields, kept;
            for (int i = 0; i < 105; ++i)
                fields << (i == 102 ? QStringLiteral("\"x\ny\"") : QStringLiteral("f%1").arg(i));
            for (int i = 0; i < 101; ++i)
                kept << QStringLiteral("f%1").arg(i);
            // The fields after f100 are not in the record. Yet the break inside the quoted 103rd
            // field still joins its two lines, so B2 begins the next record.
            QTest::newRow("a quoted break past the last slot") << (fields.join(QLatin1Char(',')) + QStringLiteral("\nB2,1\n")).toLatin1()
                                                               << QStringLiteral(",") << 0 << true
                                                               << QStringList{show(kept), "[B2|1]"};
        }
        // Each line is cut into the pieces the line before had: a shorter line leaves nothing
        // of the longer one behind, and a line in another encoding among plain ones is decoded.
        QTest::newRow("a long line, then shorter ones") << QByteArray("A1,Long name,7,x\nB2,y\n,\nC3\n") << QStringLiteral(",") << 0 << false
                                                        << QStringList{"[A1|Long name|7|x]", "[B2|y]", "[|]", "[C3]"};
        // Each line is decoded on its own: B2's é byte as Windows-1252, C3's two bytes as UTF-8.
        // D4 has no comma, so its tab stays inside its one piece.
        QTest::newRow("Windows-1252 among plain lines") << QByteArray("A1,x\nB2,Caf\xE9\nC3,Caf\xC3\xA9\nD4\ty\n") << QStringLiteral(",") << 0
                                                         << false
                                                         << QStringList{"[A1|x]", QStringLiteral("[B2|Caf\u00E9]"),
                                                                        QStringLiteral("[C3|Caf\u00E9]"), "[D4\ty]"};
        {
            // 105 fields, nothing quoted: the last slot holds the rest of the line as it stands.
            QStringList fields, kept;
            for (int i = 0; i < 105; ++i)
                fields << QStringLiteral("f%1").arg(i);
            kept = fields.mid(0, 100);
            kept << QStringLiteral("f100,f101,f102,f103,f104");
            QTest::newRow("more fields than slots") << (fields.join(QLatin1Char(',')) + QStringLiteral("\nB2,1\n")).toLatin1()
                                                    << QStringLiteral(",") << 0 << false << QStringList{show(kept), "[B2|1]"};
        }
        // Three lines make one record, and the one line left over makes a short record.
        QTest::newRow("three lines per item") << QByteArray("A1\nLamp\n7\nB2\nShade\n8\nC3\n") << SlotCutter::kSeparateLines << 3
                                              << false << QStringList{"[A1|Lamp|7]", "[B2|Shade|8]", "[C3]"};
    }
    void filesAreReadRecordByRecord()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, separator);
        QFETCH(int, linesPerItem);
        QFETCH(bool, quoted);
        QFETCH(QStringList, records);
        const QString path = test::writeFile(test::scratchFolder() + QStringLiteral("/read.txt"), bytes);
        TextLines lines;
        // On failure the reason from `errorText()` is printed.
        QVERIFY2(lines.open(path), qPrintable(lines.errorText()));
        RecordReader reader(lines, separator, linesPerItem, quoted);
        QStringList got;
        QStringList pieces;
        TextLines::Status status;
        // Only End stops the loop; each Unclosed is recorded and then passed over.
        while ((status = reader.next(pieces)) != TextLines::Status::End) {
            if (status == TextLines::Status::Unclosed) {
                // What the wizard asks: the line read as plain text, and on.
                got.append(QStringLiteral("never closed on line %1").arg(reader.recordLine()));
                QVERIFY(reader.errorText().startsWith(QStringLiteral("The quoted field that starts on line %1 is never closed").arg(reader.recordLine())));
                // Without this call the reader would not go on past the unclosed record.
                QVERIFY(reader.readOpenedLineAsText());
                continue;
            }
            // Any status other than Line or Unclosed fails here.
            QCOMPARE(status, TextLines::Status::Line);
            got.append(show(pieces));
        }
        QCOMPARE(got, records);
    }

    // A stray quote near the top of a long file: named at its line, read in one pass (the text
    // is never scanned again for each line added), and every product after it read once the
    // line is taken as plain text. A closed quoted field longer than a line's limit is read.
    void longFilesAreReadInOnePass()
    {
        QByteArray bytes = "A1,\"stray,1\n";
        for (int i = 0; i < 30000; ++i)
            bytes += "P" + QByteArray::number(i) + ",item " + QByteArray::number(i) + "\n";
        const QString path = test::writeFile(test::scratchFolder() + QStringLiteral("/stray.csv"), bytes);
        TextLines lines;
        QVERIFY(lines.open(path));
        RecordReader reader(lines, QStringLiteral(","), 0, true);
        QStringList pieces;
        QCOMPARE(reader.next(pieces), TextLines::Status::Unclosed);
        QCOMPARE(reader.recordLine(), qint64(1));
        QVERIFY(reader.readOpenedLineAsText());
        int read = 0;
        while (reader.next(pieces) == TextLines::Status::Line)
            ++read;
        QCOMPARE(read, 30001);
        // The final call, which is not Line, leaves the last record in pieces.
        QCOMPARE(pieces, QStringList({"P29999", "item 29999"}));

        // Each of the 15 lines holds 102400 x's and a LF, 1536015 characters in all, past the 1 MB
        // limit of one line. It is still read because the quote closes.
        QByteArray big = "A1,\"";
        for (int i = 0; i < 15; ++i)
            big += QByteArray(100 * 1024, 'x') + "\n";
        big += "\",7\nB2,8\n";
        const QString bigPath = test::writeFile(test::scratchFolder() + QStringLiteral("/bigfield.csv"), big);
        // The same TextLines is reopened on a new file, and a new reader is built over it.
        QVERIFY(lines.open(bigPath));
        RecordReader bigReader(lines, QStringLiteral(","), 0, true);
        QCOMPARE(bigReader.next(pieces), TextLines::Status::Line);
        QCOMPARE(pieces.size(), 3);
        // The LFs are inside the quotes, so the field counts 15 × (102400 + 1) characters.
        QCOMPARE(pieces.at(1).size(), 15 * (100 * 1024 + 1));
        QCOMPARE(bigReader.next(pieces), TextLines::Status::Line);
        QCOMPARE(pieces, QStringList({"B2", "8"}));
    }

    void garbageGetsAMessageNotAHang()
    {
        TextLines lines;
        const QString binary = test::writeFile(test::scratchFolder() + QStringLiteral("/pic.jpg"),
                                               QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + QByteArray(5000, '\x7F'));
        // Binary bytes with NULs make `open()` fail with a message.
        QVERIFY(!lines.open(binary));
        QVERIFY2(lines.errorText().contains(QStringLiteral("does not look like a text file")), qPrintable(lines.errorText()));

        // A first line of 3 MB without a line end, then a good one.
        const QString huge = test::writeFile(test::scratchFolder() + QStringLiteral("/huge.txt"),
                                             QByteArray(3 << 20, 'x') + QByteArray("\nA1,1\n"));
        QVERIFY(lines.open(huge));
        QString line;
        QCOMPARE(lines.next(line), TextLines::Status::TooLong);
        QVERIFY2(lines.errorText().startsWith(QStringLiteral("Line 1 of this file is longer than 1 MB")), qPrintable(lines.errorText()));

        // A NUL byte deep in a text file stops the reading at its line.
        const QString late = test::writeFile(test::scratchFolder() + QStringLiteral("/late.txt"),
                                             QByteArray("A1,1\n").repeated(20000) + QByteArray("B2,\0\n", 5));
        QVERIFY(lines.open(late));
        int read = 0;
        TextLines::Status status;
        while ((status = lines.next(line)) == TextLines::Status::Line)
            ++read;
        QCOMPARE(read, 20000);
        QCOMPARE(status, TextLines::Status::Binary);
        QVERIFY(lines.errorText().startsWith(QStringLiteral("Line 20001 ")));

        // A file cut short while it is read says so, instead of ending as if complete.
        const QString cut = test::writeFile(test::scratchFolder() + QStringLiteral("/cut.txt"), QByteArray("A1,1\n").repeated(200000));
        QVERIFY(lines.open(cut));
        // One line is read before the file shrinks from 1000000 bytes (200000 × 5) to 300000.
        QVERIFY(lines.next(line) == TextLines::Status::Line);
        QFile::resize(cut, 300000);
        read = 0;
        while ((status = lines.next(line)) == TextLines::Status::Line)
            ++read;
        // Hitting the shortened end gives Unreadable, not End.
        QCOMPARE(status, TextLines::Status::Unreadable);
        QVERIFY2(lines.errorText().contains(QStringLiteral("cut short")), qPrintable(lines.errorText()));

        // A file that does not exist fails `open()` with its own message.
        QVERIFY(!lines.open(test::scratchFolder() + QStringLiteral("/missing.txt")));
        QVERIFY(lines.errorText().contains(QStringLiteral("could not be opened")));
    }
};

TAVRO_TEST_MAIN(TextReadingTest)
#include "tst_textreading.moc"
