#pragma once

#include <QPointer>
#include <QSet>
#include <QSizeF>

#include <optional>

#include "chrome/BRImageButtonCell.h"
#include "model/printing/LMQualityLevel.h"

class QAbstractItemView;
class QualityPopup;

// The row cell of the quality sheet: the picture's small preview with its
// copies badge, the format menu and the remove button (widgets of the row's
// persistent editor, which the cell makes) and the quality the picture reaches on the chosen
// format, with its badge and text. Reads the row from the model's roles.
// Main thread only: a size not known yet is read on a worker, and the rows
// drawn again when it arrives.
class LMQualityCell : public BRImageButtonCell
{
    Q_OBJECT
public:
    // The roles the quality sheet's rows carry.
    enum Role { PathRole = Qt::UserRole + 1, CountRole, PositionRole };

    explicit LMQualityCell(QObject *parent = nullptr);
    ~LMQualityCell() override;

    // Not owned; fills the format menus.
    void setSheet(QualityPopup *sheet) { m_parent = sheet; }
    QualityPopup *sheet() const { return m_parent; }

    QRectF buttonFrameForCellFrame(const QRectF &frame) const override;
    QRectF popupButtonFrameForCellFrame(const QRectF &frame) const;
    QRectF qualityIndicatorRectInDrawingRect(const QRectF &frame) const;
    static QPointF stringFrameForSubsellFrame(const QRectF &frame) { return {frame.x() + 1, frame.y() - 15}; }
    static QPointF stringLevelFrameForSubsellFrame(const QRectF &frame) { return {frame.x() + 21, frame.y() + 2}; }
    // None for Delete (position 0), for a format without lab data and while
    // the picture's size is being read.
    std::optional<LMQualityLevel> qualityLevel(const QModelIndex &index) const;
    // Whether the row's picture size is still being read.
    bool readsSize(const QModelIndex &index) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The row's controls: the format menu and the remove button.
    QRectF controlsFrameForCellFrame(const QRectF &frame) const;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void sizeRead(const void *image);

    QualityPopup *m_parent = nullptr;
    // The pictures whose sizes are being read, and the list to draw again.
    mutable QSet<const void *> m_reading;
    mutable QPointer<QAbstractItemView> m_list;
};
