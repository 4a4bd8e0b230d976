#include "base/widgets/scancatcher.h"

#include <QAbstractSpinBox>
#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tavro {

namespace {

// Whether a widget takes typing itself.
bool takesText(const QWidget *w)
{
    if (!w)
        return false;
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    if (auto *edit = qobject_cast<const QTextEdit *>(w))
        return !edit->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

} // namespace

ScanCatcher::ScanCatcher(QWidget *window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

ScanCatcher::~ScanCatcher()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QString ScanCatcher::cleaned(const QString &raw)
{
    QString code;
    for (QChar c : raw)
        if (c.isPrint())
            code.append(c);
    code = code.trimmed();
    // An AIM symbology mark: "]", a letter, a digit or letter.
    if (code.size() >= 3 && code.at(0) == QLatin1Char(']') && code.at(1).isLetter() && code.at(2).isLetterOrNumber())
        code = code.mid(3).trimmed();
    return code;
}

bool ScanCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target != m_window && !m_window->isAncestorOf(target))
        return false;
    if (takesText(QApplication::focusWidget()) || takesText(target))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const qint64 gap = m_last.isValid() ? m_last.elapsed() : -1;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QString code = cleaned(m_keys);
        const bool scan = m_fast && gap >= 0 && gap <= kGapMs && m_keys.size() >= kShortest && !code.isEmpty();
        m_keys.clear();
        m_last.invalidate();
        if (!scan)
            return false;
        emit scanned(code);
        return true;
    }
    // Only what types a character is part of a code: Tab, Escape, Backspace and the arrows do
    // what they always do.
    const QString text = key->text();
    if (text.isEmpty() || key->isAutoRepeat() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    // A key long after the last starts a new burst.
    if (gap < 0 || gap > kGapMs) {
        m_keys.clear();
        m_fast = true;
    }
    m_keys += text;
    m_last.start();
    // Typing on a grid or a button does nothing a person would miss, but for a space that
    // starts a run (it presses the button): it goes where it would.
    return !(m_keys == QLatin1String(" "));
}

} // namespace tavro
