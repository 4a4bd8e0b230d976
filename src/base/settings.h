#pragma once

#include <QString>
#include <optional>

namespace tavro {

// The program's title: the name its settings are stored under and the title of its message boxes.
inline constexpr char kProgramTitle[] = "Tavro Catalog 2001";
// The title the windows show to the user.
inline constexpr char kDisplayTitle[] = "Tavro's Catalog 2001";

// The per-user settings store: sections "Settings" and "Options", every value a text.
namespace Settings {
QString get(const QString &section, const QString &key, const QString &defaultValue = QString());
void save(const QString &section, const QString &key, const QString &value);
bool contains(const QString &section, const QString &key);
QString filePath();
void sync();

// "True"/"False" in any letter case; anything else is not a boolean.
std::optional<bool> toBool(const QString &text);
QString fromBool(bool value);
// The ordinary number conversion of a stored text ("12", " 7 ", "1e3"); nothing when it is not one.
std::optional<double> toNumber(const QString &text);

// Window geometry is stored in twips: 15 to a pixel at 96 dpi.
constexpr int kTwipsPerPixel = 15;
inline int pixelsToTwips(int px) { return px * kTwipsPerPixel; }
inline int twipsToPixels(double twips) { return static_cast<int>(twips / kTwipsPerPixel); }
} // namespace Settings

} // namespace tavro
