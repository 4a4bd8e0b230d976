#pragma once

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace tavro {

class AppValues;
class PagedDocument;

// The preview of a report: one page at a time at the chosen zoom, with page navigation,
// Print and Export PDF. Pages are painted when they are shown, so a long report opens at once.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    ReportPreview(std::unique_ptr<PagedDocument> document, AppValues &values, QWidget *parent = nullptr);
    ~ReportPreview() override;

    const PagedDocument &document() const { return *m_document; }
    // Shows a preview as a window of the frame `owner` is in, filling its window area.
    static void showIn(QWidget *owner, ReportPreview *preview);
    // The tool bar with the page, zoom, print and export controls.
    void setControlsVisible(bool visible);
    int currentPage() const { return m_page; }   // 0-based
    void showPage(int page);
    // "Fit Page", "Fit Width" or a percentage such as "100%".
    void setZoom(const QString &zoom);

    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void printReport();
    void exportPdf();

    QLabel *lblStatus = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void zoomChanged();
    void close_();
    void render();
    double zoomFactor() const;

    // Shared with long work under way, which may outlive a window closed meanwhile.
    std::shared_ptr<PagedDocument> m_document;
    AppValues &m_values;
    QToolBar *m_bar = nullptr;
    QSpinBox *txtPage = nullptr;
    QLabel *lblPages = nullptr;
    QComboBox *cboZoom = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_view = nullptr;
    int m_page = 0;
};

} // namespace tavro
