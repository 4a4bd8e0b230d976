// An Excel 97-2003 workbook (.xls): a compound file (a small file system of fixed-size sectors
// chained by a table) whose "Workbook" stream is a run of records: the workbook's globals (its
// sheets, date system, number formats, cell styles and shared texts), then each sheet's cells.
// Only the chains of sectors and the shared texts are held; a sheet is read a record at a time.

#include "import/sheetcells.h"

#include <QFile>
#include <QHash>
#include <cstring>
#include <vector>

namespace tavro::sheetcells {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr qsizetype kHeaderSize = 512;

quint16 u16(const char *p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 u32(const char *p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }

Failure broken(const QString &path, const QString &what)
{
    return refused(path, QStringLiteral("it is an Excel 97-2003 workbook (.xls), but it is broken (%1).").arg(what));
}

// The compound file: its sectors, their chains and its directory of streams.
class CompoundFile
{
public:
    struct Entry
    {
        QString name;
        int type = 0;   // 1 a folder, 2 a stream, 5 the root
        quint32 start = 0;
        quint64 size = 0;
    };

    // A stream's pieces: where each one starts in the file, all of one size but the last.
    struct Stream
    {
        std::vector<qint64> offsets;
        qint64 pieceSize = 0;
        qint64 size = 0;
    };

    explicit CompoundFile(const QString &path) : m_path(path), m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw refused(path, m_file.errorString());
        const QByteArray h = m_file.read(kHeaderSize);
        if (h.size() < kHeaderSize || !h.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            throw broken(path, QStringLiteral("its header is cut short"));
        const char *d = h.constData();
        const int shift = u16(d + 0x1E);
        if ((shift != 9 && shift != 12) || u16(d + 0x20) != 6 || u32(d + 0x38) != 4096)
            throw broken(path, QStringLiteral("its header names sectors of a size no such file has"));
        m_sectorSize = qint64(1) << shift;
        m_sectors = (m_file.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize;

        // The table of chains is kept in sectors listed in the header (109 of them) and then in
        // a chain of sectors of its own.
        const quint32 fatSectors = u32(d + 0x2C);
        if (fatSectors > quint64(m_sectors))
            throw broken(path, QStringLiteral("its table of sectors is larger than the file"));
        std::vector<quint32> fatList;
        for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(d + 0x4C + i * 4));
        quint32 more = u32(d + 0x44);
        const qint64 perSector = m_sectorSize / 4;
        for (qint64 guard = 0; fatList.size() < fatSectors; ++guard) {
            if (more >= quint64(m_sectors) || guard > m_sectors)
                throw broken(path, QStringLiteral("its table of sectors is cut short"));
            const QByteArray s = sector(more);
            for (qint64 i = 0; i < perSector - 1 && fatList.size() < fatSectors; ++i)
                fatList.push_back(u32(s.constData() + i * 4));
            more = u32(s.constData() + (perSector - 1) * 4);
        }
        m_fat.reserve(fatList.size() * size_t(perSector));
        for (quint32 s : fatList) {
            const QByteArray data = sector(s);
            for (qint64 i = 0; i < perSector; ++i)
                m_fat.push_back(u32(data.constData() + i * 4));
        }

        // The directory: 128 bytes an entry, the first one the root, whose stream holds the
        // small streams in pieces of 64 bytes (chained by a table of their own).
        const Stream dir = chain(u32(d + 0x30), m_fat, m_sectorSize, -1);
        for (qint64 offset : dir.offsets) {
            const QByteArray s = read(offset, m_sectorSize);
            for (qint64 at = 0; at + 128 <= s.size(); at += 128) {
                const char *e = s.constData() + at;
                Entry entry;
                entry.type = quint8(e[66]);
                const int nameBytes = std::min<int>(u16(e + 64), 64);
                entry.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(e), std::max(0, nameBytes / 2 - 1));
                entry.start = u32(e + 116);
                entry.size = shift == 9 ? u32(e + 120) : (quint64(u32(e + 120)) | quint64(u32(e + 124)) << 32);
                m_entries.append(entry);
            }
        }
        if (m_entries.isEmpty() || m_entries.first().type != 5)
            throw broken(path, QStringLiteral("its directory does not read"));
        if (u32(d + 0x40) > 0) {
            const Stream miniFat = chain(u32(d + 0x3C), m_fat, m_sectorSize, -1);
            for (qint64 offset : miniFat.offsets) {
                const QByteArray s = read(offset, m_sectorSize);
                for (qint64 i = 0; i < perSector; ++i)
                    m_miniFat.push_back(u32(s.constData() + i * 4));
            }
        }
    }

    const QList<Entry> &entries() const { return m_entries; }

    // A stream by its name (any case); null when there is none.
    const Entry *find(const QString &name) const
    {
        for (const Entry &e : m_entries)
            if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }

    Stream open(const Entry &e)
    {
        if (e.size >= 4096)
            return chain(e.start, m_fat, m_sectorSize, qint64(e.size));
        // A small stream lives in the root's stream, in pieces of 64 bytes.
        const Stream root = chain(m_entries.first().start, m_fat, m_sectorSize, qint64(m_entries.first().size));
        const Stream pieces = chain(e.start, m_miniFat, 64, qint64(e.size), false);
        Stream out;
        out.pieceSize = 64;
        out.size = pieces.size;
        for (qint64 n : pieces.offsets) {
            const qint64 at = n * 64;
            if (at + 64 > qint64(root.offsets.size()) * m_sectorSize)
                throw broken(m_path, QStringLiteral("a stream lies past the end of its container"));
            out.offsets.push_back(root.offsets.at(size_t(at / m_sectorSize)) + at % m_sectorSize);
        }
        return out;
    }

    // `n` bytes at `offset` of the file; fewer only when the file ends.
    QByteArray read(qint64 offset, qint64 n)
    {
        if (!m_file.seek(offset))
            throw broken(m_path, QStringLiteral("a sector lies past its end"));
        return m_file.read(n);
    }

private:
    QByteArray sector(quint32 n)
    {
        const QByteArray s = read((qint64(n) + 1) * m_sectorSize, m_sectorSize);
        if (s.size() != m_sectorSize)
            throw broken(m_path, QStringLiteral("it is cut short"));
        return s;
    }

    // The pieces of a chain from `start` through `table`: file offsets of sectors, or (for the
    // small streams, `sectors` false) the numbers of the 64-byte pieces. `size` -1: as long as
    // the chain; otherwise the chain must be long enough for it.
    Stream chain(quint32 start, const std::vector<quint32> &table, qint64 pieceSize, qint64 size, bool sectors = true)
    {
        Stream out;
        out.pieceSize = pieceSize;
        const qint64 wanted = size < 0 ? -1 : (size + pieceSize - 1) / pieceSize;
        quint32 at = start;
        while (at != kEndOfChain && (wanted < 0 || qint64(out.offsets.size()) < wanted)) {
            if (at >= table.size() || (sectors && at >= quint64(m_sectors)) || out.offsets.size() > table.size())
                throw broken(m_path, QStringLiteral("a chain of its sectors leads outside the file"));
            out.offsets.push_back(sectors ? (qint64(at) + 1) * m_sectorSize : qint64(at));
            at = table[at];
        }
        if (wanted >= 0 && qint64(out.offsets.size()) < wanted)
            throw broken(m_path, QStringLiteral("a stream is longer than its chain of sectors"));
        out.size = size < 0 ? qint64(out.offsets.size()) * pieceSize : size;
        return out;
    }

    QString m_path;
    QFile m_file;
    qint64 m_sectorSize = 512;
    qint64 m_sectors = 0;
    std::vector<quint32> m_fat, m_miniFat;
    QList<Entry> m_entries;
};

// One record of the workbook stream with the CONTINUE records after it joined on; where each
// of those began is kept, since a text that runs across one starts again with its own flags.
struct Record
{
    quint16 type = 0;
    QByteArray data;
    QList<qsizetype> joins;
};

enum : quint16 {
    kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFilePass = 0x002F, kDateMode = 0x0022, kFormat = 0x041E,
    kXf = 0x00E0, kSheet = 0x0085, kSst = 0x00FC, kLabelSst = 0x00FD, kLabel = 0x0204, kNumber = 0x0203, kRk = 0x027E,
    kMulRk = 0x00BD, kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207, kRString = 0x00D6
};

// The workbook stream, read record by record from any place in it.
class RecordStream
{
public:
    RecordStream(CompoundFile &file, CompoundFile::Stream stream, QString path)
        : m_file(file), m_stream(std::move(stream)), m_path(std::move(path))
    {
    }
    void seek(qint64 at) { m_at = at; }
    qint64 position() const { return m_at; }
    qint64 size() const { return m_stream.size; }

    // The next record; false at the end of the stream.
    bool next(Record &r)
    {
        char head[4];
        if (!bytes(head, 4))
            return false;
        r.type = u16(head);
        r.joins.clear();
        r.data = take(u16(head + 2));
        // CONTINUE records that follow belong to this one.
        while (m_at + 4 <= m_stream.size) {
            const qint64 mark = m_at;
            if (!bytes(head, 4) || u16(head) != kContinue) {
                m_at = mark;
                break;
            }
            r.joins.append(r.data.size());
            r.data += take(u16(head + 2));
        }
        return true;
    }

private:
    QByteArray take(int n)
    {
        QByteArray out(n, Qt::Uninitialized);
        if (!bytes(out.data(), n))
            throw broken(m_path, QStringLiteral("its last record is cut short"));
        return out;
    }

    bool bytes(char *out, qint64 n)
    {
        if (m_at + n > m_stream.size)
            return false;
        while (n > 0) {
            const size_t piece = size_t(m_at / m_stream.pieceSize);
            const qint64 within = m_at % m_stream.pieceSize;
            if (piece != m_cachedPiece) {
                m_cache = m_file.read(m_stream.offsets.at(piece), m_stream.pieceSize);
                m_cachedPiece = piece;
            }
            const qint64 k = std::min(n, m_stream.pieceSize - within);
            if (within + k > m_cache.size())
                throw broken(m_path, QStringLiteral("it is cut short"));
            std::memcpy(out, m_cache.constData() + within, size_t(k));
            out += k;
            n -= k;
            m_at += k;
        }
        return true;
    }

    CompoundFile &m_file;
    CompoundFile::Stream m_stream;
    QString m_path;
    qint64 m_at = 0;
    QByteArray m_cache;
    size_t m_cachedPiece = size_t(-1);
};

// Reads the fields of one record, refusing one that is shorter than what it says it holds.
class Fields
{
public:
    Fields(const Record &r, const QString &path) : m_r(r), m_path(path) {}
    quint8 u8() { need(1); return quint8(m_r.data.at(m_at++)); }
    quint16 u16() { need(2); const quint16 v = sheetcells::u16(m_r.data.constData() + m_at); m_at += 2; return v; }
    quint32 u32() { need(4); const quint32 v = sheetcells::u32(m_r.data.constData() + m_at); m_at += 4; return v; }
    double f64()
    {
        need(8);
        double v;
        std::memcpy(&v, m_r.data.constData() + m_at, 8);   // little-endian, as every machine this runs on
        m_at += 8;
        return v;
    }
    void skip(qint64 n) { need(n); m_at += n; }
    bool atEnd() const { return m_at >= m_r.data.size(); }

    // A text: its length (in 1 or 2 bytes), its flags, then its characters, one byte each or two
    // (and again so after each join it runs across), then its formatting runs and phonetic
    // guide, which are left out.
    QString text(int lengthBytes)
    {
        const int count = lengthBytes == 1 ? u8() : u16();
        quint8 flags = u8();
        const int runs = (flags & 0x08) ? u16() : 0;
        const quint32 phonetic = (flags & 0x04) ? u32() : 0;
        QString out;
        out.reserve(std::min(count, 4096));
        bool wide = flags & 0x01;
        int left = count;
        while (left > 0) {
            // Characters that go on in the next record begin there with their flags again.
            if (m_r.joins.contains(m_at))
                wide = u8() & 0x01;
            qsizetype end = m_r.data.size();
            for (qsizetype j : m_r.joins)
                if (j > m_at) {
                    end = j;
                    break;
                }
            const int here = int(std::min<qint64>(left, (end - m_at) / (wide ? 2 : 1)));
            if (here == 0)
                throw broken(m_path, QStringLiteral("a text runs past the end of its record"));
            const char *p = m_r.data.constData() + m_at;
            if (wide) {
                for (int i = 0; i < here; ++i)
                    out.append(QChar(sheetcells::u16(p + 2 * i)));
            } else {
                for (int i = 0; i < here; ++i)
                    out.append(QChar(quint8(p[i])));
            }
            m_at += here * (wide ? 2 : 1);
            left -= here;
        }
        skip(qint64(runs) * 4 + phonetic);
        return out;
    }

private:
    void need(qint64 n) const
    {
        if (m_at + n > m_r.data.size())
            throw broken(m_path, QStringLiteral("a record is shorter than what it holds"));
    }
    const Record &m_r;
    const QString &m_path;
    qsizetype m_at = 0;
};

// A cell's number as stored in 30 bits: a whole number, or the top of a double; either may
// stand for a hundredth of itself.
double rkNumber(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100.0 : v;
}

QString errorName(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERROR");
    }
}

class XlsWorkbook final : public Workbook
{
public:
    explicit XlsWorkbook(const QString &path) : m_path(path), m_file(path)
    {
        const CompoundFile::Entry *book = m_file.find(QStringLiteral("Workbook"));
        if (!book) {
            if (m_file.find(QStringLiteral("Book")))
                throw refused(path, QStringLiteral("it is an Excel 5.0/95 workbook, older than this program reads. Open it in a spreadsheet "
                                                   "program, save it as .xlsx, .ods or .xls (97-2003), and import that."));
            throw refused(path, QStringLiteral("it is a compound file, but no workbook is in it."));
        }
        m_stream = std::make_unique<RecordStream>(m_file, m_file.open(*book), path);
        readGlobals();
    }

    QList<Sheet> sheets() const override { return listedSheets(m_sheets); }
    std::unique_ptr<Rows> rows(int sheet) override;

    struct Entry
    {
        QString name;
        bool hidden = false;
        qint64 at = 0;
    };
    QString m_path;
    CompoundFile m_file;
    std::unique_ptr<RecordStream> m_stream;
    QList<Entry> m_sheets;
    bool m_1904 = false;
    std::vector<bool> m_dateStyles;   // by cell style
    QStringList m_shared;
    bool m_hasShared = false;

    // The sheet's first record says which part of the stream it is (the globals 5, a sheet 16).
    void expectBof(int part)
    {
        Record r;
        if (!m_stream->next(r) || r.type != kBof)
            throw broken(m_path, QStringLiteral("a part of it does not start where the workbook says"));
        Fields f(r, m_path);
        const quint16 version = f.u16();
        const quint16 kind = f.u16();
        if (version != 0x0600)
            throw refused(m_path, QStringLiteral("it is an Excel workbook older than 97-2003, which this program does not read. Open it in a "
                                                 "spreadsheet program, save it as .xlsx or .ods, and import that."));
        if (kind != part)
            throw broken(m_path, QStringLiteral("a part of it does not start where the workbook says"));
    }

private:
    void readGlobals()
    {
        expectBof(0x0005);
        QHash<int, QString> formats;
        std::vector<int> xfFormats;
        Record r;
        while (m_stream->next(r) && r.type != kEof) {
            Fields f(r, m_path);
            switch (r.type) {
            case kFilePass:
                throw refused(m_path, QStringLiteral("it is protected by a password. Open it in the program that made it, remove the "
                                                     "password (or save a copy without one) and import that."));
            case kDateMode:
                m_1904 = f.u16() == 1;
                break;
            case kFormat: {
                const int id = f.u16();
                formats.insert(id, f.text(2));
                break;
            }
            case kXf:
                f.skip(2);
                xfFormats.push_back(f.u16());
                break;
            case kSheet: {
                Entry e;
                e.at = f.u32();
                const quint8 state = f.u8();
                const quint8 type = f.u8();
                e.name = f.text(1);
                e.hidden = (state & 0x03) != 0;
                if (type == 0)   // worksheets only: a chart or a macro sheet holds no rows
                    m_sheets.append(e);
                break;
            }
            case kSst: {
                m_hasShared = true;
                f.skip(4);
                const quint32 count = f.u32();
                for (quint32 i = 0; i < count; ++i) {
                    if (f.atEnd())
                        throw refused(m_path, QStringLiteral("its table of shared texts is cut short (%1 of %2 texts).").arg(i).arg(count));
                    m_shared.append(f.text(2));
                }
                break;
            }
            default:
                break;
            }
        }
        for (int format : xfFormats)
            m_dateStyles.push_back(isDateFormat(format, formats.value(format)));
        if (m_sheets.isEmpty())
            throw refused(m_path, QStringLiteral("its workbook names no sheet."));
        for (const Entry &e : m_sheets)
            if (e.at < 0 || e.at >= m_stream->size())
                throw broken(m_path, QStringLiteral("its sheet %1 lies past the end of the workbook").arg(e.name));
    }
};

// The rows of a sheet. Its cells come row by row, left to right; a row is handed out when the
// first cell of a later row (or the sheet's end) arrives.
class XlsRows final : public SheetRows
{
public:
    XlsRows(XlsWorkbook &book, int sheet) : m_book(book)
    {
        m_book.m_stream->seek(book.m_sheets.at(sheet).at);
        m_book.expectBof(0x0010);
    }
    int progress() const override
    {
        const qint64 size = m_book.m_stream->size();
        return size > 0 ? int(m_book.m_stream->position() * 1000 / size) : -1;
    }

private:
    struct Cell
    {
        int row = -1, column = 0;
        QString value;
        QString error;   // a cell holding an error: its name, the value empty
    };

    TextLines::Status readRow(QStringList &pieces) override
    {
        pieces.clear();
        m_errors.clear();
        int row = -1;
        while (true) {
            if (m_next >= m_cells.size()) {
                m_cells.clear();
                m_next = 0;
                Record r;
                if (m_ended || !m_book.m_stream->next(r) || r.type == kEof) {
                    m_ended = true;
                    break;
                }
                readCells(r);
                continue;
            }
            const Cell &cell = m_cells.at(m_next);
            if (row >= 0 && cell.row != row) {
                if (cell.row < row)
                    throw refused(m_book.m_path, QStringLiteral("the cells of its sheet are out of order (row %1 after row %2).")
                                                     .arg(cell.row + 1)
                                                     .arg(row + 1));
                if (!allEmpty(pieces)) {
                    m_row = row + 1;
                    return TextLines::Status::Line;
                }
                pieces.clear();
                m_errors.clear();
            }
            row = cell.row;
            if (!cell.error.isEmpty())
                m_errors.append({cell.column, cell.error});
            else
                putCell(pieces, cell.column, cell.value);
            ++m_next;
        }
        m_row = row + 1;
        return allEmpty(pieces) ? TextLines::Status::End : TextLines::Status::Line;
    }

    QString number(int style, double v) const
    {
        const bool date = style >= 0 && size_t(style) < m_book.m_dateStyles.size() && m_book.m_dateStyles.at(size_t(style));
        return date ? serialDate(v, m_book.m_1904) : shownNumber(v);
    }

    void checkColumn(int row, int column) const
    {
        if (column >= 256)
            throw refused(m_book.m_path, QStringLiteral("a cell (row %1, column %2) is past a sheet's bounds.").arg(row + 1).arg(column + 1));
    }

    // The cells a record holds, added to those to place; none for a record that holds none (or
    // whose value comes in a later record: a formula's text).
    void readCells(const Record &r)
    {
        Fields f(r, m_book.m_path);
        Cell cell;
        const auto where = [&] {
            cell.row = f.u16();
            cell.column = f.u16();
            checkColumn(cell.row, cell.column);
            return int(f.u16());
        };
        switch (r.type) {
        case kLabelSst: {
            where();
            const quint32 index = f.u32();
            if (!m_book.m_hasShared)
                throw refused(m_book.m_path, QStringLiteral("its table of shared texts is missing."));
            if (index >= quint32(m_book.m_shared.size()))
                throw refused(m_book.m_path, QStringLiteral("a cell names text %1 of its shared texts, which hold %2: the table is cut short.")
                                                 .arg(index)
                                                 .arg(m_book.m_shared.size()));
            cell.value = m_book.m_shared.at(qsizetype(index));
            break;
        }
        case kLabel:
        case kRString:
            where();
            cell.value = f.text(2);
            break;
        case kNumber: {
            const int style = where();
            cell.value = number(style, f.f64());
            break;
        }
        case kRk: {
            const int style = where();
            cell.value = number(style, rkNumber(f.u32()));
            break;
        }
        case kMulRk: {
            // Several numbers side by side in one row, the last column after them.
            const int row = f.u16();
            int column = f.u16();
            for (qsizetype i = 0; i < (r.data.size() - 6) / 6; ++i, ++column) {
                checkColumn(row, column);
                const int style = f.u16();
                m_cells.append({row, column, number(style, rkNumber(f.u32())), QString()});
            }
            return;
        }
        case kBoolErr: {
            where();
            const quint8 value = f.u8();
            if (f.u8())
                cell.error = errorName(value);
            else
                cell.value = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            break;
        }
        case kFormula: {
            // The saved result, never the formula: a number, or (marked by 0xFFFF in its last two
            // bytes) a text in the STRING record that follows, a boolean, an error or nothing.
            const int style = where();
            const QByteArray result = r.data.mid(6, 8);
            if (result.size() < 8)
                throw broken(m_book.m_path, QStringLiteral("a record is shorter than what it holds"));
            if (u16(result.constData() + 6) != 0xFFFF) {
                cell.value = number(style, f.f64());
                break;
            }
            switch (quint8(result.at(0))) {
            case 0:
                m_formulaText = cell;
                return;
            case 1:
                cell.value = result.at(2) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                break;
            case 2:
                cell.error = errorName(quint8(result.at(2)));
                break;
            default:
                return;   // an empty text
            }
            break;
        }
        case kString:
            if (m_formulaText.row < 0)
                return;
            cell = m_formulaText;
            m_formulaText.row = -1;
            cell.value = f.text(2);
            break;
        default:
            return;
        }
        m_cells.append(cell);
    }

    XlsWorkbook &m_book;
    QList<Cell> m_cells;   // read from the last record, not yet placed
    qsizetype m_next = 0;
    Cell m_formulaText;    // a formula whose text result is in the next STRING record
    bool m_ended = false;
};

std::unique_ptr<Workbook::Rows> XlsWorkbook::rows(int sheet)
{
    checkSheet(m_path, sheet, m_sheets.size());
    return std::make_unique<XlsRows>(*this, sheet);
}

} // namespace

Workbook::Kind compoundFileKind(const QString &path)
{
    try {
        CompoundFile file(path);
        if (file.find(QStringLiteral("EncryptedPackage")) || file.find(QStringLiteral("EncryptionInfo")))
            return Workbook::Kind::Protected;
        if (file.find(QStringLiteral("Workbook")) || file.find(QStringLiteral("Book")))
            return Workbook::Kind::Xls;
        return Workbook::Kind::NotASpreadsheet;
    } catch (const Failure &) {
        return Workbook::Kind::Xls;   // a broken one: opening it says how
    }
}

std::unique_ptr<Workbook> openXls(const QString &path)
{
    return std::make_unique<XlsWorkbook>(path);
}

} // namespace tavro::sheetcells
