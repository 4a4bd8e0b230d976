// Feeds arbitrary bytes to the report template reader. A template comes back whole, with every
// figure under a column it has, or the reader says plainly what is wrong; anything else is a
// finding.
#include "base/errors.h"
#include "reports/reporttemplate.h"

#include <QByteArray>
#include <QSet>
#include <cstddef>
#include <cstdint>

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const ReportTemplate t = ReportTemplate::parse(bytes, QStringLiteral("fuzz.rpt"));
        if (t.title.trimmed().isEmpty() || t.query.trimmed().isEmpty() || t.columns.isEmpty() || t.tables.isEmpty())
            __builtin_trap();
        QSet<int> positions;
        for (const ReportTable &table : t.tables)
            if (table.position < 0 || positions.contains(table.position))
                __builtin_trap();
            else
                positions.insert(table.position);
        for (const ReportColumn &c : t.columns)
            if (!(c.width > 0))
                __builtin_trap();
        const auto checkLines = [&](const QList<ReportLine> &lines) {
            for (const ReportLine &line : lines)
                for (const ReportCell &cell : line.cells)
                    if (cell.column < 0 || cell.column >= t.columns.size() || cell.field.isEmpty())
                        __builtin_trap();
        };
        for (const ReportGroup &g : t.groups)
            checkLines(g.footer);
        checkLines(t.summary);
    } catch (const Failure &f) {
        if (!f.description().startsWith(QStringLiteral("The report template fuzz.rpt ")))
            __builtin_trap();
    }
    return 0;
}
