#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace tavro {

// The barcode a product's label carries for its stock number. An EAN-13 or UPC-A number with
// its right check digit is printed as that code; anything else as Code 128 of the stock number
// as it stands. A code carries only characters that a scanner types the same on every
// keyboard layout; a stock number with others gets no code, and the reason.
struct Barcode
{
    enum class Kind { None, Code128, Ean13, UpcA };
    Kind kind = Kind::None;
    QString data;      // what the code holds (and a scanner types)
    QString problem;   // Kind::None: why there is no code
    bool looksLikeRetailCode = false;   // 12 or 13 digits whose check digit is wrong: Code 128 instead

    static Barcode forStockNumber(const QString &stockNo);
    // Whether 12 (UPC-A) or 13 (EAN-13) digits end with their right check digit.
    static bool checkDigitRight(const QString &digits);
    static QString kindName(Kind kind);

    // Draws the bars filling `box` (in the painter's units), quiet zones included, as shapes:
    // sharp at any size. False when the code could not be made.
    bool paint(QPainter &painter, const QRectF &box) const;
};

} // namespace tavro
