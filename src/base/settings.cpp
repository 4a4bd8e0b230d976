/*
 * Keeps every setting as text under the key "section/key" in one INI file per user. The file is
 * opened once, on first use, through a function-local QSettings. Reads fall back to a caller's
 * default. The bool and number helpers convert the stored texts.
 */
#include "base/settings.h"

#include <QSettings>

namespace tavro::Settings {

namespace {
QSettings &store()
{
    // A static local object, so the store is built on the first call and shared by every later
    // one.
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavro"),
                              QString::fromLatin1(kProgramTitle));
    return settings;
}
QString fullKey(const QString &section, const QString &key) { return section + QLatin1Char('/') + key; }
} // namespace

QString get(const QString &section, const QString &key, const QString &defaultValue)
{
    const QVariant v = store().value(fullKey(section, key));
    // Only a missing key gives the default; a stored empty text is valid and comes back empty.
    return v.isValid() ? v.toString() : defaultValue;
}

void save(const QString &section, const QString &key, const QString &value)
{
    // A value saved as it stands leaves the file alone: closing a window that did not move
    // rewrites (and syncs to disk) nothing.
    const QString full = fullKey(section, key);
    const QVariant stored = store().value(full);
    if (stored.isValid() && stored.toString() == value)
        return;
    store().setValue(full, value);
}

bool contains(const QString &section, const QString &key) { return store().contains(fullKey(section, key)); }

QString filePath() { return store().fileName(); }

void sync() { store().sync(); }

std::optional<bool> toBool(const QString &text)
{
    const QString t = text.trimmed();
    // " TRUE " and "false" are read as booleans; "1", "yes" or an empty text give nothing.
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// These are the forms toBool reads back.
QString fromBool(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

std::optional<double> toNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace tavro::Settings
