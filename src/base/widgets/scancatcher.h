#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tavro {

// A barcode scanner types its code and Enter faster than any person. While a window is in
// front and no text box of it has the focus, such a burst is taken as a scan: its keys go to
// nothing else, and the code (without the control characters and the symbology mark such as
// "]C1" that scanners may add) is handed on. Slow typing is left alone.
class ScanCatcher : public QObject
{
    Q_OBJECT
public:
    explicit ScanCatcher(QWidget *window);
    ~ScanCatcher() override;

    // A code as a scanner sent it, cleaned: control characters, a leading "]" symbology mark
    // and the spaces around it taken off.
    static QString cleaned(const QString &raw);

    // Keys further apart than this are a person's.
    static constexpr qint64 kGapMs = 45;
    static constexpr int kShortest = 2;

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QString m_keys;
    QElapsedTimer m_last;
    bool m_fast = true;
};

} // namespace tavro
