#pragma once

#include <QString>
#include <optional>

namespace tavro {

// Where a product's picture is, and what its Picture column should say, by the catalogue's
// rules: a web address is left as it is; a missing file is looked for with the other common
// extension, then with any extension, then by the stock number in the pictures folder (a stock
// number starting with X also stands for the number without it). The column is only ever
// replaced by a file found, never emptied.
struct PictureLookup
{
    enum class Kind { None, File, Web };
    Kind kind = Kind::None;
    QString show;                      // the file or address to show
    std::optional<QString> newColumn;  // the corrected Picture column, when it changes
    QString foundName;                 // the bare file name found (empty for a web address or nothing)
};

PictureLookup resolvePicture(const QString &column, const QString &stockNo, const QString &picturesFolder);

// The address the browser window opens for the picture box's text: a web page, or a picture
// file on this computer; empty for anything else (another kind of file, a missing one).
QString pictureAddress(const QString &pictureText, const QString &picturesFolder, const QString &lastFoundName);

} // namespace tavro
