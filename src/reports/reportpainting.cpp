// The report's painting: a page on a printer, a picture or a PDF file.

#include "reports/reportdocument.h"
#include "reports/reportdocument_p.h"

#include "base/wholefile.h"
#include "data/connection.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <optional>
#include <sqlite3.h>

namespace tavro {

using namespace report;

void ReportDocument::paintPage(QPainter &painter, int page) const
{
    if (page < 0 || page >= m_pages->size())
        return;
    QPaintDevice *device = painter.device();
    const double kx = device->logicalDpiX() / 72.0, ky = device->logicalDpiY() / 72.0;
    const Metrics m(m_report, pageLayout());
    const auto X = [kx](double points) { return points * kx; };
    const auto Y = [ky](double points) { return points * ky; };

    const QString family = QStringLiteral("Sans Serif");
    QFont body(family);
    body.setPointSizeF(m_report.fontSize);
    // Plain glyphs: no ligatures, so the words of a PDF can be found and copied as typed (and
    // drawing is faster).
    body.setStyleStrategy(QFont::PreferNoShaping);
    QFont bold = body;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(m_report.fontSize + 7);
    QFont group = bold;
    group.setPointSizeF(m_report.fontSize + 1.5);

    painter.save();
    painter.setPen(Qt::black);
    QPen rule(Qt::black);
    rule.setWidthF(Y(0.6));

    // Text in a box of the page, in points: clipped with an ellipsis when it does not fit.
    // Measured once a page: a page has hundreds of cells and four fonts.
    const QFontMetricsF bodyFm(body, device), boldFm(bold, device), titleFm(title, device), groupFm(group, device);
    const auto draw = [&](const QFont &font, const QFontMetricsF &fm, const QString &text, double left, double width, double top,
                          double height, Qt::Alignment align) {
        if (text.isEmpty())
            return;
        painter.setFont(font);
        const double room = X(width - 2 * kInset);
        // Never more than could fit (the narrowest glyph is not a fifth of the average one) is
        // measured, whatever the text's length.
        const qsizetype fits = qsizetype(room / std::max(0.1, fm.averageCharWidth() * 0.2)) + 2;
        QString shown = text.size() > fits ? text.left(fits) : text;
        // Most cells are short: measure only the ones that could be too wide.
        const double widest = fm.averageCharWidth() * 2.2;
        double advance = -1;
        if (shown.size() * widest > room) {
            advance = fm.horizontalAdvance(shown);
            if (advance > room) {
                shown = fm.elidedText(shown, Qt::ElideRight, room);
                advance = -1;
            }
        }
        double x = X(left + kInset);
        if (align != Qt::AlignLeft) {
            if (advance < 0)
                advance = fm.horizontalAdvance(shown);
            x = align == Qt::AlignRight ? X(left + width - kInset) - advance : X(left) + (X(width) - advance) / 2;
        }
        const double baseline = Y(top) + (Y(height) - fm.height()) / 2 + fm.ascent();
        painter.drawText(QPointF(x, baseline), shown);
    };
    const auto pageText = [&](const QString &text) {
        return expand(text, [&](const Placeholder &p) -> std::optional<QString> {
            if (p.name.compare(QLatin1String("page"), Qt::CaseInsensitive) == 0)
                return QString::number(page + 1);
            if (p.name.compare(QLatin1String("pages"), Qt::CaseInsensitive) == 0)
                return QString::number(m_pages->size());
            return std::nullopt;
        });
    };
    const double printable = m.width - 2 * kMargin;

    // Page header: the title, the header line, the column captions over a rule.
    double y = kMargin;
    draw(title, titleFm, m_report.title, kMargin, printable, y, m.titleHeight, Qt::AlignHCenter);
    y += m.titleHeight;
    const Qt::Alignment slotAlign[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i)
        draw(body, bodyFm, pageText(m_slots[i]), kMargin, printable, y, m.slotHeight, slotAlign[i]);
    y += m.slotHeight;
    for (int c = 0; c < m_report.columns.size(); ++c)
        draw(bold, boldFm, m_report.columns[c].caption, m.columnX[c], m.columnWidth[c], y, m.captionHeight,
             m_report.columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft);
    painter.setPen(rule);
    painter.drawLine(QPointF(X(kMargin), Y(m.bodyTop - 1)), QPointF(X(m.width - kMargin), Y(m.bodyTop - 1)));
    painter.setPen(Qt::black);

    QList<int> shownFields;
    for (const ReportColumn &c : m_report.columns)
        shownFields.append(fieldIndex(c.field));
    y = m.bodyTop;
    for (const Item &item : m_pages->at(page).items) {
        switch (item.kind) {
        case Item::GroupHeader:
            draw(group, groupFm, item.text, kMargin + item.level * 12, printable - item.level * 12, y + m.groupLine * 0.2,
                 m.groupLine * 0.8, Qt::AlignLeft);
            break;
        case Item::Rows: {
            Statement rows(rowsDatabase(), "SELECT * FROM temp.report_rows WHERE rowid > ? ORDER BY rowid LIMIT ?");
            sqlite3_bind_int64(rows.get(), 1, item.first);
            sqlite3_bind_int64(rows.get(), 2, item.count);
            double rowY = y;
            while (sqlite3_step(rows.get()) == SQLITE_ROW) {
                for (int c = 0; c < m_report.columns.size(); ++c) {
                    const ReportColumn &column = m_report.columns[c];
                    draw(body, bodyFm, formatValue(columnValue(rows.get(), shownFields[c]), column.format), m.columnX[c],
                         m.columnWidth[c], rowY, m.line, column.alignRight ? Qt::AlignRight : Qt::AlignLeft);
                }
                rowY += m.line;
            }
            break;
        }
        case Item::Footer: {
            // Figures sit at the right of their columns; the words take the room left of the first.
            const double top = item.rule ? y + m.line * 0.4 : y;
            double wordsEnd = m.width - kMargin;
            for (int c = 0; c < item.cells.size(); ++c) {
                if (item.cells[c].isEmpty())
                    continue;
                const double right = m.columnX[c] + m.columnWidth[c] - kInset;
                wordsEnd = std::min(wordsEnd, right - boldFm.horizontalAdvance(item.cells[c]) / kx - 2 * kInset);
                if (item.rule) {
                    painter.setPen(rule);
                    painter.drawLine(QPointF(X(m.columnX[c] + kInset), Y(y + m.line * 0.25)), QPointF(X(right), Y(y + m.line * 0.25)));
                    painter.setPen(Qt::black);
                }
                draw(bold, boldFm, item.cells[c], m.columnX[c], m.columnWidth[c], top, m.line, Qt::AlignRight);
            }
            const double left = kMargin + item.level * 12;
            draw(bold, boldFm, item.text, left, std::max(wordsEnd - left, 20.0), top, m.line, Qt::AlignLeft);
            break;
        }
        }
        y += item.height(m);
    }

    // Page footer.
    const double footTop = m.height - kMargin - m.footHeight;
    painter.setPen(rule);
    painter.drawLine(QPointF(X(kMargin), Y(footTop + 2)), QPointF(X(m.width - kMargin), Y(footTop + 2)));
    painter.setPen(Qt::black);
    for (int i = 0; i < 3; ++i)
        draw(body, bodyFm, pageText(m_slots[3 + i]), kMargin, printable, footTop + 3, m.footHeight - 3, slotAlign[i]);
    painter.restore();
}

} // namespace tavro
