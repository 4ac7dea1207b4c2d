#pragma once

#include <QPointF>
#include <QVariantMap>

#include <memory>

#include "browser/BRImageViewCell.h"
#include "model/printing/LMPrint.h"
#include "model/printing/LMPrintInfo.h"

class QTimer;

// A cell of the prints grid: its picture drawn as the print will come out,
// cut or fitted on the format's paper, through a print object made from the
// cell's preview and the picture's print info. In crop editing a drag moves
// the picture inside the print; the moved offset lands in the print info
// (shared with the cart) and "LMPrintInfoChanged" tells the other views.
// Main thread only.
class LMPrintImageViewCell : public BRImageViewCell
{
public:
    static bool canDrawCut() { return true; }

    // The grid record the cell was made for ("PrintInfo", "Cut", "Product").
    void setRecord(const QVariantMap &record) { m_record = record; }
    QVariantMap record() const { return m_record; }

    // Whether the crop of the cell's print can be moved.
    bool canEdit() const;
    // image, or the picture's small preview when image is null.
    virtual QImage printImageForImage(const QImage &image) const;
    // A new print from image with the current print's (or the cell's) print info.
    void updatePrintWithImage(const QImage &image);
    // Takes the print info from the record when the cell has none, then makes the print.
    void setPrintFromImage(const QImage &image);
    void setImage(std::shared_ptr<BRImage> image) override;
    // Drops the print and leaves crop editing.
    void setPrintInfo(const LMPrintInfoPtr &printInfo);
    LMPrintInfoPtr printInfo() const { return m_printInfo; }
    LMPrintPtr print() const { return m_print; }
    // The cut parts are hidden: a crop print not being edited.
    bool hideCut() const;
    virtual bool drawPaperType() const { return true; }
    virtual bool drawPaperBorder() const;

    std::optional<QVariantMap> userInfoForObject() override;

    // Crop dragging, driven by the grid without a nested event loop: the
    // press starts it (true when it did), moves and release drive it, the
    // grid's timer ticks every 0.1 s while the button is held. The release
    // answers whether anything happened (a move, or a hold of 0.1 s or more)
    // and then posts "LMPrintInfoChanged" with the print.
    bool trackMouse(QMouseEvent *event, const QRectF &rect, BRImageView &view) override;
    void trackMouseMoved(const QPointF &point, BRImageView &view);
    void trackPeriodic() { m_moved = true; }
    bool trackMouseReleased();
    bool isTracking() const { return m_tracking; }

protected:
    bool drawsBorder() const override { return false; }
    QSizeF sizeForImage(const QSizeF &size, const QImage &image) const override;
    QRectF imageRectForImage(const QRectF &rect, const QImage &image) const override;
    void drawImage(QPainter &painter, const QImage &preview, const QRectF &rect, const QRectF &source) override;

private:
    // The print for image, made anew unless it was made from that very image.
    void ensurePrintForImage(const QImage &image) const;
    LMPrintInfoPtr printInfoFromRecord() const;

    QVariantMap m_record;
    // Made on first need, even while drawing.
    mutable LMPrintInfoPtr m_printInfo;
    mutable LMPrintPtr m_print;
    bool m_tracking = false;
    bool m_moved = false;
    QPointF m_start;
};
