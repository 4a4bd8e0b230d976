// Feeds arbitrary text to the criteria compiler, the statement parser and the sort parser.
// Anything but a clean result or a Failure is a finding.
#include "data/criteria.h"
#include "base/errors.h"

#include <cstddef>
#include <cstdint>

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ColumnList columns({
        {QStringLiteral("PID"), ColumnKind::Key}, {QStringLiteral("StockNo"), ColumnKind::Text, true},
        {QStringLiteral("ProdName"), ColumnKind::Text}, {QStringLiteral("ProdDesc"), ColumnKind::Memo},
        {QStringLiteral("Notes"), ColumnKind::Memo}, {QStringLiteral("Supplier"), ColumnKind::Text},
        {QStringLiteral("Retail"), ColumnKind::Money}, {QStringLiteral("Cost1"), ColumnKind::Money},
        {QStringLiteral("Inventory"), ColumnKind::Integer}, {QStringLiteral("Ship1"), ColumnKind::Number},
        {QStringLiteral("Taxable"), ColumnKind::YesNo}, {QStringLiteral("Disco"), ColumnKind::YesNo},
        {QStringLiteral("Order ID"), ColumnKind::Text}, {QStringLiteral("Date In"), ColumnKind::Date},
    });
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const SqlCondition c = Criteria::compile(text, columns, QStringLiteral("Products"));
        // Every placeholder has its value, and nothing the user typed is in the SQL text.
        if (c.sql.count(QLatin1Char('?')) != c.binds.size())
            __builtin_trap();
    } catch (const Failure &) {
    }
    try {
        Criteria::parseSelect(text);
    } catch (const Failure &) {
    }
    try {
        Criteria::parseSort(text, columns);
    } catch (const Failure &) {
    }
    return 0;
}
