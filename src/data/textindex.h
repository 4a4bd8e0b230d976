#pragma once

#include "data/criteria.h"

#include <QString>
#include <functional>

namespace tavro {

class Connection;

// The trigram index over the products' stock numbers, names and descriptions, which finds a
// part of any of them in a few milliseconds however many products there are. In a file it is a
// full-text table, and triggers on Products note every product added or changed (whoever
// writes the file) until the program takes the notes into it: between them they hold the text
// of every product (and some of products deleted or changed since, which the searches' own
// check leaves out). On a server, trigram indexes of the server's own.
namespace TextIndexes {

// What the searches of a catalogue with the index are given.
TextIndex productsIndex(bool onServer);

// Work that takes a while and is said on screen: told how far it got (out of `total`).
using Progress = std::function<void(const QString &what, qint64 done, qint64 total)>;
// Set by the windows; without it the work is done without a word.
void setProgress(Progress progress);

// Makes it when it is missing or out of step (in one transaction, so that a run stopped
// part-way leaves none; another copy of the program waits for it meanwhile); true when the
// catalogue has it afterwards. `ownObjects`: the tables and triggers of the program's that a
// file held as it was opened (read with its schema; a server is asked).
bool ensure(Connection &connection, const QStringList &ownObjects);
// Whether a file's index holds every product: counted the first time a search asks in a run.
// One found out of step is left alone by the searches and made anew at the next opening.
bool stillInStep(Connection &connection);
// Forgets which files were counted in this run, as the program's next start has (for tests).
void forgetChecked();
// Takes the products noted since into a file's index: called before the program's write
// transactions commit. Until then a search looks at the noted products as well.
void catchUp(Connection &connection);
// Removes it (for measuring what it costs, and for tests of a catalogue made without it).
void drop(Connection &connection);
// Whether opening a catalogue makes the index when it lacks one (the benchmark measures the
// program without it too). On unless turned off.
void setMadeWhenMissing(bool made);

} // namespace TextIndexes
} // namespace tavro
