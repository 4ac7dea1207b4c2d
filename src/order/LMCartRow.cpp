/*
 * Draws one row of the cart list and owns the live controls laid over it. drawWithFrame paints
 * picture, title, count, prices and quality badge, while placeControls sets the buttons and, for a
 * designed product, the count field and stepper at matching places. Count changes from field,
 * stepper, moveUp and moveDown meet in _setCountValue, which asks the delegate and shows the count
 * it answers. Quality is gathered while drawing: pictures of unknown size are noted in m_reading,
 * and the loaded notification repaints the list until the level can be kept.
 */
#include "order/LMCartRow.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPalette>

#include <cmath>

#include "chrome/LMChromeFont.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMStepper.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImageDataReader.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "order/LMCartView.h"
#include "order/LMCartViewDelegate.h"
#include "order/LMOrderHost.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "renderer/LMQualityIndicator.h"

namespace {

const QString kCartRowDispName = QStringLiteral("dispname");
const QString kCartRowImage = QStringLiteral("image");
const QString kCartRowGenericPrints = QStringLiteral("Prints_Generic.png");
constexpr int kCartRowDefaultLimit = 99;
constexpr qreal kCartRowTextSize = 14;
constexpr qreal kCartRowTitleSize = 18;
constexpr qreal kCartRowLabelTop = 15;
constexpr qreal kCartRowLineGap = 7;
// Distance from the row's left edge; the names ending in Left for the field and the stepper below
// are measured from the right edge instead.
constexpr qreal kCartRowTitleLeft = 110;
constexpr qreal kCartRowTitleGap = 20;
// Distances back from the row's right edge: in a row ending at 600, the quantity column ends at
// 380.
constexpr qreal kCartRowQuantityRight = 220;
constexpr qreal kCartRowPriceRight = 30;
constexpr qreal kCartRowUnitPriceRight = 120;
constexpr qreal kCartRowFieldLeft = 250;
constexpr qreal kCartRowStepperLeft = 216;
const QSizeF kCartRowFieldSize(30, 19);
// From the row's bottom up to the buttons' top: with a height of 28 they end 17 above the bottom.
constexpr qreal kCartRowButtonBottom = 45;
constexpr qreal kCartRowButtonHeight = 28;
constexpr qreal kCartRowButtonPadding = 24;
constexpr qreal kCartRowButtonGap = 8;
const QColor kCartRowAlternate = QColor::fromRgbF(0.9, 0.9, 0.9);
const QColor kCartRowGrey = QColor::fromRgbF(0.5, 0.5, 0.5);
const QColor kCartRowDarkGrey = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);

QString cartRowLocalized(const QString &key)
{
    return key.isEmpty() ? QString() : LMLocalizedString(key);
}

QFont cartRowFont(qreal size, bool bold)
{
    return LMChromeFont::systemFont(size, bold);
}

// Product pictures, read and scaled once per name for the run.
QImage cartRowPicture(const QString &name)
{
    static QHash<QString, QImage> pictures;
    const auto found = pictures.constFind(name);
    if (found != pictures.constEnd())
        return *found;
    QImage image = cryptography::imageWithContentsOfEncryptedFile(LMFileFormats::pathForImageWithPath(name));
    // 400 by 300 becomes 80 by 60, 300 by 600 becomes 35 by 70, and a square picture 70 by 70.
    if (!image.isNull()) {
        // Wider than high: 80 wide; otherwise 70 high.
        const QSizeF size = image.width() > image.height()
                                ? QSizeF(80, 80.0 * image.height() / image.width())
                                : QSizeF(70.0 * image.width() / image.height(), 70);
        image = image.scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A picture that could not be read is kept as a null image too, so drawing does not try the
    // file again on every repaint.
    pictures.insert(name, image);
    return image;
}

// The text drawn right-aligned to x with its top at y; answers its height.
qreal cartRowDrawRightAligned(QPainter &painter, const QString &text, qreal x, qreal y)
{
    // Measured with the painter's current font, so the style has to be set before the call.
    const QFontMetricsF metrics(painter.font());
    const qreal width = metrics.horizontalAdvance(text);
    painter.drawText(QRectF(x - width, y, width + 1, metrics.height()), Qt::AlignRight | Qt::AlignTop, text);
    return metrics.height();
}

void cartRowSetStyle(QPainter &painter, bool bold, const QColor &colour)
{
    painter.setFont(cartRowFont(kCartRowTextSize, bold));
    painter.setPen(colour);
}

} // namespace

LMCartRow::LMCartRow()
{
    NotificationCenter::defaultCenter()->addObserver(this, BRImageDataLoadedNotification, [this](const Notification &note) {
        // The pointer serves as a key and is not followed. Removal comes first in the test, so the
        // picture is crossed off even while the row has no view.
        if (m_reading.remove(note.object) && m_view)
            m_view->update();
    });
}

LMCartRow::~LMCartRow()
{
    releaseControls();
}

void LMCartRow::releaseControls()
{
    // A focused count field ends its editing as it goes: that is no count change.
    for (QObject *control : {static_cast<QObject *>(m_countField.data()), static_cast<QObject *>(m_stepper.data()),
                             static_cast<QObject *>(m_editButton.data()), static_cast<QObject *>(m_removeButton.data())})
        if (control)
            control->disconnect(this);
    // The controls belong to the list while placed; they go with the row.
    delete m_countField.data();
    delete m_stepper.data();
    delete m_editButton.data();
    delete m_removeButton.data();
    m_buttonsPlaced = false;
}

// True also when the focus sits in a widget inside one of the controls, which isAncestorOf covers.
bool LMCartRow::hasFocusedControl() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    for (const QWidget *control : {static_cast<const QWidget *>(m_countField.data()), static_cast<const QWidget *>(m_stepper.data()),
                                   static_cast<const QWidget *>(m_editButton.data()),
                                   static_cast<const QWidget *>(m_removeButton.data())})
        if (control && (control == focus || control->isAncestorOf(focus)))
            return true;
    return false;
}

int LMCartRow::countLimit()
{
    // Missing or 0: the cart reads 0 as no limit, the row as its default.
    const int limit = BRPreferences::preferences()->bundlekeyValue(BRBundleOrderProductCount).toInt();
    // A negative value falls back to 99 as well.
    return limit > 0 ? limit : kCartRowDefaultLimit;
}

// ---- Controls

void LMCartRow::makeControls()
{
    // The remove button exists in both kinds of row, so it stands for the whole set having been
    // made.
    if (m_removeButton)
        return;
    const auto makeButton = [](const QString &title) {
        // Made hidden and without a parent: placeControls hands the button to the list and shows
        // it.
        auto *button = new LMMainButton;
        button->setText(LMLocalizedString(title));
        button->setFont(cartRowFont(LMChromeFont::SmallSystemFontSize + 1, false));
        button->setFocusPolicy(Qt::StrongFocus);
        button->hide();
        return button;
    };
    m_removeButton = makeButton(QStringLiteral("Remove"));
    m_editButton = makeButton(QStringLiteral("Edit"));
    connect(m_removeButton, &QAbstractButton::clicked, this, &LMCartRow::remove);
    connect(m_editButton, &QAbstractButton::clicked, this, &LMCartRow::edit);
    // A prints row has no count to edit, so its field and stepper stay null, and the methods below
    // test for that.
    if (m_isPrintsCartItem)
        return;
    const int limit = countLimit();
    m_stepper = new LMStepper;
    m_stepper->setMinimum(1);
    m_stepper->setMaximum(limit);
    m_stepper->setIncrement(1);
    m_stepper->setValueWraps(false);
    m_stepper->hide();
    connect(m_stepper, &LMStepper::stepped, this, &LMCartRow::stepperChangedValue);
    m_countField = new LMLimitingTextField;
    // Limits the digits, not the value: 250 allows three digits, so 300 can be typed, and the
    // range is checked when editing ends.
    m_countField->setMaxLength(int(QString::number(limit).size()));
    m_countField->setAlignment(Qt::AlignRight);
    m_countField->setFont(cartRowFont(LMChromeFont::SmallSystemFontSize, false));
    m_countField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_countField->setFieldDelegate(this);
    m_countField->hide();
    connect(m_countField, &QLineEdit::editingFinished, this, &LMCartRow::countFieldChangedValue);
    if (m_item)
        showCount(m_item->count());
}

LMLimitingTextField *LMCartRow::countField()
{
    // Controls are made on first demand; a row that draws none makes none here, and a prints row
    // has no field to answer.
    if (m_drawsControls)
        makeControls();
    return m_countField;
}

LMStepper *LMCartRow::stepper()
{
    if (m_drawsControls)
        makeControls();
    return m_stepper;
}

LMMainButton *LMCartRow::editButton()
{
    if (m_drawsControls)
        makeControls();
    return m_editButton;
}

LMMainButton *LMCartRow::removeButton()
{
    if (m_drawsControls)
        makeControls();
    return m_removeButton;
}

QList<QWidget *> LMCartRow::controlsInKeyOrder()
{
    if (!m_drawsControls)
        return {};
    makeControls();
    QList<QWidget *> controls;
    if (m_countField)
        controls << m_countField.data() << m_stepper.data();
    controls << m_editButton.data() << m_removeButton.data();
    return controls;
}

QWidget *LMCartRow::firstControl()
{
    if (!m_drawsControls)
        return nullptr;
    // Matches the head of controlsInKeyOrder; a change to one needs the other, and lastControl
    // holds the tail.
    return m_isPrintsCartItem ? static_cast<QWidget *>(editButton()) : countField();
}

QWidget *LMCartRow::lastControl()
{
    return m_drawsControls ? removeButton() : nullptr;
}

// ---- Actions

void LMCartRow::remove()
{
    // Sent through a target object and a member function pointer, and dropped unless both are set.
    // A prints row passes its prints item, which is held apart from m_item.
    if (m_target && m_removeAction)
        (m_target->*m_removeAction)(m_isPrintsCartItem ? m_printsItem : m_item);
}

void LMCartRow::edit()
{
    if (m_target && m_editAction)
        (m_target->*m_editAction)(m_isPrintsCartItem ? m_printsItem : m_item);
}

void LMCartRow::showCount(int count)
{
    // setText does not raise editingFinished, so showing a count does not come back as a change.
    if (m_countField)
        m_countField->setText(QString::number(count));
    if (m_stepper)
        m_stepper->setValue(count);
}

void LMCartRow::stepperChangedValue()
{
    // The value is rounded, not cut: 2.9999 becomes 3, where a plain cast would give 2.
    if (m_stepper)
        _setCountValue(int(std::lround(m_stepper->value())));
}

void LMCartRow::_setCountValue(int count)
{
    if (!m_delegate)
        return;
    // Whatever was asked, the row shows the count the cart took.
    showCount(m_delegate->productAtIndexChangedCountTo(m_tag, count));
}

// Reached when editing of the field ends: the text is read, checked against 1 to countLimit() and
// passed on only if it changes the count.
void LMCartRow::countFieldChangedValue()
{
    if (!m_countField || !m_item)
        return;
    const std::optional<double> typed = extensions::formatterWithMin(1, countLimit()).numberFromString(m_countField->text());
    if (!typed) {
        // Refused by the formatter: the count in force again.
        showCount(m_item->count());
        return;
    }
    // Return and the end of editing both report; the second finds nothing new.
    if (int(*typed) == m_item->count()) {
        // Rewriting it also tidies the text, such as 05 read as 5.
        showCount(m_item->count());
        return;
    }
    _setCountValue(int(*typed));
}

// Raises the number in the field by one, working from the text, not from the cart's count. True
// means the field is this row's, also at the limit, where nothing changes; text without a number
// reads as 0 and goes to 1.
bool LMCartRow::moveUp(LMLimitingTextField *field)
{
    if (field != m_countField || !m_countField)
        return false;
    const int count = m_countField->text().toInt();
    if (count < countLimit())
        _setCountValue(count + 1);
    return true;
}

bool LMCartRow::moveDown(LMLimitingTextField *field)
{
    if (field != m_countField || !m_countField)
        return false;
    const int count = m_countField->text().toInt();
    // Stops at 1: from 2 the count goes to 1, from 1 it stays, so the row is not emptied this way.
    if (count >= 2)
        _setCountValue(count - 1);
    return true;
}

// ---- What a row shows

QString LMCartRow::categoryName() const
{
    // The product's own category comes first, then its parent's; without either the name is empty.
    const BRProductPtr product = m_item ? m_item->product() : nullptr;
    if (!product)
        return {};
    if (!product->categoryName().isEmpty())
        return product->categoryName();
    const BRProductPtr parent = product->parent();
    return parent ? parent->categoryName() : QString();
}

QString LMCartRow::description() const
{
    return cartRowLocalized(categoryName());
}

// A prints row takes its own product's picture or the generic one. A designed row takes its
// product root's; without one the name is empty and drawImageNamed draws nothing.
QString LMCartRow::imageName() const
{
    const BRProductPtr product = m_item ? m_item->product() : nullptr;
    QString name;
    if (m_isPrintsCartItem) {
        if (product)
            name = product->infoAttributes().value(kCartRowImage).toString();
        if (name.isEmpty())
            name = kCartRowGenericPrints;
    } else if (product && product->productRoot()) {
        name = product->productRoot()->infoAttributes().value(kCartRowImage).toString();
    }
    return name;
}

QString LMCartRow::titleText() const
{
    const BRProductPtr product = m_item ? m_item->product() : nullptr;
    if (!product)
        return {};
    if (m_isPrintsCartItem)
        return cartRowLocalized(product->attribute(kCartRowDispName));
    const BRProductPtr root = product->productRoot();
    const BRProductPtr parent = product->parent();
    QString variant;
    // The parent is named when it lies between the product and its root: root Calendar, parent A4
    // and a product below it read Calendar (A4). A product directly under the root reads Calendar,
    // with the blank left by the empty variant trimmed.
    if (parent && root && parent != root && product != root)
        variant = platform::format(QStringLiteral("(%@)"), cartRowLocalized(parent->attribute(kCartRowDispName)));
    return platform::format(QStringLiteral("%@ %@"), cartRowLocalized(root ? root->attribute(kCartRowDispName) : QString()),
                             variant)
        .trimmed();
}

int LMCartRow::numberOfPrints() const
{
    return m_printsItem ? printentries::clampedCount(printentries::countPrints(m_printsItem->imagesToOrder())) : 0;
}

QString LMCartRow::printsCountText() const
{
    if (!m_isPrintsCartItem)
        return {};
    const int n = numberOfPrints();
    return platform::format(QStringLiteral("%d %@"), n,
                             LMLocalizedString(n == 1 ? QStringLiteral("image") : QStringLiteral("images")));
}

// The amount for the whole row, not for one piece. For prints, a price of 1999 and an offset of
// 200 give 21.99; without an item it is 0.
float LMCartRow::rowTotal() const
{
    if (!m_item)
        return 0;
    // Prints keep cents; a designed product's price and offset are in
    // currency units, its offset added whole as the prints' is.
    if (m_isPrintsCartItem)
        return (m_item->price() + m_item->offset()) / 100.0f;
    return m_item->price() + m_item->offset();
}

// Spreads the row's total, offset included, over its pieces: 21.99 for 3 prints is 7.33. A count
// of 0 returns the total undivided.
float LMCartRow::unitPrice() const
{
    const float total = rowTotal();
    if (m_isPrintsCartItem) {
        const int n = numberOfPrints();
        return n == 0 ? total : total / float(n);
    }
    const int count = m_item ? m_item->count() : 0;
    return count <= 1 ? total : total / float(count);
}

void LMCartRow::noteReading(const std::shared_ptr<BRImage> &image)
{
    if (image && !image->knownImageData())
        m_reading.insert(image.get());
}

std::optional<LMQualityLevel> LMCartRow::qualityLevel()
{
    // Two layers of optional: the outer one says that the level has been worked out, the inner one
    // may still be empty when there is none to show.
    if (m_qualityLevel)
        return *m_qualityLevel;
    std::optional<LMQualityLevel> worst;
    const auto consider = [&worst](const std::optional<LMQualityLevel> &level) {
        // Lower means worse: a level starting at 40 percent replaces one starting at 80, and
        // pictures without a level are passed over.
        if (level && (!worst || level->minPercentage() < worst->minPercentage()))
            worst = level;
    };
    // Rebuilt in each pass, so m_reading holds just the pictures this pass found unread.
    m_reading.clear();
    const BRProductPtr product = m_item ? m_item->product() : nullptr;
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    if (m_isPrintsCartItem && m_printsItem) {
        const QSizeF size = data ? data->pictureSize() : QSizeF();
        const float dots = data ? float(data->dotsPerMm()) : 0.0f;
        for (const LMPrintEntry &entry : m_printsItem->images()) {
            const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(entry.path);
            noteReading(image);
            consider(LMQualityIndicator::knownQualityOfImage(image, size, dots));
        }
    } else if (m_item && m_item->design()) {
        const float dots = data ? float(data->dotsPerMm()) : 0.0f;
        // An element without a path has no picture to judge.
        for (const BRDPhotoElementPtr &photo : m_item->design()->allPhotoElements())
            if (!photo->imagePath().isEmpty()) {
                noteReading(BRImagePool::pool()->imageForPath(photo->imagePath()));
                consider(LMQualityIndicator::knownQualityOfPhotoElement(*photo, dots));
            }
    }
    // Drawn on the main thread, which opens no picture: a size not known
    // yet is read on a worker, and the answer kept only once all are known.
    // A size is noted as awaited before it is asked for: a read that ends
    // in between would otherwise leave the row without a level for good.
    if (m_reading.isEmpty())
        m_qualityLevel = worst;
    // While reads are pending this is the worst level known so far, and the next repaint works it
    // out anew.
    return worst;
}

// ---- Drawing

QRectF LMCartRow::qualityBadgeRect(const QRectF &frame)
{
    // Covers 86 to 104 across and 56 to 74 down, the lower right corner of the 80 by 80 picture
    // area that starts at 10, and ends before the title at 110.
    return QRectF(frame.x() + 86, frame.y() + 56, 18, 18);
}

void LMCartRow::drawImageNamed(QPainter &painter, const QString &name, const QRectF &frame)
{
    if (name.isEmpty())
        return;
    const QImage picture = cartRowPicture(name);
    if (picture.isNull())
        return;
    // Centres the picture in that area: one of 35 by 70 starts 32.5 from the left edge and 5 from
    // the top.
    const QPointF at(frame.x() + 10 + (80 - picture.width()) / 2.0, frame.y() + (80 - picture.height()) / 2.0);
    painter.setOpacity(1.0);
    painter.drawImage(at, picture);
}

void LMCartRow::placeControls(const QRectF &frame, LMCartView *view)
{
    if (!m_drawsControls || !view)
        return;
    makeControls();
    const qreal right = frame.right();
    // The same sum as in drawWithFrame, with the same bold font, so the field stands level with
    // the text of the second line. Change both together.
    const qreal quantityHeight = QFontMetricsF(cartRowFont(kCartRowTextSize, true)).height();
    const qreal secondLine = frame.y() + kCartRowLabelTop + quantityHeight + kCartRowLineGap;
    // 8. The count field and stepper follow the right edge.
    if (m_countField) {
        // In a row ending at 600 the field runs from 350 to 380, right under the end of the
        // quantity label, and the stepper starts at 384.
        m_countField->setGeometry(QRectF(QPointF(right - kCartRowFieldLeft, secondLine), kCartRowFieldSize).toRect());
        m_stepper->setGeometry(QRectF(QPointF(right - kCartRowStepperLeft, secondLine), m_stepper->sizeHint()).toRect());
        for (QWidget *control : {static_cast<QWidget *>(m_countField.data()), static_cast<QWidget *>(m_stepper.data())}) {
            // A new parent hides a widget, so show() has to follow; leaving an unchanged parent
            // alone also keeps the focus.
            if (control->parentWidget() != view)
                control->setParent(view);
            control->show();
        }
        // A field being edited keeps the customer's text; otherwise the cart's count is brought
        // in.
        if (!m_countField->hasFocus() && m_item)
            showCount(m_item->count());
    }
    // 10. The buttons are placed once and then stay at the left.
    if (!m_buttonsPlaced || m_removeButton->parentWidget() != view) {
        m_buttonsPlaced = true;
        const QFontMetricsF metrics(m_removeButton->font());
        const qreal top = frame.y() + frame.height() - kCartRowButtonBottom;
        const qreal removeWidth = std::ceil(metrics.horizontalAdvance(m_removeButton->text()) + kCartRowButtonPadding);
        const qreal editWidth = std::ceil(metrics.horizontalAdvance(m_editButton->text()) + kCartRowButtonPadding);
        if (m_removeButton->parentWidget() != view)
            m_removeButton->setParent(view);
        m_removeButton->setGeometry(QRectF(frame.x() + kCartRowTitleLeft, top, removeWidth, kCartRowButtonHeight).toRect());
        if (m_editButton->parentWidget() != view)
            m_editButton->setParent(view);
        m_editButton->setGeometry(QRectF(frame.x() + kCartRowTitleLeft + removeWidth + kCartRowButtonGap, top, editWidth,
                                         kCartRowButtonHeight)
                                      .toRect());
    }
    m_removeButton->show();
    m_editButton->show();
}

void LMCartRow::drawWithFrame(QPainter &painter, const QRectF &frame, LMCartView *view)
{
    // Kept past the drawing, since the loaded notification repaints through it.
    m_view = view;
    const qreal x0 = frame.x();
    const qreal y0 = frame.y();
    const qreal right = frame.right();
    painter.save();
    // 1. The selection or the alternate row colour.
    if (m_highlighted) {
        // The strong highlight needs the keyboard focus on the list itself in an active window;
        // focus in a row's control gives the inactive colour.
        const bool active = view && view->window()->isActiveWindow() && view->hasFocus();
        painter.fillRect(frame, view ? view->palette().color(active ? QPalette::Active : QPalette::Inactive,
                                                               QPalette::Highlight)
                                     : QColor(Qt::lightGray));
    } else if (m_alternateColor) {
        painter.fillRect(frame, kCartRowAlternate);
    }
    // 3. "Quantity:" (A) and where the second lines start.
    cartRowSetStyle(painter, true, kCartRowGrey);
    const QString quantity = LMLocalizedString(QStringLiteral("Quantity:"));
    const qreal quantityHeight = cartRowDrawRightAligned(painter, quantity, right - kCartRowQuantityRight, y0 + kCartRowLabelTop);
    // Measured while the bold font is still set; the title's width depends on it.
    const qreal quantityLeft = right - kCartRowQuantityRight - QFontMetricsF(painter.font()).horizontalAdvance(quantity);
    const qreal secondLine = y0 + kCartRowLabelTop + quantityHeight + kCartRowLineGap;
    // 5. and 6. The picture, and the prints' count.
    drawImageNamed(painter, imageName(), frame);
    if (m_isPrintsCartItem) {
        cartRowSetStyle(painter, false, kCartRowGrey);
        cartRowDrawRightAligned(painter, printsCountText(), right - kCartRowQuantityRight, secondLine);
    }
    // The worst quality's badge beside the picture; not on a package's
    // preview, where it would read every picture of the cart during the save.
    if (m_drawsControls) {
        const std::optional<LMQualityLevel> level = qualityLevel();
        if (LMQualityIndicator::willDrawQualityIndicatorForLevel(level, false))
            LMQualityIndicator::drawQualityIndicatorForLevel(painter, level, qualityBadgeRect(frame), false);
    }
    // 7. The title, cut with an ellipsis 20 points before "Quantity:".
    painter.setFont(cartRowFont(kCartRowTitleSize, false));
    painter.setPen(kCartRowDarkGrey);
    // A designed row without controls has its title 13 down, the other rows 5.
    const qreal titleTop = y0 + (!m_isPrintsCartItem && !m_drawsControls ? 13 : 5);
    // With a row from 0 to 600 and a label 70 wide, the label starts at 310 and the title gets 310
    // - 20 - 110 = 180; a narrow row gives 0, not a negative width.
    const qreal titleWidth = std::max<qreal>(0, quantityLeft - kCartRowTitleGap - (x0 + kCartRowTitleLeft));
    const QFontMetricsF titleMetrics(painter.font());
    const QString title = titleMetrics.elidedText(titleText(), Qt::ElideRight, titleWidth);
    painter.drawText(QRectF(x0 + kCartRowTitleLeft, titleTop, titleWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, title);
    // 8. Without controls a designed row's count is text.
    if (!m_isPrintsCartItem && !m_drawsControls && m_item) {
        // Uses the rectangle of the count field, so the number stands where the field would.
        cartRowSetStyle(painter, false, kCartRowGrey);
        painter.drawText(QRectF(QPointF(right - kCartRowFieldLeft, secondLine), kCartRowFieldSize),
                         Qt::AlignRight | Qt::AlignTop, QString::number(m_item->count()));
    }
    // 9. Prices.
    if (!BRPreferences::preferences()->bundleBoolValue(BRBundleHidePricesInShoppingCart)) {
        const extensions::NumberFormatter currency = extensions::currencyFormatter();
        cartRowSetStyle(painter, true, Qt::black);
        const qreal priceHeight = cartRowDrawRightAligned(painter, LMLocalizedString(QStringLiteral("Price")),
                                                          right - kCartRowPriceRight, y0 + kCartRowLabelTop);
        cartRowSetStyle(painter, false, Qt::black);
        cartRowDrawRightAligned(painter, currency.stringFromNumber(double(rowTotal())), right - kCartRowPriceRight,
                                y0 + kCartRowLabelTop + priceHeight + kCartRowLineGap);
        cartRowSetStyle(painter, true, kCartRowGrey);
        const qreal unitHeight = cartRowDrawRightAligned(painter, LMLocalizedString(QStringLiteral("Item Price")),
                                                         right - kCartRowUnitPriceRight, y0 + kCartRowLabelTop);
        cartRowSetStyle(painter, false, kCartRowGrey);
        cartRowDrawRightAligned(painter, currency.stringFromNumber(double(unitPrice())), right - kCartRowUnitPriceRight,
                                y0 + kCartRowLabelTop + unitHeight + kCartRowLineGap);
    }
    // Undoes fonts, pens and opacity, so the next row starts from the caller's painter state.
    painter.restore();
}

// Compares the translated categories without regard to case. Rows of the same category count as
// equal, so their order among themselves is up to the sort used.
bool LM_cartRowSort(const LMCartRow *a, const LMCartRow *b)
{
    return a->description().compare(b->description(), Qt::CaseInsensitive) < 0;
}
