#pragma once

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPointer>

#include "browser/BRImageViewGroup.h"
#include "browser/BRImageViewLayouter.h"
#include "helpers/LMRawArray.h"
#include "images/LMInfo.h"
#include "renderer/LMQualityIndicator.h"

class BRImage;
class BRImageViewCell;
class QDrag;
class BRImageViewDataSource;
class BRImageViewDelegate;
class BRZoomSlider;
class QAction;
class QMenu;
class QMimeData;
class QTimer;

// The thumbnail grid: pictures of a data source laid out in groups, drawn
// lazily. Cells are made only when a drawing pass reaches them and never
// while the user scrolls or resizes live; previews are asked for in the
// background and redraw only their cell when they arrive. Main thread only.
class BRImageView : public QAbstractScrollArea,
                    public BRImageViewLayoutHost,
                    public LMInfoDataSource,
                    public LMToolTipOwner,
                    public BRImageViewGroupHost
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
    // While resizes follow each other closely the grid lays out on every pass.
    bool inLiveResize() const { return m_liveResize; }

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
    float backgroundColorWhite() const { return m_backgroundWhite; }
    QColor backgroundColor() const override { return m_backgroundColor; }
    QColor borderColor() const override { return m_borderColor; }
    QColor captionColor() const { return m_captionColor; }

    // What cells and headers read while drawing.
    QFont captionFont() const;
    float captionHeight() const override;
    // Whether a cell drawn in frame may lay its caption out in this pass.
    // Laying a caption out costs about a tenth of a millisecond, so a
    // screenful of previews arriving at once is spread over a few passes: a
    // cell told no draws its picture now and its caption in a pass that
    // follows at once.
    bool mayLayOutCaptionInFrame(const QRectF &frame) const;
    QImage blankImageBright() const { return m_blankImageBright; }
    QImage blankImageDark() const { return m_blankImageDark; }

    // Content coordinates: y grows downwards from the top of the first row.
    QRectF visibleRect() const override;
    float frameHeight() const override { return m_frameHeight; }
    float scrollerWidth() const override;
    BRImageView *imageView() override { return this; }

    // The zero rectangle for an index without a cell.
    QRectF cellRectForCellAtIndex(int index) const;
    // The rectangle of a made cell's index; the zero rectangle for a cell not in this grid.
    QRectF cellRectForCell(const BRImageViewCell *cell) const;
    // The rectangle of the cell under a point (content coordinates); the zero
    // rectangle for none. onImage tells whether the point is on its picture.
    QRectF cellRectUnderPoint(const QPointF &point, bool *onImage = nullptr);
    void scrollCellAtIndexToVisible(int index, bool centered = false);
    // The cell's image, making the cell when needed; null when the source has none.
    std::shared_ptr<BRImage> imageAtIndex(int index);
    // The cell if it was made.
    BRImageViewCell *objectAtIndex(int index) const;
    // The images of all cells in index order, making every missing cell.
    std::vector<std::shared_ptr<BRImage>> images();
    // The pictures of the selected cells, in selection order (a cell may
    // stand for several).
    std::vector<std::shared_ptr<BRImage>> selectedImages();
    // The first made cell showing the image; no cell is made.
    BRImageViewCell *imageCellForImage(const BRImage *image) const;
    // Adds the made cell showing the image to the selection; false for none.
    bool selectImage(const BRImage *image);

    // What the information panel reads: the cells.
    LMInfo *infoObjectAtIndex(int index) override;
    std::vector<LMInfo *> allObjects() override;
    std::vector<LMInfo *> selectedObjects() override;
    // Shows the panel for the image, or for the one selected picture when
    // null; places it beside the selection when it was hidden.
    void showInfoForImage(BRImage *image = nullptr);
    // Hides a visible panel, shows a hidden one.
    void toggleInformation();
    // Titles an action that shows the panel after its state; enabled only
    // with exactly one picture selected.
    bool validateInfoAction(QAction *action) const;
    // Hands the selected library pictures to the photo application; true
    // when there was nothing to hand on.
    bool executeIPhotoScriptForSelection(bool edit);

    // A fixed context menu for every picture, not owned; without one the
    // delegate is asked.
    void setContextMenu(QMenu *menu);
    QMenu *contextMenu() const;
    // The menu for a context click at the point (content coordinates), after
    // the click selected like a left click; null for none.
    QMenu *menuForPoint(const QPointF &point);

    // The print-quality badge. The base grid shows none; kinds that do call
    // drawQualityIndicatorForImage from imageDrawnAtIndex. Neither opens the
    // picture's file: without its size known there is no badge, and the size
    // is asked of BRImageDataReader, which tells when it has it.
    virtual bool showsQualityIndicator() const { return false; }
    bool willDrawQualityIndicatorForImage(BRImage *image);
    void drawQualityIndicatorForImage(QPainter &painter, BRImage *image, const QRectF &rect);
    static QRectF qualityIndicatorRectForImage(const BRImage *image, const QRectF &rect);
    // The badge rectangle of the cell at the index, making the cell.
    QRectF qualityIndicatorRectAtIndex(int index);
    int addToolTipRect(const QRectF &rect, const QString &text) override;
    // The badge's level; none without a badge or while the size is unknown.
    std::optional<LMQualityLevel> qualityLevelForImage(BRImage *image);

    // Selection, in the order the cells were selected.
    // Makes the selected cells not made yet (Select All leaves them to be made when needed).
    std::vector<BRImageViewCell *> selectedCells();
    const std::vector<int> &selectedIndexes() const { return m_selection; }
    bool isSelectedIndex(int index) const
    {
        return index >= 0 && std::size_t(index) < m_selectedFlags.size() && m_selectedFlags[std::size_t(index)];
    }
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
    QMimeData *dragPayload();
    // The drag image: the start cell's smallest preview, faded, with a count
    // badge when more than one path goes.
    QImage dragImage(int startIndex, int pathCount);
    // Puts the selected pictures' paths on the clipboard.
    void copy();
    bool allowsDrag() const { return m_allowsDrag; }
    // Runs the drag of pictures out of a grid; QDrag::exec by default, tests
    // replace it (the desktop's drag loop does not run offscreen). Null
    // restores the default.
    using DragRunner = std::function<void(QDrag &drag)>;
    static void setDragRunner(DragRunner runner);
    void setAllowsDrag(bool allows) { m_allowsDrag = allows; }
    // The rubber band's rectangle in content coordinates while one is dragged.
    QRectF selectionRect() const;

    static inline const QString PasteboardType = QStringLiteral("BRPasterboardType");

    // The zoom slider, not owned: its value is the zoom value.
    void setSlider(BRZoomSlider *slider);
    BRZoomSlider *slider() const;
    void setSliderMinValue(float minimum, float maximum, float current);
    virtual float defaultZoomValue() const;
    virtual float minZoomValue() const { return 15; }
    virtual float maxZoomValue() const { return 100; }
    // Re-applies the slider's range and value.
    virtual void adaptZoom();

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
    // The cells that Select All and the arrow keys reach: all of them here.
    virtual unsigned selectableCellCount() const { return m_imageCount; }
    // The pictures a cell stands for when dragged: its own.
    virtual std::vector<std::shared_ptr<BRImage>> imageViewNeedsAllImagesForDragAtIndex(int index);
    // Refreshes a visible information panel for this grid.
    void selectionDidChange();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    virtual void insertNewline();

private:
    // Keeps the zoom for the next start.
    void keepZoom(float zoom);
    void drawPass(QPainter &painter);
    void drawRange(QPainter &painter, const BRImageViewDrawRange &range, float fillWidth);
    void requestPreview(int index, BRImageViewCell &cell, const QRectF &frame);
    // Cells far off the visible rows give their previews back.
    void releaseFarPreviews();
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
    // Put into another window: a reload, and the thumbnail size for the zoom.
    void viewDidMoveToWindow();
    void markLayoutStale();
    bool isGroupStart(int index) const;
    void setContentOffset(float y);
    void notifySelectionChanged();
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
    // The selected cells' own paths, or for a drag every picture they stand for.
    QStringList selectedPaths(bool forDrag);

    BRImageViewDataSource *m_dataSource = nullptr;
    BRImageViewDelegate *m_delegate = nullptr;
    std::vector<int> m_selection;
    // Membership of the selection by index, so that large selections stay linear.
    std::vector<bool> m_selectedFlags;
    std::vector<int> m_prevSelection;
    QPointF m_mouseStartPoint;
    QPointF m_mouseCurrentPoint;
    // The picture a double click was pressed on, acted on at its release
    // unless the press became a drag; -1 for none.
    int m_pendingDoubleClick = -1;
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
    // The cells holding a preview.
    std::unordered_set<int> m_cellsWithPreview;
    bool m_inScroll = false;
    bool m_getImageAtAllCosts = false;
    // Caption layouts left to the drawing pass, and the cells whose captions
    // wait for the next one (content coordinates).
    mutable int m_captionLayoutsLeft = -1;
    mutable QRectF m_captionsWaiting;
    QTimer *m_redrawTimer = nullptr;
    bool m_needsLayout = false;
    bool m_needsCells = false;
    float m_frameHeight = 0;
    QColor m_backgroundColor;
    // Kept as given: the colour's own components are rounded.
    float m_backgroundWhite = 0.25f;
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
    QPointer<BRZoomSlider> m_slider;
    // The window the grid last found itself in; null while it stands alone.
    QPointer<QWidget> m_window;
    QPointer<QMenu> m_contextMenu;
    // The badges' tooltips of the last drawing pass, in content coordinates.
    std::vector<std::pair<QRectF, QString>> m_toolTips;
};
