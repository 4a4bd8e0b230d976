/*
 * Builds the categories record window by handing RecordForm a spec for the Catagory table.
 */
#include "forms/categorieswindow.h"


namespace tavro {

namespace {
RecordFormSpec catagorySpec()
{
    // Three plain fields, indexes 0 to 2, all in the one Catagory group, with rows read in CID
    // order.
    return {QStringLiteral("Catagory"), QStringLiteral("Catagory"),
            QStringLiteral("select CID,CatName,CatNum from Catagory Order by CID"),
            {{0, QStringLiteral("CID"), QStringLiteral("CID:"), FieldFormat::Plain, QStringLiteral("Catagory")},
             {1, QStringLiteral("CatName"), QStringLiteral("Catagory Name:"), FieldFormat::Plain, QStringLiteral("Catagory")},
             {2, QStringLiteral("CatNum"), QStringLiteral("Catagory Number:"), FieldFormat::Plain, QStringLiteral("Catagory")}},
            {QStringLiteral("Catagory")}};
}
} // namespace

CategoriesWindow::CategoriesWindow(AppValues &values, QWidget *parent) : RecordForm(values, catagorySpec(), parent) {}

} // namespace tavro
