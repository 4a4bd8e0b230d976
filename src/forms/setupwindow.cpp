#include "forms/setupwindow.h"

#include "base/errors.h"

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char updateRecord[] = "cmdUpdate_Click";
} // namespace logged

RecordFormSpec setupSpec()
{
    const QString company = QStringLiteral("Company"), contact = QStringLiteral("Contact");
    return {QStringLiteral("frmSetup"), QStringLiteral("Setup"), QStringLiteral("select * from Setup Order by [Company Name]"),
            {{0, QStringLiteral("Company Name"), QStringLiteral("Company Name:"), FieldFormat::Plain, company},
             {2, QStringLiteral("Company Address"), QStringLiteral("Address:"), FieldFormat::Plain, company},
             {3, QStringLiteral("Company Address 2"), QStringLiteral("Address 2:"), FieldFormat::Plain, company},
             {4, QStringLiteral("Company City"), QStringLiteral("City:"), FieldFormat::Plain, company},
             {5, QStringLiteral("Company State"), QStringLiteral("State:"), FieldFormat::Plain, company},
             {6, QStringLiteral("Company Zip"), QStringLiteral("Zip:"), FieldFormat::Plain, company},
             {17, QStringLiteral("Owner Name"), QStringLiteral("Owner Name:"), FieldFormat::Plain, company},
             {9, QStringLiteral("Email"), QStringLiteral("Email:"), FieldFormat::Plain, contact},
             {10, QStringLiteral("Fax"), QStringLiteral("Fax:"), FieldFormat::Plain, contact},
             {19, QStringLiteral("Phone"), QStringLiteral("Phone:"), FieldFormat::Plain, contact},
             {23, QStringLiteral("Web Page"), QStringLiteral("Web Page:"), FieldFormat::Plain, contact}},
            {company, contact}};
}
} // namespace

SetupWindow::SetupWindow(AppValues &values, QWidget *parent) : RecordForm(values, setupSpec(), parent) {}

void SetupWindow::updateRecord()
{
    // Saving here neither moves nor leaves Add or Edit, so the keyboard stays off until Cancel.
    Trap trap(procedure(logged::updateRecord));
    if (saveChanges(trap))
        trap([&] { setButtons(true); });
}

} // namespace tavro
