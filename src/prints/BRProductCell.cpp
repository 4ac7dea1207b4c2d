/*
 * Draws and tracks one row of a product list, with a single cell standing in for all rows.
 * Painting and mouse handling both begin by loading the row's product into the cell, which works
 * out its price text and book flag and fetches its picture from a cache; the drawing and hit
 * testing that follow read this shared state. The product is held weakly, so the methods that use
 * it check for null first. Mouse events are offered to the information button before the open
 * button. Pictures and their blurred shadows are kept per cell, so repaints need not decode or
 * blur them again.
 */
#include "prints/BRProductCell.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProtocolData.h"
#include "prints/LMProductInfoWindowController.h"
#include "prints/LMProductListModel.h"

namespace {
const QString kProductCellDisplayNameKey = QStringLiteral("dispname");
const QString kProductCellImageKey = QStringLiteral("image");
const QString kProductCellAdditionalTextKey = QStringLiteral("additional_text");
// Unlike the three keys above, this is not looked up in the product: it is the key of a translated
// word put before the amount.
const QString kProductCellFromKey = QStringLiteral("from");
constexpr qreal kProductCellFontSize = 10;
constexpr qreal kPriceMargin = 10;
constexpr qreal kCartMarkGap = 10;

// The node whose lab data price the product: the product or the first of
// its first children that has them.
BRProtocolDataPtr priceDataOfProduct(BRProductPtr node)
{
    // Follows first children only, so data under a second child is not found. With a root and
    // first child that have none and a grandchild that has some, the third round returns the
    // grandchild's; a null product or a childless node without data gives null.
    while (node) {
        if (const BRProtocolDataPtr data = node->protocolData())
            return data;
        if (node->children().isEmpty())
            return nullptr;
        node = node->children().first();
    }
    return nullptr;
}
} // namespace

BRProductCell::BRProductCell(QObject *parent) : BRImageButtonCell(parent), m_formatter(extensions::currencyFormatter())
{
    // During construction this virtual call reaches this class's version, not an override in a
    // derived class. It has to run here because the geometry and drawing methods dereference the
    // information button without a null check.
    BR_initSubCells();
}

BRProductCell::~BRProductCell() = default;

void BRProductCell::BR_initSubCells()
{
    BRImageButtonCell::BR_initSubCells();
    // This method runs again for each row through setObjectValue. The guard keeps the existing
    // button, and with it the highlight of a press in progress and any changes made through
    // infoButtonCell().
    if (!m_infoButtonCell) {
        m_infoButtonCell = std::make_unique<ButtonSubCell>();
        m_infoButtonCell->image = LMChromeImages::image(InfoImageName);
        // The action captures this cell and ignores the index, so it shows whichever product the
        // cell holds at that moment. It relies on editorEvent having loaded the clicked row's
        // product first.
        m_infoButtonCell->action = [this](const QModelIndex &) { showProductInfo(); };
    }
}

BRImageButtonCell *BRProductCell::clone(QObject *parent) const
{
    // The copy builds its own information button in its constructor, because that button's action
    // is bound to the cell that made it. The picture and shadow caches are not carried over and
    // fill again as the copy is used.
    auto *copy = new BRProductCell(parent);
    copy->imageCell().image = const_cast<BRProductCell *>(this)->imageCell().image;
    copy->buttonCell().action = const_cast<BRProductCell *>(this)->buttonCell().action;
    copy->setImageCellSize(imageCellSize());
    copy->setButtonCellSize(buttonCellSize());
    copy->m_formatter = m_formatter;
    copy->m_altAction = m_altAction;
    copy->m_shoppingCart = m_shoppingCart;
    // Works out the price text from the product, so a text given to the original through setPrice
    // does not reach the copy.
    copy->setProduct(product());
    // If the original's product is already gone, setProduct has just received null and cleared the
    // flag; this line restores the original's value.
    copy->m_isBook = m_isBook;
    return copy;
}

// The price text and flag are computed once here and do not follow later changes of the product.
// They also outlive it: when the weak reference expires, product() gives null while both keep
// their last values.
void BRProductCell::setProduct(const BRProductPtr &product)
{
    // 1. Remember the product.
    m_product = product;
    // 2.-3. The default price.
    const BRProtocolDataPtr data = priceDataOfProduct(product);
    // A default price of 12.5 becomes "12.500000". The text always uses a decimal point, whatever
    // the user's locale, which is what toFloat in priceString expects when it reads the number
    // back.
    m_price = QString::asprintf("%f", double(data ? data->defaultPrice() : 0.0f));
    // 4. Books draw their own way.
    m_isBook = product && product->categoryOfProduct() == BRCategoryPhotoBooks;
}

void BRProductCell::setObjectValue(const QVariant &value)
{
    // 1. Only a product sets the cell; its picture loads with it.
    if (value.metaType() != QMetaType::fromType<BRProductPtr>())
        return;
    const BRProductPtr product = value.value<BRProductPtr>();
    if (!product)
        return;
    BR_initSubCells();
    setProduct(product);
    loadPicture(product);
}

void BRProductCell::loadPicture(const BRProductPtr &product)
{
    const QVariantMap &info = product->infoAttributes();
    // 3. A product without a picture name draws none, and says so once.
    if (!info.contains(kProductCellImageKey)) {
        imageCell().image = QImage();
        // The picture cache also remembers which products were reported: a null image under the
        // product's ID path marks the warning as given, so repaints do not log it again.
        if (!m_pictures.contains(product->productIDPath())) {
            m_pictures.insert(product->productIDPath(), QImage());
            LMLogWarn("Image name not found for product %@ with attributes %@", product->productIDPath(), info);
        }
        return;
    }
    // 2. Decoded once a run: the table hands every row to the cell on every repaint.
    const QString path = LMFileFormats::pathForImageWithPath(info.value(kProductCellImageKey).toString());
    auto cached = m_pictures.constFind(path);
    // A picture that fails to decode is stored as a null image too, so a bad path costs one
    // attempt and one warning per cell rather than one at each repaint.
    if (cached == m_pictures.constEnd()) {
        const QImage picture = cryptography::imageWithContentsOfEncryptedFile(path);
        if (picture.isNull())
            LMLogWarn("Image not found for path %@", path);
        cached = m_pictures.insert(path, picture);
    }
    // The assignment shares the pixels and keeps the image's cache key, which shadowForPicture
    // uses to find the matching shadow. Altering the picture here would change that key and force
    // a new blur.
    imageCell().image = *cached;
}

QString BRProductCell::localizedText(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

QString BRProductCell::displayName() const
{
    const BRProductPtr product = this->product();
    return product ? localizedText(product->attribute(kProductCellDisplayNameKey)) : QString();
}

BRShoppingCart *BRProductCell::shoppingCart() const
{
    // The guarded pointer becomes null when the set cart is destroyed, and the cell then falls
    // back to the shared cart.
    return m_shoppingCart ? m_shoppingCart.data() : BRShoppingCart::sharedShoppingCart();
}

QColor BRProductCell::highlightColorWithFrame(const QRectF &, const QWidget *view) const
{
    if (!view)
        return QPalette().color(QPalette::Inactive, QPalette::Highlight);
    return view->palette().color(isActiveView(view) ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
}

bool BRProductCell::isActiveView(const QWidget *view)
{
    return view && view->window()->isActiveWindow() && view->hasFocus();
}

QRectF BRProductCell::infoRectForCellFrame(const QRectF &frame) const
{
    // Placed left of the open button, one margin width away and level with its top. With the open
    // button at x 300, a margin width of 5 and a button 16 wide, x is 279. Drawing and hit testing
    // both use this method, so the clickable area matches what is shown.
    const QRectF open = buttonFrameForCellFrame(frame);
    const QSizeF size = m_infoButtonCell->cellSize();
    return QRectF(open.x() - marginRect().width() - size.width(), open.y(), size.width(), size.height());
}

QRectF BRProductCell::altButtonFrameForCellFrame(const QRectF &frame) const
{
    // No alternative button is ever made, so its size is empty.
    return QRectF(frame.width() - 10 - 2, frame.y() + frame.height() / 2 - 15, 0, 0);
}

void BRProductCell::showProductInfo()
{
    if (const BRProductPtr product = this->product())
        LMProductInfoWindowController::sharedInfo()->showWindowForProduct(product);
}

qreal BRProductCell::determineNeededWidth() const
{
    const QFontMetricsF metrics(LMChromeFont::systemFont(kProductCellFontSize, true));
    return imageCellSize().width() + buttonCellSize().width() + metrics.horizontalAdvance(displayName());
}

// An empty string and no value mean different things to drawWithFrame: it still calls
// drawPriceString for an empty string, so hidden prices leave the cart mark visible, while no
// value drops both.
std::optional<QString> BRProductCell::priceString()
{
    const BRProductPtr product = this->product();
    if (!product)
        return QString();
    const QString hideKey = m_isBook ? BRBundleHidePricesInPhotobooks : BRBundleHidePricesInProducts;
    if (BRPreferences::preferences()->bundleBoolValue(hideKey))
        return QString();
    // A text from setPrice that is not a number reads as 0. With a value of 2 and a maximum price
    // of 5 the row shows the translated word and the amount for 2; with a maximum of 2 it shows
    // the amount alone.
    const float value = m_price.toFloat();
    const QString amount = m_formatter.stringFromNumber(double(value));
    if (product->maximumPrice() > value)
        return platform::format(QStringLiteral("%@ %@"), LMLocalizedString(kProductCellFromKey), amount);
    return amount;
}

QPointF BRProductCell::priceStringPoint(const QString &text, const QRectF &frame)
{
    // Must measure with the same regular font that drawPriceString draws with, or the right margin
    // would be off. In a 300 by 60 frame at the origin, a text 40 wide and 12 high starts at (250,
    // 38).
    const QFontMetricsF metrics(LMChromeFont::systemFont(kProductCellFontSize));
    return QPointF(frame.x() + frame.width() - kPriceMargin - metrics.horizontalAdvance(text),
                   frame.y() + frame.height() - kPriceMargin - metrics.height());
}

QRectF BRProductCell::cartMarkRect(const QString &text, const QRectF &frame) const
{
    const QPointF price = priceStringPoint(text, frame);
    // A text shorter than two characters counts as no price, and the mark moves to the row's right
    // edge. In a row 300 wide with a mark 12 wide, its x is 278 without a price and 228 beside a
    // price starting at 250.
    const QPointF origin = text.size() >= 2 ? price : QPointF(frame.x() + frame.width(), price.y());
    const QImage mark = LMChromeImages::image(CartImageName);
    // The fallback size leaves room for the hand-drawn cart, which is 12 wide.
    const QSizeF size = mark.isNull() ? QSizeF(12, 12) : QSizeF(mark.size());
    return QRectF(origin.x() - kCartMarkGap - size.width(), origin.y(), size.width(), size.height());
}

void BRProductCell::drawPriceString(QPainter &painter, const QString &text, const QRectF &frame)
{
    const QPointF point = priceStringPoint(text, frame);
    const QFont font = LMChromeFont::systemFont(kProductCellFontSize);
    painter.setFont(font);
    painter.setPen(m_priceColor);
    // The extra unit of width keeps rounding in the measured text from clipping the last
    // character. Font and pen stay set on the painter afterwards; drawWithFrame restores them, and
    // another caller must do so itself.
    painter.drawText(QRectF(point, QSizeF(QFontMetricsF(font).horizontalAdvance(text) + 1, QFontMetricsF(font).height())),
                     Qt::AlignLeft | Qt::AlignTop, text);
    drawCartStatusWithFrame(painter, cartMarkRect(text, frame));
}

void BRProductCell::drawCartStatusWithFrame(QPainter &painter, const QRectF &origin)
{
    const BRProductPtr product = this->product();
    BRShoppingCart *cart = shoppingCart();
    if (!product || !cart || !cart->containsProduct(product))
        return;
    const QImage mark = LMChromeImages::image(CartImageName);
    if (!mark.isNull()) {
        painter.drawImage(origin.topLeft(), mark);
        return;
    }
    // Without the edition's picture: a small dark cart.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1.5));
    painter.drawPolyline(QPolygonF({origin.topLeft(), origin.topLeft() + QPointF(3, 0), origin.topLeft() + QPointF(5, 7),
                                    origin.topLeft() + QPointF(11, 7), origin.topLeft() + QPointF(12, 2)}));
    painter.restore();
}

QImage BRProductCell::shadowForPicture(const QImage &picture, const QSize &size)
{
    // The size is part of the key because one picture can be shown at several sizes, and each
    // needs its own silhouette.
    const QString key = QStringLiteral("%1 %2x%3").arg(picture.cacheKey()).arg(size.width()).arg(size.height());
    if (auto cached = m_shadows.constFind(key); cached != m_shadows.constEnd())
        return *cached;
    // Leaves 4 pixels on each side for the blur to spread into. A 40 by 32 picture gives a 48 by
    // 40 image, which shrinks to 12 by 10 before being enlarged again.
    QImage silhouette(size + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    QPainter painter(&silhouette);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(4, 4), size), picture);
    // Replaces the picture's colours but keeps its shape: the black is multiplied by the alpha
    // already there, so an opaque pixel ends at 0.4, a half transparent one at 0.2 and an empty
    // one stays empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(silhouette.rect(), QColor::fromRgbF(0, 0, 0, 0.4));
    painter.end();
    // A blur over about 4 points: down to a quarter and back, smoothly.
    const QImage small = silhouette.scaled(silhouette.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage shadow = small.scaled(silhouette.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_shadows.insert(key, shadow);
    return shadow;
}

void BRProductCell::drawPictureWithShadow(QPainter &painter, const QRectF &imageFrame)
{
    const QImage &picture = imageCell().image;
    if (picture.isNull())
        return;
    // Fits the picture to the frame in proportion, then undoes any enlargement. In an 80 by 60
    // frame a 200 by 100 picture becomes 80 by 40, while a 50 by 40 picture keeps its own size.
    QRectF target(QPointF(), QSizeF(picture.size()).scaled(imageFrame.size(), Qt::KeepAspectRatio));
    if (picture.width() <= imageFrame.width() && picture.height() <= imageFrame.height())
        target.setSize(picture.size());
    target.moveCenter(imageFrame.center());
    // Offset (2, 2) on screen, black at 0.4.
    const QImage shadow = shadowForPicture(picture, target.size().toSize());
    // Subtracting 4 makes up for the shadow's transparent margin, and adding 2 gives the visible
    // offset. The shadow goes down first so that the picture covers it.
    painter.drawImage(target.topLeft() + QPointF(2 - 4, 2 - 4), shadow);
    LMChromeImages::draw(painter, picture, target);
}

void BRProductCell::chooseTextColors(bool highlighted, const QWidget *view)
{
    const QPalette palette = view ? view->palette() : QPalette();
    m_textColor = highlighted ? palette.color(isActiveView(view) ? QPalette::Active : QPalette::Inactive,
                                              QPalette::HighlightedText)
                              : QColor(Qt::black);
    m_priceColor = highlighted ? m_textColor : QColor(Qt::darkGray);
}

void BRProductCell::drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted, const QWidget *view)
{
    const BRProductPtr product = this->product();
    if (!product)
        return;
    // 1. Pick the text colours for the row's state.
    const bool active = isActiveView(view);
    // Needed before any text is drawn, since the name, additional text and price take their
    // colours from the members set here.
    chooseTextColors(highlighted, view);
    // 2.-3. The table has drawn the selection.
    if (product->isEdited() && !highlighted)
        painter.fillRect(frame, editedColor());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // 4. The open button, highlighted in a selected row of the active view.
    const QImage open = LMChromeImages::image(highlighted && active ? OpenHighlightedImageName : OpenImageName);
    // 5. The product's picture with its shadow.
    drawPictureWithShadow(painter, imageViewFrameForCellFrame(frame));
    // 6. The open and information buttons.
    const QRectF openFrame = buttonFrameForCellFrame(frame);
    // Without a picture for the row's state, the open button's own image is drawn instead.
    LMChromeImages::draw(painter, open.isNull() ? buttonCell().image : open, openFrame);
    LMChromeImages::draw(painter, m_infoButtonCell->image, infoRectForCellFrame(frame), false,
                         m_infoButtonCell->highlighted ? 0.6 : 1.0);
    // 7. The product's name in bold on the first line.
    const QRectF textRect = stringRectForCellFrame(frame, QRectF());
    const QFont titleFont = LMChromeFont::systemFont(kProductCellFontSize, true);
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(m_textColor);
    // In a very narrow row the text width can be negative, so eliding is given zero at the least.
    painter.drawText(QRectF(textRect.topLeft(), QSizeF(textRect.width(), titleMetrics.height())), Qt::AlignLeft | Qt::AlignTop,
                     titleMetrics.elidedText(displayName(), Qt::ElideRight, std::max<qreal>(0, textRect.width())));
    // 8. The second line stops short of the buttons.
    const QRectF second = stringRectForCellFrame(frame, openFrame);
    // Starts 6 below the name's line and keeps five open button widths plus 4 free on the right.
    // With a frame 400 wide, text at x 60 and a button 20 wide, 236 remain. The result can be zero
    // or less, which the check before drawing the additional text catches.
    const QRectF secondRect(second.x(), second.y() + titleMetrics.height() + 6,
                            frame.width() - second.x() - 5 * openFrame.width() - 4, second.height());
    // 9. The price, where there is one.
    if (const std::optional<QString> price = priceString())
        drawPriceString(painter, *price, frame);
    // 10. The product's additional text on the second line.
    const QString additional = product->infoAttributes().value(kProductCellAdditionalTextKey).toString();
    if (!additional.isEmpty() && secondRect.width() > 0) {
        const QFont font = LMChromeFont::systemFont(kProductCellFontSize);
        painter.setFont(font);
        painter.setPen(m_textColor);
        painter.drawText(secondRect, Qt::AlignLeft | Qt::AlignTop,
                         QFontMetricsF(font).elidedText(localizedText(additional), Qt::ElideRight, secondRect.width()));
    }
    painter.restore();
}

void BRProductCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // As in the platform's tables, the one cell takes each row's value before drawing it.
    auto *self = const_cast<BRProductCell *>(this);
    // Loading the value replaces the product, price text, book flag and picture left by the row
    // painted before, so it has to come before drawing.
    self->setObjectValue(index.data(LMProductListModel::ProductRole));
    self->m_highlighted = option.state & QStyle::State_Selected;
    self->drawWithFrame(*painter, option.rect, self->m_highlighted, option.widget);
}

bool BRProductCell::trackInfoButton(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The cast holds only for mouse events; editorEvent lets just presses, releases and moves
    // through to here.
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QRectF info = infoRectForCellFrame(option.rect);
    const bool inside = info.contains(mouse->position());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton || !inside)
            return false;
        m_infoButtonCell->highlighted = true;
        // Remembers the row along with the press, as the same button serves all rows. A release
        // over another row's information button then does not count as a click.
        m_infoTracked = index;
        return true;
    case QEvent::MouseMove:
        if (!m_infoTracked.isValid())
            return false;
        // Dragging off the button removes the highlight and dragging back restores it. The move is
        // taken either way, so the open button does not see it while this press lasts.
        m_infoButtonCell->highlighted = inside && m_infoTracked == index;
        return true;
    case QEvent::MouseButtonRelease: {
        if (!m_infoTracked.isValid())
            return false;
        const bool fire = inside && m_infoTracked == index;
        m_infoButtonCell->highlighted = false;
        // The press is forgotten before the click runs, so whatever the action sets off finds the
        // cell with no press pending and the button no longer highlighted.
        m_infoTracked = QPersistentModelIndex();
        if (fire)
            m_infoButtonCell->performClick(index);
        return true;
    }
    default:
        return false;
    }
}

bool BRProductCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    // Other events, such as key presses and double clicks, are turned away before the cell's
    // product is touched, and are reported as not handled.
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    // 1. The row's product first: the cell serves every row.
    setObjectValue(index.data(LMProductListModel::ProductRole));
    // 2. The information button takes its own clicks.
    if (trackInfoButton(event, option, index))
        return true;
    // 3. Everything else goes to the open button.
    return BRImageButtonCell::editorEvent(event, model, option, index);
}
