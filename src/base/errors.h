#pragma once

#include <QString>
#include <stdexcept>
#include <utility>

namespace tavro {

// A failed step: a numbered error, as the windows' traps expect. Thrown by the data layer
// and by any rule that cannot do what it was asked; caught by a Trap.
class Failure : public std::runtime_error
{
public:
    Failure(int number, const QString &description);
    int number() const { return m_number; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    int m_number;
};

// Error numbers used across the program. The first ones keep the numbers the windows test for.
namespace ErrorNo {
constexpr int InvalidProcedureCall = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int TypeMismatch = 13;
constexpr int FileNotFound = 53;
constexpr int Internal = 51;
constexpr int ObjectClosed = 3704;
constexpr int ObjectOpen = 3705;
constexpr int NoCurrentRecord = 3021;
constexpr int BadCriteria = 3001;      // criteria or filter text that does not parse
constexpr int UnknownField = 3265;     // a name the table does not have
constexpr int NotACatalogue = 3343;    // the file is not a catalogue
constexpr int ConstraintFailed = 3314; // a required value missing, a key taken
constexpr int FileBusy = 3260;         // the file is locked by another program
constexpr int DatabaseError = 3146;     // any other failure reported by the database
constexpr int ServerUnreachable = 3151; // no answer from the database server at that address
constexpr int LoginRefused = 3029;      // the server refused the user name or password
constexpr int ConnectionLost = 3152;    // the server's connection broke during a command
constexpr int RecordChanged = 3197;    // another window or program changed the row meanwhile
constexpr int TransactionUndone = 3262; // the server undid a transaction to settle a deadlock with another machine
constexpr int SaveUnconfirmed = 3153;  // the server's answer to a commit was lost and could not be asked again
constexpr int NotPermitted = 3112;     // the server refused it: the login may not read or change that
} // namespace ErrorNo

// "Error - <number>\r\n  In  <procedure>"
QString composeErrorText(int number, const QString &procedureName);

// Records a failure in the error log. Shows nothing, never blocks, never throws.
void ReportError(const QString &procedureName, int number, const QString &description = QString());

// The name text a procedure hands to the error log: "(Form) Products::Sub cmdAdd_Click",
// "(Form) frmTip::Function LoadTips", "(Module) Module::Sub Main".
QString formProcedure(const QString &form, const QString &name);
QString formFunction(const QString &form, const QString &name);
QString moduleProcedure(const QString &name);

// Where the error log lives (errors.log in the user's data folder).
QString errorLogPath();

// Runs the steps of one procedure so that a failed step never stops the ones after it.
// A reporting trap hands each failure with a number above zero to ReportError under the
// procedure's name text; a silent trap just skips the step.
//
//   Trap trap("(Form) Catagory::Sub cmdUpdate_Click");
//   trap([&] { rs.updateBatch(); });
//   trap([&] { setButtons(true); });
class Trap
{
public:
    enum class Mode { Reporting, Silent };

    explicit Trap(QString procedureName, Mode mode = Mode::Reporting)
        : m_name(std::move(procedureName)), m_mode(mode) {}
    static Trap silent() { return Trap(QString(), Mode::Silent); }

    // Runs one step; returns true when it completed.
    template <class Step>
    bool operator()(Step &&step) noexcept
    {
        try {
            std::forward<Step>(step)();
            return true;
        } catch (const Failure &f) {
            failed(f.number(), f.description());
        } catch (const std::bad_alloc &) {
            failed(ErrorNo::OutOfMemory, QStringLiteral("Out of memory"));
        } catch (const std::exception &e) {
            failed(ErrorNo::Internal, QString::fromUtf8(e.what()));
        } catch (...) {
            failed(ErrorNo::Internal, QStringLiteral("Unknown failure"));
        }
        return false;
    }

    int failures() const { return m_failures; }
    int lastNumber() const { return m_lastNumber; }
    QString lastDescription() const { return m_lastDescription; }

private:
    void failed(int number, const QString &description) noexcept;

    QString m_name;
    Mode m_mode;
    int m_failures = 0;
    int m_lastNumber = 0;
    QString m_lastDescription;
};

} // namespace tavro
