#pragma once

#include "data/values.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavro {

class Connection;

// One order line as it is received: the stock it brings into the catalogue and its lot.
struct LineToReceive
{
    qint64 lineKey = 0;   // the Orders row
    QString stockNo;
    int quantity = 0;
    QDate dateReceived;   // may be empty (typed that way by hand)
    QString description;
    Money costEach;       // the line's net cost each, the lot's cost
    Money wholesale;      // the line's gross cost each
    // What the line had received when the user was asked: when another machine has received
    // some of it since, nothing is received (-1: not checked).
    int receivedBefore = -1;
};

// What an Orders row has still to come: its quantity ordered less what was received already.
struct LineDue
{
    int ordered = 0;
    int received = 0;
    int due() const { return ordered - received; }
};
LineDue lineDue(Connection &connection, qint64 lineKey);

// Receives a line into stock, within the caller's transaction: the product's Inventory rises
// and its OnOrder falls by the quantity (an empty figure counts as 0), its Notes get a dated
// line, its lot's Number grows (or a lot is made), and the line records its date and what it
// received. Returns false when the stock number is not in the catalogue (the lot is still made).
bool receiveLine(Connection &connection, const LineToReceive &line);
// Receives lines in one transaction (all or none), in the order of their stock numbers so that
// two machines receiving the same products take them in the same order; a transaction the
// server undid to settle a deadlock is run again. Returns the stock numbers that had no product.
// A try again after a save whose answer was lost gives the key of that save: when it was
// written after all, nothing more is (and no stock number is named).
QStringList receiveLines(Connection &connection, const QList<LineToReceive> &lines, const QString &writeKey = QString());

// The number the Inventory window's "Sales" takes from its answer.
struct SoldAnswer
{
    enum class Kind { Ok, NotANumber, OutOfRange, TooLarge };
    Kind kind = Kind::NotANumber;
    int number = 0;
};
// Decimals round to the nearest whole number, halves to the even one (2.5 -> 2, 3.5 -> 4);
// 0 to On Hand are taken.
SoldAnswer parseSold(const QString &answer, double onHand);

// The Sales window's Net Profit: price sold less cost less expenses; nothing when a box is
// empty or not a number.
std::optional<double> netProfit(const QString &priceSold, const QString &cost, const QString &expenses);

} // namespace tavro
