// Feeds arbitrary bytes to the supplier-file reader (decoding, line ends, quoted fields, lines
// per item), the divider proposal, the slot cutter and the number and date conversions.
// Anything but records, a clear status or a Failure is a finding.
#include "base/errors.h"
#include "data/values.h"
#include "import/importnumbers.h"
#include "import/slotcutter.h"
#include "import/textlines.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/tavro_fuzz_text_%1.txt").arg(::getpid());
    static const QString separators[] = {QStringLiteral(","), QStringLiteral("\t"), QStringLiteral("  "), QStringLiteral("]"),
                                         SlotCutter::kSeparateLines, QStringLiteral(";;"), QStringLiteral("|")};
    const int choice = size > 0 ? data[0] % 7 : 0;
    const QString &separator = separators[choice];
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TextLines lines;
    if (lines.open(path)) {
        lines.skip(choice % 3);
        RecordReader reader(lines, separator, choice == 4 ? 1 + int(size % 5) : 0, choice < 2);
        QStringList pieces;
        qint64 records = 0;
        while (true) {
            const TextLines::Status status = reader.next(pieces);
            // A quote left open: its line is read as plain text and the reading goes on.
            if (status == TextLines::Status::Unclosed) {
                if (!reader.readOpenedLineAsText() || ++records > 2 * qint64(size) + 2)
                    __builtin_trap();
                continue;
            }
            if (status != TextLines::Status::Line)
                break;
            // A record never has more slots than there are, and every record moves on.
            if (pieces.size() > SlotCutter::kMaxSlots || ++records > 2 * qint64(size) + 2)
                __builtin_trap();
        }
    }
    const QString text = TextLines::decode(reinterpret_cast<const char *>(data), qsizetype(size));
    SlotCutter::proposeSeparators(text.split(QLatin1Char('\n')), 0);
    ImportNumbers::read(text, ImportNumbers::Mark::Comma);
    ImportNumbers::Evidence evidence;
    evidence.look(text);
    if (SlotCutter::cutLine(text, separator).size() > SlotCutter::kMaxSlots)
        __builtin_trap();
    QStringList quoted;
    SlotCutter::cutQuoted(text, QLatin1Char(','), quoted);
    Values::toNumber(text);
    Values::leadingNumber(text);
    Values::parseMoney(text);
    Values::parseDate(text);
    try {
        Values::toInteger16(text);
    } catch (const Failure &) {
    }
    return 0;
}
