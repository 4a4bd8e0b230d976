#pragma once

#include <QString>
#include <optional>

namespace tavro {

class Connection;

// Counting a large table takes a moment: a million products are ten milliseconds of reading
// the smallest index, and the Products window cannot say "Record: 1  of  N" before it knows N.
// The program knows which catalogue it starts with before it has built its frame, so it
// counts the products meanwhile, on a SQLite connection of its own in another thread. The
// window's recordset takes that count only when the file is the one counted and nothing was
// committed to it since; otherwise it counts as always.
namespace CountAhead {

// Starts counting the rows of `table` in the catalogue file at `path`. Nothing is counted for
// a server's address, or a file that is not a catalogue kept with a write-ahead log.
void start(const QString &path, const QString &table);
// The count of the whole of `table` in the connection's file, when it was made ahead on that
// file and nothing has been committed to the file since; the count is given once, and the
// connection made for it closed.
std::optional<int> take(Connection &connection, const QString &table);
// Stops a count nobody took and closes its connection.
void drop();
// Returns once a count being started has opened the file or given up, so that nothing else
// judges the file by its header meanwhile (see checkCatalogueFile).
void settle();
// For tests: waits until the count is made (or given up).
void waitForCount();

} // namespace CountAhead
} // namespace tavro
