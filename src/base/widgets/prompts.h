#pragma once

#include <QString>

class QWidget;

namespace tavro {

// Every question the program asks the user: message boxes, input boxes and file dialogs.
// The windows never call QMessageBox and friends directly, so a test can script the answers.
class Prompts
{
public:
    // Buttons and icons combine as in a message box style: Prompts::YesNo | Prompts::Question.
    enum Style {
        OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5,
        Critical = 16, Question = 32, Exclamation = 48, Information = 64,
    };
    enum Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

    virtual ~Prompts() = default;

    // A title left empty means the program's title.
    virtual Answer message(QWidget *parent, const QString &text, int style = OkOnly,
                           const QString &title = QString()) = 0;
    // The typed text, or an empty text when the user cancels.
    virtual QString input(QWidget *parent, const QString &prompt, const QString &title = QString(),
                          const QString &defaultText = QString()) = 0;
    // A chosen file or folder, or an empty text when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter) = 0;
    virtual QString folderName(QWidget *parent, const QString &title, const QString &folder) = 0;
    // A password: typed without being shown. An empty text when the user cancels.
    virtual QString password(QWidget *parent, const QString &prompt) { return input(parent, prompt); }
};

// The real dialogs.
class DialogPrompts : public Prompts
{
public:
    Answer message(QWidget *parent, const QString &text, int style, const QString &title) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &defaultText) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &filter) override;
    QString folderName(QWidget *parent, const QString &title, const QString &folder) override;
    QString password(QWidget *parent, const QString &prompt) override;
};

} // namespace tavro
