#pragma once

#include <QString>

namespace tavro {

// The program folder holds the tips file, the demo catalogue, report templates and the
// pictures and supplier folders. It is $TAVRO_HOME when set, otherwise a per-user data
// folder that is created on first start and filled from the installed resources.
// The returned path ends with "/".
QString programFolder();

// Copies every installed resource that the program folder lacks into it. Files the user
// already has (a catalogue they worked on, their own tips) are never overwritten.
void fillProgramFolder(const QString &folder, const QString &resourceFolder);

// Where the build or the installation keeps the program's resources.
QString installedResourceFolder();

} // namespace tavro
