/*
 * Builds throwaway catalogue files for the tests and reads and writes them with raw SQL.
 * newCatalogue makes an empty catalogue in the scratch folder, and productCatalogue fills a fresh
 * one with fixed products, orders and suppliers. exec and scalar run SQL through the database
 * handle of a Connection they open themselves, so callers pass file paths and never connections.
 */
#pragma once

#include "connection.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace tavro::test {

// A new, empty catalogue file in the scratch folder.
inline QString newCatalogue(const QString &name = QString())
{
    // An empty name becomes a random UUID without braces, so each unnamed call gets its own file,
    // such as "<scratch>/<uuid>.db"; a given name is reused as is.
    const QString path = scratchFolder() + QLatin1Char('/')
        + (name.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : name) + QStringLiteral(".db");
    // Deletes any file already at that path, so createCatalogue always starts from nothing, even
    // when a named file is left from an earlier run.
    QFile::remove(path);
    Connection::createCatalogue(path);
    return path;
}

// Runs SQL straight on a file, around the program's own layer.
inline void exec(const QString &path, const QString &sql, const QVariantList &binds = {})
{
    Connection c;
    c.open(path);
    QSqlQuery q(c.database());
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    // qFatal stops the whole test program, so a fixture statement that fails never lets a test go
    // on against half-built data.
    if (!q.exec())
        qFatal("fixture SQL failed: %s (%s)", qPrintable(q.lastError().text()), qPrintable(sql));
}

inline QVariant scalar(const QString &path, const QString &sql)
{
    Connection c;
    c.open(path);
    QSqlQuery q(c.database());
    // Gives an invalid QVariant when the query fails or returns no row, so callers get an empty
    // string from toString and 0 from toInt.
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

// Eight products over three suppliers, with the oddities the windows meet: a stock number in
// lower case, an apostrophe, SQL wildcards in a name, empty notes.
inline QString productCatalogue()
{
    const QString path = newCatalogue();
    // A null notes pointer is bound as SQL NULL (see the Notes bind below), which is how three
    // products come to have no notes.
    struct P { const char *stock, *name, *desc, *supplier; double retail; int taxable; const char *notes; };
    const P products[] = {
        {"A1", "Lamp shade", "Linen lamp shade", "Acme", 12.5, 1, "cream"},
        {"AB12-X", "Desk lamp", "Lamp with clamp", "Acme", 35.0, 1, nullptr},
        {"b2", "Lampoon poster", "Poster", "O'Brien Supply", 8.0, 0, "funny"},
        {"C3", "100% cotton towel", "Towel", "O'Brien Supply", 20.0, 1, nullptr},
        {"C4", "1000 pins", "Pins", "Zed", 20.01, 0, "sharp"},
        {"XAB12", "Floor lamp", "Tall lamp", "Zed", 99.99, 1, "heavy"},
        {"D5", "Candle", "Wax candle", "Acme", 3.25, 0, "scented"},
        {"abc", "Lower case stock", "Lamp oil", "Zed", 20.0, 1, nullptr},
    };
    Connection c;
    c.open(path);
    QSqlQuery q(c.database());
    // All eight product inserts and the order and supplier rows go in under one transaction and
    // are committed together.
    c.database().transaction();
    q.prepare(QStringLiteral("INSERT INTO Products (StockNo, ProdName, ProdDesc, Supplier, Retail, Taxable, Notes, Inventory) "
                             "VALUES (?,?,?,?,?,?,?,?)"));
    int n = 0;
    for (const P &p : products) {
        q.addBindValue(QString::fromLatin1(p.stock));
        q.addBindValue(QString::fromLatin1(p.name));
        q.addBindValue(QString::fromLatin1(p.desc));
        q.addBindValue(QString::fromLatin1(p.supplier));
        q.addBindValue(p.retail);
        q.addBindValue(p.taxable);
        q.addBindValue(p.notes ? QVariant(QString::fromLatin1(p.notes)) : QVariant());
        // Inventory counts run 10, 20, … 80 in the order of the array.
        q.addBindValue(++n * 10);
        q.exec();
    }
    // Order ids are text and point at stock numbers A1, b2, C3 and D5; '77' is the one id without
    // "00" in it.
    q.exec(QStringLiteral("INSERT INTO Orders (\"Order ID\", ProductOrderID) VALUES ('1005','A1'), ('2001','b2'), ('3100','C3'), ('77','D5')"));
    q.exec(QStringLiteral("INSERT INTO Supplier (Name) VALUES ('Acme'), ('O''Brien Supply'), ('Zed')"));
    c.database().commit();
    return path;
}

} // namespace tavro::test
