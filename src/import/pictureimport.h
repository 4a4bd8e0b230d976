#pragma once

#include <QString>
#include <memory>

namespace tavro {

class Connection;
class Transaction;

// Turns the picture files of a folder into products: a file's name without its extension is
// the stock number, the file is the picture. A known stock number gets the picture; a new one
// becomes a product named after the file type, to be filled in later.
class PictureFolderImport
{
public:
    // "*.jpg" for a chosen "123.jpg": the files of the same type.
    static QString pattern(const QString &chosenFile);
    // "New JPG Picture", "New GIF Picture", "New BMP Picture", otherwise "New Text File".
    static QString productName(const QString &chosenFile);
    // The file name without its last four characters (its extension with the dot).
    static QString stockNumber(const QString &fileName);

    PictureFolderImport(Connection &connection, const QString &folder, const QString &productName, const QString &note);
    ~PictureFolderImport();

    // One file of the folder, inside the open batch; one statement per product.
    void importFile(const QString &fileName);
    // Makes the files imported so far permanent.
    void commit();

    int added() const { return m_added; }
    int edited() const { return m_edited; }

private:
    Connection &m_connection;
    QString m_folder;
    QString m_productName;
    QString m_note;
    std::unique_ptr<Transaction> m_batch;
    int m_added = 0;
    int m_edited = 0;
};

} // namespace tavro
