// Opens a catalogue the way every window does, counts its products and tries to change one;
// prints what happened. The read-only test runs it as an ordinary user, since root may
// write into any folder.
#include "base/errors.h"
#include "data/connection.h"
#include "data/recordset.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tavro;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    try {
        Connection c;
        c.open(QString::fromLocal8Bit(argv[1]));
        Recordset rs(c);
        rs.open(QStringLiteral("select StockNo, ProdName from Products order by StockNo"));
        std::printf("count=%d readonly=%d\n", rs.recordCount(), c.isReadOnly() ? 1 : 0);
        rs.setValue(QStringLiteral("ProdName"), QStringLiteral("changed"));
        rs.update();
        std::printf("saved\n");
    } catch (const Failure &f) {
        std::printf("failure=%s\n", qPrintable(f.description()));
    }
    return 0;
}
