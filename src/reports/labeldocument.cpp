// Labels: the products' fields read from the catalogue (a file or a server), then painted on
// demand, label by label, in millimetres of the sheet.

#include "reports/labeldocument.h"
#include "reports/reportdocument_p.h"

#include "data/connection.h"
#include "data/statement.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <algorithm>

namespace tavro {

using namespace report;

LabelDocument::LabelDocument(LabelTemplate sheet, QString templatePath)
    : m_sheet(std::move(sheet)), m_templatePath(std::move(templatePath))
{
    // The order of these fields is the order of each Label's values and of the query's columns
    // after PID.
    m_fields = m_sheet.fields();
}

bool LabelDocument::prepare(const QString &cataloguePath, const QList<Wanted> &wanted, int startAt, const Progress &progress)
{
    m_cataloguePath = cataloguePath;
    // m_skip counts the unused places before the first label. startAt below 1 becomes 1 and above
    // perPage becomes perPage; with 30 a sheet, startAt 7 gives m_skip 6.
    m_skip = std::clamp(startAt, 1, m_sheet.perPage()) - 1;
    qint64 total = 0;
    // Negative copies count as none, and the total is kept in qint64 so large copy counts do not
    // overflow int.
    for (const Wanted &w : wanted)
        total += std::max(0, w.copies);
    // This limit is checked from the copies asked for, before the catalogue is opened.
    if (total > kMostLabels)
        fail(QStringLiteral("That would be %1 labels; a run prints at most %2. Choose fewer products or fewer labels of each.")
                 .arg(total)
                 .arg(kMostLabels));

    Connection c;
    try {
        c.open(cataloguePath);
    } catch (const Failure &f) {
        // The failure keeps its number, but its text now names the template and the catalogue.
        throw Failure(f.number(), QStringLiteral("The labels %1 could not read the catalogue %2: %3").arg(m_sheet.title, cataloguePath, f.description()));
    }
    const QString doing = QStringLiteral("reading the products for the labels");
    QStringList columns;
    {
        // WHERE 1 = 0 returns no rows, only the column names. The braces close this statement
        // before the real reads run.
        StatementRun probe(c, QStringLiteral("SELECT * FROM Products WHERE 1 = 0"), {}, doing);
        columns = probe.columnNames();
    }
    QStringList select{QStringLiteral("PID")};
    for (const QString &f : std::as_const(m_fields)) {
        // Fields are matched without regard to case, but the query quotes the catalogue's own
        // spelling of the name.
        const auto it = std::find_if(columns.begin(), columns.end(), [&](const QString &col) { return col.compare(f, Qt::CaseInsensitive) == 0; });
        if (it == columns.end())
            fail(QStringLiteral("The label template %1 does not match the catalogue %2: it names the field %3, which Products does not have.")
                     .arg(m_templatePath, cataloguePath, f));
        select.append(quoteName(*it));
    }
    // When several barcode items name fields, the last match wins. -1 means no label gets a code.
    m_barcodeField = -1;
    for (const LabelItem &item : m_sheet.items)
        if (!item.barcode.isEmpty())
            for (int i = 0; i < m_fields.size(); ++i)
                if (m_fields.at(i).compare(item.barcode, Qt::CaseInsensitive) == 0)
                    m_barcodeField = i;

    // The products in pieces of a few hundred, by their numbers (which are only numbers).
    QHash<qint64, QVariantList> found;
    QList<qint64> pids;
    for (const Wanted &w : wanted)
        if (w.copies > 0 && !found.contains(w.pid)) {
            // Each PID is read once, however often it is wanted. Its empty entry stays empty when
            // the catalogue has no such product, and that marks it missing below.
            found.insert(w.pid, {});
            pids.append(w.pid);
        }
    // Pieces of 500 keep each IN list to a bounded length.
    constexpr int kPiece = 500;
    for (qsizetype from = 0; from < pids.size(); from += kPiece) {
        QStringList numbers;
        for (qsizetype i = from; i < std::min<qsizetype>(pids.size(), from + kPiece); ++i)
            numbers.append(QString::number(pids.at(i)));
        StatementRun rows(c, QStringLiteral("SELECT %1 FROM Products WHERE PID IN (%2)").arg(select.join(QLatin1Char(',')), numbers.join(QLatin1Char(','))),
                          {}, doing);
        while (rows.next()) {
            QVariantList values;
            // Column 0 is PID, so the values start at 1, in m_fields order.
            for (int i = 1; i <= m_fields.size(); ++i)
                values.append(rows.value(i));
            found[rows.value(0).toLongLong()] = values;
        }
        // The count passed can pass the total on the last piece; with 1200 PIDs it reports 500,
        // 1000 and 1500. A false from progress stops here, before the labels are rebuilt.
        if (progress && !progress(from + kPiece, pids.size()))
            return false;
    }

    // Everything the pages are built from is reset, so prepare can run again.
    m_products.clear();
    m_before.clear();
    m_labels = 0;
    m_notes.clear();
    int missing = 0;
    QStringList fellBack, noCode;
    for (const Wanted &w : wanted) {
        if (w.copies <= 0)
            continue;
        // Every wanted PID with copies was inserted above, so this finds an entry. A PID wanted
        // twice gets two Labels with the same values.
        const QVariantList &values = found[w.pid];
        if (values.isEmpty()) {
            ++missing;
            continue;
        }
        Label label;
        label.values = values;
        if (m_barcodeField >= 0) {
            const QString stockNo = values.at(m_barcodeField).toString();
            label.code = Barcode::forStockNumber(stockNo);
            // Each list stops at 1000 entries, so the counts in the notes never go above 1000.
            if (label.code.looksLikeRetailCode && fellBack.size() < 1000)
                fellBack.append(stockNo.trimmed());
            if (label.code.kind == Barcode::Kind::None && noCode.size() < 1000)
                noCode.append(label.code.problem);
        }
        // m_before holds running totals. Copies of 3 then 2 give m_before {0, 3} and m_labels 5.
        m_before.push_back(m_labels);
        m_labels += w.copies;
        m_products.append(label);
    }
    const auto some = [](const QStringList &list) {
        // At most the first five entries are named, followed by ", ..." when there are more.
        return list.size() <= 5 ? list.join(QStringLiteral(", ")) : list.mid(0, 5).join(QStringLiteral(", ")) + QStringLiteral(", ...");
    };
    if (missing > 0)
        m_notes.append(QStringLiteral("%1 of the products asked for %2 no longer in the catalogue and got no label.")
                           .arg(missing)
                           .arg(missing == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    if (!fellBack.isEmpty())
        m_notes.append(QStringLiteral("%1 stock %2 (%3) %4 like an EAN-13 or UPC-A number but %5 check digit is wrong: %6 printed as Code 128 "
                                      "of the stock number instead.")
                           .arg(fellBack.size())
                           .arg(fellBack.size() == 1 ? QStringLiteral("number") : QStringLiteral("numbers"), some(fellBack),
                                fellBack.size() == 1 ? QStringLiteral("looks") : QStringLiteral("look"),
                                fellBack.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                                fellBack.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are")));
    if (!noCode.isEmpty())
        m_notes.append(QStringLiteral("%1 %2 no barcode: %3.")
                           .arg(noCode.size())
                           .arg(noCode.size() == 1 ? QStringLiteral("label has") : QStringLiteral("labels have"), some(noCode)));
    return true;
}

int LabelDocument::pageCount() const
{
    const qint64 places = m_skip + m_labels;
    // Rounds up, and gives at least one page even with no labels. With 30 a sheet, m_skip 6 and 50
    // labels, the 56 places need 2 pages.
    return int(std::max<qint64>(1, (places + m_sheet.perPage() - 1) / m_sheet.perPage()));
}

QPageLayout LabelDocument::pageLayout() const
{
    if (m_sheet.pageSize == QLatin1String("A4"))
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    if (m_sheet.pageSize == QLatin1String("Letter"))
        return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF());
    // Any other size is a roll of the template's millimetres; ExactMatch keeps Qt from snapping it
    // to a nearby standard size. There are no margins because labelBox measures from the sheet's
    // edge.
    const QPageSize roll(QSizeF(m_sheet.pageWidth, m_sheet.pageHeight), QPageSize::Millimeter, QStringLiteral("Label roll"), QPageSize::ExactMatch);
    return QPageLayout(roll, QPageLayout::Portrait, QMarginsF());
}

QRectF LabelDocument::labelBox(int n) const
{
    const int within = n % m_sheet.perPage();
    // Places are counted across, then down. With 3 across, place 7 is column 1, row 2.
    const int column = within % m_sheet.across, row = within / m_sheet.across;
    return QRectF(m_sheet.left + column * (m_sheet.labelWidth + m_sheet.gapAcross), m_sheet.top + row * (m_sheet.labelHeight + m_sheet.gapDown),
                  m_sheet.labelWidth, m_sheet.labelHeight);
}

void LabelDocument::paintPage(QPainter &painter, int page) const
{
    if (page < 0 || page >= pageCount() || m_products.isEmpty())
        return;
    // Template millimetres become device units through the logical DPI; 300 dpi gives about 11.81
    // a millimetre.
    const double dotsPerMm = painter.device()->logicalDpiX() / 25.4;
    // Each item's font, measured once a page.
    QList<QFont> fonts;
    QList<QFontMetricsF> metrics;
    // fonts and metrics share the items' indexes. Measuring against the painter's device makes
    // widths match the output.
    for (const LabelItem &item : m_sheet.items) {
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSizeF(item.fontSize);
        font.setBold(item.bold);
        font.setStyleStrategy(QFont::PreferNoShaping);
        fonts.append(font);
        metrics.append(QFontMetricsF(font, painter.device()));
    }
    painter.setPen(Qt::black);
    const qint64 first = qint64(page) * m_sheet.perPage();
    for (int n = 0; n < m_sheet.perPage(); ++n) {
        // On the first page, the first m_skip places come out negative and stay blank; m_skip is
        // below perPage, so later pages have no such places.
        const qint64 label = first + n - m_skip;
        if (label < 0)
            continue;
        if (label >= m_labels)
            break;
        // The product whose labels this one is among.
        const auto it = std::upper_bound(m_before.begin(), m_before.end(), label);
        const Label &product = m_products.at(qsizetype(it - m_before.begin()) - 1);
        const QRectF box = labelBox(n);
        paintLabel(painter, product, QRectF(box.x() * dotsPerMm, box.y() * dotsPerMm, box.width() * dotsPerMm, box.height() * dotsPerMm),
                   dotsPerMm, fonts, metrics);
    }
}

void LabelDocument::paintLabel(QPainter &painter, const Label &label, const QRectF &box, double dotsPerMm, const QList<QFont> &fonts,
                               const QList<QFontMetricsF> &metrics) const
{
    for (int at = 0; at < m_sheet.items.size(); ++at) {
        const LabelItem &item = m_sheet.items.at(at);
        // Item positions are millimetres within the label, turned into device units from the
        // label's corner.
        const QRectF r(box.x() + item.x * dotsPerMm, box.y() + item.y * dotsPerMm, item.width * dotsPerMm, item.height * dotsPerMm);
        if (!item.barcode.isEmpty()) {
            // A barcode item draws only the code. A product without a code leaves the place empty,
            // because paint draws nothing for Kind::None.
            label.code.paint(painter, r);
            continue;
        }
        // Placeholder names are matched to the fields without regard to case. A name that is not a
        // field gives nullopt, and expand handles it.
        const QString text = expand(item.text, [&](const Placeholder &p) -> std::optional<QString> {
            for (int i = 0; i < m_fields.size(); ++i)
                if (m_fields.at(i).compare(p.name, Qt::CaseInsensitive) == 0) {
                    bool known = true;
                    const ReportFormat format = p.format.isEmpty() ? ReportFormat::Text : reportFormatNamed(p.format, &known);
                    return formatValue(label.values.at(i), format);
                }
            return std::nullopt;
        });
        // An item whose text comes out empty draws nothing.
        if (text.isEmpty())
            continue;
        painter.setFont(fonts.at(at));
        // As many lines as the box holds, the last cut short with an ellipsis.
        const QFontMetricsF &fm = metrics.at(at);
        // At least one line is drawn, even when the box is shorter than a line.
        const int lines = std::max(1, int(r.height() / fm.lineSpacing()));
        QStringList shown;
        // At most 200 characters a line are kept. simplified turns runs of spaces and line breaks
        // into single spaces, so breaks in the field do not carry over.
        QString rest = text.left(lines * 200).simplified();
        for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
            const bool fits = fm.horizontalAdvance(rest) <= r.width();
            // The last line that fits in the box takes all the rest, shortened with an ellipsis.
            if (fits || line == lines - 1) {
                shown.append(fits ? rest : fm.elidedText(rest, Qt::ElideRight, r.width()));
                break;
            }
            // The longest run of words that fits; a word longer than the line is cut.
            qsizetype cut = rest.size();
            while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > r.width()) {
                const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
                // The cut falls back to the previous space. When there is none, or the space is at
                // index 0, the cut drops one character at a time.
                cut = space > 0 ? space : cut - 1;
            }
            // At least one character goes on each line, so the loop moves on even when a single
            // character is wider than the box.
            cut = std::max<qsizetype>(cut, 1);
            shown.append(rest.left(cut));
            rest = rest.mid(cut).trimmed();
        }
        double y = r.top();
        for (const QString &line : std::as_const(shown)) {
            // Each line gets its own strip one line spacing tall, using the item's horizontal
            // alignment and centred vertically in the strip.
            painter.drawText(QRectF(r.left(), y, r.width(), fm.lineSpacing()), int(item.align | Qt::AlignVCenter), line);
            y += fm.lineSpacing();
        }
    }
}

} // namespace tavro
