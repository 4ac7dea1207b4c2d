#pragma once

#include <unordered_set>

#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewLayouter.h"
#include "browser/LMIPEventsViewDataSource.h"

// One cell per event: the key picture filling a square, or while the mouse
// skims across it, the picture chosen by the modifier.
class LMIPEventsViewCell : public BRImageViewCell
{
public:
    static constexpr int KeyPictureModifier = LMIPEventsKeyPictureModifier;

    int trackingAreaTag() const { return m_tag; }
    void setTrackingAreaTag(int tag) { m_tag = tag; }
    int modifier() const { return m_modifier; }
    void setModifier(int modifier) { m_modifier = modifier; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered) { m_hovered = hovered; }

    // The event's name.
    QString stringOfCaption() override;
    // "first - last", empty for a one-day event.
    QString stringOfDate() override;

    void drawInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view) override;

private:
    int m_tag = 0;
    int m_modifier = KeyPictureModifier;
    bool m_hovered = false;
};

// Lays out one cell per group of the data source (one group per event), with
// no headers; while traditional, the plain grid.
class LMIPEventsViewLayouterImpl : public BRImageViewLayouterImpl
{
public:
    using BRImageViewLayouterImpl::retileImagesForCountAndGroups;
    BRImageViewLayoutInfo retileImagesForCountAndGroups(BRImageViewLayoutHost &host, float width) override;

    void setTraditional(bool traditional) { m_traditional = traditional; }
    bool traditional() const { return m_traditional; }

private:
    bool m_traditional = false;
};

// The events overview of a photo library. Moving the mouse across a cell
// skims through its event's pictures; the cells under the mouse are found by
// a hit test over the cells drawn since the last layout or scroll.
class LMIPEventsView : public BRImageView
{
    Q_OBJECT

public:
    explicit LMIPEventsView(QWidget *parent = nullptr);

    // Not owned; usually the grid's data source too.
    void setEventsDataSource(LMIPEventsViewDataSource *source) { m_eventsSource = source; }
    LMIPEventsViewDataSource *eventsDataSource() const { return m_eventsSource; }

    bool isTraditional() const;
    // An event always shows its name, and while skimmed its dates and count.
    bool displaysImageCaptions() const override { return !isMaxSize(); }
    bool displaysImageDates() const override { return !isMaxSize(); }
    bool displaysImageKeywords() const override { return !isMaxSize(); }
    bool displaysImageRatings() const override { return false; }
    float minZoomValue() const override { return 15; }
    float maxZoomValue() const override { return 200.0f / 3.0f; }

    // The cell under the mouse, -1 for none.
    int hoveredIndex() const { return m_hoveredIndex; }
    // Where skimming leads: the picture of an event of `count` pictures shown
    // for the mouse at x over a content frame starting at left, `width` wide,
    // after a horizontal movement dx. Spread over the width when the event
    // has at most one picture a point, else one step a movement, wrapping.
    static int skimModifier(int current, int count, qreal left, qreal width, qreal x, qreal dx);

protected:
    std::shared_ptr<BRImageViewCell> makeCell() const override;
    int imageViewNeedsNeededPixelSizeForCell(const BRImageViewCell *cell) const override;
    void imageDrawnAtIndex(QPainter &painter, int index, const QRectF &imageFrame) override;
    void imageViewWillBeLayouted() override;
    void visibleRangesWillChange() override;
    // In the overview only the event cells, though the pictures number more.
    unsigned selectableCellCount() const override;
    std::vector<std::shared_ptr<BRImage>> imageViewNeedsAllImagesForDragAtIndex(int index) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    LMIPEventsViewCell *eventsCell(int index) const;
    // Shows the picture the cell's modifier chooses; its preview comes with the next draws.
    void updateCell(int index, LMIPEventsViewCell &cell);
    void setHoveredIndex(int index);
    void unhover();
    void removeTrackingRectsForCells();

    LMIPEventsViewDataSource *m_eventsSource = nullptr;
    int m_hoveredIndex = -1;
    qreal m_lastMouseX = 0;
    // The cells drawn since the last layout or scroll: the only ones that skim.
    std::unordered_set<int> m_tracked;
};
