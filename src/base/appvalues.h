#pragma once

#include <QObject>
#include <QString>
#include <array>

namespace tavro {

class Prompts;

// Values shared by the whole program for one run. The main frame owns the one instance and
// hands it to every window it opens; each value starts empty, false or 0. A value joins here
// with the first window that reads it.
class AppValues : public QObject
{
    Q_OBJECT
public:
    explicit AppValues(QObject *parent = nullptr);

    // Where everything comes from: the catalogue file and the program folder (ends with "/").
    QString databasePath;
    // A catalogue named on the command line, opened instead of the stored one.
    QString startingPath;
    QString programFolder;
    QString picturesFolder;
    void setProgramFolder(const QString &folder);

    bool restoreLabels = false;
    bool tipFromMenu = false;

    // The current search: a criteria text, its sort text, and how it was built.
    QString searchFilter;
    // The filter the Supplier button hands the Supplier window it opens (one supplier by name);
    // kept apart from the search, which the Products window shows.
    QString supplierFilter;
    QString sortText;
    bool reverseOrder = false;
    bool detailedSearch = false;

    // The supplier site the browser opens, and the member login it may fill there: only on
    // pages of `supplierSite` (the supplier's own address), never elsewhere.
    QString supplierWebAddress;
    QString supplierSite;
    QString supplierUserName;
    QString supplierPassword;
    // Set by the WebPage button for the browser window it opens: that window may send the
    // member login once.
    bool supplierLoginAsked = false;

    bool supplierChosen = false;
    QString chosenSupplierName;   // the supplier window's company name when it was closed
    bool bulkEditOpen = false;
    // How the Products window opens the import wizard: 1 to add and edit, 0 to delete all.
    int wizardMode = 0;

    // Ordering from the catalogue: the open order (what a saved line changes is written with
    // the line itself; the invoice is worked out from the saved lines).
    QString orderNumber;
    bool newOrder = false;
    // A criterion another window leaves for the Orders or Invoice window to show.
    QString pendingCriterion;

    // The read-only catalogue the user has been told about (told once, not by every window).
    QString readOnlyToldFor;

    // Everything that asks the user something goes through here.
    Prompts *prompts = nullptr;
};

} // namespace tavro
