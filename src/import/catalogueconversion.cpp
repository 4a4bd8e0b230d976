/*
 * Converts another database file into a catalogue file. Catalogue tables are matched to the
 * source's tables by name, ignoring case. Rows are copied field by field into a side file named
 * target plus ".converting", one transaction per table. The side file is renamed over the target
 * only after every table and the final checkpoint went in. Any throw removes the side file with
 * its -wal and -shm files and rethrows, so an existing target stays as it was. keepGoing lets the
 * caller stop the work.
 */
#include "import/catalogueconversion.h"

#include "base/errors.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/statement.h"
#include "data/values.h"
#include "import/databasesource.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

namespace tavro {

QString convertedCataloguePath(const QString &accessFile)
{
    const QFileInfo info(accessFile);
    // completeBaseName drops only the last suffix: "shop.v2.mdb" gives "shop.v2.db" in the same
    // folder.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".db"));
}

ConversionResult convertToCatalogue(DatabaseSource &source, const QString &target, const std::function<bool()> &keepGoing)
{
    const QStringList available = source.tables(keepGoing);
    // The catalogue's tables this file has, under the file's own spelling.
    QList<QPair<QString, QString>> found;
    for (const QString &ours : Schema::tableNames())
        for (const QString &theirs : available)
            if (theirs.compare(ours, Qt::CaseInsensitive) == 0)
                found.append({ours, theirs});
    if (found.isEmpty())
        throw Failure(ErrorNo::NotACatalogue,
                      QStringLiteral("This file has none of a catalogue's tables (%1), so it cannot be opened as one. "
                                     "Bring its products in with Add Options, Import From Data Base, instead.")
                          .arg(Schema::tableNames().join(QStringLiteral(", "))));

    const QString partial = target + QStringLiteral(".converting");
    // The copy starts in a new file, not in one left by an earlier run.
    QFile::remove(partial);
    ConversionResult result;
    int withFields = 0;
    try {
        Connection::createCatalogue(partial);
        Connection catalogue;
        catalogue.open(partial);
        for (const auto &[ours, theirs] : found) {
            std::unique_ptr<TableRows> rows = source.rows(theirs, keepGoing);
            const ColumnList &columns = catalogue.columns(ours);
            // Their field i goes into our column at target[i] (or nowhere).
            QList<int> into;
            QStringList names, marks;
            for (const QString &field : rows->fields()) {
                // A field with no catalogue column gets -1 and is left out of both the column list
                // and the binds. For fields (A, X, B) where X has no column, into is [a, -1, b],
                // and the insert has two columns and two binds.
                const int at = columns.indexOf(field);
                into.append(at);
                if (at >= 0) {
                    names.append(Schema::quoteIdentifier(columns.at(at).name));
                    marks.append(QStringLiteral("?"));
                }
            }
            // result.tables counts every matched table, including one skipped because none of its
            // fields match; withFields counts only the tables that were copied.
            ++result.tables;
            if (names.isEmpty())
                continue;
            ++withFields;
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(Schema::quoteIdentifier(ours), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            Transaction transaction(catalogue, QStringLiteral("copying the old database"));
            QStringList row;
            TextLines::Status status;
            while ((status = rows->next(row)) == TextLines::Status::Line) {
                QVariantList binds;
                for (int i = 0; i < into.size(); ++i) {
                    if (into.at(i) < 0)
                        continue;
                    const QString text = row.value(i);
                    try {
                        binds.append(Values::storageValue(columns.at(into.at(i)), text));
                    } catch (const Failure &) {
                        // A value the column cannot take is stored as null and counted, so one bad
                        // value does not stop the copy.
                        ++result.refusedValues;
                        binds.append(QVariant());
                    }
                }
                StatementRun run(catalogue, insert, binds, QStringLiteral("copying the old database"));
                ++result.rows;
                // The caller is asked once every 500 rows; stopping throws with no message, and
                // the catch cleans up.
                if (keepGoing && result.rows % 500 == 0 && !keepGoing())
                    throw Failure(ErrorNo::NotACatalogue, QString());
            }
            // Any status other than End means the reader failed partway, so the throw comes before
            // commit.
            if (status != TextLines::Status::End)
                throw Failure(ErrorNo::NotACatalogue, accessFailureText(rows->errorText()));
            transaction.commit();
        }
        // Tables of the right names that hold none of the catalogue's fields would make an
        // empty catalogue that looks like a good one.
        if (withFields == 0) {
            QStringList names;
            for (const auto &pair : std::as_const(found))
                names.append(pair.second);
            throw Failure(ErrorNo::NotACatalogue,
                          QStringLiteral("This file has a table named like a catalogue's (%1), but none of a catalogue's fields in it, "
                                         "so it cannot be opened as one. Bring its products in with Add Options, Import From Data Base, "
                                         "instead.")
                              .arg(names.join(QStringLiteral(", "))));
        }
        // TRUNCATE moves the write-ahead log into the main file, so the renamed file holds all the
        // data by itself. The connection closes at the end of the try block, before its side files
        // are removed.
        StatementRun checkpoint(catalogue, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, QStringLiteral("finishing the new catalogue"));
        checkpoint.next();
    } catch (...) {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(partial + suffix);
        throw;
    }
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(partial + suffix);
    // QFile::rename does not replace an existing file, so the old target is removed first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw Failure(ErrorNo::FileBusy, QStringLiteral("The new catalogue could not be written as %1.").arg(target));
    }
    return result;
}

} // namespace tavro
