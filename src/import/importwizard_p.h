#pragma once

// What the files of the import wizard share: the names the error log gives its commands,
// its layout figures and the supplier's price lists. Included by the wizard's own files only.

#include "data/values.h"

#include <QDate>
#include <QString>

namespace tavro::wizard {

// The procedure names the error log gives this window's commands, by function: the log reads
// as it always has.
namespace logged {
constexpr char load[] = "Form_Load";
constexpr char startImport[] = "Command1_Click";
constexpr char closeOrCancel[] = "Command2_Click";
constexpr char confirm[] = "Command3_Click";
constexpr char importFile[] = "GetFiles";
constexpr char deleteFoundProducts[] = "Delete";
constexpr char importPictureFolder[] = "Folders";
constexpr char changePicturePaths[] = "ChP";
} // namespace logged

inline const QString kForm = QStringLiteral("BuildDB");
inline const QString kCrLf = QStringLiteral("\r\n");
// What Label2 says while fields are matched one by one.
inline const QString kMatchingHelp = QStringLiteral("Use the list below to match the kind of data displayed. Press the OK button to get "
                                                    "the next data and repeat for each item. Press the Done button when finishd matching "
                                                    "all the items.");
// Why a stock level is never imported here.
inline const QString kStockLevelsElsewhere =
    QStringLiteral("stock levels come in through Stock Count, where lots and history are kept right, so they are not used here.");
// The entry after the field choices that ends the one-by-one matching.
inline const QString kRestNotUsed = QStringLiteral("The Rest Are Not Used");
// The window's two heights, in pixels (7455 and 2970 twips).
constexpr int kTallHeight = 497;
constexpr int kShortHeight = 198;
constexpr int kWidth = 600;
constexpr int kPreviewLines = 100;
// How often a long import shows where it is and lets the user press Cancel.
constexpr int kYieldMs = 50;

// The supplier's price lists, in the order they are read.
struct PriceListFile
{
    const char *file;
    const char *name;
    int choice;   // the field the price fills
};
constexpr PriceListFile kPriceLists[5] = {
    {"wp-cd.txt", "White Price List", 7},
    {"yp-cd.txt", "Yellow Price List", 8},
    {"op-cd.txt", "Open Party Price List", 9},
    {"canp-cd.txt", "Canadian Price List", 10},
    {"sp-cd.txt", "Retail Price List", 12},
};

inline QString fileNameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
}

inline QString noteDefault(const QString &what)
{
    return Values::formatShortDate(QDate::currentDate()) + QLatin1Char(' ') + what;
}

} // namespace tavro::wizard
