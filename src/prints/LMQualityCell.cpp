// The quality sheet's row cell: its frames, its drawing and the format menu
// it makes as the row's persistent editor.
#include "prints/LMQualityCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QPainter>
#include <QPersistentModelIndex>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "images/BRImagePool.h"
#include "platform/NotificationCenter.h"
#include "prints/QualityPopup.h"
#include "renderer/LMQualityIndicator.h"

namespace {
const QString kQualityCellRemoveImage = QStringLiteral("remove");
const QString kQualityCellBadgeImage = QStringLiteral("countBadge");
constexpr qreal kQualityCellPictureShift = 20;
constexpr qreal kQualityCellRowHeight = 90;
} // namespace

LMQualityCell::LMQualityCell(QObject *parent) : BRImageButtonCell(parent)
{
    setImageCellSize(QSizeF(70, 70));
    buttonCell().image = LMChromeImages::image(kQualityCellRemoveImage);
    setButtonCellSize(QSizeF(15, 15));
    // The observer is not tied to one picture, so sizeRead has to sort out those this cell is
    // waiting for.
    NotificationCenter::defaultCenter()->addObserver(this, BRImageDataLoadedNotification,
                                                     [this](const Notification &note) { sizeRead(note.object); });
}

LMQualityCell::~LMQualityCell() = default;

// ---- Frames

QRectF LMQualityCell::buttonFrameForCellFrame(const QRectF &frame) const
{
    // With a picture 70 wide the button starts 70 + 40 + 130 = 240 from the picture's left edge.
    // The menu runs from 110 to 236, which leaves a gap of 4. Taking off 7.5, half the button's
    // height, centres it in the row.
    const QRectF image = imageViewFrameForCellFrame(frame);
    return QRectF(image.x() + imageCellSize().width() + 40 + 130, frame.y() + frame.height() / 2 - 7.5, 15, 15);
}

QRectF LMQualityCell::popupButtonFrameForCellFrame(const QRectF &frame) const
{
    // Centred on the picture's height, where the remove button is centred on the row's; 12 is half
    // the menu's height.
    const QRectF image = imageViewFrameForCellFrame(frame);
    return QRectF(image.x() + imageCellSize().width() + 40, image.y() + image.height() / 2 - 12, 126, 24);
}

QRectF LMQualityCell::qualityIndicatorRectInDrawingRect(const QRectF &frame) const
{
    // Starts 70 + 40 + 200 = 310 from the picture's left edge, clear of the remove button, which
    // ends at 255.
    const QRectF image = imageViewFrameForCellFrame(frame);
    return QRectF(image.x() + imageCellSize().width() + 40 + 200, image.y() + image.height() / 2 - 8, 16, 16);
}

std::optional<LMQualityLevel> LMQualityCell::qualityLevel(const QModelIndex &index) const
{
    // A row without the role gives an invalid value, which toInt turns into 0, so it is treated
    // like Delete.
    const int position = index.data(PositionRole).toInt();
    if (position == 0 || !m_parent)
        return std::nullopt;
    const std::optional<QSizeF> size = m_parent->printSizeInMillimeterForSelectedIndex(position);
    const std::optional<float> resolution = m_parent->printResolutionForSelectedIndex(position);
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(index.data(PathRole).toString());
    if (!size || !resolution || !image)
        return std::nullopt;
    // Drawn on the main thread: the size is read on a worker if not known,
    // noted before the ask so that a read ending in between still redraws.
    if (!image->knownImageData())
        m_reading.insert(image.get());
    return LMQualityIndicator::knownQualityOfImage(image, *size, *resolution);
}

bool LMQualityCell::readsSize(const QModelIndex &index) const
{
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(index.data(PathRole).toString());
    // The data is asked for again because it may already be known while the notification that
    // takes the picture out of the set is still to come.
    return image && m_reading.contains(image.get()) && !image->knownImageData();
}

void LMQualityCell::sizeRead(const void *image)
{
    // The pointer serves only as a key and is not dereferenced. remove() is false for a picture
    // this cell did not note, so such reads cause no redraw. The whole viewport is updated because
    // the set does not record which rows asked.
    if (m_reading.remove(image) && m_list)
        m_list->viewport()->update();
}

QSize LMQualityCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = BRImageButtonCell::sizeHint(option, index);
    // The base class decides the width; only the height is fixed, at 90.
    size.setHeight(int(kQualityCellRowHeight));
    return size;
}

// ---- Drawing

void LMQualityCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The list's own background and selection; the button is a widget.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption has just filled in the model's text. It is cleared so that the style draws
    // the background and selection without writing over the cell.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    const QRectF frame = option.rect;
    const QRectF image = imageViewFrameForCellFrame(frame);
    const int position = index.data(PositionRole).toInt();
    // The view uses the same painter for further rows, so the hints, pen and font set here must be
    // undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture, 20 points to the right.
    const QRectF pictureArea = image.translated(kQualityCellPictureShift, 0);
    const std::shared_ptr<BRImage> picture = BRImagePool::pool()->imageForPath(index.data(PathRole).toString());
    const QImage preview = picture ? picture->smallImage() : QImage();
    if (!preview.isNull()) {
        // In an area of 70 by 70 a preview of 200 by 100 is drawn 70 by 35 around the centre. A
        // smaller preview is enlarged in the same way.
        const QSizeF fitted = QSizeF(preview.size()).scaled(pictureArea.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRectF(pictureArea.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), preview);
    }
    // The copies badge, from two copies on.
    const int count = index.data(CountRole).toInt();
    const QImage badge = LMChromeImages::image(kQualityCellBadgeImage);
    if (count > 1 && !badge.isNull()) {
        // The badge keeps its own size and reaches 10 points past the right edge of the picture
        // area and 4 above its top. It is drawn after the picture so that it lies on top.
        const QRectF badgeFrame(pictureArea.right() - badge.width() + 10, pictureArea.top() - 4, badge.width(), badge.height());
        painter->drawImage(badgeFrame, badge);
        painter->setPen(Qt::white);
        painter->setFont(LMChromeFont::systemFont(10));
        painter->drawText(badgeFrame, Qt::AlignCenter, QString::number(count));
    }
    const QColor text = option.palette.text().color();
    // The badge may have left a white pen and a smaller font, so both are set anew for the labels.
    painter->setPen(text);
    painter->setFont(LMChromeFont::systemFont(11, true));
    const QRectF menu = popupButtonFrameForCellFrame(frame);
    painter->drawText(QRectF(stringFrameForSubsellFrame(menu), QSizeF(menu.width(), 14)), Qt::AlignLeft | Qt::AlignVCenter,
                      LMLocalizedString(QStringLiteral("Format:")));
    if (position != 0) {
        const QRectF badgeRect = qualityIndicatorRectInDrawingRect(frame);
        // This must come before readsSize is asked below, since qualityLevel is what notes the
        // picture as being read. In the other order the first drawing would claim that there is no
        // quality data.
        const std::optional<LMQualityLevel> level = qualityLevel(index);
        // Drawing is where the cell learns which list to update when a size arrives. The const is
        // cast away because updating the viewport later needs a list that can be changed.
        if (auto *list = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(widget)))
            m_list = list;
        LMQualityIndicator::drawQualityIndicatorForLevel(*painter, level, badgeRect, true);
        painter->setFont(LMChromeFont::systemFont(11, true));
        painter->drawText(QRectF(stringFrameForSubsellFrame(badgeRect), QSizeF(120, 14)), Qt::AlignLeft | Qt::AlignVCenter,
                          LMLocalizedString(QStringLiteral("Quality:")));
        // While the size is read the row claims nothing.
        const QString levelText = level            ? LMLocalizedString(QStringLiteral("%@ popup"), LMLocalizedString(level->text()))
                                  : readsSize(index) ? QString()
                                                     : LMLocalizedString(QStringLiteral("No quality data for this format"));
        const QPointF at = stringLevelFrameForSubsellFrame(badgeRect);
        painter->setFont(LMChromeFont::systemFont(11));
        // The text starts 21 points from the badge's left edge, 5 past its width of 16. It wraps
        // 10 points before the row's right edge and may use the height down to the row's bottom.
        painter->drawText(QRectF(at.x(), badgeRect.y() - 2, frame.right() - at.x() - 10, frame.bottom() - badgeRect.y()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, levelText);
    }
    painter->restore();
}

// ---- The row's controls

QRectF LMQualityCell::controlsFrameForCellFrame(const QRectF &frame) const
{
    // The smallest rectangle around both controls, from 110 to 255 beside a picture 70 wide.
    return popupButtonFrameForCellFrame(frame).united(buttonFrameForCellFrame(frame));
}

QWidget *LMQualityCell::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The menu and the remove button are widgets of their own: a row's
    // persistent editor takes the row's clicks from the cell.
    auto *controls = new QWidget(parent);
    controls->setObjectName(QStringLiteral("rowControls"));
    auto *menu = new QComboBox(controls);
    menu->setObjectName(QStringLiteral("formatMenu"));
    // Without a sheet the menu stays empty.
    if (m_parent)
        m_parent->fillMenu(menu);
    auto *remove = new QToolButton(controls);
    remove->setObjectName(QStringLiteral("removeButton"));
    remove->setAutoRaise(true);
    remove->setIcon(QIcon(QPixmap::fromImage(LMChromeImages::image(kQualityCellRemoveImage))));
    remove->setToolTip(LMLocalizedString(QStringLiteral("Delete")));
    // A persistent index follows its row as the model inserts and removes others: row 3 becomes
    // row 2 once row 0 is removed. It turns invalid when its own row goes, and the handlers then
    // do nothing.
    const QPersistentModelIndex row(index);
    // The handlers keep this copy of the pointer, so a later setSheet does not reach controls that
    // already exist.
    QualityPopup *sheet = m_parent;
    // activated is sent only for the user's own choice, not when setEditorData sets the index.
    // With the container as context the connection ends together with the row's widgets.
    connect(menu, &QComboBox::activated, controls, [sheet, row](int position) {
        if (sheet && row.isValid())
            sheet->changeFormat(row.row(), position);
    });
    connect(remove, &QToolButton::clicked, controls, [sheet, row] {
        if (sheet && row.isValid())
            sheet->removeFromOrder(row.row());
    });
    // Runs last because it finds both controls by their type, so they must exist, and the
    // container should hold one of each.
    updateEditorGeometry(controls, option, index);
    return controls;
}

void LMQualityCell::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *menu = editor->findChild<QComboBox *>()) {
        // Showing the model's value must not be reported as a change. The menu's index and
        // PositionRole share one numbering, with Delete at 0.
        const QSignalBlocker blocker(menu);
        menu->setCurrentIndex(index.data(PositionRole).toInt());
    }
}

void LMQualityCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QRectF controls = controlsFrameForCellFrame(option.rect);
    // toAlignedRect rounds outwards, so a frame that starts on a half point is not cut.
    editor->setGeometry(controls.toAlignedRect());
    // The frames are in the list's coordinates but the controls are placed within the container,
    // so its origin is taken off each of them.
    const QPointF origin = controls.topLeft();
    if (auto *menu = editor->findChild<QComboBox *>())
        menu->setGeometry(popupButtonFrameForCellFrame(option.rect).translated(-origin).toRect());
    if (auto *remove = editor->findChild<QToolButton *>())
        remove->setGeometry(buttonFrameForCellFrame(option.rect).translated(-origin).adjusted(-3, -3, 3, 3).toRect());
}
