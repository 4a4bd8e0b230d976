#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tavro {

class Connection;

// What it takes to put a catalogue back as it was before a bulk change (a bulk edit, an import,
// Delete All): a copy of the whole file made with SQLite's online backup just before the change,
// kept in a folder beside the catalogue with a small journal. Copying 100,000 products costs a
// fraction of a second, far less than the change itself, and puts back exactly what was there.
// The last few changes are kept, within a size bound. A catalogue on a server keeps the rows'
// before-images on the server itself instead (see serverundo.h).
class BulkUndo
{
public:
    struct Change
    {
        QString name;       // "Delete All", "Price Lists", ...
        QDateTime started;
        QString copy;       // the file holding the catalogue as it was
        bool finished = false;
        qint64 done = -1;    // how far it had got when last noted (-1: not noted)
        qint64 total = -1;   // out of how many (-1: not known)
        qint64 serverChange = 0;   // on a server: the change's number in the server's own undo log
        // For a change that came to its end but could not note it (a full disk): why not.
        QString endNote;
        // "It had got through 4100 of 10000." for the message about an interrupted change.
        QString progressText() const;
    };
    // Changes kept, and the room their copies may take (as many times the catalogue's size).
    static constexpr int kKept = 3;
    static constexpr int kRoomFactor = 4;

    explicit BulkUndo(const QString &cataloguePath);

    // Before a change: keeps a copy of the catalogue. False, with the reason, when it cannot
    // (the disk is full, the folder cannot be written); the caller then asks whether to go on.
    bool begin(Connection &catalogue, const QString &name, QString *why = nullptr);
    // The change came to its end (finished or stopped by the user): it is no longer interrupted.
    // Given the catalogue, a fingerprint of every row as the change left it is kept beside the
    // copy, so that undo can tell what was written since.
    void finish(Connection *catalogue = nullptr);
    // Notes how far the change has got, so that an interrupted one can say so (written at most
    // once a second).
    void progress(qint64 done, qint64 total = -1);

    // The change that can be undone last, if any.
    std::optional<Change> last() const;
    // A change that began and was never noted as finished: the program stopped during it, or
    // (with its endNote) its end could not be written.
    std::optional<Change> interrupted() const;
    // The products the change under way has added and changed so far, counted in the files
    // themselves (the catalogue against the copy kept before it); none on a server or when the
    // copy cannot be read.
    std::optional<QPair<qint64, qint64>> productsAddedAndChanged(Connection &catalogue) const;
    // The records written since `change` ended (by this window, another one or another copy of
    // the program), which putting the catalogue back would take back too: "Products A1" or
    // "Sales record 12", at most `most` of them, and how many in all. Nothing when none, or
    // when the change left no fingerprint (it was interrupted).
    QStringList writtenSince(Connection &catalogue, const Change &change, int most, int *all = nullptr) const;
    // How many records of the catalogue differ now from the copy kept before `change`, counted
    // in the files themselves (what an interrupted change had done when the program stopped).
    // -1 when the copy cannot be read.
    qint64 changedRecords(Connection &catalogue, const Change &change) const;
    // Puts the catalogue back as it was before `change` (and forgets it and every later one).
    // Windows open on the catalogue read it again afterwards.
    void restore(Connection &catalogue, const Change &change);
    // Forgets an interrupted change, keeping what it did.
    void keep(const Change &change);
    // Removes what a program stopped part-way left in the undo folder: partial copies, and
    // copies the journal does not name.
    void tidy() const;

    QString folder() const { return m_folder; }

private:
    QList<Change> read() const;
    void write(const QList<Change> &changes) const;
    void prune(QList<Change> &changes, qint64 catalogueSize) const;

    QString m_catalogue;
    QString m_folder;
    bool m_onServer = false;
    Connection *m_serverConnection = nullptr;   // the one making the change
    std::optional<Change> m_current;
    qint64 m_lastNoted = 0;
};

} // namespace tavro
