#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>

class QImage;
class QPainter;
class QPagedPaintDevice;

namespace tavro {

// Pages ready to be shown, printed or written to PDF: a report, or a sheet of labels. Pages
// are painted on demand, at the resolution of whatever they are painted on.
class PagedDocument
{
public:
    // Told how far the work is (total 0 while unknown); returns false to stop it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    virtual ~PagedDocument() = default;
    virtual QString title() const = 0;
    // The catalogue's name as the user knows it: a file's name, a server database's name.
    QString catalogueName() const;
    virtual QString cataloguePath() const = 0;
    virtual int pageCount() const = 0;
    // What the pages were made from (rows of a report, labels of a sheet), for the status line.
    virtual qint64 rowCount() const = 0;
    virtual QString rowsName() const { return QStringLiteral("rows"); }
    virtual QPageLayout pageLayout() const = 0;
    // Paints one page (0-based) onto whatever device the painter is on.
    virtual void paintPage(QPainter &painter, int page) const = 0;

    // Paints pages from..to (0-based, inclusive) onto a device the painter has begun on.
    bool paintPages(QPainter &painter, QPagedPaintDevice &device, int from, int to, const Progress &progress = {}) const;
    // One page as a picture at the given resolution (the preview's zoom).
    QImage pageImage(int page, double dotsPerInch) const;
    // Writes every page to a PDF file; the file appears only when it is complete.
    bool writePdf(const QString &path, const Progress &progress = {}) const;
};

} // namespace tavro
