#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tavro {

class AppValues;
class ReportPreview;

// The report control of the main frame: it is told where each of a template's tables lives,
// which template to run and where to show it, and runs it when its action is set to 1.
// A template that cannot be read or does not fit the catalogue gets a message naming the file
// and the problem; the work can be cancelled while it reads.
class ReportControl : public QObject
{
    Q_OBJECT
public:
    // `owner` is the window the preview and the messages belong to (the frame's window area
    // makes the preview one of its child windows).
    ReportControl(AppValues &values, QWidget *owner);

    void setDataFiles(int position, const QString &path);
    void setReportFileName(const QString &path) { m_reportFileName = path; }
    // 0 shows the report in a preview window.
    void setDestination(int destination) { m_destination = destination; }
    // The preview window's own controls (pages, zoom, print, export).
    void setWindowControls(bool show) { m_windowControls = show; }
    // 1 runs the report. The data-file locations are used up by the run.
    void setAction(int action);

    // The preview window of the last run, while it is open.
    ReportPreview *lastPreview() const;

private:
    void run();

    AppValues &m_values;
    QPointer<QWidget> m_owner;
    QMap<int, QString> m_dataFiles;
    QString m_reportFileName;
    int m_destination = 0;
    bool m_windowControls = true;
    QPointer<ReportPreview> m_preview;
};

} // namespace tavro
