/*
 * Edits supplier records in a RecordForm window and lets another window wait for the user to pick
 * one. afterLoad narrows the rows to a supplier filter handed over once, or else to the search
 * filter. The tax box turns a typed percent into a fraction when it is left. Close and Cancel copy
 * the Co. Name box into the shared AppValues and set supplierChosen, which is the flag the wait
 * loop in pick watches; pick clears that flag before it shows the window and again after the wait.
 */
#include "forms/supplierwindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/hourglass.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"

#include <QLineEdit>
#include <QPointer>

namespace tavro {

namespace {
// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char closeWindow[] = "cmdClose_Click";
} // namespace logged

// Each index is the column's position in the select (SID 0, Name 8, TaxRate 22), so indexes 0 to
// 22 are all used.
RecordFormSpec supplierSpec()
{
    const QString address = QStringLiteral("Address"), contact = QStringLiteral("Contact"), terms = QStringLiteral("Terms"),
                  notes = QStringLiteral("Notes"), status = QStringLiteral("status");
    return {QStringLiteral("frmSupplier"), QStringLiteral("Supplier"),
            QStringLiteral("select SID,Add1,Add2,City,Contact,Discounts,Email,Fax,Name,Notes,OtherChgs,Phone1,Phone2,Ship1,Ship2,"
                           "Ship3,Ship4,State,URL,Zip,UserName,PassWord,TaxRate from Supplier Order by SID"),
            {{8, QStringLiteral("Name"), QStringLiteral("Co. Name:"), FieldFormat::Plain, address},
             {1, QStringLiteral("Add1"), QStringLiteral("Address 1:"), FieldFormat::Plain, address},
             {2, QStringLiteral("Add2"), QStringLiteral("Address 2:"), FieldFormat::Plain, address},
             {3, QStringLiteral("City"), QStringLiteral("City:"), FieldFormat::Plain, address},
             {17, QStringLiteral("State"), QStringLiteral("State:"), FieldFormat::Plain, address},
             {19, QStringLiteral("Zip"), QStringLiteral("Zip Code:"), FieldFormat::Plain, address},
             {11, QStringLiteral("Phone1"), QStringLiteral("Phone 1:"), FieldFormat::Plain, contact},
             {12, QStringLiteral("Phone2"), QStringLiteral("Phone 2:"), FieldFormat::Plain, contact},
             {7, QStringLiteral("Fax"), QStringLiteral("Fax Number:"), FieldFormat::Plain, contact},
             {4, QStringLiteral("Contact"), QStringLiteral("Contact:"), FieldFormat::Plain, contact},
             {22, QStringLiteral("TaxRate"), QStringLiteral("Sales Tax:"), FieldFormat::Percent, terms},
             {18, QStringLiteral("URL"), QStringLiteral("Web Page:"), FieldFormat::Plain, terms},
             {6, QStringLiteral("Email"), QStringLiteral("Email:"), FieldFormat::Plain, terms},
             {20, QStringLiteral("UserName"), QStringLiteral("User Name:"), FieldFormat::Plain, terms},
             {21, QStringLiteral("PassWord"), QStringLiteral("Password:"), FieldFormat::Password, terms},
             {5, QStringLiteral("Discounts"), QStringLiteral("Discounts:"), FieldFormat::Plain, terms},
             {10, QStringLiteral("OtherChgs"), QStringLiteral("Fees:"), FieldFormat::Plain, terms},
             {13, QStringLiteral("Ship1"), QStringLiteral("US Mail:"), FieldFormat::Plain, terms},
             {14, QStringLiteral("Ship2"), QStringLiteral("UPS:"), FieldFormat::Plain, terms},
             {15, QStringLiteral("Ship3"), QStringLiteral("Other 1:"), FieldFormat::Plain, terms},
             {16, QStringLiteral("Ship4"), QStringLiteral("Other 2:"), FieldFormat::Plain, terms},
             {9, QStringLiteral("Notes"), QStringLiteral("Notes:"), FieldFormat::MultiLine, notes},
             {0, QStringLiteral("SID"), QStringLiteral("SID:"), FieldFormat::Plain, status}},
            {address, contact, terms, notes}};
}
} // namespace

SupplierWindow::SupplierWindow(AppValues &values, QWidget *parent) : RecordForm(values, supplierSpec(), parent)
{
    // Only a rate the user typed is converted; leaving the box again must not divide it again.
    if (auto *tax = qobject_cast<QLineEdit *>(txtFields(22)))
        connect(tax, &QLineEdit::textEdited, this, [this] { m_taxTyped = true; });
}

void SupplierWindow::afterLoad()
{
    // Show only the supplier the catalogue asked for (the filter its Supplier button handed
    // over, taken once), else the search; a filter meant for another table is skipped.
    const QString filter = values().supplierFilter.isEmpty() ? values().searchFilter : std::exchange(values().supplierFilter, QString());
    Trap::silent()([&] { recordset()->setFilter(filter); });
}

void SupplierWindow::closeWindow()
{
    // The window may be gone once pending events have run; keep what is needed.
    AppValues &shared = values();
    // Read before the base close, while the box still shows the record the user closed on.
    shared.chosenSupplierName = currentCompanyName();
    Trap trap(procedure(logged::closeWindow));
    RecordForm::closeWindow();
    trap([&] { yieldToEvents(); });
    // The flag is set through `shared`, not values(), so nothing reaches into a window that may
    // already be deleted; this ends pick's wait with a pick.
    shared.supplierChosen = true;
}

void SupplierWindow::cancelEdit()
{
    RecordForm::cancelEdit();
    // The base cancel has put the boxes back on a record, so the name read is that record's;
    // Cancel counts as a pick just as Close does.
    values().chosenSupplierName = currentCompanyName();
    values().supplierChosen = true;
}

void SupplierWindow::fieldLeft(int index)
{
    Trap trap = Trap::silent();
    // Only box 22 is handled, and only after the user typed in it.
    if (index != 22 || !m_taxTyped)
        return;
    trap([&] {
        bool ok = false;
        const double typed = fieldText(22).trimmed().toDouble(&ok);
        // Unparsable text throws before m_taxTyped is cleared, so the conversion is tried again
        // the next time the box is left.
        if (!ok)
            throw Failure(ErrorNo::TypeMismatch, QStringLiteral("Type mismatch"));
        // For example " 7.5 " trims to 7.5 and becomes 0.075; 15 significant digits keep the
        // double's rounding noise out of the box.
        setFieldText(22, QString::number(typed * 0.01, 'g', 15));
        m_taxTyped = false;
    });
}

QString SupplierWindow::currentCompanyName() const { return fieldText(8); }

std::optional<QString> SupplierWindow::pick(AppValues &values, QWidget *owner, const QString &current, const QString &ask)
{
    // A flag left set by an earlier pick would end the wait at once.
    values.supplierChosen = false;
    values.chosenSupplierName = current;
    // The QPointer turns null if the window is deleted, and each later use checks it.
    QPointer<SupplierWindow> supplier = new SupplierWindow(values);
    supplier->load();
    showChildWindow(owner, supplier);
    supplier->activate();
    if (!ask.isEmpty() && supplier)
        values.prompts->message(supplier, ask, Prompts::OkOnly | Prompts::Exclamation);
    // While the window is open, each pass copies its current name. The wait ends when Close or
    // Cancel set the flag, or when the window is gone or hidden.
    waitUntil([&] {
        if (supplier && supplier->isVisible())
            values.chosenSupplierName = supplier->currentCompanyName();
        return values.supplierChosen || !supplier || !supplier->isVisible();
    });
    // The flag is read before it is cleared; without a pick the result is nothing, whatever name
    // was last copied.
    const bool picked = values.supplierChosen;
    values.supplierChosen = false;
    if (supplier)
        closeChildWindow(supplier);
    if (!picked)
        return std::nullopt;
    return values.chosenSupplierName;
}

} // namespace tavro
