#pragma once

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>

#include <optional>

#include "model/cart/BRPrintsCartItem.h"
#include "model/printing/LMPrint.h"
#include "model/printing/LMQualityLevel.h"
#include "prints/BRPrintsCellServices.h"
#include "prints/BRProductCell.h"

class BRImage;

// The row of a print format on the prints screen: a box showing the last
// three pictures laid on the format, each as its print will come out, the
// format's name on the box, the count badge or a hint arrow, the price of
// the laid prints and of one print, a format or additional text line, the
// buttons and a low-quality warning. Pictures not yet in memory are asked
// for and their rows drawn again when they arrive; drawing never waits.
// Main thread only.
class BRPrintsCell : public BRProductCell
{
    Q_OBJECT
public:
    static inline const QString WarningImageName = QStringLiteral("gra_warning.png");
    static inline const QString BoxBackImageName = QStringLiteral("ui_pic_prints_boxbg_black");
    static inline const QString BoxFrontImageName = QStringLiteral("ui_pic_prints_boxfront_black");
    static inline const QString ArrowImageName = QStringLiteral("ui_pic_prints_arrow");
    static inline const QString BadgeImageName = QStringLiteral("ui_pic_prints_qty");
    // Pictures the box shows at most.
    static constexpr int ShownPictures = 3;

    // One picture in the box: its entry's path and where its print is drawn.
    struct StackedPicture
    {
        QString path;
        QRectF frame;
        QImage preview;
        LMPrintPtr print;
    };

    explicit BRPrintsCell(QObject *parent = nullptr);
    ~BRPrintsCell() override;
    // Shares the cart; its warning state comes from the row's quality level.
    BRImageButtonCell *clone(QObject *parent = nullptr) const override;

    // What the row draws from; not owned, it outlives the cell. The
    // program's own until set.
    void setServices(BRPrintsCellServices *services) { m_services = services ? services : BRPrintsCellServices::shared(); }
    BRPrintsCellServices *services() const { return m_services; }

    // Only a product is taken; no picture is loaded.
    void setObjectValue(const QVariant &value) override;

    // The frame of a picture of imageSize in the box frame: 40 high standing
    // 7 above the box, or a wide one fitted to the box width less 4 and
    // centred in the box.
    static QRectF overlayFrameForImageViewFrame(const QRectF &frame, const QSizeF &imageSize);
    static QRectF arrowFrameForImageViewFrame(const QRectF &frame, const QSizeF &arrowSize);
    // The worst level among the pictures laid on the format (lowest
    // minimum percentage, the earlier on equal ones); none without pictures.
    // Opens no picture file: a picture whose size is not known yet counts
    // once a worker has read it.
    std::optional<LMQualityLevel> qualityLevel() const;
    void setQualityButtonCellSize(const QSizeF &) {}
    QRectF qualityButtonFrameForCellFrame(const QRectF &frame) const;
    QRectF qualityIndicatorRectInDrawingRect(const QRectF &rect) const;
    ButtonSubCell &qualityButtonCell() { return *m_qualityButtonCell; }
    void setQualityButtonTarget(const Action &action);
    // Whether the warning button was drawn on the row drawn last (on a copy:
    // whether its row has a quality level).
    bool hasVisibleQualityButton() const { return m_buttonShown; }
    // Whether the row of the current object value shows the warning button.
    bool rowShowsQualityButton() const;
    qreal determineNeededWidth() const override;

    // The format's prints item in the cart; null without one.
    BRPrintsCartItemPtr printsItem() const;
    // The prints laid on the format and not yet in the cart.
    int printCount() const;
    // The row's price text; none when the edition hides the prices of prints.
    std::optional<QString> priceString() override;
    // The line beside the box: the additional text or "Format: 2/3"; empty for none.
    QString textLine() const;
    // The pictures the box shows, oldest first (the newest drawn last, in
    // front), with the frames of those whose small previews are in memory;
    // the others are asked for and left out.
    QList<StackedPicture> stackedPictures(const QRectF &imageFrame);

    void drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted, const QWidget *view) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Tall enough for the quality words under the box.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    void BR_initSubCells() override;

private:
    struct Pending
    {
        QPointer<QWidget> view;
        QPersistentModelIndex index;
    };
    // The previews of the box with their prints drawn into the stack.
    void drawStack(QPainter &painter, const QRectF &imageFrame);
    void drawBadgeOrArrow(QPainter &painter, const QRectF &frame, const QRectF &imageFrame, int count);
    QRectF drawFormatLabel(QPainter &painter, const QRectF &imageFrame);
    void drawQualityWarning(QPainter &painter, const QRectF &frame, const QRectF &label, int count);
    // The print of an entry's picture: with the entry's own print settings,
    // else the item's cut for it.
    LMPrintPtr printForEntry(const BRPrintsCartItem &item, const QString &path, const QImage &preview) const;
    // A preview or a picture's size arrived: the rows that waited for it are drawn again.
    void previewLoaded(const void *image);

    BRPrintsCellServices *m_services;
    std::unique_ptr<ButtonSubCell> m_qualityButtonCell;
    Action m_qualityAction;
    bool m_buttonShown = false;
    QPersistentModelIndex m_qualityTracked;
    // Set while a row is painted, so that a missing preview knows its row.
    const QWidget *m_paintingView = nullptr;
    QPersistentModelIndex m_paintingIndex;
    QHash<const BRImage *, QList<Pending>> m_pending;
};
