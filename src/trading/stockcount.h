#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tavro {

class Connection;

// A count of the shelves, kept in the catalogue as it is made (so it survives closing the
// window and the program, and several people can count on one server at once). Each product
// counted is taken against its stock at the moment it was first counted; Apply adds only the
// difference, so what was sold meanwhile stays sold.
namespace StockCount {

struct Row
{
    qint64 pid = 0;
    QString stockNo, name;
    qint64 counted = 0;
    qint64 expected = 0;   // the product's Inventory when it was first counted
    qint64 difference() const { return counted - expected; }
};

// The counts begun and not yet applied.
QStringList names(Connection &c);
QList<Row> rows(Connection &c, const QString &count);

// The products a count has not reached yet among those `scope` (a condition on Products with
// its bound values; empty: all of them) chooses: how many, and the first `most` stock numbers.
struct Uncounted
{
    qint64 count = 0;
    QStringList first;
};
Uncounted uncounted(Connection &c, const QString &count, const QString &scope, const QVariantList &binds, int most);

// The product with exactly that stock number (0 when there is none).
qint64 productOf(Connection &c, const QString &stockNo);
// One more of a product counted (a scan); `set` >= 0 sets the count instead (typed).
// Returns the product's count now.
qint64 count(Connection &c, const QString &countName, qint64 pid, qint64 set = -1, const QString &counter = QString());
// A product taken out of the count.
void forget(Connection &c, const QString &countName, qint64 pid);

// What Apply did.
struct Applied
{
    int products = 0;
    qint64 added = 0, removed = 0;   // units
};
// Inventory += counted - expected for every product of the count, a dated Notes line each
// ("MM/DD/YY - Counted 12, was 14"), the lots following (a shortage lowers the oldest lots
// first; a surplus makes a lot at the product's last lot cost, or Cost 1 when it has none);
// then the count is done. One transaction.
Applied apply(Connection &c, const QString &countName);

} // namespace StockCount

} // namespace tavro
