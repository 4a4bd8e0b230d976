/*
 * Shows a paged document one page at a time, with a tool bar for page navigation, zoom, printing
 * and PDF export. The constructor builds the tool bar, a scroll area whose label holds the page
 * image, and a status line, then draws the first page. Page changes, zoom changes and resizes
 * under a fitting zoom all lead to render(). render() asks the document for a page image at 96 dpi
 * times zoomFactor(), then updates the page box, the navigation actions and the status line. Print
 * and export keep their own handle on the document and watch the window through a QPointer, since
 * the window can be deleted while their dialogs and progress run.
 */
#include "reports/reportpreview.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/prompts.h"
#include "reports/pageddocument.h"
#include "reports/reportprogress.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The order is relied on: kFitPage, kFitWidth and kActualSize are indexes into this list, and
// every entry from index 2 on must end in '%', because zoomFactor() drops the last character and
// reads the rest as a number.
const char *const kZooms[] = {"Fit Page", "Fit Width", "50%", "75%", "100%", "125%", "150%", "200%"};
constexpr int kFitPage = 0, kFitWidth = 1, kActualSize = 4;
// Pixels per inch at 100%: a page point is 1/72 inch, so a 612-point-wide page is 816 pixels wide
// at 100%.
constexpr double kScreenDpi = 96;
} // namespace

ReportPreview::ReportPreview(std::unique_ptr<PagedDocument> document, AppValues &values, QWidget *parent)
    : QWidget(parent), m_document(std::move(document)), m_values(values)
{
    setObjectName(QStringLiteral("frmPreview"));
    // The window is deleted when closed, which is why the print and export code checks a QPointer
    // after each dialog or progress loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 - %2").arg(m_document->title(), m_document->catalogueName()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("tbPreview"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(m_bar);

    // Builds one tool bar command. The object name is what render() later looks up to enable or
    // disable the action. The tooltip shows the shortcut when there is one. The shortcut acts only
    // while focus is inside this preview.
    const auto command = [this](const char *name, const QString &caption, QStyle::StandardPixmap icon,
                                const QKeySequence &key, void (ReportPreview::*slot)()) {
        QAction *a = m_bar->addAction(style()->standardIcon(icon), caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(key.isEmpty() ? caption : QStringLiteral("%1 (%2)").arg(caption, key.toString(QKeySequence::NativeText)));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    command("cmdFirst", QStringLiteral("First"), QStyle::SP_MediaSkipBackward, QKeySequence(Qt::CTRL | Qt::Key_Home),
            &ReportPreview::firstPage);
    command("cmdPrevious", QStringLiteral("Previous"), QStyle::SP_ArrowLeft, QKeySequence(Qt::Key_PageUp),
            &ReportPreview::previousPage);
    auto *pageLabel = new QLabel(QStringLiteral(" &Page "), this);
    m_bar->addWidget(pageLabel);
    txtPage = new QSpinBox(this);
    txtPage->setObjectName(QStringLiteral("txtPage"));
    // A document with no pages still gets the range 1 to 1, so the spin box always has a valid
    // range.
    txtPage->setRange(1, std::max(1, m_document->pageCount()));
    // Without keyboard tracking, typing "12" does not jump to page 1 first; the value is taken
    // once on Enter or when focus leaves the box.
    txtPage->setKeyboardTracking(false);
    pageLabel->setBuddy(txtPage);
    m_bar->addWidget(txtPage);
    lblPages = new QLabel(QStringLiteral(" of %1 ").arg(m_document->pageCount()), this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    m_bar->addWidget(lblPages);
    // The spin box counts from 1 and showPage() counts from 0.
    connect(txtPage, &QSpinBox::valueChanged, this, [this](int page) { showPage(page - 1); });
    command("cmdNext", QStringLiteral("Next"), QStyle::SP_ArrowRight, QKeySequence(Qt::Key_PageDown), &ReportPreview::nextPage);
    command("cmdLast", QStringLiteral("Last"), QStyle::SP_MediaSkipForward, QKeySequence(Qt::CTRL | Qt::Key_End),
            &ReportPreview::lastPage);
    m_bar->addSeparator();
    auto *zoomLabel = new QLabel(QStringLiteral(" &Zoom "), this);
    m_bar->addWidget(zoomLabel);
    cboZoom = new QComboBox(this);
    cboZoom->setObjectName(QStringLiteral("cboZoom"));
    for (const char *z : kZooms)
        cboZoom->addItem(QString::fromLatin1(z));
    // Set before the signal is connected below: render() needs m_scroll, which does not exist yet
    // at this point.
    cboZoom->setCurrentIndex(kActualSize);
    zoomLabel->setBuddy(cboZoom);
    m_bar->addWidget(cboZoom);
    connect(cboZoom, &QComboBox::currentIndexChanged, this, &ReportPreview::zoomChanged);
    m_bar->addSeparator();
    command("cmdPrint", QStringLiteral("Print..."), QStyle::SP_FileDialogDetailedView, QKeySequence::Print, &ReportPreview::printReport);
    command("cmdExport", QStringLiteral("Export PDF..."), QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_E),
            &ReportPreview::exportPdf);
    m_bar->addSeparator();
    command("cmdClose", QStringLiteral("Close"), QStyle::SP_DialogCloseButton, QKeySequence(), &ReportPreview::close_);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPage"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_view = new QLabel(m_scroll);
    m_view->setObjectName(QStringLiteral("imgPage"));
    // These 8-pixel margins on each side are the 16 pixels that zoomFactor() keeps back from the
    // room.
    m_view->setContentsMargins(8, 8, 8, 8);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(lblStatus);

    resize(900, 1000);
    // Runs last because render() touches every widget built above.
    render();
}

ReportPreview::~ReportPreview() = default;

// After the window is shown, an MDI subwindow holding it is sized to the area's visible viewport.
// A preview shown any other way keeps its own size.
void ReportPreview::showIn(QWidget *owner, ReportPreview *preview)
{
    showChildWindow(owner, preview);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(preview->parentWidget()))
        if (auto *area = sub->mdiArea())
            sub->resize(area->viewport()->size());
}

void ReportPreview::close_()
{
    // The whole window goes, not only what is inside its frame.
    closeChildWindow(this);
}

void ReportPreview::setControlsVisible(bool visible)
{
    m_bar->setVisible(visible);
}

void ReportPreview::showPage(int page)
{
    // Out-of-range pages are pulled back into range. With 10 pages, 12 becomes 9 and -1 becomes 0;
    // with no pages, every value becomes 0.
    page = std::clamp(page, 0, std::max(0, m_document->pageCount() - 1));
    // The same page is redrawn only when no image has been drawn yet.
    if (page == m_page && !m_view->pixmap().isNull())
        return;
    m_page = page;
    render();
}

void ReportPreview::setZoom(const QString &zoom)
{
    // A text that matches no item leaves the index as it was, and the redraw below then uses the
    // current zoom.
    cboZoom->setCurrentText(zoom);
    render();
}

void ReportPreview::firstPage() { showPage(0); }
void ReportPreview::previousPage() { showPage(m_page - 1); }
void ReportPreview::nextPage() { showPage(m_page + 1); }
// With no pages this asks for -1, which showPage() clamps to 0.
void ReportPreview::lastPage() { showPage(m_document->pageCount() - 1); }

void ReportPreview::zoomChanged()
{
    render();
}

// The page size in points is turned into 96-dpi pixels. The room is the viewport less the 16-pixel
// label margins and a vertical scroll bar's width, whether or not a scroll bar is showing. Fit
// results are kept between 0.2 and 4.0. Example: a 595-point width is 793.75 px; with a 900-px
// viewport and a 17-px bar, the room is 867, so Fit Width gives about 1.09. A percentage such as
// "125%" becomes "125" and then 1.25.
double ReportPreview::zoomFactor() const
{
    const QRectF page = m_document->pageLayout().fullRectPoints();
    const double w = page.width() / 72 * kScreenDpi, h = page.height() / 72 * kScreenDpi;
    const QSize room = m_scroll->viewport()->size() - QSize(16 + m_scroll->verticalScrollBar()->sizeHint().width(), 16);
    switch (cboZoom->currentIndex()) {
    case kFitPage: return std::clamp(std::min(room.width() / w, room.height() / h), 0.2, 4.0);
    case kFitWidth: return std::clamp(room.width() / w, 0.2, 4.0);
    default: break;
    }
    return cboZoom->currentText().chopped(1).toDouble() / 100;
}

void ReportPreview::render()
{
    // The zoom is applied as resolution: at 150% the page is drawn at 144 dpi.
    const QImage image = m_document->pageImage(m_page, kScreenDpi * zoomFactor());
    m_view->setPixmap(QPixmap::fromImage(image));
    m_view->adjustSize();
    {
        // Blocked so that setting the value does not send valueChanged back into showPage() and
        // render().
        const QSignalBlocker block(txtPage);
        txtPage->setValue(m_page + 1);
    }
    for (const char *name : {"cmdFirst", "cmdPrevious"})
        if (auto *a = findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(m_page > 0);
    for (const char *name : {"cmdNext", "cmdLast"})
        if (auto *a = findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(m_page < m_document->pageCount() - 1);
    lblStatus->setText(QStringLiteral("Page %1 of %2   %3 %4 from %5")
                           .arg(m_page + 1)
                           .arg(m_document->pageCount())
                           .arg(m_document->rowCount())
                           .arg(m_document->rowsName())
                           .arg(m_document->cataloguePath()));
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the fitting zooms depend on the viewport size, so fixed percentages need no redraw.
    // cboZoom is null until the constructor has created it.
    if (cboZoom && (cboZoom->currentIndex() == kFitPage || cboZoom->currentIndex() == kFitWidth))
        render();
}

void ReportPreview::printReport()
{
    // The print dialog and the progress loop both process events. The window may close and be
    // deleted during either; the local shared_ptr keeps the document alive until printing ends.
    const QPointer<ReportPreview> self(this);
    const std::shared_ptr<PagedDocument> document = m_document;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(document->pageLayout());
    printer.setFullPage(true);
    printer.setDocName(document->title());
    // Held by QPointer and deleted here, because the dialog goes away with its parent if the
    // window closes while it is open.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, this);
    dialog->setMinMax(1, document->pageCount());
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog;
    if (!accepted || !self)
        return;
    // The dialog's pages count from 1. A range of 3 to 5 becomes pages 2 to 4 here; Current Page
    // prints only m_page; anything else prints all pages.
    int from = 0, to = document->pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page;
    }
    QPainter painter;
    // If the printer cannot start, the user is told and nothing is sent.
    if (!painter.begin(&printer)) {
        m_values.prompts->message(this, QStringLiteral("The printer could not be started, so nothing was printed."),
                                  Prompts::OkOnly | Prompts::Exclamation);
        return;
    }
    bool done = false;
    {
        // Scoped so that the progress window is destroyed before any status text or message that
        // follows.
        ReportProgress progress(this, QStringLiteral("Printing %1...").arg(document->title()), QStringLiteral("pages"));
        done = document->paintPages(painter, printer, from, to, progress.callback());
    }
    // After a cancel or a failed page, the job is aborted rather than finished.
    if (!done)
        printer.abort();
    painter.end();
    if (self)
        lblStatus->setText(done ? QStringLiteral("Sent %1 pages to the printer.").arg(to - from + 1)
                                : QStringLiteral("Printing cancelled."));
}

void ReportPreview::exportPdf()
{
    // The same guards as in printReport() apply: the file dialog and the progress loop can outlive
    // the window.
    const QPointer<ReportPreview> self(this);
    const std::shared_ptr<PagedDocument> document = m_document;
    // The suggested file sits in the catalogue's folder and is named after the report title.
    const QString suggested = QFileInfo(document->cataloguePath()).absolutePath() + QLatin1Char('/')
        + document->title() + QStringLiteral(".pdf");
    QString path = m_values.prompts->saveFileName(this, QStringLiteral("Export PDF"), suggested, QStringLiteral("PDF Files (*.pdf)"));
    if (!self || path.isEmpty())
        return;
    // A name with no suffix gets ".pdf": "sales" becomes "sales.pdf", while "sales.v2" is left as
    // it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        bool done = false;
        {
            ReportProgress progress(this, QStringLiteral("Writing %1...").arg(QFileInfo(path).fileName()), QStringLiteral("pages"));
            done = document->writePdf(path, progress.callback());
        }
        if (self)
            lblStatus->setText(done ? QStringLiteral("Exported %1 pages to %2").arg(document->pageCount()).arg(path)
                                    : QStringLiteral("Export cancelled: nothing was written."));
    } catch (const Failure &f) {
        if (self)
            m_values.prompts->message(this, f.description(), Prompts::OkOnly | Prompts::Exclamation);
    }
}

} // namespace tavro
