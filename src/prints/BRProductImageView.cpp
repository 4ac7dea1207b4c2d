/*
 * Paints a picture between a stretched backdrop and a corner mark, and passes dropped picture
 * paths on. setImage stores the picture and asks for a repaint, and paintEvent places it through
 * pictureRect. Drags are refused until setupDrag has run; after that enter, move and drop share
 * the test in takesDrag, and a drop must also be taken by the delegate given to setProductDisplay.
 */
#include "prints/BRProductImageView.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include "chrome/LMChromeImages.h"
#include "prints/BRListTableView.h"

namespace {
const QString kProductBoardImage = QStringLiteral("product_board");
const QString kArrowImage = QStringLiteral("gra_arrow");
constexpr qreal kPictureInset = 10;
constexpr qreal kPictureLift = 7;
constexpr qreal kArrowMargin = 5;
} // namespace

BRProductImageView::BRProductImageView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BRProductImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void BRProductImageView::setupDrag()
{
    m_dragRegistered = true;
    setAcceptDrops(true);
}

QRectF BRProductImageView::targetRectForImage(const QSizeF &imageSize, const QRectF &rect, bool centered)
{
    // An image without a size, such as a null QImage, would divide by zero in the scale below.
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return QRectF(rect.topLeft(), QSizeF(0, 0));
    // The smaller ratio makes both sides fit: 400 x 200 in 180 x 130 gives min(0.45, 0.65), so 180
    // x 90, centred with 20 free above and below.
    const qreal scale = std::min(rect.width() / imageSize.width(), rect.height() / imageSize.height());
    const QSizeF size = imageSize * scale;
    if (!centered)
        return QRectF(rect.topLeft(), size);
    return QRectF(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                  size.width(), size.height());
}

QRectF BRProductImageView::pictureRect() const
{
    const QRectF inset = QRectF(rect()).adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
    // The lift comes after the fit, so a picture as tall as the inset area starts 3 below the
    // widget's top edge.
    return targetRectForImage(m_image.size(), inset, true).translated(0, -kPictureLift);
}

void BRProductImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage board = LMChromeImages::image(kProductBoardImage);
    if (!board.isNull())
        painter.drawImage(QRectF(rect()), board);
    if (!m_image.isNull())
        painter.drawImage(pictureRect(), m_image);
    const QImage arrow = LMChromeImages::image(kArrowImage);
    if (!arrow.isNull())
        painter.drawImage(QPointF(kArrowMargin, kArrowMargin), arrow);
}

bool BRProductImageView::takesDrag(const QDropEvent *event) const
{
    return m_dragRegistered && (event->possibleActions() & Qt::CopyAction)
        && event->mimeData()->hasFormat(BRListTableView::PasteboardType);
}

void BRProductImageView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void BRProductImageView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takesDrag(event)) {
        event->ignore();
        return;
    }
    // The copy action is set explicitly because the source may propose another one, such as a
    // move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BRProductImageView::dropEvent(QDropEvent *event)
{
    if (takesDrag(event) && m_productDisplay && m_productDisplay->listTableViewReceivedDrag(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
