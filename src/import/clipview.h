#pragma once

#include <QString>
#include <QWidget>

class QTimer;

namespace tavro {

// The wizard's little animation: a sheet travelling from one folder to another while records
// are imported ("filemove.avi"), or into a bin while they are deleted ("filedel.avi"). The
// clips are drawn by the program itself; an unknown clip leaves the view empty.
class ClipView : public QWidget
{
    Q_OBJECT
public:
    explicit ClipView(QWidget *parent = nullptr);
    void open(const QString &clip);
    void play();
    void stop();
    void close();
    QSize sizeHint() const override { return {120, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_clip;
    int m_frame = 0;
    QTimer *m_timer = nullptr;
};

} // namespace tavro
