#pragma once

#include <QWidget>

namespace tavro {

// The start-up picture: the title in large serif type with a shadow, and the version.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavro
