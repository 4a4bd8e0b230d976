// Feeds arbitrary bytes to the reader of Excel 97-2003 workbooks: the compound file around it
// (sectors, chains, directory), the workbook's records and every sheet's cells. Anything but
// rows, a reading error or a Failure is a finding.
#include "base/errors.h"
#include "import/sheetcells.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/tavro_fuzz_xls_%1.xls").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    if (sheetcells::compoundFileKind(path) != Workbook::Kind::Xls)
        return 0;
    try {
        const std::unique_ptr<Workbook> book = sheetcells::openXls(path);
        for (int sheet = 0; sheet < book->sheets().size(); ++sheet) {
            const std::unique_ptr<Workbook::Rows> rows = book->rows(sheet);
            QStringList pieces;
            for (int n = 0; n < 100000 && rows->next(pieces) == TextLines::Status::Line; ++n)
                (void)rows->cellErrors();
        }
    } catch (const Failure &) {
    }
    return 0;
}
