/*
 * Builds the error texts and the log writer that numbered failures end up in. A Failure carries a
 * number and a description. A Trap runs a step, catches whatever it throws and turns it into a
 * number and a text. When reporting, the Trap hands numbers above zero to ReportError, which
 * appends a timestamped entry to errors.log in the per-user data folder. composeErrorText gives
 * each entry its heading, and the form and module helpers give the procedure name text.
 */
#include "base/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tavro {

// The description is stored as the runtime_error message, converted to UTF-8, and description()
// decodes what() back from UTF-8.
Failure::Failure(int number, const QString &description)
    : std::runtime_error(description.toStdString()), m_number(number)
{
}

QString composeErrorText(int number, const QString &procedureName)
{
    return QStringLiteral("Error - ") + QString::number(number) + QStringLiteral("\r\n  In  ")
        + procedureName;
}

QString errorLogPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/errors.log");
}

void ReportError(const QString &procedureName, int number, const QString &description)
{
    try {
        const QString path = errorLogPath();
        // On a first run the data folder may not exist yet, so it is created before the log is
        // opened.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile log(path);
        // A log that cannot be opened drops the entry without a word.
        if (!log.open(QIODevice::Append | QIODevice::Text))
            return;
        // Example: number 3021 under "(Module) Module::Sub Main" gives "<timestamp> Error -
        // 3021\r\n  In  (Module) Module::Sub Main", with the description on a further indented
        // line when there is one.
        QString entry = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ')
            + composeErrorText(number, procedureName);
        if (!description.isEmpty())
            entry += QStringLiteral("\r\n  ") + description;
        entry += QLatin1Char('\n');
        log.write(entry.toUtf8());
    } catch (...) {
        // The reporter must never fail its caller.
    }
}

void Trap::failed(int number, const QString &description) noexcept
{
    ++m_failures;
    m_lastNumber = number;
    m_lastDescription = description;
    // Silent traps, and failures numbered zero or below, only update the count and the last number
    // and description.
    if (m_mode == Mode::Reporting && number > 0)
        ReportError(m_name, number, description);
}

QString formProcedure(const QString &form, const QString &name)
{
    return QStringLiteral("(Form) ") + form + QStringLiteral("::Sub ") + name;
}

QString formFunction(const QString &form, const QString &name)
{
    return QStringLiteral("(Form) ") + form + QStringLiteral("::Function ") + name;
}

QString moduleProcedure(const QString &name) { return QStringLiteral("(Module) Module::Sub ") + name; }

} // namespace tavro
