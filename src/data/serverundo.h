#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavro {

class Connection;

// Undo of bulk changes for a catalogue on a server, where there is no file to copy. While a
// change runs, the server itself keeps the before-image of every row it touches, in the same
// transactions as the change (a trigger on each table, switched on for the connection making
// the change). Undo puts those rows back, in one transaction, unless another machine changed
// one of them since: then it refuses and names them.
namespace ServerUndo {

struct Change
{
    qint64 id = 0;
    QString name;
    QDateTime started;
};

// Makes the log and its triggers in a catalogue that lacks them.
void prepare(Connection &catalogue);
// From now on the connection's writes are kept under a new change; its number.
qint64 begin(Connection &catalogue, const QString &name);
// The connection's writes are no longer kept; the change can be undone.
void finish(Connection &catalogue, qint64 id);
// The last finished change that was not undone, if any.
std::optional<Change> last(Connection &catalogue);
// Rows of the change that were changed since it ended ("Products A1"), at most `most`.
QStringList changedSince(Connection &catalogue, qint64 id, int most, int *all = nullptr);
// Puts back every row as it was before the change; refuses (a Failure naming them) when
// another machine changed some of them since.
void restore(Connection &catalogue, qint64 id);

} // namespace ServerUndo
} // namespace tavro
