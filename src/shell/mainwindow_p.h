#pragma once

// What the files of the main window share: the names the error log gives its commands.
// Included by the window's own files only.

namespace tavro::mainwindow {

// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char form[] = "frmMain";
constexpr char load[] = "MDIForm_Load";
constexpr char openProducts[] = "mnuDataProducts_Click";
constexpr char savePlacement[] = "MDIForm_Unload";
constexpr char toggleButtonText[] = "mnuBText_Click";
constexpr char showHelpContents[] = "mnuHelpContents_Click";
constexpr char searchHelp[] = "mnuHelpSearchForHelpOn_Click";
constexpr char showTipOfTheDay[] = "mnuHelpTip_Click";
constexpr char showAbout[] = "mnuHelpAbout_Click";
constexpr char undoBulkChange[] = "mnuUndoBulk_Click";
constexpr char openCatalogue[] = "mnuFileOpen_Click";
constexpr char saveCatalogueAs[] = "mnuFileSaveAs_Click";
constexpr char exportTable[] = "mnuFileExport_Click";
constexpr char printLabels[] = "mnuLabels_Click";
constexpr char exitProgram[] = "mnuFileExit_Click";
constexpr char showPeople[] = "mnuPeople_Click";
constexpr char showHistory[] = "mnuHistory_Click";
} // namespace logged

} // namespace tavro::mainwindow
