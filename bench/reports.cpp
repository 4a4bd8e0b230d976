// Reports, the re-order list and label sheets.
#include "benchcommon.h"

namespace measure {

// The Cost 1 price list of 100,000 products written to a PDF by the report engine, against the
// least any report must do: the same rows read with raw SQLite in the same order and painted as
// plain text lines, one per product, onto the same Letter pages with QPainter.
void benchReport(const QString &path, const QString &folder)
{
    const QString rpt = QStringLiteral(TAVRO_SOURCE_DIR "/resources/reports/cost1.rpt");
    const QString ours = folder + QStringLiteral("/ours.pdf"), plain = folder + QStringLiteral("/plain.pdf");
    int pages = 0;
    const auto runOurs = [&] {
        ReportDocument doc(ReportTemplate::load(rpt), rpt);
        doc.prepare({{4, path}});
        doc.writePdf(ours);
        pages = doc.pageCount();
    };
    int plainPages = 0;
    const auto runPlain = [&] {
        Raw raw(path);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw.db(),
                           "SELECT Catagory, StockNo, ProdName, Packaging, PageNo, Cost1 FROM Products "
                           "WHERE Disco = 0 OR Disco IS NULL ORDER BY Catagory, StockNo",
                           -1, &st, nullptr);
        QPdfWriter writer(plain);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setResolution(600);
        QPainter painter(&writer);
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSizeF(9);
        painter.setFont(font);
        const double k = writer.logicalDpiY() / 72.0, line = 9 * 1.45 * k, top = 36 * k, bottom = (792 - 36) * k;
        double y = top;
        plainPages = 1;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QString text;
            for (int c = 0; c < 6; ++c) {
                const unsigned char *t = sqlite3_column_text(st, c);
                text += QString::fromUtf8(reinterpret_cast<const char *>(t ? t : reinterpret_cast<const unsigned char *>(""))) + QLatin1Char(' ');
            }
            if (y + line > bottom) {
                writer.newPage();
                ++plainPages;
                y = top;
            }
            painter.drawText(QPointF(36 * k, y + line), text);
            y += line;
        }
        painter.end();
        sqlite3_finalize(st);
    };
    // Peaks first, each run in turn after a reset: ours goes first, into a process that has not
    // yet grown for this work.
    resetPeak();
    double before = statusMb("VmRSS:");
    runOurs();
    const double oursPeak = statusMb("VmHWM:") - before;
    resetPeak();
    before = statusMb("VmRSS:");
    runPlain();
    const double plainPeak = statusMb("VmHWM:") - before;
    const auto [o, b] = bench::compare(3, runOurs, runPlain);
    bench::report("report_cost1_100k", o, b);
    std::printf("report_cost1_100k_memory peak_added_mb_ours=%.1f peak_added_mb_baseline=%.1f pages_ours=%d pages_baseline=%d "
                "pdf_mb_ours=%.1f pdf_mb_baseline=%.1f\n",
                oursPeak, plainPeak, pages, plainPages, QFileInfo(ours).size() / 1048576.0, QFileInfo(plain).size() / 1048576.0);
    std::fflush(stdout);
}

// The Re-Order window filled at 100,000 products of which 5% run low (their lines, the
// suppliers' totals, the tree) against raw SQLite reading the same rows.
void benchReorder(const QString &path, const QString &folder)
{
    const QString work = folder + QStringLiteral("/reorder.db");
    QFile::remove(work);
    QFile::copy(path, work);
    {
        Raw raw(work);
        sqlite3_exec(raw.db(), "UPDATE Products SET Orderable = 1, ReOrder = CASE WHEN PID % 20 = 0 THEN Inventory + 2 ELSE 0 END", nullptr,
                     nullptr, nullptr);
    }
    tavro::DialogPrompts prompts;
    AppValues values;
    values.prompts = &prompts;
    values.databasePath = work;
    // Each window goes after its turn, outside the time, as a closed window does.
    std::unique_ptr<ReorderWindow> window;
    const auto [o, b] = bench::compare(5, [&] {
        window = std::make_unique<ReorderWindow>(values);
        g_sink += window->grdReorder->topLevelItemCount();
    }, [&] {
        Raw raw(work);
        g_sink += raw.run("SELECT PID, StockNo, ProdName, Packaging, Supplier, coalesce(Inventory, 0), coalesce(OnOrder, 0), ReOrder, "
                          "coalesce(MinOrdW, 0), coalesce(Cost1, 0) FROM Products WHERE ReOrder > 0 AND coalesce(Inventory, 0) + "
                          "coalesce(OnOrder, 0) <= ReOrder AND (Disco = 0 OR Disco IS NULL) AND (Orderable <> 0 OR Orderable IS NULL) "
                          "ORDER BY Supplier, StockNo, PID");
    }, [&] { window.reset(); });
    bench::report("reorder_window_100k", o, b);
    QFile::remove(work);
}

// 1,000 labels of the Letter sheet to PDF (names, prices, stock numbers and a barcode each)
// against painting the same texts in the same places without barcodes.
void benchLabels(const QString &path, const QString &folder)
{
    const QString sheetPath = QStringLiteral(TAVRO_SOURCE_DIR "/resources/reports/labels-letter-3x10.rpt");
    const LabelTemplate sheet = LabelTemplate::load(sheetPath);
    QList<LabelDocument::Wanted> wanted;
    for (int pid = 1; pid <= 1000; ++pid)
        wanted.append({pid, 1});
    const QString ours = folder + QStringLiteral("/labels.pdf"), plain = folder + QStringLiteral("/labels-plain.pdf");
    const auto [o, b] = bench::compare(3, [&] {
        LabelDocument doc(sheet, sheetPath);
        doc.prepare(path, wanted, 1);
        doc.writePdf(ours);
        g_sink += doc.pageCount();
    }, [&] {
        // The sheet's texts (not its codes), each in its item's place and font, in a plain loop.
        QStringList fields;
        QList<const LabelItem *> texts;
        for (const LabelItem &item : sheet.items)
            if (!item.text.isEmpty()) {
                texts << &item;
                fields << item.text.mid(1).section(QLatin1Char('}'), 0, 0).section(QLatin1Char(':'), 0, 0);
            }
        Raw raw(path);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw.db(), ("SELECT " + fields.join(QLatin1Char(',')) + " FROM Products WHERE PID <= 1000 ORDER BY PID").toUtf8().constData(),
                           -1, &st, nullptr);
        QPdfWriter writer(plain);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(600);
        QPainter painter(&writer);
        const double mm = writer.logicalDpiX() / 25.4;
        QList<QFont> fonts;
        for (const LabelItem *item : texts) {
            QFont font(QStringLiteral("Sans Serif"));
            font.setPointSizeF(item->fontSize);
            font.setBold(item->bold);
            fonts << font;
        }
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (n > 0 && n % sheet.perPage() == 0)
                writer.newPage();
            const int at = n % sheet.perPage();
            const double x = sheet.left + (at % sheet.across) * (sheet.labelWidth + sheet.gapAcross);
            const double y = sheet.top + (at / sheet.across) * (sheet.labelHeight + sheet.gapDown);
            for (int i = 0; i < texts.size(); ++i) {
                const LabelItem &item = *texts.at(i);
                const QString text = item.text.contains(QLatin1String(":money"))
                    ? QStringLiteral("$%1").arg(sqlite3_column_double(st, i), 0, 'f', 2)
                    : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
                painter.setFont(fonts.at(i));
                painter.drawText(QRectF((x + item.x) * mm, (y + item.y) * mm, item.width * mm, item.height * mm),
                                 int(item.align | Qt::AlignVCenter), text);
            }
            ++n;
        }
        painter.end();
        sqlite3_finalize(st);
        g_sink += n;
    });
    bench::report("labels_pdf_1000", o, b);
}

} // namespace measure
