#pragma once

#include <QString>
#include <functional>

namespace tavro {

class Connection;

// Saves a consistent copy of an open catalogue under another name with SQLite's online
// backup, even while other windows have it open: the copy is written beside the target under
// a temporary name and renamed into place when complete, so a target is either the whole copy
// or what it was before. `progress` hears (pages done, pages in all) and may answer false to
// stop. Failure with a plain message when the target cannot be written; the catalogue itself
// is only read.
void copyCatalogue(Connection &source, const QString &target, const std::function<bool(int done, int total)> &progress = {});

} // namespace tavro
