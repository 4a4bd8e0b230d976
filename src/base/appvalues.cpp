/*
 * Constructs AppValues and derives the pictures folder from the program folder, which is given a
 * trailing slash.
 */
#include "base/appvalues.h"

namespace tavro {

AppValues::AppValues(QObject *parent) : QObject(parent) {}

void AppValues::setProgramFolder(const QString &folder)
{
    programFolder = folder;
    // An empty folder stays empty, leaving picturesFolder as plain "pictures/".
    if (!programFolder.isEmpty() && !programFolder.endsWith(QLatin1Char('/')))
        programFolder += QLatin1Char('/');
    picturesFolder = programFolder + QStringLiteral("pictures/");
}

} // namespace tavro
