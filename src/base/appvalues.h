#pragma once

#include <QObject>
#include <QString>
#include <array>

namespace tavro {

class Prompts;

// Values shared by the whole program for one run. The main frame owns the one instance and
// hands it to every window it opens; each value starts empty, false or 0.
class AppValues : public QObject
{
    Q_OBJECT
public:
    explicit AppValues(QObject *parent = nullptr);

    // Where everything comes from: the catalogue file and the program folder (ends with "/").
    QString databasePath;
    QString programFolder;
    QString picturesFolder;
    QString supplierFolder;
    void setProgramFolder(const QString &folder);

    bool restoreLabels = false;
    bool tipFromMenu = false;

    // The supplier site shown by the browser window.
    QString supplierWebAddress;
    QString supplierUserName;
    QString supplierPassword;

    // The current search: a criteria text, its sort text, and how it was built.
    QString searchFilter;
    QString sortText;
    bool reverseOrder = false;
    bool detailedSearch = false;

    bool wizardMode = false;
    bool supplierChosen = false;
    QString chosenSupplierName;   // the supplier window's company name when it was closed
    bool bulkEditOpen = false;

    // Ordering from the catalogue.
    QString orderNumber;
    bool newOrder = false;
    int orderState = 0;
    int savedOrderQuantity = 0;
    double orderTaxRate = 0;
    std::array<double, 8> orderTotals{};
    QString pendingCriterion;

    // A sale recorded elsewhere, applied by the next activation of a Products window.
    bool pendingSale = false;
    int soldQuantity = 0;
    QString pendingStockNo;
    double pendingCostEach = 0;
    int pendingSaleQuantity = 0;

    // Everything that asks the user something goes through here.
    Prompts *prompts = nullptr;
};

} // namespace tavro
