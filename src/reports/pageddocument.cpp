// What every kind of paged document does alike: pages painted in a row, as a picture, or into
// a PDF file written whole.

#include "reports/pageddocument.h"

#include "base/errors.h"
#include "base/wholefile.h"
#include "data/serverlink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace tavro {

namespace {
// Progress is reported at most once per this many milliseconds while pages are painted, and always
// after the last page.
constexpr int kTickMs = 50;
}

// A server address yields the last segment of its URL path (a path ending in "/stock" gives
// "stock"). Anything else yields the file name of the path.
QString PagedDocument::catalogueName() const
{
    const QString path = cataloguePath();
    if (ServerLink::isServerAddress(path))
        return QUrl(path).path().section(QLatin1Char('/'), -1);
    return QFileInfo(path).fileName();
}

bool PagedDocument::paintPages(QPainter &painter, QPagedPaintDevice &device, int from, int to, const Progress &progress) const
{
    // The range is clamped to the document. If from ends up past to, nothing is painted, progress
    // is never called, and the result is true.
    from = std::max(from, 0);
    to = std::min(to, pageCount() - 1);
    QElapsedTimer clock;
    clock.start();
    for (int page = from; page <= to; ++page) {
        // The device is already on its first page once the painter has begun, so a new page is
        // started only between pages. Starting one before the first page would leave a blank one.
        if (page > from)
            device.newPage();
        paintPage(painter, page);
        // For pages 2 to 5 the callback gets done/total counts of 1..4 out of 4, and the final
        // call is always (4, 4).
        if (progress && (clock.elapsed() >= kTickMs || page == to)) {
            clock.restart();
            if (!progress(page - from + 1, to - from + 1))
                return false;
        }
    }
    return true;
}

QImage PagedDocument::pageImage(int page, double dotsPerInch) const
{
    const QRectF points = pageLayout().fullRectPoints();
    // Page points are converted to pixels at 72 points per inch: Letter (612 × 792 points) at 96
    // dpi gives 816 × 1056 pixels.
    QImage image(int(points.width() / 72 * dotsPerInch), int(points.height() / 72 * dotsPerInch), QImage::Format_RGB32);
    // 96 dpi is stored as lround(96 / 0.0254) = 3780 dots per metre.
    image.setDotsPerMeterX(int(std::lround(dotsPerInch / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dotsPerInch / 0.0254)));
    // A new QImage's pixels are not set, so the page is painted over white.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintPage(painter, page);
    return image;
}

bool PagedDocument::writePdf(const QString &path, const Progress &progress) const
{
    WholeFile file(path);
    bool done = false;
    {
        // The writer and painter live in this inner scope, so the PDF is finished into the file's
        // device before commit runs.
        QPdfWriter writer(file.device());
        writer.setPageLayout(pageLayout());
        writer.setTitle(title());
        writer.setCreator(QStringLiteral("Tavro"));
        // 600 device units per inch: paintPage works at the resolution of the device it is given.
        writer.setResolution(600);
        QPainter painter;
        if (!painter.begin(&writer))
            throw Failure(ErrorNo::InvalidProcedureCall, QStringLiteral("The file %1 could not be written.").arg(path));
        done = paintPages(painter, writer, 0, pageCount() - 1, progress);
        painter.end();
    }
    if (!done)
        return false;   // the partial file goes with `file`
    // Commit happens only after every page has been painted without a stop.
    file.commit();
    return true;
}

} // namespace tavro
