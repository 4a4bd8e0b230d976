/*
 * Turns a stock number into a Barcode and draws it. forStockNumber trims the number and refuses it
 * when it is empty, holds a character outside scannerTypes, or is over 80 characters; a refused
 * number gets a reason in problem and keeps kind None. Twelve or thirteen digits with a right
 * check digit become UPC-A or EAN-13. Anything else becomes Code 128, and looksLikeRetailCode
 * marks digit strings whose check digit fails. paint hands data to zint, scales the vector
 * rectangles it returns into the given box and fills them black.
 */
#include "reports/barcode.h"

#include <QPainter>
#include <memory>
#include <zint.h>

namespace tavro {

namespace {

// What a scanner types the same on every keyboard layout it is set up for: letters, digits
// and the few marks every layout has unshifted or in the same place.
bool scannerTypes(QChar c)
{
    // Only ASCII letters, digits, hyphen, full stop and space pass; accented letters and other
    // Unicode characters return false.
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-' || u == '.' || u == ' ';
}

// Only '0' to '9' count, not other Unicode digits, and an empty string returns false.
bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return !s.isEmpty();
}

} // namespace

bool Barcode::checkDigitRight(const QString &digits)
{
    if ((digits.size() != 12 && digits.size() != 13) || !allDigits(digits))
        return false;
    // Weights 1 and 3 from the right, the check digit left out: the same rule for both lengths.
    int sum = 0;
    // n is the index of the check digit, so the loop weighs every digit before it.
    const qsizetype n = digits.size() - 1;
    for (qsizetype i = 0; i < n; ++i) {
        const int d = digits.at(i).unicode() - '0';
        // n - i is the digit's distance from the check digit; odd distances weigh 3. With 13
        // digits (n = 12) the first digit is at distance 12 and weighs 1; with 12 digits (n = 11)
        // it is at distance 11 and weighs 3.
        sum += ((n - i) % 2 == 1) ? 3 * d : d;
    }
    // A sum of 47 asks for check digit 3; a sum of 50 asks for 0, the outer % 10 turning 10 into
    // 0.
    return (10 - sum % 10) % 10 == digits.at(n).unicode() - '0';
}

Barcode Barcode::forStockNumber(const QString &stockNo)
{
    Barcode code;
    // Spaces around the number are dropped before any check; spaces inside it are allowed.
    const QString s = stockNo.trimmed();
    if (s.isEmpty()) {
        code.problem = QStringLiteral("it has no stock number");
        return code;
    }
    for (QChar c : s)
        if (!scannerTypes(c)) {
            // A printable character is quoted as it is; any other is shown as U+ and four
            // upper-case hex digits.
            code.problem = QStringLiteral("its stock number %1 holds \"%2\", which a scanner does not type the same on every keyboard")
                               .arg(s, c.isPrint() ? QString(c) : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
            return code;
        }
    // Checked after the characters, so a long number with a bad character reports the character.
    if (s.size() > 80) {
        code.problem = QStringLiteral("its stock number is longer than a label's code can hold");
        return code;
    }
    code.data = s;
    if ((s.size() == 12 || s.size() == 13) && allDigits(s)) {
        if (checkDigitRight(s)) {
            code.kind = s.size() == 13 ? Kind::Ean13 : Kind::UpcA;
            return code;
        }
        // A wrong check digit is not a problem: the digits still print, as Code 128, and the flag
        // lets the caller tell the user.
        code.looksLikeRetailCode = true;
    }
    code.kind = Kind::Code128;
    return code;
}

QString Barcode::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Code128: return QStringLiteral("Code 128");
    case Kind::Ean13: return QStringLiteral("EAN-13");
    case Kind::UpcA: return QStringLiteral("UPC-A");
    case Kind::None: break;
    }
    // Kind::None has no name and gives an empty string.
    return QString();
}

bool Barcode::paint(QPainter &painter, const QRectF &box) const
{
    if (kind == Kind::None || box.width() <= 0 || box.height() <= 0)
        return false;
    // ZBarcode_Delete frees the symbol on every return below.
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return false;
    // The check digit is left for the library to add, which it does from the same rule.
    QByteArray input = data.toLatin1();
    switch (kind) {
    case Kind::Ean13: symbol->symbology = BARCODE_EANX; input.chop(1); break;
    case Kind::UpcA: symbol->symbology = BARCODE_UPCA; input.chop(1); break;
    default: symbol->symbology = BARCODE_CODE128; break;
    }
    // The bytes go in as they are, with no text under the bars; the quiet zones are part of the
    // vector, so they fill part of box.
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    // Any error-level result, or a vector with no size, ends with false before anything is drawn.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) >= ZINT_ERROR
        || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0
        || symbol->vector->height <= 0)
        return false;
    const zint_vector *v = symbol->vector;
    // Separate scales stretch the symbol to fill box exactly. For example, a vector 100 units wide
    // in a box 50 wide gives sx 0.5.
    const double sx = box.width() / v->width, sy = box.height() / v->height;
    QList<QRectF> bars;
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            bars.append(QRectF(box.left() + r->x * sx, box.top() + r->y * sy, r->width * sx, r->height * sy));
    // save and restore keep the caller's pen and brush unchanged.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(bars.constData(), int(bars.size()));
    painter.restore();
    return true;
}

} // namespace tavro
