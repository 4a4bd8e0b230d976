/*
 * Opens .xlsx and .ods workbooks and hands out their sheets row by row as record slots; kindOf
 * picks the format from the first bytes and the zip's contents, and .xls goes to openXls.
 * ZipArchive owns the libzip handle and limits how far each part may unpack, XmlPart feeds Qt's
 * stream reader from a part one piece at a time, and SheetScanner reads a sheet's bytes itself. A
 * workbook reads its lists once when it is built (sheets, date styles, shared texts), and its Rows
 * objects share its zip through a shared_ptr; an .xlsx workbook must outlive its rows, which refer
 * to it. Every broken or oversized input ends in a Failure thrown from refused().
 */
#include "import/spreadsheet.h"
#include "import/sheetcells.h"

#include "base/errors.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <zip.h>

namespace tavro {

namespace {

using namespace sheetcells;

// One zip file, its parts unpacked only within the bounds of a workbook.
class ZipArchive
{
public:
    explicit ZipArchive(const QString &path) : m_path(path)
    {
        int error = 0;
        // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a damaged
        // directory is refused here and not halfway through a sheet.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip)
            throw refused(path, QStringLiteral("it is broken (its table of contents does not read). Open it in the program that made it "
                                               "and save it again."));
    }
    ~ZipArchive()
    {
        // zip_discard closes without writing anything back, which is all a read-only archive
        // needs.
        if (m_zip)
            zip_discard(m_zip);
    }
    // Copies are removed because two of them would both discard the same handle.
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Names are looked up as UTF-8 with no flags, so the match is case-sensitive.
    bool has(const QString &name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    // A part opened for reading a piece at a time; its size checked against what it packs.
    class Part
    {
    public:
        Part(ZipArchive &zip, const QString &name) : m_name(name), m_path(zip.m_path)
        {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat(zip.m_zip, name.toUtf8().constData(), 0, &st) != 0)
                throw refused(m_path, QStringLiteral("its part %1 is missing.").arg(name));
            // An unknown size stays -1; read() then checks only against kMaxUnpacked.
            m_size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
            const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : -1;
            // Two limits apply: any part over kMaxUnpacked, or a part over 1 MB whose size divided
            // by its packed size passes kMaxRatio. A part of 1 MB or less is never refused for its
            // ratio.
            if (m_size > Workbook::kMaxUnpacked || (packed > 0 && m_size > (qint64(1) << 20) && m_size / packed > Workbook::kMaxRatio))
                throw refused(m_path, QStringLiteral("its part %1 would unpack to %2 MB from %3 KB, far more than a spreadsheet holds. "
                                                     "It is not read.")
                                          .arg(name)
                                          .arg(m_size >> 20)
                                          .arg(packed >> 10));
            m_file = zip_fopen(zip.m_zip, name.toUtf8().constData(), 0);
            if (!m_file)
                throw refused(m_path, QStringLiteral("its part %1 cannot be unpacked (%2).").arg(name, QString::fromUtf8(zip_strerror(zip.m_zip))));
        }
        ~Part()
        {
            if (m_file)
                zip_fclose(m_file);
        }
        Part(const Part &) = delete;
        Part &operator=(const Part &) = delete;
        // The next piece; empty at the end. Throws when the part is broken or unpacks to more
        // than its size says.
        QByteArray read()
        {
            // Each call hands out at most 64 KiB; the buffer is cut to what zip_fread returned, so
            // a result of 0 gives the empty array that marks the end.
            QByteArray chunk(1 << 16, Qt::Uninitialized);
            const zip_int64_t n = zip_fread(m_file, chunk.data(), zip_uint64_t(chunk.size()));
            if (n < 0)
                throw refused(m_path, QStringLiteral("its part %1 is broken (%2).").arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
            m_read += n;
            // The running total is checked, not only the header: a part that unpacks past its
            // stated size or past kMaxUnpacked stops at the first piece that crosses the line.
            if ((m_size >= 0 && m_read > m_size) || m_read > Workbook::kMaxUnpacked)
                throw refused(m_path, QStringLiteral("its part %1 unpacks to more than it says.").arg(m_name));
            chunk.truncate(qsizetype(n));
            return chunk;
        }
        qint64 size() const { return m_size; }
        qint64 done() const { return m_read; }

    private:
        zip_file_t *m_file = nullptr;
        QString m_name, m_path;
        qint64 m_size = -1;
        qint64 m_read = 0;
    };

    // A small part whole (the workbook's own lists), at most `limit` bytes.
    QByteArray readAll(const QString &name, qint64 limit = qint64(256) << 20)
    {
        // Part enforces the caps for each part; the limit here (256 MiB by default) bounds the
        // memory of one whole part and is checked after every piece.
        Part part(*this, name);
        QByteArray all;
        for (QByteArray chunk = part.read(); !chunk.isEmpty(); chunk = part.read()) {
            all += chunk;
            if (all.size() > limit)
                throw refused(m_path, QStringLiteral("its part %1 is far larger than a spreadsheet's.").arg(name));
        }
        return all;
    }

private:
    zip_t *m_zip = nullptr;
    QString m_path;
};

// An XML part read as it is unpacked. A document type declaration is refused: a spreadsheet
// never has one, and its entities are what an XML bomb is made of.
class XmlPart
{
public:
    XmlPart(ZipArchive &zip, const QString &name, const QString &path) : m_part(zip, name), m_name(name), m_path(path)
    {
        // With namespace processing off, qualifiedName() keeps prefixes such as table:table; the
        // .ods code compares those prefixed names, and is() strips them for .xlsx.
        m_xml.setNamespaceProcessing(false);
    }
    QXmlStreamReader &xml() { return m_xml; }
    // The next token; false at the end of the part. Throws on XML that is not well formed.
    bool next()
    {
        while (true) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            // A DTD token is refused before its entities can be used, and so is an EntityReference
            // token, an entity the reader did not resolve.
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                throw refused(m_path, QStringLiteral("its part %1 declares entities of its own, which a spreadsheet never does. "
                                                     "It is not read.")
                                          .arg(m_name));
            if (t == QXmlStreamReader::EndDocument)
                return false;
            // Data arrives one piece at a time, so running out of buffered bytes shows as
            // PrematureEndOfDocumentError; that error means more must be fed, and any other error
            // is damage.
            if (!m_xml.hasError())
                return true;
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                throw refused(m_path, QStringLiteral("its part %1 is damaged near line %2 (%3).")
                                          .arg(m_name)
                                          .arg(m_xml.lineNumber())
                                          .arg(m_xml.errorString()));
            const QByteArray more = m_part.read();
            // An empty read means the part ended while the XML was still open.
            if (more.isEmpty())
                throw refused(m_path, QStringLiteral("its part %1 is cut short.").arg(m_name));
            m_xml.addData(more);
        }
    }
    // The text inside the current element, its children's text included; the reader is left
    // at its end.
    QString elementText()
    {
        QString text;
        // Depth counts start and end tags from the current start tag; at 0 the reader stands on
        // the matching end tag. Text from nested elements, such as rich-text runs, is joined.
        int depth = 1;
        while (depth > 0 && next()) {
            if (m_xml.isStartElement())
                ++depth;
            else if (m_xml.isEndElement())
                --depth;
            else if (m_xml.isCharacters())
                text += m_xml.text();
        }
        return text;
    }
    // Capped at 999, so a part not yet read to its end never reports it is done; -1 when the
    // part's size is unknown.
    int progress() const { return m_part.size() > 0 ? int(std::min<qint64>(999, m_part.done() * 1000 / m_part.size())) : -1; }

private:
    ZipArchive::Part m_part;
    QXmlStreamReader m_xml;
    QString m_name, m_path;
};

// A sheet's XML read straight from its bytes. Rows, cells and their values are all a sheet
// holds in bulk, and a general XML reader spends most of an import's time on them; this reads
// only what a sheet's data is made of (and refuses declarations of entities, as the general one
// does).
class SheetScanner
{
public:
    // The part is opened at construction; nothing is buffered until the first next().
    SheetScanner(ZipArchive &zip, const QString &name, const QString &path) : m_part(zip, name), m_name(name), m_path(path) {}

    // A tag as it stands in the part: its name and attributes are valid until the next call.
    struct Tag
    {
        QByteArrayView name;    // without its prefix
        // The raw text between the name and the closing > or />, parsed only when attribute() asks
        // for one name.
        QByteArrayView attributes;
        bool end = false;    // </name>
        bool empty = false;  // <name/>
    };
    // The next element tag, the text before it appended to `text` when given (entities
    // decoded); false at the end of the part.
    bool next(Tag &tag, QByteArray *text = nullptr)
    {
        while (true) {
            // m_buf holds the part's unread tail from m_pos on; fill() drops what lies before
            // m_pos and appends the next piece, so any view into m_buf ends at the next fill.
            qsizetype lt = m_buf.indexOf('<', m_pos);
            // With no < buffered, the text read so far goes into the caller's buffer before fill()
            // discards it, so a value that spans two pieces is kept whole.
            while (lt < 0) {
                if (text)
                    appendText(*text, m_pos, m_buf.size());
                m_pos = m_buf.size();
                if (!fill())
                    return false;
                lt = m_buf.indexOf('<', m_pos);
            }
            if (text)
                appendText(*text, m_pos, lt);
            m_pos = lt;
            // Two bytes are needed to tell an element tag from <! or <? markup.
            while (m_buf.size() - m_pos < 2)
                if (!fill())
                    throw refused(m_path, QStringLiteral("its part %1 is cut short.").arg(m_name));
            const char second = m_buf.at(m_pos + 1);
            // Start and end tags of elements are returned; all other markup is consumed here and
            // the loop goes on.
            if (second != '!' && second != '?') {
                readTag(tag);
                return true;
            }
            // The rest of the markup: comments, CDATA, declarations.
            if (startsWith("<!--")) {
                skipPast("-->");
                continue;
            }
            if (startsWith("<![CDATA[")) {
                // CDATA content is taken literally, without decoding entities; 9 is the length of
                // <![CDATA[.
                const qsizetype end = find("]]>");
                if (text)
                    text->append(m_buf.constData() + m_pos + 9, end - m_pos - 9);
                m_pos = end + 3;
                continue;
            }
            // Any other <! construct, a DOCTYPE among them, is refused; only comments and CDATA
            // pass.
            if (startsWith("<!"))
                throw refused(m_path, QStringLiteral("its part %1 declares entities of its own, which a spreadsheet never does. It is not read.").arg(m_name));
            // What remains starts with <?, a processing instruction or the XML declaration, and is
            // skipped whole.
            skipPast("?>");
        }
    }
    // The element tag that starts here.
    void readTag(Tag &tag)
    {
        // The buffer is filled until the closing > is in it; the name and attribute views then
        // point into m_buf.
        qsizetype gt = m_buf.indexOf('>', m_pos);
        while (gt < 0) {
            if (!fill())
                throw refused(m_path, QStringLiteral("its part %1 is cut short.").arg(m_name));
            gt = m_buf.indexOf('>', m_pos);
        }
        {
            const char *b = m_buf.constData() + m_pos + 1;
            qsizetype length = gt - m_pos - 1;
            // For </row> the leading slash sets end; for <c r="A1"/> the trailing slash sets
            // empty, the name runs to the first blank (c), and the attributes are r="A1" with its
            // leading blank.
            tag.end = length > 0 && b[0] == '/';
            if (tag.end) {
                ++b;
                --length;
            }
            tag.empty = length > 0 && b[length - 1] == '/';
            if (tag.empty)
                --length;
            qsizetype nameEnd = 0;
            while (nameEnd < length && !isBlank(b[nameEnd]))
                ++nameEnd;
            QByteArrayView name(b, nameEnd);
            // The prefix is cut at the last colon, so x:row and row both read as row.
            if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0)
                name = name.sliced(colon + 1);
            tag.name = name;
            tag.attributes = QByteArrayView(b + nameEnd, length - nameEnd);
            // m_pos moves past the >, but the views stay valid only until fill() next reshapes
            // m_buf.
            m_pos = gt + 1;
        }
    }
    // An attribute of a tag, its entities decoded; empty when it has none. Like the tag, valid
    // until the next call.
    QByteArray attribute(const Tag &tag, const char *name) const
    {
        const QByteArrayView a = tag.attributes;
        const qsizetype n = qsizetype(qstrlen(name));
        // The name is searched as a substring; a hit counts only when a blank or a colon precedes
        // it and = follows, so r does not match inside ref, and r:id matches id.
        for (qsizetype i = a.indexOf(name); i >= 0; i = a.indexOf(name, i + 1)) {
            const bool starts = i > 0 && (isBlank(a.at(i - 1)) || a.at(i - 1) == ':');
            qsizetype j = i + n;
            while (j < a.size() && isBlank(a.at(j)))
                ++j;
            if (!starts || j >= a.size() || a.at(j) != '=')
                continue;
            ++j;
            while (j < a.size() && isBlank(a.at(j)))
                ++j;
            if (j >= a.size() || (a.at(j) != '"' && a.at(j) != '\''))
                continue;
            const char quote = a.at(j);
            const qsizetype close = a.sliced(j + 1).indexOf(quote);
            // An opening quote with no closing one inside the tag is damage.
            if (close < 0)
                throw damaged();
            const char *start = a.data() + j + 1;
            // Without &, the value is a fromRawData view over m_buf, made without a copy, which is
            // why it lasts only until the next call.
            if (!memchr(start, '&', size_t(close)))
                return QByteArray::fromRawData(start, close);
            QByteArray value;
            decodeInto(value, start, close);
            return value;
        }
        return QByteArray();
    }
    // Reads past the end of the element whose start tag was just read.
    void skipElement()
    {
        // Self-closing tags add no depth; the loop ends after the matching end tag or at the end
        // of the part.
        Tag tag;
        int depth = 1;
        while (depth > 0 && next(tag)) {
            if (tag.end)
                --depth;
            else if (!tag.empty)
                ++depth;
        }
    }
    int progress() const { return m_part.size() > 0 ? int(std::min<qint64>(999, m_part.done() * 1000 / m_part.size())) : -1; }
    Failure damaged() const { return refused(m_path, QStringLiteral("its part %1 is damaged.").arg(m_name)); }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool fill()
    {
        // Consumed bytes are dropped before appending, so the buffer holds only the unread tail
        // and the new piece and does not grow with the part.
        if (m_pos > 0) {
            m_buf.remove(0, m_pos);
            m_pos = 0;
        }
        const QByteArray more = m_part.read();
        if (more.isEmpty())
            return false;
        m_buf.append(more);
        return true;
    }
    bool startsWith(const char *what)
    {
        const qsizetype n = qsizetype(qstrlen(what));
        // Returns false when the part ends before n bytes are buffered, so a short tail is not
        // taken for the marker.
        while (m_buf.size() - m_pos < n)
            if (!fill())
                return false;
        return qstrncmp(m_buf.constData() + m_pos, what, size_t(n)) == 0;
    }
    // Where `what` is from here on, loading more as needed; a part cut short is damaged.
    qsizetype find(const char *what)
    {
        qsizetype from = m_pos;
        while (true) {
            const qsizetype at = m_buf.indexOf(what, from);
            if (at >= 0)
                return at;
            // The search resumes a marker's length before the old end, so a marker split between
            // two pieces is still found; from is then shifted by what fill() removed. With m_pos
            // 100, 4000 bytes and -->, from is 3997, then 3897.
            from = std::max(m_pos, m_buf.size() - qsizetype(qstrlen(what)));
            const qsizetype before = m_pos;
            if (!fill())
                throw refused(m_path, QStringLiteral("its part %1 is cut short.").arg(m_name));
            from -= before - m_pos;
        }
    }
    void skipPast(const char *what) { m_pos = find(what) + qsizetype(qstrlen(what)); }
    void appendText(QByteArray &text, qsizetype from, qsizetype to) const
    {
        if (to > from)
            decodeInto(text, m_buf.constData() + from, to - from);
    }
    // Text with the entities XML has of its own, and numbered characters, decoded.
    void decodeInto(QByteArray &out, const char *p, qsizetype n) const
    {
        // Text without & is copied as it stands, the usual case.
        const char *amp = static_cast<const char *>(memchr(p, '&', size_t(n)));
        if (!amp) {
            out.append(p, n);
            return;
        }
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] != '&') {
                out.append(p[i]);
                continue;
            }
            const char *semi = static_cast<const char *>(memchr(p + i, ';', size_t(n - i)));
            // An & with no ; after it, or a name longer than 12 bytes, is damage.
            if (!semi || semi - (p + i) > 12)
                throw damaged();
            const QByteArrayView entity(p + i + 1, semi - (p + i) - 1);
            if (entity == "amp")
                out.append('&');
            else if (entity == "lt")
                out.append('<');
            else if (entity == "gt")
                out.append('>');
            else if (entity == "quot")
                out.append('"');
            else if (entity == "apos")
                out.append('\'');
            else if (entity.startsWith("#")) {
                bool ok = false;
                const QByteArray digits = entity.toByteArray();
                // Numbered references are #NNN in decimal or #xHH in hex; 0 and anything over
                // 0x10FFFF are refused, and the rest are written as UTF-8, so &#233; adds two
                // bytes.
                const uint code = entity.startsWith("#x") ? digits.mid(2).toUInt(&ok, 16) : digits.mid(1).toUInt(&ok, 10);
                if (!ok || code == 0 || code > 0x10FFFF)
                    throw damaged();
                const char32_t c = char32_t(code);
                out.append(QString::fromUcs4(&c, 1).toUtf8());
            } else {
                // Any other named entity would need a DTD, so it is refused with at most its first
                // 10 bytes quoted.
                throw refused(m_path, QStringLiteral("its part %1 uses an entity of its own (&%2;), which a spreadsheet never does.")
                                          .arg(m_name, QString::fromLatin1(entity.toByteArray().left(10))));
            }
            // i moves to the ;, and the loop's ++i steps past it.
            i = semi - p;
        }
    }

    ZipArchive::Part m_part;
    QString m_name, m_path;
    // The unread bytes of the part from m_pos on; everything before m_pos has been consumed.
    QByteArray m_buf;
    qsizetype m_pos = 0;
};

// An element by its name without its prefix (x:row is a row).
bool is(const QXmlStreamReader &xml, const char *localName)
{
    const QStringView name = xml.qualifiedName();
    const QLatin1String local(localName);
    // A match needs the whole name, or a colon just before the local name, so myrow does not count
    // as row.
    return name == local || (name.endsWith(local) && name.size() > local.size() && name.at(name.size() - local.size() - 1) == QLatin1Char(':'));
}

// Office Open XML writes characters that XML cannot hold as _xHHHH_.
QString unescapedOoxml(QString text)
{
    // Text without _x is returned untouched, the usual case.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A match needs _x, four characters and an underscore at i + 6; four hex digits become one
        // UTF-16 unit, so _x000D_ gives a carriage return. Anything that does not parse is kept
        // literally.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') && text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// Whether a number's text is already the shortest form shownNumber() gives it (most cells'
// values are: "2.95", "12", "-0.5"), so it need not be read and written again: digits with a
// sign and a point, no leading or trailing zeros that do not count, no exponent, at most 15
// digits.
bool isShortestForm(const QByteArray &text)
{
    const qsizetype n = text.size();
    qsizetype i = n > 0 && text.at(0) == '-' ? 1 : 0;
    const qsizetype first = i;
    qsizetype digits = 0, point = -1;
    for (; i < n; ++i) {
        const char c = text.at(i);
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && point < 0)
            point = i;
        else
            return false;
    }
    // At most 15 digits, the precision shownNumber writes with; a point at either end fails.
    if (digits == 0 || digits > 15 || point == first || point == n - 1)
        return false;
    if (text.at(first) == '0' && n - first > 1 && point != first + 1)
        return false;   // 007, or -0
    if (point > 0 && text.at(n - 1) == '0')
        return false;   // 1.50
    if (n - first == 1 && text.at(first) == '0' && first == 1)
        return false;   // -0
    if (text.mid(first, 6) == "0.0000")
        return false;   // shown with an exponent, as 1e-05
    return true;
}

// "BC12" -> 54 (0-based column); -1 when it is not a cell reference within a sheet.
int columnOf(QStringView ref, qint64 *row = nullptr)
{
    int column = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        // Letters read in base 26 with A as 1: BC is 2 × 26 + 3 = 55, returned as 54.
        column = column * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        // Checked after each letter, so a long run of letters is refused as soon as it passes
        // kMaxColumn.
        if (column > Workbook::kMaxColumn)
            return -1;
        ++i;
    }
    if (i == 0)
        return -1;
    bool ok = true;
    // The rest must be a plain row number: toLongLong fails on an empty or mixed tail, so A alone
    // or A1B is refused.
    const qint64 r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || r > Workbook::kMaxRow)
        return -1;
    if (row)
        *row = r;
    return column - 1;
}

// ---- .xlsx

class XlsxWorkbook final : public Workbook
{
public:
    // Construction reads the workbook list, the styles and the shared texts in that order; each
    // XlsxRows relies on all three being in place.
    explicit XlsxWorkbook(const QString &path) : m_path(path), m_zip(std::make_shared<ZipArchive>(path))
    {
        if (!m_zip->has(QStringLiteral("xl/workbook.xml")))
            throw refused(path, QStringLiteral("it is a zip file, but no workbook is in it."));
        readWorkbook();
        readStyles();
        readSharedStrings();
    }

    QList<Sheet> sheets() const override { return listedSheets(m_sheets); }

    std::unique_ptr<Rows> rows(int sheet) override;

    struct Entry
    {
        QString name;
        bool hidden = false;
        // The zip path of the sheet's XML, resolved through the workbook's relationships.
        QString part;
    };
    QString m_path;
    // Shared, so each XlsxRows keeps the archive open through a pointer of its own.
    std::shared_ptr<ZipArchive> m_zip;
    QList<Entry> m_sheets;
    bool m_1904 = false;
    QList<bool> m_dateStyles;   // by cell style index
    QStringList m_shared;
    // Tells a workbook whose shared table is empty from one with no such part; a shared-text cell
    // is refused outright in the second case.
    bool m_hasShared = false;

private:
    void readWorkbook()
    {
        QHash<QString, QString> targets;
        if (m_zip->has(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
            XmlPart rels(*m_zip, QStringLiteral("xl/_rels/workbook.xml.rels"), m_path);
            while (rels.next())
                if (rels.xml().isStartElement() && is(rels.xml(), "Relationship")) {
                    QString target = rels.xml().attributes().value(QLatin1String("Target")).toString();
                    // Targets are relative to xl/ unless they start with /, which makes them
                    // relative to the archive's root: worksheets/sheet1.xml becomes
                    // xl/worksheets/sheet1.xml.
                    target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                    targets.insert(rels.xml().attributes().value(QLatin1String("Id")).toString(), target);
                }
        }
        XmlPart book(*m_zip, QStringLiteral("xl/workbook.xml"), m_path);
        int n = 0;
        while (book.next()) {
            QXmlStreamReader &x = book.xml();
            if (!x.isStartElement())
                continue;
            if (is(x, "workbookPr")) {
                const QString v = x.attributes().value(QLatin1String("date1904")).toString();
                // Both 1 and true, in any case, select the 1904 date system.
                m_1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (is(x, "sheet")) {
                ++n;
                Entry e;
                e.name = x.attributes().value(QLatin1String("name")).toString();
                const QString state = x.attributes().value(QLatin1String("state")).toString();
                e.hidden = state == QLatin1String("hidden") || state == QLatin1String("veryHidden");
                QString id;
                // The relationship id is found by its :id suffix, whatever prefix the file gives
                // it.
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.qualifiedName().endsWith(QLatin1String(":id")))
                        id = a.value().toString();
                // Without a matching relationship the sheet falls back to
                // xl/worksheets/sheetN.xml, N being its position counted from 1.
                e.part = targets.value(id, QStringLiteral("xl/worksheets/sheet%1.xml").arg(n));
                m_sheets.append(e);
            }
        }
        if (m_sheets.isEmpty())
            throw refused(m_path, QStringLiteral("its workbook names no sheet."));
    }

    void readStyles()
    {
        if (!m_zip->has(QStringLiteral("xl/styles.xml")))
            return;
        // Custom format codes are collected by id as they appear; only xf entries inside cellXfs
        // are indexed, since a cell's s attribute counts into that list.
        QHash<int, QString> codes;
        XmlPart styles(*m_zip, QStringLiteral("xl/styles.xml"), m_path);
        bool inCellXfs = false;
        while (styles.next()) {
            QXmlStreamReader &x = styles.xml();
            if (x.isStartElement() && is(x, "numFmt"))
                codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(), x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && is(x, "cellXfs"))
                inCellXfs = true;
            else if (x.isEndElement() && is(x, "cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && is(x, "xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                // Each xf appends one flag, so flag n belongs to style index n; a built-in id has
                // no entry in codes and is judged by its number alone.
                m_dateStyles.append(isDateFormat(id, codes.value(id)));
            }
        }
    }

    void readSharedStrings()
    {
        const QString name = QStringLiteral("xl/sharedStrings.xml");
        if (!m_zip->has(name))
            return;
        m_hasShared = true;
        XmlPart strings(*m_zip, name, m_path);
        QString current;
        bool inItem = false;
        // Phonetic guides (rPh) hold t elements of their own, which are kept out of the text.
        bool phonetic = false;
        while (strings.next()) {
            QXmlStreamReader &x = strings.xml();
            if (x.isStartElement() && is(x, "si")) {
                inItem = true;
                current.clear();
            } else if (x.isEndElement() && is(x, "si")) {
                // Every si appends one entry, empty or not, so a cell's index into the table lands
                // on its text.
                m_shared.append(unescapedOoxml(current));
                inItem = false;
            } else if (x.isStartElement() && is(x, "rPh")) {
                phonetic = true;
            } else if (x.isEndElement() && is(x, "rPh")) {
                phonetic = false;
            } else if (inItem && !phonetic && x.isStartElement() && is(x, "t")) {
                // Rich text splits an item into several t runs, joined here in order.
                current += strings.elementText();
            }
        }
    }
};

class XlsxRows final : public SheetRows
{
public:
    // m_zip is declared before m_sheet, so the archive is destroyed after the scanner whose part
    // reads from it.
    XlsxRows(XlsxWorkbook &book, int sheet)
        : m_book(book), m_zip(book.m_zip), m_sheet(std::make_unique<SheetScanner>(*m_zip, book.m_sheets.at(sheet).part, book.m_path))
    {
    }
    int progress() const override { return m_sheet->progress(); }

private:
    TextLines::Status readRow(QStringList &pieces) override
    {
        SheetScanner::Tag tag;
        while (m_sheet->next(tag)) {
            // Anything but a row's start tag is skipped, which passes over whatever surrounds the
            // sheet's data.
            if (tag.end || tag.name != "row")
                continue;
            const QByteArray r = m_sheet->attribute(tag, "r");
            bool ok = false;
            const qint64 number = r.toLongLong(&ok);
            // A missing r counts on from the last row; a present one must parse and lie within 1
            // and kMaxRow.
            if (!r.isEmpty() && (!ok || number < 1 || number > Workbook::kMaxRow))
                throw refused(m_book.m_path, QStringLiteral("a row number (%1) is past a sheet's bounds.").arg(QString::fromLatin1(r.left(20))));
            m_row = r.isEmpty() ? m_row + 1 : number;
            pieces.clear();
            m_errors.clear();
            // A self-closing row has no cells, so the loop moves on to the next row without
            // returning.
            if (tag.empty)
                continue;
            int nextColumn = 0;
            while (m_sheet->next(tag)) {
                if (tag.end && tag.name == "row")
                    break;
                if (tag.end || tag.name != "c")
                    continue;
                const QByteArray ref = m_sheet->attribute(tag, "r");
                // A cell without r takes the column after the previous cell; the first takes
                // column 0.
                int column = nextColumn;
                if (!ref.isEmpty()) {
                    column = columnOf(QString::fromLatin1(ref));
                    if (column < 0)
                        throw refused(m_book.m_path,
                                      QStringLiteral("the cell reference %1 is past a sheet's bounds.").arg(QString::fromLatin1(ref.left(20))));
                }
                nextColumn = column + 1;
                // A self-closing cell has no value and leaves its slot empty.
                if (!tag.empty) {
                    // What the cell holds, taken before the tag goes with the next read.
                    const QByteArray t = m_sheet->attribute(tag, "t");
                    // A missing or unknown t reads as a number.
                    const char kind = t == "s" ? 's' : (t == "str" || t == "inlineStr") ? 'i' : t == "b" ? 'b' : t == "e" ? 'e' : 'n';
                    readCell(pieces, column, kind, m_sheet->attribute(tag, "s").toInt());
                }
            }
            // A row whose cells are all empty or errors is passed over, but m_row has already
            // moved, so later rows keep their numbers.
            if (!allEmpty(pieces))
                return TextLines::Status::Line;
        }
        return TextLines::Status::End;
    }

    // The value of the cell whose start tag was just read, put in its slot.
    // `kind`: s a shared text, i inline text, b a boolean, e an error, n a number.
    void readCell(QStringList &pieces, int column, char kind, int style)
    {
        SheetScanner::Tag tag;
        QByteArray value;
        bool haveValue = false;
        while (m_sheet->next(tag)) {
            if (tag.end && tag.name == "c")
                break;
            // End tags of children and empty children such as <v/> are passed over.
            if (tag.end || tag.empty)
                continue;
            if (tag.name == "v") {
                // next() with a buffer collects and decodes the text up to the next tag, which for
                // a value is </v>.
                m_sheet->next(tag, &value);   // the text up to </v>
                haveValue = true;
            } else if (tag.name == "is") {
                // Inline text: its runs' texts, phonetic guides left out.
                while (m_sheet->next(tag) && !(tag.end && tag.name == "is")) {
                    if (!tag.end && !tag.empty && tag.name == "t")
                        m_sheet->next(tag, &value);
                    else if (!tag.end && !tag.empty && tag.name == "rPh")
                        m_sheet->skipElement();
                }
                haveValue = true;
            } else {
                m_sheet->skipElement();   // a formula itself is never the value
            }
        }
        // A cell with a formula but no cached value leaves its slot empty.
        if (!haveValue)
            return;
        QString shown;
        if (kind == 's') {
            bool ok = false;
            // The trimmed index must lie inside the table read when the workbook opened.
            const qint64 index = value.trimmed().toLongLong(&ok);
            if (!m_book.m_hasShared)
                throw refused(m_book.m_path, QStringLiteral("its table of shared texts is missing."));
            if (!ok || index < 0 || index >= m_book.m_shared.size())
                throw refused(m_book.m_path, QStringLiteral("a cell names text %1 of its shared texts, which hold %2: the table is cut short.")
                                                 .arg(QString::fromUtf8(value.left(20)))
                                                 .arg(m_book.m_shared.size()));
            shown = m_book.m_shared.at(qsizetype(index));
        } else if (kind == 'i') {
            shown = unescapedOoxml(QString::fromUtf8(value));
        } else if (kind == 'b') {
            shown = value.trimmed() == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (kind == 'e') {
            // The error goes into m_errors with its column and the slot stays empty, so a row of
            // errors alone counts as empty.
            m_errors.append({column, QString::fromUtf8(value.trimmed())});
            return;
        } else {
            // A style index outside the table reads as not a date.
            const bool date = style >= 0 && style < m_book.m_dateStyles.size() && m_book.m_dateStyles.at(style);
            bool ok = false;
            // A number already in its shortest form is copied as Latin-1 without parsing, the
            // quick path for most numeric cells; dates always parse, because their serial has to
            // be converted.
            if (!date && isShortestForm(value)) {
                shown = QString::fromLatin1(value);
            } else if (const double v = value.trimmed().toDouble(&ok); !ok) {
                // A value that does not parse as a number is kept as it stands.
                shown = QString::fromUtf8(value);
            } else {
                shown = date ? serialDate(v, m_book.m_1904) : shownNumber(v);
            }
        }
        putCell(pieces, column, shown);
    }

    XlsxWorkbook &m_book;
    std::shared_ptr<ZipArchive> m_zip;
    std::unique_ptr<SheetScanner> m_sheet;
};

std::unique_ptr<Workbook::Rows> XlsxWorkbook::rows(int sheet)
{
    // An out-of-range sheet is refused before any part is opened.
    checkSheet(m_path, sheet, m_sheets.size());
    return std::make_unique<XlsxRows>(*this, sheet);
}

// ---- .ods

class OdsWorkbook final : public Workbook
{
public:
    explicit OdsWorkbook(const QString &path) : m_path(path), m_zip(std::make_shared<ZipArchive>(path))
    {
        if (!m_zip->has(QStringLiteral("content.xml")))
            throw refused(path, QStringLiteral("it is a zip file, but no spreadsheet is in it."));
        // The sheets' names, and which are hidden (a table style that is not displayed).
        XmlPart content(*m_zip, QStringLiteral("content.xml"), path);
        // A table's style has to come before the table in the part for its hidden state to count.
        QSet<QString> hiddenStyles;
        // The name of the style:style last opened; a table-properties inside it with display false
        // marks that name as hidden.
        QString style;
        while (content.next()) {
            QXmlStreamReader &x = content.xml();
            if (!x.isStartElement())
                continue;
            if (x.qualifiedName() == QLatin1String("style:style"))
                style = x.attributes().value(QLatin1String("style:name")).toString();
            else if (x.qualifiedName() == QLatin1String("style:table-properties")
                     && x.attributes().value(QLatin1String("table:display")) == QLatin1String("false"))
                hiddenStyles.insert(style);
            else if (x.qualifiedName() == QLatin1String("table:table")) {
                Sheet s;
                s.name = x.attributes().value(QLatin1String("table:name")).toString();
                s.hidden = hiddenStyles.contains(x.attributes().value(QLatin1String("table:style-name")).toString());
                // content.xml is read through once here for the names, and again from its start by
                // every OdsRows.
                m_sheets.append(s);
            }
        }
        if (m_sheets.isEmpty())
            throw refused(path, QStringLiteral("it holds no sheet."));
    }
    QList<Sheet> sheets() const override { return m_sheets; }
    std::unique_ptr<Rows> rows(int sheet) override;

    QString m_path;
    std::shared_ptr<ZipArchive> m_zip;
    QList<Sheet> m_sheets;
};

class OdsRows final : public SheetRows
{
public:
    // Each OdsRows opens an XmlPart of its own on content.xml, so two readers never share a
    // position.
    OdsRows(OdsWorkbook &book, int sheet)
        : m_path(book.m_path), m_zip(book.m_zip), m_content(std::make_unique<XmlPart>(*m_zip, QStringLiteral("content.xml"), book.m_path)),
          m_sheet(sheet)
    {
    }
    int progress() const override { return m_content->progress(); }

private:
    TextLines::Status readRow(QStringList &pieces) override
    {
        QXmlStreamReader &x = m_content->xml();
        // To the sheet asked for.
        while (!m_inSheet) {
            if (!m_content->next())
                return TextLines::Status::End;
            // m_tables counts table:table start tags, and the one at index m_sheet is entered: for
            // sheet 1 that is the second, leaving m_tables at 2.
            if (x.isStartElement() && x.qualifiedName() == QLatin1String("table:table") && m_tables++ == m_sheet)
                m_inSheet = true;
        }
        while (m_content->next()) {
            if (x.isEndElement() && x.qualifiedName() == QLatin1String("table:table")) {
                m_inSheet = false;
                m_tables = m_sheet + 1;   // past the sheet: nothing more is read
                return TextLines::Status::End;
            }
            if (!x.isStartElement() || x.qualifiedName() != QLatin1String("table:table-row"))
                continue;
            // The repeat count is 1 when the attribute is missing or unreadable; m_row jumps over
            // the whole block.
            const qint64 repeated = std::max<qint64>(1, x.attributes().value(QLatin1String("table:number-rows-repeated")).toLongLong());
            const qint64 first = m_row + 1;
            m_row += repeated;
            // The count is checked for empty blocks too, so a block that carries the row count
            // past kMaxRow refuses the file.
            if (m_row > Workbook::kMaxRow)
                throw refused(m_path, QStringLiteral("it has more rows than a sheet can."));
            pieces.clear();
            m_errors.clear();
            int column = 0;
            while (m_content->next()) {
                if (x.isEndElement() && x.qualifiedName() == QLatin1String("table:table-row"))
                    break;
                if (!x.isStartElement())
                    continue;
                // Covered cells, which lie under a merged cell, are read through and give an empty
                // value, but still take their columns.
                const bool covered = x.qualifiedName() == QLatin1String("table:covered-table-cell");
                if (x.qualifiedName() != QLatin1String("table:table-cell") && !covered)
                    continue;
                const qint64 times = std::max<qint64>(1, x.attributes().value(QLatin1String("table:number-columns-repeated")).toLongLong());
                // The comma operator runs elementText() to consume the covered cell's content,
                // then yields an empty string.
                const QString value = covered ? (m_content->elementText(), QString()) : readCell(column);
                // A cell repeated across columns puts the same value into each of its slots up to
                // kMaxSlots; an empty value leaves the slots as they are.
                for (qint64 i = 0; i < times && column < SlotCutter::kMaxSlots; ++i, ++column)
                    if (!value.isEmpty())
                        putCell(pieces, column, value);
                if (times > SlotCutter::kMaxSlots)
                    column = SlotCutter::kMaxSlots;
            }
            // A row repeated holds the same cells each time; an empty one (the rest of the sheet)
            // is nothing.
            if (!allEmpty(pieces)) {
                // m_row goes back to the block's first row and nextRepeat hands out the rest: a
                // row repeated 3 times after row 4 gives rows 5, 6 and 7, with m_repeatLeft 2.
                m_row = first;
                m_repeatLeft = repeated - 1;
                m_repeatCells = pieces;
                return TextLines::Status::Line;
            }
        }
        return TextLines::Status::End;
    }

    // The text of a cell as a person sees it, or its value for numbers, dates and booleans.
    QString readCell(int column)
    {
        QXmlStreamReader &x = m_content->xml();
        const QString type = x.attributes().value(QLatin1String("office:value-type")).toString();
        const bool formula = x.attributes().hasAttribute(QLatin1String("table:formula"));
        QString value;
        // For numeric types the value comes from office:value and the text shown in the cell is
        // ignored; an unreadable value gives an empty result.
        if (type == QLatin1String("float") || type == QLatin1String("currency") || type == QLatin1String("percentage")) {
            bool ok = false;
            const double v = x.attributes().value(QLatin1String("office:value")).toDouble(&ok);
            value = ok ? shownNumber(v) : QString();
        } else if (type == QLatin1String("date")) {
            value = x.attributes().value(QLatin1String("office:date-value")).toString();
            // A value ending T00:00:00 keeps only its date part; any other time of day stays after
            // a space.
            value.replace(QLatin1Char('T'), QLatin1Char(' '));
            if (value.endsWith(QLatin1String(" 00:00:00")))
                value.chop(9);
        } else if (type == QLatin1String("boolean")) {
            value = x.attributes().value(QLatin1String("office:boolean-value")) == QLatin1String("true") ? QStringLiteral("TRUE")
                                                                                                      : QStringLiteral("FALSE");
        }
        // The paragraphs of the cell: its text, line by line.
        QStringList lines;
        QString line;
        bool inParagraph = false;
        int depth = 1;
        // Depth starts at 1 for the cell itself, so the loop ends on the cell's end tag and leaves
        // the reader there for the row loop.
        while (depth > 0 && m_content->next()) {
            if (x.isStartElement()) {
                ++depth;
                const QStringView name = x.qualifiedName();
                if (name == QLatin1String("text:p") || name == QLatin1String("text:h")) {
                    inParagraph = true;
                    line.clear();
                } else if (name == QLatin1String("text:s")) {
                    // text:s stands for c spaces, taken as at least 1 and at most 1000.
                    line += QString(std::max(1, std::min(1000, x.attributes().value(QLatin1String("text:c")).toInt())), QLatin1Char(' '));
                } else if (name == QLatin1String("text:tab")) {
                    line += QLatin1Char('\t');
                } else if (name == QLatin1String("text:line-break")) {
                    line += QLatin1Char('\n');
                } else if (name == QLatin1String("office:annotation")) {
                    // elementText() consumes the annotation up to its end tag, so the depth
                    // counted for its start is taken back here.
                    m_content->elementText();   // a comment on the cell is not its value
                    --depth;
                }
            } else if (x.isEndElement()) {
                --depth;
                const QStringView name = x.qualifiedName();
                // Each paragraph becomes one line, and the lines are later joined with line feeds,
                // so a cell of two paragraphs fills one slot with two lines.
                if (inParagraph && (name == QLatin1String("text:p") || name == QLatin1String("text:h"))) {
                    lines << line;
                    inParagraph = false;
                }
            } else if (x.isCharacters() && inParagraph) {
                line += x.text();
            }
        }
        // Text cells and cells with no type return their paragraphs; typed cells return the value
        // from their attributes even when paragraphs were read.
        if (type.isEmpty() || type == QLatin1String("string")) {
            const QString text = lines.join(QLatin1Char('\n'));
            // A formula that failed shows its error (#N/A, Err:502): the cell has no value.
            static const QRegularExpression error(QStringLiteral(R"(^(#N/A|#DIV/0!|#VALUE!|#REF!|#NAME\?|#NUM!|#NULL!|Err:\d{3})$)"));
            // Only formula cells are checked, so #N/A typed in as text stays a value.
            if (formula && error.match(text).hasMatch()) {
                m_errors.append({column, text});
                return QString();
            }
            return text;
        }
        return value;
    }

public:
    // A row repeated with values comes once per repeat.
    TextLines::Status nextRepeat(QStringList &pieces)
    {
        if (m_repeatLeft <= 0)
            return TextLines::Status::End;
        --m_repeatLeft;
        ++m_row;
        // The saved cells are copied into each repeat; m_errors still holds what the block's first
        // row left there.
        pieces = m_repeatCells;
        return TextLines::Status::Line;
    }

private:
    QString m_path;
    std::shared_ptr<ZipArchive> m_zip;
    std::unique_ptr<XmlPart> m_content;
    int m_sheet = 0;
    int m_tables = 0;
    bool m_inSheet = false;
    qint64 m_repeatLeft = 0;
    QStringList m_repeatCells;
};

// The rows of an .ods sheet with a repeated row handed out once per repeat.
class OdsSheetRows final : public Workbook::Rows
{
public:
    OdsSheetRows(OdsWorkbook &book, int sheet) : m_rows(book, sheet) {}
    TextLines::Status next(QStringList &pieces) override
    {
        // Repeats left over from the last row come first; only when none remain is the next row
        // read from the part.
        if (m_rows.nextRepeat(pieces) == TextLines::Status::Line)
            return TextLines::Status::Line;
        return m_rows.next(pieces);
    }
    qint64 recordLine() const override { return m_rows.recordLine(); }
    QString errorText() const override { return m_rows.errorText(); }
    int progress() const override { return m_rows.progress(); }
    QList<QPair<int, QString>> cellErrors() const override { return m_rows.cellErrors(); }

private:
    OdsRows m_rows;
};

std::unique_ptr<Workbook::Rows> OdsWorkbook::rows(int sheet)
{
    checkSheet(m_path, sheet, m_sheets.size());
    return std::make_unique<OdsSheetRows>(*this, sheet);
}

} // namespace

Workbook::Kind Workbook::kindOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::NotASpreadsheet;
    const QByteArray head = file.read(8);
    // These eight bytes start a compound file; compoundFileKind tells an .xls from a workbook
    // locked with a password.
    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
        file.close();
        return compoundFileKind(path);
    }
    // Both .xlsx and .ods are zip files; a file that does not start with the zip local-header
    // signature is no spreadsheet.
    if (!head.startsWith("PK\x03\x04"))
        return Kind::NotASpreadsheet;
    try {
        ZipArchive zip(path);
        if (zip.has(QStringLiteral("xl/workbook.xml")))
            return Kind::Xlsx;
        // An .ods needs both content.xml and mimetype.
        if (zip.has(QStringLiteral("content.xml")) && zip.has(QStringLiteral("mimetype")))
            return Kind::Ods;
    } catch (const Failure &) {
        return Kind::Xlsx;   // a broken zip: opening it says so
    }
    return Kind::NotASpreadsheet;
}

std::unique_ptr<Workbook> Workbook::open(const QString &path)
{
    // Zip kinds are opened twice: once in kindOf to look, and again by the workbook that reads
    // them.
    switch (kindOf(path)) {
    case Kind::Xlsx:
        return std::make_unique<XlsxWorkbook>(path);
    case Kind::Ods:
        return std::make_unique<OdsWorkbook>(path);
    case Kind::Xls:
        return openXls(path);
    case Kind::Protected:
        throw refused(path, QStringLiteral("it is protected by a password. Open it in the program that made it, remove the password "
                                           "(or save a copy without one) and import that."));
    case Kind::NotASpreadsheet:
        break;
    }
    // Reached only for NotASpreadsheet, the one case that breaks out of the switch.
    throw refused(path, QStringLiteral("it is not an .xlsx, .ods or .xls workbook. If it holds text (a list divided by commas or tabs, "
                                       "or a web page), bring it in with Text Files as text."));
}

} // namespace tavro
