#include "prints/LMPrintImageViewCell.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <QMouseEvent>

#include "browser/BRImageView.h"
#include "images/LMInfo.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProduct.h"
#include "platform/NotificationCenter.h"

namespace {
const QString kCellPrintInfoKey = QStringLiteral("PrintInfo");
const QString kCellProductKey = QStringLiteral("Product");
const QString kCellCutKey = QStringLiteral("Cut");
const QString kCellPrintInfoChanged = QStringLiteral("LMPrintInfoChanged");

// Qt scales a picture of more than about 130,000 pixels drawn much smaller
// on its thread pool, and the frame waits for the pool's threads: on a busy
// machine longer than a frame, and again in every frame of a scroll. The
// few such pictures on screen (the 1200-pixel previews at the grid's
// largest zoom) are kept scaled to the size they are drawn at, so that a
// frame draws them about one to one; smaller previews are drawn as they
// are, a screenful of them costing less than keeping them. Main thread
// (the grid's drawing).
QImage pictureAtDrawnSize(const QImage &picture, QSizeF drawn)
{
    constexpr double kScaledFrom = 1.5;
    constexpr qint64 kScaledOnThreadsFrom = 2 * 65536;
    constexpr size_t kKeptCount = 8;
    if (qint64(picture.width()) * picture.height() < kScaledOnThreadsFrom || picture.width() < drawn.width() * kScaledFrom
        || picture.height() < drawn.height() * kScaledFrom)
        return picture;
    struct Kept
    {
        qint64 key;
        QSize size;
        QImage image;
    };
    static std::deque<Kept> kept;
    const QSize size(int(std::ceil(drawn.width())), int(std::ceil(drawn.height())));
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept &k) {
        return k.key == picture.cacheKey() && k.size == size;
    });
    if (found != kept.end())
        return found->image;
    kept.push_front({picture.cacheKey(), size, picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)});
    if (kept.size() > kKeptCount)
        kept.pop_back();
    return kept.front().image;
}

// Offsets a stored percentage gives back equal up to rounding.
bool samePlace(const QPointF &a, const QPointF &b)
{
    constexpr double tolerance = 1e-3;
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

// The print format a record names: a catalogue product or a print format.
LMPrintProductPtr formatOfRecord(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<BRProductPtr>())
        return value.value<BRProductPtr>() ? BRPrintProduct::forProduct(value.value<BRProductPtr>()) : nullptr;
    if (value.metaType() == QMetaType::fromType<LMPrintProductPtr>())
        return value.value<LMPrintProductPtr>();
    return nullptr;
}
} // namespace

// ---- The print

QImage LMPrintImageViewCell::printImageForImage(const QImage &image) const
{
    if (!image.isNull())
        return image;
    return this->image() ? this->image()->smallImage() : QImage();
}

LMPrintInfoPtr LMPrintImageViewCell::printInfoFromRecord() const
{
    const QVariantMap record = m_record.isEmpty() && image() ? image()->attributes() : m_record;
    const LMPrintInfoPtr info = record.value(kCellPrintInfoKey).value<LMPrintInfoPtr>();
    if (info)
        return info;
    if (!record.contains(kCellProductKey)) {
        LMLogError("no product defined for print.");
        return nullptr;
    }
    const LMPrintProductPtr format = formatOfRecord(record.value(kCellProductKey));
    return format ? LMPrintsCutter::sharedCutter()->printInfoForProduct(format, record.value(kCellCutKey).toInt())
                  : nullptr;
}

void LMPrintImageViewCell::setPrintFromImage(const QImage &image)
{
    // 1. A cell without print information takes it from its record.
    if (!m_printInfo)
        m_printInfo = printInfoFromRecord();
    updatePrintWithImage(image);
}

void LMPrintImageViewCell::updatePrintWithImage(const QImage &image)
{
    // 2. Cut the print from the picture with the cell's print information.
    const LMPrintInfoPtr info = m_print && m_print->printInfo() ? m_print->printInfo() : m_printInfo;
    if (!info) {
        LMLogError("no printInfo defined for print.");
        m_print = nullptr;
        return;
    }
    const int cutType = info->userInfo().value(LMPrintInfoOptionKey).toInt();
    m_print = LMPrintsCutter::printWithImage(printImageForImage(image), info, cutType);
    if (m_print)
        m_print->calculateImage();
}

void LMPrintImageViewCell::ensurePrintForImage(const QImage &image) const
{
    // 3. A new, larger preview gives a new print.
    const LMPrintImagePtr printImage = m_print ? m_print->printImage() : nullptr;
    if (printImage && printImage->image().cacheKey() == image.cacheKey())
        return;
    const_cast<LMPrintImageViewCell *>(this)->setPrintFromImage(image);
}

void LMPrintImageViewCell::setImage(std::shared_ptr<BRImage> image)
{
    BRImageViewCell::setImage(std::move(image));
    m_print = nullptr;
}

void LMPrintImageViewCell::setPrintInfo(const LMPrintInfoPtr &printInfo)
{
    m_printInfo = printInfo;
    m_print = nullptr;
    setEditing(false);
}

bool LMPrintImageViewCell::hideCut() const
{
    return m_print && m_print->printInfo() && m_print->printInfo()->printOperation() == LMPrintOperationCrop
        && !isEditing();
}

bool LMPrintImageViewCell::drawPaperBorder() const
{
    return m_print && m_print->printInfo() && m_print->printInfo()->printOperation() == LMPrintOperationCrop;
}

bool LMPrintImageViewCell::canEdit() const
{
    const LMPrintInfoPtr info = m_print ? m_print->printInfo() : nullptr;
    if (!info || info->printOperation() != LMPrintOperationCrop)
        return false;
    switch (info->cutType()) {
    case LMCutTypeClassic23:
    case LMCutTypeCutOverlap:
        return true;
    case LMCutTypeVariable: {
        const LMPrintImagePtr printImage = m_print->printImage();
        if (!printImage)
            return false;
        const QSizeF picture = printImage->sizeInPixel();
        const QSizeF target = printImage->targetSize();
        return picture.width() > target.width() || picture.height() > target.height();
    }
    default:
        return false;
    }
}

// ---- Geometry and drawing

QSizeF LMPrintImageViewCell::sizeForImage(const QSizeF &size, const QImage &image) const
{
    ensurePrintForImage(image);
    return m_print ? m_print->sizeForDisplaySize(size) : size;
}

QRectF LMPrintImageViewCell::imageRectForImage(const QRectF &rect, const QImage &image) const
{
    ensurePrintForImage(image);
    if (m_print && hideCut())
        return m_print->drawingRectForImage(QSizeF(image.size()), rect);
    return rect;
}

void LMPrintImageViewCell::drawImage(QPainter &painter, const QImage &, const QRectF &rect, const QRectF &)
{
    const QImage preview = printImageForImage(representation());
    ensurePrintForImage(preview);
    if (!m_print)
        return;
    const QVariantMap userInfo{{LMPrintDrawHideCutKey, hideCut()},
                               {LMPrintDrawPaperBorderKey, drawPaperBorder()},
                               {LMPrintDrawPaperTypeKey, drawPaperType()}};
    const QImage picture = pictureAtDrawnSize(preview, m_print->drawingRectForImage(QSizeF(preview.size()), rect).size());
    m_print->drawImage(painter, picture, rect, QRectF(picture.rect()), 0, userInfo);
}

std::optional<QVariantMap> LMPrintImageViewCell::userInfoForObject()
{
    if (!m_print && image()) {
        const QImage preview = image()->midImage();
        if (!preview.isNull())
            setPrintFromImage(preview);
    }
    if (!m_print)
        return BRImageViewCell::userInfoForObject();
    QVariantMap info = BRImageViewCell::userInfoForObject().value_or(QVariantMap());
    info.insert(LMInfoPrintKey, QVariant::fromValue(m_print));
    return info;
}

// ---- Crop editing

bool LMPrintImageViewCell::trackMouse(QMouseEvent *event, const QRectF &, BRImageView &view)
{
    // 1. Only a print being edited can be moved.
    if (!m_print || !isEditing())
        return false;
    // 2. A right click leaves the selection; only the left button moves.
    if (event->button() == Qt::RightButton) {
        setSelected(false);
        return false;
    }
    if (event->button() != Qt::LeftButton)
        return false;
    // 3. Start moving from where the mouse went down.
    m_start = event->position() + QPointF(0, view.visibleRect().y());
    // A print made anew from a larger preview starts from the stored offset.
    if (const LMPrintImagePtr printImage = m_print->printImage())
        printImage->setOffset(m_print->printImageTargetOffset());
    m_moved = false;
    m_tracking = true;
    return true;
}

void LMPrintImageViewCell::trackMouseMoved(const QPointF &point, BRImageView &view)
{
    if (!m_tracking)
        return;
    // 4. Every event of the drag counts as a move.
    m_moved = true;
    const LMPrintImagePtr printImage = m_print ? m_print->printImage() : nullptr;
    if (point == m_start || !printImage || !m_print->printInfo())
        return;
    // Compared with the offset the move starts from: read back from the
    // print info's percentage it comes out a fraction of a pixel off at the
    // limit, and a picture held there would be redrawn on every move.
    const QPointF oldOffset = printImage->offset();
    const QPointF newOffset = printImage->calcOffset(point - m_start, m_print->printInfo()->printOperation());
    if (!samePlace(newOffset, oldOffset)) {
        m_print->setPrintImageTargetOffset(newOffset);
        const QRectF dirty = contentFrame().adjusted(-2, -2, 2, 2).translated(0, -view.visibleRect().y());
        view.viewport()->update(dirty.toAlignedRect());
    }
    m_start = point;
}

bool LMPrintImageViewCell::trackMouseReleased()
{
    if (!m_tracking)
        return false;
    // 5. Tell the others only when the picture moved.
    m_tracking = false;
    if (!m_moved)
        return false;
    NotificationCenter::defaultCenter()->post(kCellPrintInfoChanged, m_print.get());
    return true;
}
