/*
 * Answers the Prompts questions with Qt's message box, input dialog and file dialogs. Each call
 * holds a PointerForAnswer while its dialog is open, and an empty title becomes the program title.
 * message splits the style into icon bits and button bits, shows the matching standard buttons and
 * maps the pressed one back to an Answer. Cancelled inputs and dialogs give an empty text.
 */
#include "base/widgets/prompts.h"

#include "base/settings.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tavro {

namespace {
QString titleOr(const QString &title)
{
    return title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title;
}

// A question asked in the middle of a long command shows the ordinary pointer while it waits
// for the answer, then the hourglass again.
class PointerForAnswer
{
public:
    // A non-null override cursor means something such as an Hourglass is active. An arrow pushed
    // on top of it and popped afterwards leaves that pointer in place.
    PointerForAnswer() : m_busy(QApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~PointerForAnswer()
    {
        if (m_busy)
            QApplication::restoreOverrideCursor();
    }
    PointerForAnswer(const PointerForAnswer &) = delete;
    PointerForAnswer &operator=(const PointerForAnswer &) = delete;

private:
    bool m_busy;
};
} // namespace

Prompts::Answer DialogPrompts::message(QWidget *parent, const QString &text, int style, const QString &title)
{
    const PointerForAnswer pointer;
    QMessageBox box(parent);
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    // Example: YesNo | Question is 4 | 32 = 36. 36 & 0x70 is 32, which gives the question icon,
    // and 36 & 0x7 is 4, which gives Yes and No.
    switch (style & 0x70) {
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Information: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice { QMessageBox::StandardButton button; Answer answer; };
    // Held in a list: a braced list assigned here would not outlive its statement.
    QList<Choice> choices;
    switch (style & 0x7) {
    case OkCancel: choices = {{QMessageBox::Ok, Ok}, {QMessageBox::Cancel, Cancel}}; break;
    case AbortRetryIgnore:
        choices = {{QMessageBox::Abort, Abort}, {QMessageBox::Retry, Retry}, {QMessageBox::Ignore, Ignore}};
        break;
    case YesNoCancel: choices = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}}; break;
    case YesNo: choices = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}}; break;
    case RetryCancel: choices = {{QMessageBox::Retry, Retry}, {QMessageBox::Cancel, Cancel}}; break;
    // OkOnly, and button values 6 and 7, show only an OK button.
    default: choices = {{QMessageBox::Ok, Ok}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice &c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // exec returns the standard button that was pressed, which is matched back to its Answer
    // below.
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Choice &c : choices)
        if (c.button == pressed)
            return c.answer;
    // Closing the box by its window controls counts as its cancelling button.
    return (style & 0x7) == YesNo ? No : ((style & 0x7) == OkOnly ? Ok : Cancel);
}

QString DialogPrompts::input(QWidget *parent, const QString &prompt, const QString &title,
                             const QString &defaultText)
{
    const PointerForAnswer pointer;
    bool ok = false;
    const QString text = QInputDialog::getText(parent, titleOr(title), prompt, QLineEdit::Normal,
                                               defaultText, &ok);
    // A cancel and an accepted empty entry both give an empty text.
    return ok ? text : QString();
}

QString DialogPrompts::password(QWidget *parent, const QString &prompt)
{
    const PointerForAnswer pointer;
    bool ok = false;
    // Password echo mode hides what is typed; the title is always the program's title.
    const QString text = QInputDialog::getText(parent, titleOr(QString()), prompt, QLineEdit::Password, QString(), &ok);
    return ok ? text : QString();
}

QString DialogPrompts::openFileName(QWidget *parent, const QString &title, const QString &folder,
                                    const QString &filter)
{
    const PointerForAnswer pointer;
    // The file dialogs return an empty text when the user cancels.
    return QFileDialog::getOpenFileName(parent, titleOr(title), folder, filter);
}

QString DialogPrompts::saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                    const QString &filter)
{
    const PointerForAnswer pointer;
    return QFileDialog::getSaveFileName(parent, titleOr(title), folder, filter);
}

QString DialogPrompts::folderName(QWidget *parent, const QString &title, const QString &folder)
{
    const PointerForAnswer pointer;
    return QFileDialog::getExistingDirectory(parent, titleOr(title), folder);
}

} // namespace tavro
