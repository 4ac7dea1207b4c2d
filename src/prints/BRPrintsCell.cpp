/*
 * Draws a print format as a row with a box: a stack of the latest prints not yet ordered, the
 * name, a count or an arrow, the price and a quality warning that can be clicked. One cell serves
 * many rows, so painting and mouse handling first load the row's product, and the helpers then
 * look up its cart item afresh. Painting never waits for pictures: what is not ready is noted in
 * m_pending with its view and row, and a later notification has that row painted again. The view
 * and index being painted are set only during paint().
 */
#include "prints/BRPrintsCell.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "core/BRBundleKeys.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProtocolData.h"
#include "platform/NotificationCenter.h"
#include "prints/LMProductListModel.h"
#include "renderer/LMQualityIndicator.h"

namespace {
const QSizeF kPrintsCellImageSize(80, 44);
const QString kPrintsCellDisplayNameKey = QStringLiteral("dispname");
const QString kPrintsCellAdditionalTextKey = QStringLiteral("additional_text");
const QString kHasSinglePriceKey = QStringLiteral("hasSinglePrice");
const QString kPricesKey = QStringLiteral("prices");
const QString kPriceKey = QStringLiteral("price");
const QString kQuantityKey = QStringLiteral("quantity");
constexpr qreal kPrintsCellFontSize = 10;
// A picture in the box is 40 high and stands this far above the box.
constexpr qreal kBoxPictureHeight = 40;
constexpr qreal kBoxPictureRise = 7;
constexpr qreal kWarningRise = 5;

QFont printsCellFont(bool bold = false)
{
    return LMChromeFont::systemFont(kPrintsCellFontSize, bold);
}
} // namespace

BRPrintsCell::BRPrintsCell(QObject *parent) : BRProductCell(parent), m_services(BRPrintsCellServices::shared())
{
    setImageCellSize(kPrintsCellImageSize);
    // The warning button must exist before any geometry is asked for, because
    // qualityIndicatorRectInDrawingRect() uses it without a null check.
    BR_initSubCells();
    // Both notifications end in the same handler, as a row may wait for a preview to draw or for
    // the image data that its quality is worked out from.
    NotificationCenter::defaultCenter()->addObserver(this, BRImageLoadedNotification,
                                                     [this](const Notification &note) { previewLoaded(note.object); });
    NotificationCenter::defaultCenter()->addObserver(this, BRImageDataLoadedNotification,
                                                     [this](const Notification &note) { previewLoaded(note.object); });
}

BRPrintsCell::~BRPrintsCell() = default;

void BRPrintsCell::BR_initSubCells()
{
    BRProductCell::BR_initSubCells();
    // setObjectValue() comes through here for each row, so a button that exists is kept. A new one
    // takes the stored action, which may have been set before.
    if (!m_qualityButtonCell) {
        m_qualityButtonCell = std::make_unique<ButtonSubCell>();
        m_qualityButtonCell->image = LMChromeImages::image(WarningImageName);
        m_qualityButtonCell->action = m_qualityAction;
    }
}

BRImageButtonCell *BRPrintsCell::clone(QObject *parent) const
{
    // The constructor gives the copy its own subscriptions. Rows waiting for pictures and a click
    // being tracked stay with the original.
    auto *copy = new BRPrintsCell(parent);
    copy->buttonCell().action = const_cast<BRPrintsCell *>(this)->buttonCell().action;
    copy->setButtonCellSize(buttonCellSize());
    copy->setShoppingCart(shoppingCart());
    copy->setServices(m_services);
    copy->setQualityButtonTarget(m_qualityAction);
    copy->setProduct(product());
    // Cart, services and product have to be set before this, since qualityLevel() reads all three.
    copy->m_buttonShown = copy->qualityLevel().has_value();
    return copy;
}

void BRPrintsCell::setObjectValue(const QVariant &value)
{
    // A value of another type, or a null product, leaves the product set earlier in place.
    if (value.metaType() != QMetaType::fromType<BRProductPtr>())
        return;
    if (const BRProductPtr product = value.value<BRProductPtr>()) {
        BR_initSubCells();
        setProduct(product);
    }
}

void BRPrintsCell::setQualityButtonTarget(const Action &action)
{
    m_qualityAction = action;
    if (m_qualityButtonCell)
        m_qualityButtonCell->action = action;
}

// ---- Geometry

QRectF BRPrintsCell::overlayFrameForImageViewFrame(const QRectF &frame, const QSizeF &imageSize)
{
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    // Without a real size the ratio below would divide by zero; the answer is an empty frame in
    // the middle of the box.
    if (w <= 0 || h <= 0)
        return QRectF(frame.center(), QSizeF(0, 0));
    // 1. A picture 40 high rising above the box.
    const qreal width40 = w / h * kBoxPictureHeight;
    // In a box of 80 by 44 at y 0, a 300 by 200 picture becomes 60 by 40 at x 10, y -7. A 600 by
    // 200 one would be 120 wide, so it takes the second case: 76 wide, about 25.3 high, at y 9.3.
    qreal width = width40;
    qreal height = kBoxPictureHeight;
    qreal y = frame.y() - kBoxPictureRise;
    // 2. Too wide a picture shrinks to the box and sits in its middle.
    if (width40 > frame.width()) {
        width = frame.width() - 4;
        height = h / w * width;
        y = frame.y() + frame.height() / 2 - height / 2;
    }
    // 4. Centred across the box.
    return QRectF(frame.x() + frame.width() / 2 - width / 2, y, width, height);
}

QRectF BRPrintsCell::arrowFrameForImageViewFrame(const QRectF &frame, const QSizeF &arrowSize)
{
    return QRectF(QPointF(frame.x() + 14, frame.y() - 8), arrowSize);
}

QRectF BRPrintsCell::qualityIndicatorRectInDrawingRect(const QRectF &rect) const
{
    const QSizeF size = m_qualityButtonCell->cellSize();
    // The button sits in the lower right corner of the box, raised a little: a 16 by 16 button in
    // an 80 by 44 box at the origin lands at x 64, y 23.
    return QRectF(rect.x() + rect.width() - size.width(), rect.y() + rect.height() - size.height() - kWarningRise,
                  size.width(), size.height());
}

QRectF BRPrintsCell::qualityButtonFrameForCellFrame(const QRectF &frame) const
{
    // Both the drawing and the click test take the frame from here, so the area that reacts is the
    // one that is painted.
    return qualityIndicatorRectInDrawingRect(imageViewFrameForCellFrame(frame));
}

// ---- The format's prints

BRPrintsCartItemPtr BRPrintsCell::printsItem() const
{
    const BRProductPtr format = product();
    BRShoppingCart *cart = shoppingCart();
    // Null stands for no product, no cart or no prints of this format; the callers treat the three
    // alike.
    return format && cart ? cart->printsItemForProduct(format) : nullptr;
}

int BRPrintsCell::printCount() const
{
    const BRPrintsCartItemPtr item = printsItem();
    return item ? printentries::clampedCount(printentries::countPrints(item->notOrderedImages())) : 0;
}

std::optional<LMQualityLevel> BRPrintsCell::qualityLevel() const
{
    // 1. The picture size and resolution the format asks for.
    const BRProductPtr format = product();
    const BRProtocolDataPtr data = format ? format->protocolData() : nullptr;
    const QSizeF size = data ? data->pictureSize() : QSizeF(0, 0);
    const float resolution = data ? float(data->dotsPerMm()) : 0.0f;
    // 2. No prints, no quality.
    const BRPrintsCartItemPtr item = printsItem();
    if (!item)
        return std::nullopt;
    // 3. The worst quality among the prints.
    std::optional<LMQualityLevel> worst;
    // The lowest minPercentage() wins: among levels of 100, 40 and 70 the one of 40 is returned,
    // and on a tie the first stays. Prints whose level is not known yet are passed over, so the
    // answer can get worse once their data arrives.
    for (const LMPrintEntry &entry : item->notOrderedImages()) {
        // An index page is made at the format's own resolution.
        if (entry.indexPrint)
            continue;
        // Drawn on the main thread: a size not known yet is read on a worker,
        // and the row drawn again when it arrives (looked at before the ask,
        // so that a read ending in between still draws it again).
        const std::shared_ptr<BRImage> image = m_services->imageForPath(entry.path);
        const bool unknown = image && !image->knownImageData();
        const std::optional<LMQualityLevel> level = LMQualityIndicator::knownQualityOfImage(image, size, resolution);
        // Only a paint has a row to draw again; when a click or clone() asks for the quality,
        // nothing is noted. The image's address serves as the key that previewLoaded() looks up.
        if (unknown && m_paintingView)
            const_cast<BRPrintsCell *>(this)->m_pending[image.get()].append(
                {const_cast<QWidget *>(m_paintingView), m_paintingIndex});
        if (level && (!worst || level->minPercentage() < worst->minPercentage()))
            worst = level;
    }
    return worst;
}

bool BRPrintsCell::rowShowsQualityButton() const
{
    // Works out afresh what drawQualityWarning() decides, because m_buttonShown tells only about
    // the row handled last. A level without a valid colour counts as good enough to show nothing.
    if (printCount() <= 0)
        return false;
    const std::optional<LMQualityLevel> level = qualityLevel();
    return level && level->color().isValid();
}

qreal BRPrintsCell::determineNeededWidth() const
{
    // Counts the box, the open button and, from one print on, the bold count text such as "12
    // images". The name and the price add nothing.
    qreal width = imageCellSize().width() + buttonCellSize().width();
    const int count = printCount();
    if (count >= 1) {
        const QString text = platform::format(QStringLiteral("%d %@"), count, LMLocalizedString(QStringLiteral("images")));
        width += QFontMetricsF(printsCellFont(true)).horizontalAdvance(text);
    }
    return width;
}

std::optional<QString> BRPrintsCell::priceString()
{
    const BRProductPtr format = product();
    if (!format)
        return std::nullopt;
    // 1. Count and price the prints not yet ordered.
    const BRPrintsCartItemPtr item = printsItem();
    const LMPrintEntryList entries = item ? item->notOrderedImages() : LMPrintEntryList();
    int count = printentries::clampedCount(printentries::countPrints(entries));
    double total = 0;
    if (item) {
        const float prints = m_services->priceOfPrints(entries, item->product());
        // The item's offset and the price of its prints are summed and divided by 100: 199 and 301
        // give 5.00. Without an item the total stays 0.
        total = (double(item->offset()) + double(prints)) / 100.0;
    }
    // 2. The price of one print.
    const BRProtocolDataPtr data = format->protocolData();
    // Not divided by 100, unlike the cart's amounts, although it is formatted and compared
    // alongside the total; both must be in the formatter's unit by then.
    const double unit = data ? double(data->defaultPrice()) + double(data->offsetPrice()) : 0.0;
    // 3.-4. An empty format shows its price from the catalogue.
    QString prefix;
    // Both must be zero: an item without prints but with an offset still shows its own total.
    if (count == 0 && total == 0) {
        const QVariantMap info = m_services->priceInfoForProduct(format);
        if (info.contains(kHasSinglePriceKey)) {
            QVariantMap taken = info;
            const QVariantList prices = info.value(kPricesKey).toList();
            // The description comes in two shapes. With hasSinglePrice false and a filled price
            // list, the first entry counts and "from" is put before it; otherwise price and
            // quantity are read from the description itself, also when the list is empty. Without
            // the key at all, the unit price is shown.
            if (!info.value(kHasSinglePriceKey).toBool() && !prices.isEmpty()) {
                taken = prices.first().toMap();
                prefix = LMLocalizedString(QStringLiteral("from"));
            }
            total = taken.value(kPriceKey).toDouble();
            // From here count is the catalogue's quantity, no longer the prints in the cart, and
            // it decides below whether the unit price is added.
            count = taken.value(kQuantityKey).toInt();
        } else {
            total = unit;
            count = 0;
        }
    }
    // 5. Some editions hide prices here.
    if (m_services->editionSwitch(BRBundleHidePricesInPrints))
        return std::nullopt;
    // 6. Compared as the single-precision amounts they are.
    const QString totalText = formatter().stringFromNumber(total);
    const QString unitText = formatter().stringFromNumber(unit);
    // The unit price is added only where it says something new: 20 prints at 0.25 give "5.00 /
    // 0.25", a single one just "0.25". As doubles, 0.1 + 0.2 and 0.3 would differ and show the
    // same amount twice; as floats they are equal.
    if (count > 0 && unit > 0 && float(total) != float(unit)) {
        return prefix.isEmpty() ? platform::format(QStringLiteral("%@ / %@"), totalText, unitText)
                                : platform::format(QStringLiteral("%@ / %@ %@"), totalText, prefix, unitText);
    }
    return prefix.isEmpty() ? totalText : platform::format(QStringLiteral("%@ %@"), prefix, totalText);
}

QString BRPrintsCell::textLine() const
{
    const BRProductPtr format = product();
    if (!format)
        return {};
    // The format's own text goes first and is shown in every edition. The ratio appears only
    // without it, and only where the edition switch asks for it.
    const QString additional = format->infoAttributes().value(kPrintsCellAdditionalTextKey).toString();
    if (!additional.isEmpty())
        return localizedText(additional);
    if (!m_services->editionSwitch(BRBundleShowFormatInsteadOfQuality))
        return {};
    const BRPrintsCartItemPtr item = printsItem();
    // An item in the cart answers for its own ratio; without one the ratio comes from the product.
    const QString ratio = item ? item->simpleRatioOfFormat() : BRPrintProduct::forProduct(format)->simplePrintRatioString();
    return LMLocalizedString(QStringLiteral("Format: %@"), ratio);
}

// ---- The box

QList<BRPrintsCell::StackedPicture> BRPrintsCell::stackedPictures(const QRectF &imageFrame)
{
    QList<StackedPicture> stacked;
    const BRPrintsCartItemPtr item = printsItem();
    if (!item)
        return stacked;
    const LMPrintEntryList entries = item->notOrderedImages();
    const int n = int(entries.size());
    // Only the end of the list is shown: with 10 entries and a limit of 3, first would be 7. A
    // shorter list starts at 0.
    const int first = std::max(n - ShownPictures, 0);
    const int shown = n - first;
    for (int j = 0; j < shown; ++j) {
        const LMPrintEntry &entry = entries.at(first + j);
        // The depth in the stack: three pictures get 2, 1 and 0. The last entry has depth 0 and is
        // appended last, so drawStack() paints it on top.
        const int s = shown - 1 - j;
        const std::shared_ptr<BRImage> image = m_services->imageForPath(entry.path);
        // Never waits: a preview not in memory is asked for, and its row
        // drawn again when it arrives.
        const QImage preview = image ? image->smallImage() : QImage();
        // The picture is left out of this paint. One that failed to load is not noted, so its row
        // does not wait for it.
        if (preview.isNull()) {
            if (image && !image->failedToLoad() && m_paintingView)
                m_pending[image.get()].append({const_cast<QWidget *>(m_paintingView), m_paintingIndex});
            continue;
        }
        const LMPrintPtr print = printForEntry(*item, entry.path, preview);
        const QSizeF display = print ? print->sizeForDisplaySize(QSizeF(preview.size())) : QSizeF(preview.size());
        // Each step back makes a picture smaller and lifts it, so that its upper edge shows behind
        // the next. For a 300 by 200 picture in an 80 by 44 box at the origin, depth 0 gives y -7
        // and height 40, depth 1 gives y -9 and height 39.
        const QRectF o = overlayFrameForImageViewFrame(imageFrame, QSizeF(display.width() - s, display.height() - s));
        stacked.append({entry.path, QRectF(o.x() + s, o.y() - 2 * s, o.width() - 2 * s, o.height() - s), preview, print});
    }
    return stacked;
}

LMPrintPtr BRPrintsCell::printForEntry(const BRPrintsCartItem &item, const QString &path, const QImage &preview) const
{
    LMPrintPtr print;
    // Print information stored for this path wins over a fresh cut from the product and the item's
    // applied cut. With neither information nor product the result is null, and drawStack() then
    // draws the bare preview.
    if (const LMPrintInfoPtr info = item.printInfoForImageAtPath(path))
        print = LMPrintsCutter::printWithImage(preview, info);
    else if (const BRProductPtr format = product())
        print = m_services->cutPrint(preview, BRPrintProduct::forProduct(format), item.appliedCutForImageAtPath(path));
    // Runs before the print is returned, and so before stackedPictures() asks for its display size
    // and drawStack() draws it.
    if (print)
        print->calculateImage();
    return print;
}

void BRPrintsCell::previewLoaded(const void *image)
{
    // The pointer is only compared as a key, never followed. An image that no row of this cell
    // waits for ends here.
    const auto it = m_pending.find(static_cast<const BRImage *>(image));
    if (it == m_pending.end())
        return;
    // The list is copied before the entry is erased, as erasing ends the iterator's life. A row
    // that still lacks something notes itself again when it is painted.
    const QList<Pending> rows = it.value();
    m_pending.erase(it);
    for (const Pending &row : rows) {
        // Rows whose view is gone or whose index is no longer valid are passed over. A row noted
        // several times asks for several updates, which Qt merges into one paint.
        if (auto *view = qobject_cast<QAbstractItemView *>(row.view.data()); view && row.index.isValid())
            view->update(row.index);
    }
}

// ---- Drawing

void BRPrintsCell::drawStack(QPainter &painter, const QRectF &imageFrame)
{
    for (const StackedPicture &picture : stackedPictures(imageFrame)) {
        if (!picture.print) {
            painter.drawImage(picture.frame, picture.preview);
            continue;
        }
        const LMPrintInfoPtr info = picture.print->printInfo();
        // The cut is hidden only for a crop. A print without information counts as not cropped,
        // while the paper border is asked for in either case.
        const bool crop = info && info->printOperation() == LMPrintOperationCrop;
        const QVariantMap userInfo{{LMPrintDrawHideCutKey, crop}, {LMPrintDrawPaperBorderKey, true}};
        picture.print->drawImage(painter, picture.preview, picture.frame, QRectF(picture.preview.rect()), 0, userInfo);
    }
}

QRectF BRPrintsCell::drawFormatLabel(QPainter &painter, const QRectF &imageFrame)
{
    // 6. The front of the box.
    const QImage front = LMChromeImages::image(BoxFrontImageName);
    const qreal frontHeight = front.isNull() ? 14 : front.height();
    // The front lies along the lower edge of the box and covers the feet of the stack, so it has
    // to be drawn after drawStack().
    const qreal frontY = imageFrame.y() + imageFrame.height() - frontHeight;
    if (front.isNull())
        painter.fillRect(QRectF(imageFrame.x(), frontY, imageFrame.width(), frontHeight), QColor(30, 30, 30));
    else
        painter.drawImage(QRectF(imageFrame.x(), frontY, imageFrame.width(), frontHeight), front);
    // 7. The format's name on the front of the box.
    const QFont font = printsCellFont(true);
    const QFontMetricsF metrics(font);
    const QRectF label(imageFrame.x(), frontY + frontHeight / 2 - metrics.height() / 2 + 2, imageFrame.width(),
                       metrics.height());
    const BRProductPtr format = product();
    const QString name = format ? localizedText(format->attribute(kPrintsCellDisplayNameKey)) : QString();
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Shortening in the middle keeps both the start and the end of a long name readable.
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(name, Qt::ElideMiddle, label.width()));
    // Handed back because the warning text is placed against this label's right and lower edges.
    return label;
}

void BRPrintsCell::drawBadgeOrArrow(QPainter &painter, const QRectF &frame, const QRectF &imageFrame, int count)
{
    if (count == 0) {
        const QImage arrow = LMChromeImages::image(ArrowImageName);
        if (!arrow.isNull())
            painter.drawImage(arrowFrameForImageViewFrame(imageFrame, arrow.size()), arrow);
        return;
    }
    // The badge is centred on the left edge of the text column, at half the height of the row and
    // not of the box.
    const QPointF centre(stringPointForCellFrame(frame).x(), frame.y() + frame.height() / 2);
    const QImage badge = LMChromeImages::image(BadgeImageName);
    const QString text = QString::number(count);
    const QFont font = printsCellFont(true);
    // Without a badge image the shape grows with the number: a text 8 wide keeps the minimum of
    // 20, one 24 wide gives 34. With an image, the image's size holds whatever the number.
    QSizeF size = badge.isNull() ? QSizeF(std::max<qreal>(20, QFontMetricsF(font).horizontalAdvance(text) + 10), 20)
                                 : QSizeF(badge.size());
    QRectF box(QPointF(), size);
    box.moveCenter(centre);
    if (badge.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 40, 30));
        painter.drawRoundedRect(box, size.height() / 2, size.height() / 2);
    } else {
        painter.drawImage(box, badge);
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

void BRPrintsCell::drawQualityWarning(QPainter &painter, const QRectF &frame, const QRectF &label, int count)
{
    // 12. The warning button, only when some print is of poor quality.
    m_buttonShown = false;
    if (count <= 0)
        return;
    const std::optional<LMQualityLevel> level = qualityLevel();
    if (!level || !level->color().isValid())
        return;
    const QRectF button = qualityButtonFrameForCellFrame(frame);
    if (m_qualityButtonCell->image.isNull())
        LMQualityIndicator::drawQualityIndicatorForLevel(painter, level, button, false);
    else
        painter.drawImage(button, m_qualityButtonCell->image);
    m_buttonShown = true;
    // Such an edition gets the button alone, without the words beside the box.
    if (m_services->editionSwitch(BRBundleShowFormatInsteadOfQuality))
        return;
    const QString text = LMLocalizedString(QStringLiteral("Low quality!"));
    const QFont font = printsCellFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(m_textColor);
    // Drawing at a point places the baseline there, hence the ascent. The text ends at the label's
    // right edge: with a label ending at 80, a text 50 wide starts at 30.
    painter.drawText(QPointF(label.x() + label.width() - metrics.horizontalAdvance(text), label.y() + label.height() + 2 + metrics.ascent()),
                     text);
}

void BRPrintsCell::drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted, const QWidget *view)
{
    if (!product())
        return;
    // The view goes on using this painter for other rows, and the steps below change its pen,
    // brush, font and hints. They also paint from back to front, so their order decides what
    // covers what.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    chooseTextColors(highlighted, view);
    // 1. How many prints the format holds.
    const int count = printCount();
    // 2. The open button, highlighted in a selected row of the active view.
    const QImage open = LMChromeImages::image(highlighted && isActiveView(view) ? OpenHighlightedImageName : OpenImageName);
    // 3.-4. The back of the box.
    const QRectF imageFrame = imageViewFrameForCellFrame(frame);
    const QImage back = LMChromeImages::image(BoxBackImageName);
    if (back.isNull())
        painter.fillRect(imageFrame, QColor(20, 20, 20));
    else
        painter.drawImage(imageFrame, back);
    // 5. A stack of pictures when there are prints.
    if (count > 0)
        drawStack(painter, imageFrame);
    // 6.-7. The front of the box with the format's name.
    const QRectF label = drawFormatLabel(painter, imageFrame);
    // 8. The count badge, or the arrow when empty.
    drawBadgeOrArrow(painter, frame, imageFrame, count);
    // 9. The price, where there is one.
    if (const std::optional<QString> price = priceString())
        drawPriceString(painter, *price, frame);
    // 10. The text line under the name.
    const BRProductPtr format = product();
    const bool additional = format && format->infoAttributes().contains(kPrintsCellAdditionalTextKey);
    if (const QString line = textLine(); !line.isEmpty()) {
        const QFont font = printsCellFont();
        painter.setFont(font);
        // The format's own text takes the price colour, the ratio line the ordinary text colour.
        painter.setPen(additional ? m_priceColor : m_textColor);
        const QPointF point = stringPointForCellFrame(frame);
        // The line may run up to the open button. In a very narrow row this turns negative, which
        // is why the rectangle's width is held at 0.
        const qreal width = buttonFrameForCellFrame(frame).x() - point.x();
        painter.drawText(QRectF(point, QSizeF(std::max<qreal>(0, width), QFontMetricsF(font).height())),
                         Qt::AlignLeft | Qt::AlignTop, QFontMetricsF(font).elidedText(line, Qt::ElideRight, width));
    }
    // 11. The open and information buttons.
    LMChromeImages::draw(painter, open.isNull() ? buttonCell().image : open, buttonFrameForCellFrame(frame));
    LMChromeImages::draw(painter, infoButtonCell().image, infoRectForCellFrame(frame), false,
                         infoButtonCell().highlighted ? 0.6 : 1.0);
    // 12. The quality warning.
    drawQualityWarning(painter, frame, label, count);
    painter.restore();
}

void BRPrintsCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *self = const_cast<BRPrintsCell *>(this);
    // Qt paints through a const method, but this one cell takes on each row's product in turn,
    // hence the cast.
    self->setObjectValue(index.data(LMProductListModel::ProductRole));
    self->m_highlighted = option.state & QStyle::State_Selected;
    // Must be set before the drawing starts: qualityLevel() and stackedPictures() note unfinished
    // pictures under this view and index.
    self->m_paintingView = option.widget;
    self->m_paintingIndex = index;
    self->drawWithFrame(*painter, option.rect, self->m_highlighted, option.widget);
    // Cleared so that a later question outside a paint does not note a picture under the row
    // painted last.
    self->m_paintingView = nullptr;
    self->m_paintingIndex = QPersistentModelIndex();
}

QSize BRPrintsCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The box is centred in the row and "Low quality!" stands 2 points under
    // it: the row keeps that line and a point to spare below the box.
    const QSize base = BRProductCell::sizeHint(option, index);
    const qreal under = 2 + QFontMetricsF(printsCellFont()).height() + 1;
    return QSize(base.width(), std::max(base.height(), qCeil(imageCellSize().height() + 2 * under)));
}

bool BRPrintsCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    const auto type = event->type();
    // Only these three types go on, which makes the cast to QMouseEvent below valid. A double
    // click is not among them and is left unhandled.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    // The product still set may be that of the row painted last, so the row under the mouse is
    // loaded before anything is asked about its prints.
    setObjectValue(index.data(LMProductListModel::ProductRole));
    auto *mouse = static_cast<QMouseEvent *>(event);
    // 1.-2. The warning button of this row, when the row shows one.
    const QRectF quality = qualityButtonFrameForCellFrame(option.rect);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && quality.contains(mouse->position())) {
        m_buttonShown = rowShowsQualityButton();
        if (m_buttonShown) {
            // From this press until the release, the product cell sees no move or release,
            // whichever row they arrive on.
            m_qualityTracked = index;
            return true;
        }
    }
    if (m_qualityTracked.isValid() && type != QEvent::MouseButtonPress) {
        if (type == QEvent::MouseButtonRelease) {
            // The click counts only if the release is on the same row and inside the button;
            // letting go elsewhere cancels it.
            const bool fire = m_qualityTracked == index && quality.contains(mouse->position());
            // Tracking ends before the action runs, so an action that leads to new mouse events
            // finds none left over.
            m_qualityTracked = QPersistentModelIndex();
            if (fire)
                m_qualityButtonCell->performClick(index);
        }
        return true;
    }
    // 3. Everything else goes to the product cell.
    return BRProductCell::editorEvent(event, model, option, index);
}
