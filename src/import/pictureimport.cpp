/*
 * Creates or updates one product per file of a folder, taking the stock number from the file name
 * and storing the file's path as the picture. The first importFile opens a transaction that holds
 * every later file until commit, which the destructor also calls. A stock number nobody has
 * becomes a new product with zero retail; a known one gets the picture.
 */
#include "import/pictureimport.h"

#include "data/connection.h"
#include "data/statement.h"
#include "data/values.h"

#include <QDir>

namespace tavro {

namespace {
const QString kDoing = QStringLiteral("importing a folder of pictures");
} // namespace

QString PictureFolderImport::pattern(const QString &chosenFile) { return QLatin1Char('*') + chosenFile.right(4); }

QString PictureFolderImport::productName(const QString &chosenFile)
{
    const QString type = chosenFile.right(3).toUpper();
    if (type == QStringLiteral("JPG") || type == QStringLiteral("GIF") || type == QStringLiteral("BMP"))
        return QStringLiteral("New ") + type + QStringLiteral(" Picture");
    return QStringLiteral("New Text File");
}

// std::max turns names of four characters or fewer into an empty stock number, because
// QString::left with a negative count would return the whole name.
QString PictureFolderImport::stockNumber(const QString &fileName) { return fileName.left(std::max(0, int(fileName.size()) - 4)); }

PictureFolderImport::PictureFolderImport(Connection &connection, const QString &folder, const QString &productName, const QString &note)
    : m_connection(connection), m_folder(folder), m_productName(productName), m_note(note)
{
}

PictureFolderImport::~PictureFolderImport()
{
    // What was imported stays, also when the run is stopped part-way.
    try {
        commit();
    } catch (...) {
    }
}

void PictureFolderImport::commit()
{
    if (!m_batch)
        return;
    // The batch is moved out first, so if its commit throws, m_batch is already empty and the
    // destructor's commit does not retry the same transaction.
    std::unique_ptr<Transaction> batch = std::move(m_batch);
    batch->commit();
    m_connection.noteWrite();
}

void PictureFolderImport::importFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    const QString stock = stockNumber(fileName);
    // The platform's own separator: the picture lookup also repairs older "\" paths.
    const QString picture = QDir::toNativeSeparators(QDir(m_folder).filePath(fileName));
    if (!m_batch)
        m_batch = std::make_unique<Transaction>(m_connection, kDoing);
    QVariant key, name, notes;
    {
        // When several products share the stock number, the one with the lowest PID gets the
        // picture.
        StatementRun find(m_connection, QStringLiteral("SELECT PID, ProdName, Notes FROM Products WHERE StockNo = ? ORDER BY PID LIMIT 1"),
                          {stock}, kDoing);
        if (find.next()) {
            key = find.value(0);
            name = find.value(1);
            notes = find.value(2);
        }
    }
    if (key.isNull()) {
        StatementRun add(m_connection, QStringLiteral("INSERT INTO Products (StockNo, ProdName, Retail, Picture, Notes) VALUES (?, ?, 0, ?, ?)"),
                         {stock, m_productName, picture,
                          m_note.isEmpty() ? QVariant() : QVariant(Values::withNoteLine(QString(), m_note + QStringLiteral(" - Added This Item")))},
                         kDoing);
        ++m_added;
        return;
    }
    // A named product keeps its name and notes; only an empty name is filled in and noted.
    if (name.toString().isEmpty()) {
        name = m_productName;
        if (!m_note.isEmpty())
            notes = Values::withNoteLine(notes.toString(), m_note + QStringLiteral(" - Edited This Item"));
    }
    StatementRun edit(m_connection, QStringLiteral("UPDATE Products SET ProdName = ?, Picture = ?, Notes = ? WHERE PID = ?"),
                      {name, picture, notes, key}, kDoing);
    ++m_edited;
    return;
}

} // namespace tavro
