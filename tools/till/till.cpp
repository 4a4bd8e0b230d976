// A till of a shop working on a shared catalogue, for load tests and the benchmark: it sells,
// receives, orders and edits products through the program's own trading code (the recordsets
// and stock changes the Sales, Orders and Products windows save with), and writes down each
// change it was told was saved and each one it was told was refused.
//
//   tavro_till prepare CATALOGUE                make the shop: 1,000 products with a lot each
//   tavro_till run CATALOGUE TILL CHANGES SEED LOG
//   tavro_till check CATALOGUE LOG...           compare the catalogue with the tills' logs
//
// CATALOGUE is a file or a server address. The check prints its figures and exits 1 when
// anything does not add up.

#include "base/errors.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "data/serverlink.h"
#include "data/sqldialect.h"
#include "data/statement.h"
#include "trading/receiving.h"
#include "trading/stockchanges.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <cstdio>

using namespace tavro;

namespace {

constexpr int kProducts = 1000;
constexpr int kStartStock = 100;

// Zero-padded to four digits, so 7 gives "T0007" and 999 gives "T0999". Sorting by StockNo then
// follows i, which edit relies on when it moves to row product + 1 of the recordset ordered by
// StockNo.
QString stockNo(int i) { return QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0')); }
// Each product's starting name. check starts every product's chain of saved edits from this name,
// so the two must agree.
QString productName(int i) { return QStringLiteral("Product %1").arg(i); }

// Builds the shop that run and check expect. It adds one supplier, then kProducts products, each
// with exactly one lot. All rows go in one transaction that is committed at the end. Cost and
// Retail cycle with i % 50: for i = 73, Cost is 2.5 + 23 = 25.5 and Retail is 28. OnOrder, NoSold
// and Notes start at zero or empty, so check's sums and note counts begin from nothing.
int prepare(const QString &catalogue)
{
    // A server address is opened as it is; only a file catalogue is created first.
    if (!ServerLink::isServerAddress(catalogue))
        Connection::createCatalogue(catalogue);
    Connection c;
    c.open(catalogue);
    Transaction fill(c, QStringLiteral("making the shop"));
    // Every product row names this supplier. Its TaxRate is the same 0.07 that order passes when
    // it records an order line.
    StatementRun(c, QStringLiteral("INSERT INTO Supplier (Name, TaxRate) VALUES ('Till Supplier', 0.07)"), {}, QStringLiteral("making the shop"));
    for (int i = 0; i < kProducts; ++i) {
        StatementRun(c,
                     QStringLiteral("INSERT INTO Products (StockNo, ProdName, Supplier, Cost1, Retail, Inventory, OnOrder, NoSold, Notes) "
                                    "VALUES (?, ?, 'Till Supplier', ?, ?, ?, 0, 0, '')"),
                     {stockNo(i), productName(i), 2.5 + i % 50, 5.0 + i % 50, kStartStock}, QStringLiteral("making the shop"));
        // The lot holds the same kStartStock as the product's Inventory. The sum of lots and
        // Inventory therefore start equal, and check compares both with the same expected figure.
        StatementRun(c, QStringLiteral("INSERT INTO Inventory ([Product Id], Number, Description, Cost) VALUES (?, ?, ?, ?)"),
                     {stockNo(i), kStartStock, productName(i), 2.5 + i % 50}, QStringLiteral("making the shop"));
    }
    fill.commit();
    std::printf("prepared %d products\n", kProducts);
    return 0;
}

// One till at work.
class Till
{
public:
    // m_connection is declared before the three recordsets, so it is constructed before they are
    // handed it. It is only opened in the body, and the recordsets are opened after that. The log
    // is truncated, so a rerun with the same path starts a fresh record. A log that cannot be
    // written throws, and main turns that into exit code 2.
    Till(const QString &catalogue, int number, quint32 seed, const QString &log)
        : m_number(number), m_random(seed), m_sales(m_connection), m_orders(m_connection), m_products(m_connection)
    {
        m_connection.open(catalogue);
        m_log.setFileName(log);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Failure(ErrorNo::FileNotFound, QStringLiteral("The till's log %1 cannot be written.").arg(log));
        // The recordsets the windows open, read as they read them.
        m_sales.open(QStringLiteral("select [Sales Product ID],Cost,[Date Sold],Expenses,[Number Sold],[Price Sold],[Where Sold] from Sales "
                                    "Order by [Sales Product ID]"));
        // Ordered by order and then product, as the Orders window reads it.
        m_orders.open(QStringLiteral("select [Order ID],Cost,[Date Ordered],Description,NumberOrdered,ProductOrderID,TotalItems,WtPrice "
                                     "from Orders Order by [Order ID],ProductOrderID"));
        m_products.open(QStringLiteral("select StockNo,ProdName,Retail from Products order by StockNo"));
        m_products.setRecordName(QStringLiteral("product"));
    }

    // Makes the given number of changes, then writes a closing "done" line. check counts any log
    // without a "done" line as a till that did not finish.
    void work(int changes)
    {
        for (int n = 0; n < changes; ++n) {
            // A till's windows are refreshed now and then, as a user does: the rows this
            // till added are then read in their places.
            if (n % 50 == 49)
                for (Recordset *rs : {&m_sales, &m_orders, &m_products})
                    Trap::silent()([&] { rs->requery(); });
            // pick is 0 to 99: below 40 sells (40%), 40 to 59 orders, 60 to 79 receives, and 80 to
            // 99 edits. product is 0 to 999 and is drawn even for receive, which does not use it.
            const int pick = int(m_random.bounded(100));
            const int product = int(m_random.bounded(kProducts));
            if (pick < 40)
                sell(product);
            else if (pick < 60)
                order(product);
            else if (pick < 80)
                receive();
            else
                edit(product);
        }
        // The till's count of changes and its transactionsRunAgain() figure, which check adds
        // across all tills for its summary.
        write({QStringLiteral("done"), QString::number(changes), QString::number(transactionsRunAgain())});
    }

private:
    // A save as a user makes it: told saved, or told why not. When the answer to the save was
    // lost with the server and the server cannot be asked yet, the user saves again a little
    // later (the window keeps what was typed); the catalogue keeps it from being saved twice.
    bool save(const QString &kind, const std::function<void()> &step, const std::function<void()> &giveUp)
    {
        // Only SaveUnconfirmed is tried again: attempts 0 to 599 wait 100 ms each, about a minute
        // in all. The 601st such failure, like any other failure, is logged as refused.
        // "unconfirmed" is written only on the first attempt, so check counts one per save, not
        // one per retry.
        for (int attempt = 0;; ++attempt) {
            try {
                step();
                return true;
            } catch (const Failure &failure) {
                if (failure.number() == ErrorNo::SaveUnconfirmed && attempt < 600) {
                    if (attempt == 0)
                        write({QStringLiteral("unconfirmed"), kind});
                    QThread::msleep(100);
                    continue;
                }
                // simplified() turns tabs and line breaks in the message into single spaces. Each
                // record therefore stays one tab-separated line that check can split.
                write({QStringLiteral("refused"), kind, QString::number(failure.number()), failure.description().simplified()});
                // A refusal with no message is logged separately; check fails the run if there is
                // even one.
                if (failure.description().isEmpty())
                    write({QStringLiteral("untold"), kind});
                // giveUp lets go of what was typed, so the recordset holds no pending row when the
                // next change starts.
                if (giveUp)
                    giveUp();
                if (failure.number() == ErrorNo::ConnectionLost || failure.number() == ErrorNo::ServerUnreachable)
                    QThread::msleep(100);   // the server is coming back
                return false;
            }
        }
    }

    // The key a statement finds for a stock number (-1 for none, or when the finding failed, told).
    qint64 keyOf(const QString &kind, const QString &sql, int product)
    {
        // -1 comes back in two cases: when the statement finds no row, which writes nothing, and
        // when the finding itself is refused, which save logs under kind.
        qint64 key = -1;
        save(kind, [&] {
            StatementRun q(m_connection, sql, {stockNo(product)}, QStringLiteral("finding the record"));
            if (q.next())
                key = q.value(0).toLongLong();
        }, {});
        return key;
    }
    // Cancel in a window: what was typed is let go.
    static std::function<void()> cancelOf(Recordset &rs)
    {
        // Captures the recordset by reference. The recordsets are members of the Till, so they
        // outlive every lambda made here.
        return [&rs] { Trap::silent()([&] { rs.cancelUpdate(); }); };
    }

    // A sale is two saves, as in the Sales window. The first types the new row and the second
    // writes the batch. A refusal in either cancels the typed row, and "sold" is written only when
    // the batch is saved. Quantity is 1 to 3.
    void sell(int product)
    {
        const int quantity = 1 + int(m_random.bounded(3));
        // The product's lot with the lowest row key. After prepare, that is the one lot every
        // product starts with.
        const qint64 lot = keyOf(QStringLiteral("sale"), QStringLiteral("SELECT %1 FROM Inventory WHERE [Product Id] = ? ORDER BY %1 LIMIT 1")
                                                             .arg(m_connection.dialect().rowKey()), product);
        if (lot < 0)
            return;
        const auto cancel = cancelOf(m_sales);
        if (!save(QStringLiteral("sale"), [&] {
                m_sales.addNew();
                m_sales.setValue(QStringLiteral("Sales Product ID"), stockNo(product));
                m_sales.setValue(QStringLiteral("Number Sold"), quantity);
                m_sales.setValue(QStringLiteral("Date Sold"), QDate::currentDate());
                m_sales.setValue(QStringLiteral("Where Sold"), QStringLiteral("Till %1").arg(m_number));
            }, cancel))
            return;
        // recordSale runs only for rows the batch added, so a row written again for another reason
        // does not take stock off twice.
        if (save(QStringLiteral("sale"), [&] {
                m_sales.updateBatch([&](const QList<Recordset::WrittenRow> &rows) {
                    for (const Recordset::WrittenRow &row : rows)
                        if (row.added)
                            recordSale(m_connection, row.key, lot);
                });
            }, cancel))
            write({QStringLiteral("sold"), stockNo(product), QString::number(quantity)});
    }

    // The order id is the till's number and a running count, so till 3's fifth order is "T3-5".
    // The count rises before the save and is never reused, so ids stay distinct within a till even
    // after refusals.
    void order(int product)
    {
        const int quantity = 1 + int(m_random.bounded(5));
        const QString orderId = QStringLiteral("T%1-%2").arg(m_number).arg(++m_orderCount);
        const qint64 pid = keyOf(QStringLiteral("order"), QStringLiteral("SELECT PID FROM Products WHERE StockNo = ?"), product);
        if (pid < 0)
            return;
        const auto cancel = cancelOf(m_orders);
        if (!save(QStringLiteral("order"), [&] {
                m_orders.addNew();
                m_orders.setValue(QStringLiteral("Order ID"), orderId);
                m_orders.setValue(QStringLiteral("ProductOrderID"), stockNo(product));
                m_orders.setValue(QStringLiteral("Description"), productName(product));
                m_orders.setValue(QStringLiteral("NumberOrdered"), quantity);
                m_orders.setValue(QStringLiteral("TotalItems"), quantity);
                m_orders.setValue(QStringLiteral("Date Ordered"), QDate::currentDate());
            }, cancel))
            return;
        if (save(QStringLiteral("order"), [&] {
                m_orders.updateBatch([&](const QList<Recordset::WrittenRow> &rows) {
                    for (const Recordset::WrittenRow &row : rows) {
                        // The ordered-not-below-received check runs on every written row. The
                        // order line is recorded only for added rows.
                        checkOrderedNotBelowReceived(m_connection, row.key);
                        if (row.added)
                            recordOrderLine(m_connection, row.key, pid, 0.07);
                    }
                });
            }, cancel))
            write({QStringLiteral("ordered"), stockNo(product), QString::number(quantity)});
    }

    // Receives what is due of an order line of any till, as the Orders window's Receive does:
    // two tills may pick the same line, and the second is told.
    void receive()
    {
        // Picks at random any till's line that still has something due. The amount received is
        // what is left: ordered 5 and received 2 before gives 3. Nothing is received when the
        // finding is refused or the line has nothing due.
        LineToReceive line;
        if (!save(QStringLiteral("receipt"), [&] {
                StatementRun q(m_connection,
                               QStringLiteral("SELECT %1, ProductOrderID, coalesce(NumberOrdered, 0), coalesce(Received, 0) FROM Orders "
                                              "WHERE coalesce(Received, 0) < coalesce(NumberOrdered, 0) ORDER BY random() LIMIT 1")
                                   .arg(m_connection.dialect().rowKey()),
                               {}, QStringLiteral("finding a line to receive"));
                if (q.next()) {
                    line.lineKey = q.value(0).toLongLong();
                    line.stockNo = q.value(1).toString();
                    line.receivedBefore = q.value(3).toInt();
                    line.quantity = q.value(2).toInt() - line.receivedBefore;
                    line.dateReceived = QDate::currentDate();
                }
            }, {}) || line.quantity <= 0)
            return;
        // The key is made once, outside save. Every retry after an unconfirmed answer therefore
        // carries the same key.
        const QString key = WriteKeys::make(m_connection);   // a try again after a lost answer is the same receipt
        if (save(QStringLiteral("receipt"), [&] { receiveLines(m_connection, {line}, key); }, {}))
            write({QStringLiteral("received"), line.stockNo, QString::number(line.quantity)});
    }

    // Edits a product's name as the Products window saves it: moved to, read, typed, saved.
    void edit(int product)
    {
        // The typed name is unique to this till and edit, for example "Till 2 name 7", so check
        // can tell which edit each saved name came from. before and typed go into the log as one
        // link of the product's chain.
        const auto cancel = cancelOf(m_products);
        QString before;
        const QString typed = QStringLiteral("Till %1 name %2").arg(m_number).arg(++m_editCount);
        if (!save(QStringLiteral("edit"), [&] {
                // forgetRowsWrittenElsewhere runs before the move, so the name read as before is
                // the one this edit starts from.
                m_products.forgetRowsWrittenElsewhere();
                m_products.moveTo(product + 1);
                before = m_products.value(QStringLiteral("ProdName")).toString();
                // The time a user takes to type: another till may save the same product meanwhile.
                QThread::usleep(m_random.bounded(2000));
                m_products.setValue(QStringLiteral("ProdName"), typed);
            }, cancel))
            return;
        if (save(QStringLiteral("edit"), [&] { m_products.updateBatch(); }, cancel))
            write({QStringLiteral("edited"), stockNo(product), before, typed});
    }

    // Each record is one tab-separated line, flushed at once. A till that stops early still leaves
    // everything it was told up to then.
    void write(const QStringList &fields)
    {
        m_log.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        m_log.flush();
    }

    int m_number;
    QRandomGenerator m_random;
    Connection m_connection;
    Recordset m_sales;
    Recordset m_orders;
    Recordset m_products;
    QFile m_log;
    // Running counters behind the order ids and typed names; both only ever rise.
    int m_orderCount = 0;
    int m_editCount = 0;
};

// What the tills were told, added up per product.
struct Told
{
    // sold, ordered and received add up quantities. sales, orderLines and receipts count log
    // lines, which check compares with counts of phrases in the product's Notes.
    qint64 sold = 0, ordered = 0, received = 0;
    int sales = 0, orderLines = 0, receipts = 0;
    QList<QPair<QString, QString>> edits;   // the name read, the name saved
};

// Adds up every till's log per stock number, then checks each product of the catalogue against
// those sums. A log that cannot be read returns 1 at once. Otherwise every mismatch is counted,
// the first 20 are printed, and the exit code is 1 when any mismatch was found.
int check(const QString &catalogue, const QStringList &logs)
{
    QHash<QString, Told> told;
    QHash<QString, int> refused;
    int changes = 0, runAgain = 0, unconfirmed = 0, untold = 0, unfinished = 0;
    for (const QString &path : logs) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::printf("FAIL: the log %s cannot be read\n", qPrintable(path));
            return 1;
        }
        bool done = false;
        // The final newline leaves an empty last piece. Its single empty field matches no kind and
        // is passed over, and x.at(0) always exists because split returns at least one element.
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QStringList x = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            const QString &what = x.at(0);
            if (what == QLatin1String("sold")) {
                told[x.at(1)].sold += x.at(2).toInt();
                ++told[x.at(1)].sales;
            } else if (what == QLatin1String("ordered")) {
                told[x.at(1)].ordered += x.at(2).toInt();
                ++told[x.at(1)].orderLines;
            } else if (what == QLatin1String("received")) {
                told[x.at(1)].received += x.at(2).toInt();
                ++told[x.at(1)].receipts;
            } else if (what == QLatin1String("edited")) {
                told[x.at(1)].edits.append({x.at(2), x.at(3)});
            } else if (what == QLatin1String("refused")) {
                // Keyed by kind and error number joined with a space, so each sort of refusal is
                // counted separately in the summary.
                ++refused[x.at(1) + QLatin1Char(' ') + x.at(2)];
            } else if (what == QLatin1String("unconfirmed")) {
                ++unconfirmed;
            } else if (what == QLatin1String("untold")) {
                ++untold;
            } else if (what == QLatin1String("done")) {
                done = true;
                changes += x.at(1).toInt();
                runAgain += x.at(2).toInt();
            }
        }
        if (!done)
            ++unfinished;
    }

    Connection c;
    c.open(catalogue);
    int wrong = 0;
    // Counts every mismatch but prints only the first 20, so a badly broken run does not flood the
    // output.
    auto fail = [&](const QString &text) {
        if (++wrong <= 20)
            std::printf("FAIL: %s\n", qPrintable(text));
    };
    // Maps the first column to the second. A product missing from the result reads as an empty
    // QVariant, and toLongLong gives 0 for it. A product never sold therefore compares 0 with
    // t.sold of 0.
    auto perProduct = [&](const QString &sql) {
        QHash<QString, QVariant> values;
        StatementRun q(c, sql, {}, QStringLiteral("checking the tills"));
        while (q.next())
            values.insert(q.value(0).toString(), q.value(1));
        return values;
    };
    const auto inventory = perProduct(QStringLiteral("SELECT StockNo, Inventory FROM Products"));
    const auto onOrder = perProduct(QStringLiteral("SELECT StockNo, OnOrder FROM Products"));
    const auto noSold = perProduct(QStringLiteral("SELECT StockNo, NoSold FROM Products"));
    const auto names = perProduct(QStringLiteral("SELECT StockNo, ProdName FROM Products"));
    const auto notes = perProduct(QStringLiteral("SELECT StockNo, Notes FROM Products"));
    const auto lots = perProduct(QStringLiteral("SELECT [Product Id], sum(Number) FROM Inventory GROUP BY [Product Id]"));
    const auto soldRows = perProduct(QStringLiteral("SELECT [Sales Product ID], sum([Number Sold]) FROM Sales GROUP BY [Sales Product ID]"));
    const auto orderedRows = perProduct(QStringLiteral("SELECT ProductOrderID, sum(NumberOrdered) FROM Orders GROUP BY ProductOrderID"));
    const auto receivedRows = perProduct(QStringLiteral("SELECT ProductOrderID, sum(coalesce(Received, 0)) FROM Orders GROUP BY ProductOrderID"));
    qint64 stockSum = 0, expectedSum = 0, sold = 0, received = 0, ordered = 0;
    int edits = 0;
    for (int i = 0; i < kProducts; ++i) {
        const QString s = stockNo(i);
        const Told t = told.value(s);
        sold += t.sold;
        received += t.received;
        ordered += t.ordered;
        // A product the tills were told received 8 of and sold 5 of should hold 100 + 8 - 5 = 103,
        // both in Inventory and across its lots.
        const qint64 expected = kStartStock + t.received - t.sold;
        stockSum += inventory.value(s).toLongLong();
        expectedSum += expected;
        auto same = [&](const char *what, qint64 is, qint64 shouldBe) {
            if (is != shouldBe)
                fail(QStringLiteral("%1 %2 is %3, the tills were told %4").arg(s, QLatin1String(what)).arg(is).arg(shouldBe));
        };
        same("Inventory", inventory.value(s).toLongLong(), expected);
        same("lots", lots.value(s).toLongLong(), expected);
        // What is still on order is what was ordered less what was received.
        same("OnOrder", onOrder.value(s).toLongLong(), t.ordered - t.received);
        same("NoSold", noSold.value(s).toLongLong(), t.sold);
        same("sales saved", soldRows.value(s).toLongLong(), t.sold);
        same("ordered on lines", orderedRows.value(s).toLongLong(), t.ordered);
        same("received on lines", receivedRows.value(s).toLongLong(), t.received);
        const QString n = notes.value(s).toString();
        same("receipt notes", n.count(QStringLiteral(" - Received Item")), t.receipts);
        same("order notes", n.count(QStringLiteral(" Items. Order Number: ")), t.orderLines);
        // No edit saved over another it had not seen: each name saved was read by at most one
        // saved edit, and the name now is the last of that one chain.
        edits += int(t.edits.size());
        // Maps each name read to the name saved over it. Example: edits ("Product 4" to "Till 1
        // name 1") and ("Till 1 name 1" to "Till 2 name 3") lead from "Product 4" to "Till 2 name
        // 3", which must be the name now.
        QHash<QString, QString> next;
        for (const auto &[read, saved] : t.edits) {
            if (next.contains(read))
                fail(QStringLiteral("%1: two saved edits both started from \"%2\": one was lost").arg(s, read));
            next.insert(read, saved);
        }
        QString at = productName(i);
        // The walk takes at most one step more than there are edits, so a cycle in the map cannot
        // keep it going forever.
        for (int step = 0; step <= t.edits.size() && next.contains(at); ++step)
            at = next.value(at);
        if (at != names.value(s).toString())
            fail(QStringLiteral("%1 is named \"%2\", the last saved edit named it \"%3\"").arg(s, names.value(s).toString(), at));
    }
    if (untold > 0)
        fail(QStringLiteral("%1 refusals came without a message").arg(untold));
    if (unfinished > 0)
        fail(QStringLiteral("%1 tills did not finish").arg(unfinished));
    int refusedAll = 0;
    QStringList refusedText;
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        refusedAll += it.value();
        refusedText << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    }
    refusedText.sort();
    // One summary line of figures, printed whether or not anything failed.
    std::printf("tills changes=%d sold=%lld received=%lld ordered=%lld edits=%d refused_and_told=%d transactions_run_again=%d "
                "saves_unconfirmed_then_settled=%d stock_sum=%lld expected_stock_sum=%lld wrong=%d\n",
                changes, sold, received, ordered, edits, refusedAll, runAgain, unconfirmed, stockSum, expectedSum, wrong);
    std::printf("tills refused by kind and error: %s\n", qPrintable(refusedText.join(QLatin1Char(' '))));
    return wrong == 0 ? 0 : 1;
}

} // namespace

// Chooses the command by its word and number of arguments. A Failure thrown by any command, and
// any unmatched use, both return 2. That keeps them apart from check's 1, which means the figures
// did not add up.
int main(int argc, char *argv[])
{
    Connection::setUpEngine();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args.at(1) == QLatin1String("prepare"))
            return prepare(args.at(2));
        if (args.size() == 7 && args.at(1) == QLatin1String("run")) {
            // The arguments are in the order TILL, CHANGES, SEED, LOG. The change count at index 4
            // is read only after the Till is built, when work is called.
            Till till(args.at(2), args.at(3).toInt(), args.at(5).toUInt(), args.at(6));
            till.work(args.at(4).toInt());
            return 0;
        }
        if (args.size() >= 4 && args.at(1) == QLatin1String("check"))
            return check(args.at(2), args.mid(3));
    } catch (const Failure &failure) {
        std::fprintf(stderr, "tavro_till: %s\n", qPrintable(failure.description()));
        return 2;
    }
    std::fprintf(stderr, "usage: tavro_till prepare CATALOGUE | run CATALOGUE TILL CHANGES SEED LOG | check CATALOGUE LOG...\n");
    return 2;
}
