// The cut-option sheet's row cell: frames and drawing.
#include "prints/LMPrintOptionsCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "helpers/LMConfiguration.h"
#include "model/printing/LMPrintsCutter.h"

LMPrintOptionsCell::LMPrintOptionsCell(QObject *parent) : QStyledItemDelegate(parent) {}

// Centres the picture vertically in the row, while its left edge is a fixed 30 that does not
// follow frame.x(). In a row at y 0 and 60 high with a 50-pixel square, the picture spans x 30 to
// 80 and y 5 to 55.
QRectF LMPrintOptionsCell::imageViewFrameForCellFrame(const QRectF &frame) const
{
    return QRectF(30, frame.y() + (frame.height() - m_imageCellSize.height()) / 2, m_imageCellSize.width(),
                  m_imageCellSize.height());
}

QPointF LMPrintOptionsCell::stringPointForCellFrame(const QRectF &frame) const
{
    return {frame.x() + m_imageCellSize.width() + 40, frame.y() + (frame.height() - m_imageCellSize.height()) / 2 + 4};
}

// Starts 20 below the title's point, clear of its 18-high line, and keeps 6 free at the right and
// bottom: in that 60-high row the title begins at y 9 and the description gets y 29 to 54.
QRectF LMPrintOptionsCell::textRectForCellFrame(const QRectF &frame) const
{
    const QPointF point = stringPointForCellFrame(frame);
    const qreal y = point.y() + 20;
    return QRectF(point.x(), y, frame.x() + frame.width() - point.x() - 6, frame.y() + frame.height() - y - 6);
}

void LMPrintOptionsCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The style paints just the row's background and selection here; title and description are
    // drawn by hand further down, so display text must not appear beneath them.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QVariantMap cutOption = index.data(Qt::UserRole).toMap();
    const bool highlighted = option.state & QStyle::State_Selected;
    QRectF frame = option.rect;
    const qreal side = std::max<qreal>(frame.height() - 10, 1);
    // Set before the frame helpers are called, since all of them read it. The floor of 1 above
    // keeps the size positive in very low rows.
    m_imageCellSize = QSizeF(side, side);
    frame.translate(5, 0);
    // The painter is shared with the other rows, so the hints, pen and fonts set from here on are
    // undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionButton radio;
    radio.state = QStyle::State_Enabled | (highlighted ? QStyle::State_On : QStyle::State_Off);
    const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget);
    radio.rect = QRect(int(frame.x()), int(frame.center().y()) - indicator / 2, indicator, indicator);
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, widget);
    const QImage picture = LMChromeImages::image(cutOption.value(LMCutOptionImageKey).toString());
    const QRectF pictureFrame = imageViewFrameForCellFrame(frame);
    if (!picture.isNull()) {
        // Scaled to fit without distortion: a 100 by 50 picture in a 50 square becomes 50 by 25,
        // with 12.5 left free above and below.
        const QSizeF fitted = QSizeF(picture.size()).scaled(pictureFrame.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRectF(pictureFrame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
    }
    painter->setPen(highlighted ? option.palette.highlightedText().color() : option.palette.text().color());
    const QPointF at = stringPointForCellFrame(frame);
    painter->setFont(LMChromeFont::systemFont(11, true));
    LMConfiguration *configuration = LMConfiguration::shared();
    painter->drawText(QRectF(at, QSizeF(frame.right() - at.x() - 6, 18)), Qt::AlignLeft | Qt::AlignTop,
                      configuration->localizedString(cutOption.value(LMCutOptionTitleKey).toString()));
    painter->setFont(LMChromeFont::systemFont(11));
    painter->drawText(textRectForCellFrame(frame), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      configuration->localizedString(cutOption.value(LMCutOptionDescriptionKey).toString()));
    painter->restore();
}
