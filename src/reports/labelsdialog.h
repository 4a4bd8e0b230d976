#pragma once

#include "reports/labeldocument.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavro {

class AppValues;
class ReportPreview;

// What labels can be printed from where the user is.
struct LabelChoices
{
    // The products the Products window shows (its search), read only when chosen; -1: none.
    qint64 shownCount = -1;
    std::function<QList<LabelDocument::Wanted>()> shown;
    // One product, as many times as asked.
    qint64 productPid = 0;
    QString productText;
    // What was just received: one label per unit.
    QList<LabelDocument::Wanted> received;
    QString receivedText;
};

// Print Labels: which sheet (the label templates in the program folder), which products, and
// the first unused label of a part-used sheet.
class LabelsDialog : public QDialog
{
    Q_OBJECT
public:
    LabelsDialog(AppValues &values, const LabelChoices &choices, QWidget *parent = nullptr);

    // The label templates of a folder: (title, file path), by title.
    static QList<QPair<QString, QString>> templatesIn(const QString &folder);
    QString templatePath() const;
    QList<LabelDocument::Wanted> wanted() const;
    int startAt() const;

    QComboBox *cboLayout = nullptr;
    QRadioButton *optShown = nullptr;
    QRadioButton *optProduct = nullptr;
    QRadioButton *optReceived = nullptr;
    QSpinBox *txtCopies = nullptr;
    QSpinBox *txtStartAt = nullptr;
    QPushButton *cmdPreview = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void layoutChanged();
    AppValues &m_values;
    LabelChoices m_choices;
};

// Asks which labels to print and shows them in a preview (with Print and Export PDF) as a
// window of the frame `owner` is in. Returns the preview, or null when nothing is shown.
ReportPreview *askAndShowLabels(AppValues &values, QWidget *owner, const LabelChoices &choices);

// Makes the labels of one run and shows them; messages go to the user. Null when nothing is shown.
ReportPreview *showLabels(AppValues &values, QWidget *owner, const QString &templatePath, const QList<LabelDocument::Wanted> &wanted,
                          int startAt);

} // namespace tavro
