#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPointer>

#include "browser/BRImageViewLayouter.h"
#include "helpers/LMRawArray.h"

class BRImage;
class BRImageViewCell;
class BRImageViewGroup;
class BRImageViewDataSource;
class BRImageViewDelegate;
class QMimeData;
class QTimer;

// The thumbnail grid: pictures of a data source laid out in groups, drawn
// lazily. Cells are made only when a drawing pass reaches them and never
// while the user scrolls or resizes live; previews are asked for in the
// background and redraw only their cell when they arrive. Main thread only.
class BRImageView : public QAbstractScrollArea, public BRImageViewLayoutHost
{
    Q_OBJECT

public:
    explicit BRImageView(QWidget *parent = nullptr);
    ~BRImageView() override;

    // Not owned.
    void setDataSource(BRImageViewDataSource *source) { m_dataSource = source; }
    BRImageViewDataSource *dataSource() const override { return m_dataSource; }
    // Not owned.
    void setDelegate(BRImageViewDelegate *delegate) { m_delegate = delegate; }
    BRImageViewDelegate *delegate() const { return m_delegate; }
    // Owned; replacing it lays the grid out again.
    void setLayouter(std::unique_ptr<BRImageViewLayouter> layouter);
    BRImageViewLayouter *layouter() const { return m_layouter.get(); }

    void reloadData();
    virtual void removeAllImages();
    unsigned imageCount() const { return m_imageCount; }

    // Thumbnail edge in points; clamped to the visible rectangle's smaller side.
    void setImageSize(float size);
    float imageSize() const override { return m_imageSize; }
    float maxImageSize() const;
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
    // The zoom value: 15 .. 100, maximum size from 97 on.
    float zoomValue() const { return m_zoomValue; }
    void setZoomValue(float zoom);
    virtual void setSizeByZoomValue(float zoom);
    bool isMaxSize() const override { return m_zoomValue >= 97; }

    void setDisplaysImageCaptions(bool on);
    void setDisplaysImageDates(bool on);
    void setDisplaysImageRatings(bool on);
    void setDisplaysImageKeywords(bool on);
    void setDrawsBordersAroundImages(bool on);
    void setDrawsShadows(bool on);
    void setDisplayUseCount(bool on) { m_drawsUseCount = on; }
    bool displaysImageCaptions() const override { return m_displaysCaptions && !isMaxSize(); }
    bool displaysImageDates() const override { return m_displaysDates && !isMaxSize(); }
    bool displaysImageRatings() const override { return m_displaysRatings && !isMaxSize(); }
    bool displaysImageKeywords() const override { return m_displaysKeywords && !isMaxSize(); }
    bool drawsBordersAroundImages() const { return m_drawsBorders; }
    bool drawsShadows() const { return m_drawsShadows; }
    virtual bool displayUseCount() const;

    // Values outside 0 .. 1 are ignored.
    void setBackgroundColorWhite(float white);
    float backgroundColorWhite() const { return float(m_backgroundColor.valueF()); }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor borderColor() const { return m_borderColor; }
    QColor captionColor() const { return m_captionColor; }

    // What cells and headers read while drawing.
    QFont captionFont() const;
    float captionHeight() const override;
    QFont groupFont() const;
    QFont smallGroupFont() const;
    float groupHeight() const;
    QImage blankImageBright() const { return m_blankImageBright; }
    QImage blankImageDark() const { return m_blankImageDark; }

    // Content coordinates: y grows downwards from the top of the first row.
    QRectF visibleRect() const override;
    float frameHeight() const override { return m_frameHeight; }
    float scrollerWidth() const override;
    BRImageView *imageView() override { return this; }

    // The zero rectangle for an index without a cell.
    QRectF cellRectForCellAtIndex(int index) const;
    void scrollCellAtIndexToVisible(int index, bool centered = false);
    // The cell's image, making the cell when needed; null when the source has none.
    std::shared_ptr<BRImage> imageAtIndex(int index);
    // The cell if it was made.
    BRImageViewCell *objectAtIndex(int index) const;

    // Selection, in the order the cells were selected.
    std::vector<BRImageViewCell *> selectedCells() const;
    const std::vector<int> &selectedIndexes() const { return m_selection; }
    bool isSelectedIndex(int index) const { return m_selectedSet.count(index) != 0; }
    // The smallest / largest selected index; NotFound without a selection.
    int leftMostSelectedCellIndex() const;
    int rightMostSelectedCellIndex() const;
    QRectF cellRectForSelection() const;
    void selectAll();
    void unselectAllCells();
    // Selects without clearing; false when the source gives no picture there.
    bool selectCellAtIndex(int index);
    // The cell under a point (content coordinates), -1 for none.
    int cellIndexUnderPoint(const QPointF &point, bool *onImage, bool *hitGroup);

    // What a drag of the selection carries: "BRPasterboardType", the picture
    // paths in selection order as a property list. Owned by the caller.
    QMimeData *dragPayload() const;
    // The drag image: the start cell's smallest preview, faded, with a count
    // badge when more than one path goes.
    QImage dragImage(int startIndex, int pathCount);
    // Puts the selected pictures' paths on the clipboard.
    void copy();
    bool allowsDrag() const { return m_allowsDrag; }
    void setAllowsDrag(bool allows) { m_allowsDrag = allows; }
    // The rubber band's rectangle in content coordinates while one is dragged.
    QRectF selectionRect() const;

    static inline const QString PasteboardType = QStringLiteral("BRPasterboardType");

    void zoomIn();
    void zoomOut();
    void scrollPageDown();
    void scrollPageUp();
    void moveToBeginningOfDocument();
    void moveToEndOfDocument();

    static constexpr int NotFound = 2147483647;

protected:
    // Kinds of the grid replace these to use their own cells and headers.
    virtual std::shared_ptr<BRImageViewCell> makeCell() const;
    virtual std::shared_ptr<BRImageViewGroup> makeGroup() const;
    virtual int imageViewNeedsNeededPixelSizeForCell(const BRImageViewCell *cell) const;
    virtual void imageDrawnAtIndex(QPainter &painter, int index, const QRectF &imageFrame);
    virtual void imageViewWillBeLayouted() {}
    virtual void imageViewWasLayouted() {}
    virtual void visibleRangesWillChange() {}

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    virtual void insertNewline();

private:
    void drawPass(QPainter &painter);
    void drawRange(QPainter &painter, const BRImageViewDrawRange &range, float fillWidth);
    void requestPreview(BRImageViewCell &cell, const QRectF &frame);
    BRImageViewCell *cachedCellAtIndex(int index, bool makingNew);
    BRImageViewGroup *cachedGroupAtIndex(int index, bool makingNew);
    float retileForImageCountAndGroups();
    void saveVisibleCellRanges();
    int centeredCellIndex() const;
    void saveAnchorCell();
    void setFrameHeight(float height);
    void startRedrawTimer();
    void fireRedrawTimer();
    void newImageLoaded(const QVariantMap &userInfo);
    void frameDidChange();
    void markLayoutStale();
    bool isGroupStart(int index) const;
    void setContentOffset(float y);
    void notifySelectionChanged();
    void selectionDidChange() {}
    void selectLeft(bool modify);
    void selectRight(bool modify);
    void selectDown(bool modify);
    void selectUp(bool modify);
    void clickOnPicture(int index, Qt::KeyboardModifiers modifiers);
    bool handleShortcut(QKeyEvent *event);
    int rowStep() const;
    // What every arrow move ends with; shown is the cell scrolled into view.
    void finishKeyMove(int shown);
    void updateSelectionForRect(const QRectF &rect);
    void dragRubberBandTo(const QPointF &point);
    void autoscroll();
    QStringList selectedPaths() const;

    BRImageViewDataSource *m_dataSource = nullptr;
    BRImageViewDelegate *m_delegate = nullptr;
    std::vector<int> m_selection;
    // Membership of the selection, so that large selections stay linear.
    std::unordered_set<int> m_selectedSet;
    std::vector<int> m_prevSelection;
    QPointF m_mouseStartPoint;
    QPointF m_mouseCurrentPoint;
    bool m_isDraggingSelectionRect = false;
    bool m_allowsDrag = true;
    QTimer *m_autoscrollTimer = nullptr;
    std::unique_ptr<BRImageViewLayouter> m_layouter;
    LMRawArray<BRImageViewCell> m_cells{0};
    LMRawArray<BRImageViewGroup> m_groups{0};
    unsigned m_imageCount = 0;
    float m_cellWidth = 1;
    float m_cellHeight = 1;
    float m_imageSize = 60;
    float m_zoomValue = 15;
    int m_imageXCount = 1;
    int m_imageYCount = 1;
    std::vector<unsigned> m_groupIndexes;
    bool m_groupsOnNewRow = true;
    std::vector<BRImageViewDrawRange> m_visibleCellRanges;
    bool m_inScroll = false;
    bool m_getImageAtAllCosts = false;
    QTimer *m_redrawTimer = nullptr;
    bool m_needsLayout = false;
    bool m_needsCells = false;
    float m_frameHeight = 0;
    QColor m_backgroundColor;
    QColor m_borderColor;
    QColor m_captionColor;
    QImage m_blankImageBright;
    QImage m_blankImageDark;
    bool m_displaysCaptions = false;
    bool m_displaysDates = false;
    bool m_displaysRatings = false;
    bool m_displaysKeywords = false;
    bool m_drawsBorders = true;
    bool m_drawsShadows = false;
    bool m_drawsUseCount = false;
    int m_savedCenteredCellIndex = -1;
    // Resizes closer together than this count as one live resize.
    QElapsedTimer m_lastResize;
    bool m_liveResize = false;
    QTimer *m_liveResizeEnd = nullptr;
    int m_loadedObserver = -1;
};
