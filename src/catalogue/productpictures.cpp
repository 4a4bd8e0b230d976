// The Products window's picture: the product's own file, a page on the web, or nothing; and the
// commands that show the picture and its path.

#include "catalogue/productswindow.h"
#include "catalogue/productswindow_p.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/childwindow.h"
#include "base/widgets/prompts.h"
#include "base/widgets/waitfor.h"
#include "base/widgets/webview.h"
#include "catalogue/picturepaths.h"
#include "data/connection.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace tavro {

using namespace productswindow;

void ProductsWindow::showRecordPicture()
{
    Trap trap(procedure(logged::showRecordPicture));
    Recordset *const rs = recordset();
    if (addFlag() || !m_formReady || passing() || !rs || !rs->isOpen() || rs->bof() || rs->eof())
        return;
    const QString column = rs->value(QStringLiteral("Picture")).toString();
    const QString stockNo = rs->value(QStringLiteral("StockNo")).toString();
    const PictureLookup found = resolvePicture(column, stockNo, values().picturesFolder);
    // The corrected path is saved at once, as the only change of this record; never while the
    // user is changing the record, whose own save would carry it along.
    // A catalogue that can only be read keeps its old path; a repair that cannot be saved is
    // dropped, never left waiting to block the next move or the window's close.
    if (found.newColumn && !editFlag() && !hasTyped() && !connection()->isReadOnly()) {
        const bool saved = trap([&] {
            rs->setValue(QStringLiteral("Picture"), *found.newColumn);
            rs->update();
        });
        if (!saved)
            trap([&] { rs->cancelUpdate(); });
    }
    m_lastFound = found.foundName;
    switch (found.kind) {
    case PictureLookup::Kind::Web: showWeb(found.show); break;
    case PictureLookup::Kind::File: showImage(found.show); break;
    case PictureLookup::Kind::None: clearPicture(); break;
    }
}

void ProductsWindow::showImage(const QString &file)
{
    if (Wb1)
        Wb1->hide();
    if (m_webFallback)
        m_webFallback->hide();
    Image1->show();
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        Image1->setPixmap(QPixmap());
        Image1->setText(QStringLiteral("This picture cannot be shown:\n%1").arg(QFileInfo(file).fileName()));
    } else {
        Image1->setText(QString());
        Image1->setPixmap(QPixmap::fromImage(image.scaled(Image1->size().boundedTo(QSize(480, 480)).expandedTo(QSize(200, 200)),
                                                          Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_shownPicture = file;
}

void ProductsWindow::showWeb(const QString &address)
{
    // The web view fills the picture box itself, so it takes the box's place in the layout and
    // never covers the buttons under it.
    Image1->setPixmap(QPixmap());
    Image1->setText(QString());
    Image1->show();
    if (!Image1->layout()) {
        auto *inside = new QVBoxLayout(Image1);
        inside->setContentsMargins(1, 1, 1, 1);
    }
    if (webViewHooks().create) {
        if (!Wb1) {
            Wb1 = webViewHooks().create(Image1);
            Wb1->setObjectName(QStringLiteral("Wb1"));
            Image1->layout()->addWidget(Wb1);
        }
        Wb1->show();
        webViewHooks().navigate(Wb1, QUrl(address));
    } else {
        if (!m_webFallback) {
            m_webFallback = new QLabel(Image1);
            m_webFallback->setObjectName(QStringLiteral("Wb1"));
            m_webFallback->setWordWrap(true);
            m_webFallback->setAlignment(Qt::AlignCenter);
            Image1->layout()->addWidget(m_webFallback);
        }
        m_webFallback->setText(QStringLiteral("Picture on the web:\n%1").arg(address));
        m_webFallback->show();
    }
    m_shownPicture = address;
}

void ProductsWindow::clearPicture()
{
    // A product without a picture shows none, not the page of the one before.
    if (Wb1)
        Wb1->hide();
    if (m_webFallback)
        m_webFallback->hide();
    Image1->show();
    Image1->setPixmap(QPixmap());
    Image1->setText(QString());
    m_shownPicture.clear();
}

void ProductsWindow::showPicturePath()
{
    Trap trap(procedure(logged::showPicturePath));
    if (QWidget *box = txtFields(kPictureBox))
        box->setVisible(box->isHidden());
}

void ProductsWindow::showPicture()
{
    Trap trap(procedure(logged::showPicture));
    const QString address = pictureAddress(fieldText(kPictureBox), values().picturesFolder, m_lastFound);
    if (address.isEmpty()) {
        lblStatus->setText(QStringLiteral("There is no picture to show: only pictures on the web and picture files are opened."));
        return;
    }
    if (webViewHooks().openBrowser)
        trap([&] { webViewHooks().openBrowser(this, values(), address); });
}

} // namespace tavro
