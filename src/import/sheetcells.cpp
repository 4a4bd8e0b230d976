/*
 * Helpers the workbook readers share for turning cells into record text: numbers in their shortest
 * form, date serials as ISO dates with an optional time, and a test for date formats. putCell and
 * allEmpty fill and check a row's slots, and refused and checkSheet build the Failure a reader
 * throws.
 */
#include "import/sheetcells.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>
#include <cmath>

namespace tavro::sheetcells {

Failure refused(const QString &path, const QString &why)
{
    // Only the file's name goes into the message, not its folder, and every refusal carries the
    // same ErrorNo, so causes differ only by their text.
    return Failure(ErrorNo::NotACatalogue, QStringLiteral("The file %1 cannot be read as a spreadsheet: %2").arg(QFileInfo(path).fileName(), why));
}

QString shownNumber(double v)
{
    if (!std::isfinite(v))
        return QString();
    // Whole values below 1e15 print as integers, so 12.0 gives "12"; fractional or larger values
    // use 15 significant digits.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString serialDate(double serial, bool system1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465)
        return shownNumber(serial);
    double whole = std::floor(serial);
    const double fraction = serial - whole;
    QString day;
    if (system1904) {
        day = QDate(1904, 1, 1).addDays(qint64(whole)).toString(Qt::ISODate);
    } else if (whole == 60) {
        day = QStringLiteral("1900-02-29");
    } else {
        // The base moves by one day at 60 to take in the leap day: day 1 plus 1899-12-31 gives
        // 1900-01-01, and day 61 plus 1899-12-30 gives 1900-03-01.
        day = QDate(1899, 12, whole < 60 ? 31 : 30).addDays(qint64(whole)).toString(Qt::ISODate);
    }
    const qint64 seconds = std::llround(fraction * 86400.0);
    if (seconds == 0)
        return day;
    return day + QLatin1Char(' ') + QTime(0, 0).addSecs(int(std::min<qint64>(seconds, 86399))).toString(QStringLiteral("HH:mm:ss"));
}

bool isDateFormat(int id, const QString &code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    bool quoted = false, bracket = false;
    // Quoted text, the character after a backslash and anything in brackets are skipped, so "Qty"
    // 0 has no date letter while yyyy-mm does.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char('\\'))
            ++i;
        else if (!quoted && c == QLatin1Char('['))
            bracket = true;
        else if (!quoted && c == QLatin1Char(']'))
            bracket = false;
        else if (!quoted && !bracket && QStringLiteral("dmyhsDMYHS").contains(c))
            return true;
    }
    return false;
}

void putCell(QStringList &pieces, int column, const QString &value)
{
    if (column < 0 || column >= SlotCutter::kMaxSlots)
        return;
    while (pieces.size() <= column)
        pieces.append(QString());
    pieces[column] = value;
}

bool allEmpty(const QStringList &pieces)
{
    for (const QString &p : pieces)
        if (!p.isEmpty())
            return false;
    return true;
}

void checkSheet(const QString &path, int sheet, qsizetype count)
{
    if (sheet < 0 || sheet >= count)
        throw refused(path, QStringLiteral("it has no sheet %1.").arg(sheet + 1));
}

} // namespace tavro::sheetcells
