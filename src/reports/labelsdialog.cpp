/*
 * Builds the Print Labels dialog and the two functions that run it. The dialog lists the label
 * templates of the program folder and offers the sources of products in LabelChoices: the Products
 * window's search, one product with a copy count, or what was just received. It also asks for a
 * start place, bounded by the chosen sheet's labels per page. askAndShowLabels runs the dialog
 * modally, copies its answers, deletes it, remembers the chosen template's file name and calls
 * showLabels. showLabels loads the template, prepares a LabelDocument behind a progress window,
 * tells the user about empty runs and notes, then opens the preview.
 */
#include "reports/labelsdialog.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/settings.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/prompts.h"
#include "reports/reportpreview.h"
#include "reports/reportprogress.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavro {

namespace {
const QString kSection = QStringLiteral("Labels");
}

QList<QPair<QString, QString>> LabelsDialog::templatesIn(const QString &folder)
{
    QList<QPair<QString, QString>> out;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        QFile f(file.absoluteFilePath());
        // Files over 1 MiB or that cannot be opened are skipped, as are .rpt files that are not
        // label templates.
        if (file.size() > (1 << 20) || !f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray json = f.readAll();
        if (!LabelTemplate::isLabels(json))
            continue;
        try {
            out.append({LabelTemplate::parse(json, file.fileName()).title, file.absoluteFilePath()});
        } catch (const Failure &) {
            // A broken copy is listed by its file name: choosing it says what is wrong.
            out.append({file.fileName(), file.absoluteFilePath()});
        }
    }
    // The files come in name order, but the list ends up sorted by title, without regard to case.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    return out;
}

LabelsDialog::LabelsDialog(AppValues &values, const LabelChoices &choices, QWidget *parent)
    : QDialog(parent), m_values(values), m_choices(choices)
{
    setObjectName(QStringLiteral("frmLabels"));
    setWindowTitle(QStringLiteral("Print Labels"));
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout;
    cboLayout = new QComboBox(this);
    cboLayout->setObjectName(QStringLiteral("cboLayout"));
    // The choice is remembered by file name only. When no file matches it, the first template
    // stays selected.
    const QString remembered = Settings::get(kSection, QStringLiteral("Layout"));
    for (const auto &[title, path] : templatesIn(values.programFolder)) {
        cboLayout->addItem(title, path);
        if (QFileInfo(path).fileName() == remembered)
            cboLayout->setCurrentIndex(cboLayout->count() - 1);
    }
    form->addRow(QStringLiteral("&Sheet:"), cboLayout);
    layout->addLayout(form);

    auto *which = new QGroupBox(QStringLiteral("Labels for"), this);
    auto *whichLayout = new QFormLayout(which);
    optShown = new QRadioButton(which);
    optShown->setObjectName(QStringLiteral("optShown"));
    // A shownCount of -1 hides this option; 0 shows "(none)". The option is also disabled when
    // there is no shown function.
    optShown->setText(choices.shownCount == 0 ? QStringLiteral("The products the Products window shows (none)")
                                              : QStringLiteral("The products the Products window shows (%1)").arg(choices.shownCount));
    optShown->setEnabled(choices.shownCount > 0 && bool(choices.shown));
    optShown->setVisible(choices.shownCount >= 0);
    whichLayout->addRow(optShown);
    optProduct = new QRadioButton(choices.productText.isEmpty() ? QStringLiteral("One product") : QStringLiteral("This product: ") + choices.productText,
                                  which);
    optProduct->setObjectName(QStringLiteral("optProduct"));
    optProduct->setEnabled(choices.productPid > 0);
    txtCopies = new QSpinBox(which);
    txtCopies->setObjectName(QStringLiteral("txtCopies"));
    txtCopies->setRange(1, 1000);
    txtCopies->setPrefix(QStringLiteral("Labels: "));
    whichLayout->addRow(optProduct, txtCopies);
    optReceived = new QRadioButton(choices.receivedText, which);
    optReceived->setObjectName(QStringLiteral("optReceived"));
    optReceived->setVisible(!choices.received.isEmpty());
    whichLayout->addRow(optReceived);
    layout->addWidget(which);
    // Received comes first, then one product. Otherwise optShown is checked, even when it is
    // disabled or hidden.
    if (!choices.received.isEmpty())
        optReceived->setChecked(true);
    else if (choices.productPid > 0)
        optProduct->setChecked(true);
    else
        optShown->setChecked(true);
    // The copy count can be edited only while one product is chosen. Any change to the count
    // selects that option.
    connect(optProduct, &QRadioButton::toggled, txtCopies, &QSpinBox::setEnabled);
    txtCopies->setEnabled(optProduct->isChecked());
    connect(txtCopies, &QSpinBox::valueChanged, this, [this] { optProduct->setChecked(true); });

    auto *start = new QFormLayout;
    txtStartAt = new QSpinBox(this);
    txtStartAt->setObjectName(QStringLiteral("txtStartAt"));
    txtStartAt->setToolTip(QStringLiteral("On a sheet used in part: the first label that is still there, counted across then down"));
    start->addRow(QStringLiteral("Start at &label:"), txtStartAt);
    layout->addLayout(start);

    auto *buttons = new QDialogButtonBox(this);
    cmdPreview = buttons->addButton(QStringLiteral("&Preview"), QDialogButtonBox::AcceptRole);
    cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    cmdCancel = buttons->addButton(QDialogButtonBox::Cancel);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // With no templates, Preview stays disabled, and its tooltip names the folder that was
    // searched.
    cmdPreview->setEnabled(cboLayout->count() > 0);
    if (cboLayout->count() == 0)
        cmdPreview->setToolTip(QStringLiteral("No label sheet is in the program folder %1.").arg(values.programFolder));

    connect(cboLayout, &QComboBox::currentIndexChanged, this, &LabelsDialog::layoutChanged);
    // Called once here to set the start range for the template first selected.
    layoutChanged();
}

void LabelsDialog::layoutChanged()
{
    // A sheet of N labels starts at 1 to N.
    int most = 1;
    // A template that fails to load leaves the range at 1. Its error is shown later, when
    // showLabels loads it.
    try {
        if (!templatePath().isEmpty())
            most = LabelTemplate::load(templatePath()).perPage();
    } catch (const Failure &) {
    }
    txtStartAt->setRange(1, most);
    // A sheet of one label, such as a roll, has nothing to choose.
    txtStartAt->setEnabled(most > 1);
}

QString LabelsDialog::templatePath() const
{
    return cboLayout->currentData().toString();
}

QList<LabelDocument::Wanted> LabelsDialog::wanted() const
{
    if (optReceived->isChecked())
        return m_choices.received;
    if (optProduct->isChecked())
        return {{m_choices.productPid, txtCopies->value()}};
    // shown is called only here, and only when its option is chosen. With no function set, nothing
    // is wanted.
    return m_choices.shown ? m_choices.shown() : QList<LabelDocument::Wanted>();
}

int LabelsDialog::startAt() const
{
    return txtStartAt->value();
}

ReportPreview *askAndShowLabels(AppValues &values, QWidget *owner, const LabelChoices &choices)
{
    // owner may be destroyed while the dialog runs, and the dialog itself may be deleted during
    // exec; both pointers are checked after it returns.
    const QPointer<QWidget> self(owner);
    QPointer<LabelsDialog> dialog = new LabelsDialog(values, choices, owner ? owner->window() : nullptr);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return nullptr;
    // The answers are copied out before the dialog is deleted. The products are read only when the
    // dialog was accepted and owner still exists.
    const QString path = dialog->templatePath();
    const int startAt = dialog->startAt();
    QList<LabelDocument::Wanted> wanted;
    if (accepted && self)
        wanted = dialog->wanted();
    delete dialog;
    // Cancel, a vanished owner or no template selected shows nothing.
    if (!accepted || !self || path.isEmpty())
        return nullptr;
    // The template is remembered only after an accepted run.
    Settings::save(kSection, QStringLiteral("Layout"), QFileInfo(path).fileName());
    return showLabels(values, owner, path, wanted, startAt);
}

ReportPreview *showLabels(AppValues &values, QWidget *owner, const QString &templatePath, const QList<LabelDocument::Wanted> &wanted,
                          int startAt)
{
    const QPointer<QWidget> self(owner);
    QWidget *window = owner ? owner->window() : nullptr;
    // A Failure from loading the template or from prepare ends up in the message below.
    try {
        auto document = std::make_unique<LabelDocument>(LabelTemplate::load(templatePath), templatePath);
        bool done = false;
        {
            // The braces close the progress window before any message or the preview appears.
            ReportProgress progress(window, QStringLiteral("Preparing %1...").arg(document->title()), QStringLiteral("products"));
            done = document->prepare(values.databasePath, wanted, startAt, progress.callback());
        }
        if (!done || !self)
            return nullptr;
        // Zero labels here means no wanted product had copies and was found in the catalogue.
        if (document->rowCount() == 0) {
            values.prompts->message(window, QStringLiteral("There are no labels to print: none of the products asked for is in the catalogue."),
                                    Prompts::OkOnly | Prompts::Exclamation);
            return nullptr;
        }
        // What the user should know about the codes is said once, before the sheets show.
        if (!document->notes().isEmpty())
            values.prompts->message(window, document->notes().join(QStringLiteral("\r\n\r\n")), Prompts::OkOnly | Prompts::Information);
        // The message box runs modally, and owner can disappear while it is open.
        if (!self)
            return nullptr;
        // The preview takes the document; nothing here uses it afterwards.
        auto *preview = new ReportPreview(std::move(document), values);
        ReportPreview::showIn(owner, preview);
        return preview;
    } catch (const Failure &f) {
        // The error is shown only while owner still exists and a prompts object is set.
        if (self && values.prompts)
            values.prompts->message(window, f.description(), Prompts::OkOnly | Prompts::Exclamation);
    }
    return nullptr;
}

} // namespace tavro
