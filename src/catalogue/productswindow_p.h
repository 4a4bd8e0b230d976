#pragma once

// What the files of the Products window share: the names the error log gives its commands and
// the boxes it treats apart. Included by the window's own files only.

namespace tavro::productswindow {

// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char load[] = "Form_Load";
constexpr char activate[] = "Form_Activate";
constexpr char recordMoved[] = "adoPrimaryRS_MoveComplete";
constexpr char showRecordPicture[] = "ShowPicture";
constexpr char addRecord[] = "cmdAdd_Click";
constexpr char refresh[] = "cmdRefresh_Click";
constexpr char orderItem[] = "Command1_Click";
constexpr char orderDone[] = "Command2_Click";
constexpr char toggleGrid[] = "cmdGrid_Click";
constexpr char gridRowClicked[] = "grdDataGrid_Click";
constexpr char gridRowChanged[] = "grdDataGrid_RowColChange";
constexpr char showPicturePath[] = "cmdShowPicPath_Click";
constexpr char pickSupplier[] = "txtFields_MouseUp";
constexpr char quickSearch[] = "cmdSearch_Click";
constexpr char resetSearch[] = "cmdReset_Click";
constexpr char findProducts[] = "SearchForIt";
constexpr char detailedSearch[] = "cmdDetSearch_Click";
constexpr char showSupplier[] = "cmdSup_Click";
constexpr char showPicture[] = "Image1_Click";
constexpr char openImportWizard[] = "cmdAddAll_Click";
constexpr char openDeleteAll[] = "cmdDAll_Click";
constexpr char editAllItems[] = "cmdEditRec_Click";
} // namespace logged

// The boxes the window treats apart, by their index.
constexpr int kPictureBox = 19;
constexpr int kSupplierBox = 28;
constexpr int kDisco = 7;
// The grid's height shown and hidden, in twips.
constexpr int kGridShownTwips = 6255;
constexpr int kGridHiddenTwips = 4335;

} // namespace tavro::productswindow
