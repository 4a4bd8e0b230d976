#pragma once

#include <QString>
#include <functional>

struct sqlite3;

namespace tavro {

class Connection;

// Saves a consistent copy of an open catalogue under another name with SQLite's online
// backup, even while other windows have it open: the copy is written beside the target under
// a temporary name and renamed into place when complete, so a target is either the whole copy
// or what it was before. `progress` hears (pages done, pages in all) and may answer false to
// stop. Failure with a plain message when the target cannot be written; the catalogue itself
// is only read.
void copyCatalogue(Connection &source, const QString &target, const std::function<bool(int done, int total)> &progress = {});

// Copies every record of a catalogue into another, empty one, between a file and a server
// either way: all in one transaction of the target, the keys kept, and the row counts of each
// table compared afterwards (a difference undoes the copy). `progress` hears (tables done,
// tables in all). Failure with a plain message when the target already holds records.
void copyCatalogueRecords(Connection &source, Connection &target, const std::function<bool(int done, int total)> &progress = {});

// Removes the partial copies that a Save As or an undo copy stopped part-way (the program
// killed, the computer switched off) left hidden in a folder: those of programs no longer
// running.
void removeStaleCopies(const QString &folder);
// The same in every folder a copy was made in (each is remembered as the copy starts): the
// program calls it as it starts.
void removeStaleCopiesWhereCopiesWereMade();

// Copies every page of the database `from` into `to` with SQLite's online backup, a few hundred
// pages at a time, waiting while another connection is writing (at most `busyWaits` times of
// 20 ms, or for ever when negative). `progress` as above; `stopped` says whether it answered
// false. Returns SQLite's last result (SQLITE_DONE when complete).
int backupPages(sqlite3 *to, sqlite3 *from, const std::function<bool(int done, int total)> &progress, bool *stopped = nullptr,
                int busyWaits = -1);

} // namespace tavro
