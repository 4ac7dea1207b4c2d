#pragma once

#include "editors/BRDBookViewCommon.h"

#include <QFuture>
#include <QHash>
#include <QStaticText>

#include <functional>

class BRBookListView;
class BRDBookView;
class QDrag;
class QTimer;

// What the page list asks of and tells the book editor. The editor must
// answer the three callbacks.
class BRBookListViewDelegate
{
public:
    virtual ~BRBookListViewDelegate() = default;
    virtual void bookListViewSelectedPageAtIndex(int index, bool right) = 0;
    virtual bool bookListViewMovePageAt(int source, int destination, bool doubleSided) = 0;
    virtual bool bookListViewMovePrintDefOfPage(int source, int pagePosition, int destination, bool rightSided) = 0;
    // The spread editor beside the list, whose picture loads the list shows too.
    virtual const QObject *bookView() const { return nullptr; }
};

// The page list: one row per page of the book, cover first, each a
// thumbnail with its page numbers below; a click or the arrow keys select a
// page or one of its sides and tell the book editor. The list draws every
// page itself through its renderer in preview mode. Lives in a
// QScrollArea (not widget-resizable). Main thread.
class BRBookListView : public BRDBookViewCommon
{
    Q_OBJECT
public:
    static constexpr int MaximumRowSearch = 100001;

    explicit BRBookListView(QWidget *parent = nullptr);
    ~BRBookListView() override;

    void setBookDisplay(BRBookListViewDelegate *display) { m_bookDisplay = display; } // not owned
    BRBookListViewDelegate *bookDisplay() const { return m_bookDisplay; }

    // ---- Geometry
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }
    QRectF rectForRow(int row) const;
    QRectF thumbnailRectForRow(int row) const;
    // -1 outside the rows.
    int rowAtPoint(QPointF point) const;
    // Sizes the list to its rows, then marks it for display.
    void setNeedsDisplay();

    // ---- Selection
    void selectPageAtIndex(int index);
    int indexOfSelectedPage() const { return m_selectedIndex; }
    bool rightSideSelected() const { return m_rightSideSelected; }
    BRDElementPtr mouseOverElement() const;
    bool selectElement(const BRDElementPtr &element) override;
    void moveBy(int amount);
    // Drops the cover's cached board pictures after the cover changed.
    void invalidateCurrent();

    // ---- Drag state, set by the page drag
    bool isDraggingPages() const { return m_dragging; }
    void setDraggingPages(bool dragging) { m_dragging = dragging; }
    void setOnlySelectPage(bool only) { m_onlySelectPage = only; }
    void setDrawsInsertMarks(bool draws) { m_drawsInsertMarks = draws; }
    void setCurrentMousePoint(QPointF point) { m_currentMousePoint = point; }

    // ---- Drag and drop (BRBookListViewDragging.cpp); answers are the DragOperation numbers
    void mouseDragged(QMouseEvent *event);
    int draggingSourceOperationMaskForLocal(bool local) const;
    int draggingEntered(const DraggingInfo &info) override;
    int draggingUpdated(const DraggingInfo &info) override;
    bool wantsPeriodicDraggingUpdates() const { return true; }
    bool prepareForDragOperation(const DraggingInfo &info) override;
    bool performDragOperation(const DraggingInfo &info) override;
    void draggingExited(const DraggingInfo &info) override;
    void concludeDragOperation(const DraggingInfo &info) override;
    void LM_draggingEnded();
    // The clipboard's data onto the selected page; a page drag's payload is never taken from it.
    void paste();
    // Fills the element's empty frames from left to right, then hands the rest to the spread editor.
    bool addImages(const QVariantList &pictures, const BRDElementPtr &element);
    // fromDrag: the pasteboard is this program's drag under way, not the clipboard.
    bool BR_addDataFromPasteboard(const QMimeData *pasteboard, const BRDElementPtr &element, bool fromDrag = true);
    // Pictures of the type into the element once their check on a worker is
    // done; a check that kept none is told of.
    void addCheckedPictures(QFuture<QStringList> check, const QString &type, const BRDElementPtr &element);
    bool BR_createNewElementFromPasteboard(const QMimeData *pasteboard);
    bool LM_movePageOfPasteboard(const QMimeData *pasteboard);
    void LM_determineDropPosition(bool wholePage, const BRDElementPtr &element, QPointF point, bool &a, bool &v,
                                  bool &c) const;
    void LM_drawInsertionMarkForElement(QPainter &painter, const BRDElementPtr &element, QPointF point);
    // The page drag's pasteboard for a page of this list, marked as this program's drag under way.
    QMimeData *pageDragPasteboard(int index, bool rightSide, bool bothSides, bool doubleSided) const;
    // Runs the page drag; QDrag::exec by default, tests replace it. Null restores the default.
    using PageDragRunner = std::function<void(QDrag &drag)>;
    static void setPageDragRunner(PageDragRunner runner);
    bool isWholePageUnit() const { return m_onlySelectPage; }
    bool drawsInsertMarks() const { return m_drawsInsertMarks; }
    QTimer *autoscrollTimer() const { return m_autoscrollTimer; }
    QStringList LM_acceptedPasteboardTypes() const override;

    // ---- Notifications
    void pageWasEdited(const QVariantMap &userInfo);
    void pageNeedsDisplay(const QVariantMap &userInfo);
    void newImageLoaded(const void *image, const QVariantMap &userInfo) override;
    // The rows are drawn from the book, not from a root element: any picture's size redraws them.
    void imageDataLoaded(const void *image) override;
    bool needsRowDisplay() const { return m_needsDisplay; }

    // ---- Drawing
    void drawRect(QPainter &painter, const QRectF &dirtyRect) override;
    void drawInsideCoverBindingImageInRect(QPainter &painter, const QRectF &rect, const BRDElementPtr &page,
                                           int pageIndex);
    // The page numbers' font: the application's at 9 points.
    static QFont pageNumberFont();
    struct PageNumberLabel
    {
        QRectF rect;
        QString text;
    };
    // The numbers under a row's thumbnail, where they are drawn.
    QList<PageNumberLabel> pageNumberLabels(int row) const;

    // BRDView / binding hooks
    QString viewType() const override { return QStringLiteral("BookEditor"); }
    bool hasBindingImageForElement(const BRDElement &element) const override;
    bool hasOverlayBindingImageForElement(const BRDElement &element) const override;
    void mouseDown(QMouseEvent *event) override;
    void keyDown(QKeyEvent *event) override;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF visibleArea() const;
    QRectF pageRectInRow(const BRDElement &page, int row) const;
    QList<PageNumberLabel> pageNumberLabels(const BRDPageElementPtr &page, int row) const;
    void drawPageNumbers(QPainter &painter, const BRDPageElementPtr &page, int row);
    void drawSelectionFrame(QPainter &painter, const BRDElementPtr &element, const BRDPageElementPtr &page, int row);
    // The book's pages are listed anew on each question: one frame asks once.
    // The target and whether the controller has its picture are the same for every row of a frame.
    struct InsideCover
    {
        BRDElementPtr target;
        BRDElementPtr cover;
        bool hasImage = false;
    };
    InsideCover insideCoverForFrame(const BRBook &book);
    void drawInsideCover(QPainter &painter, const QRectF &rect, const BRDElementPtr &page, int pageIndex,
                         const InsideCover &insideCover);
    void scrollToSelection();
    BRDBookView *spreadEditor() const;
    BRDElementPtr draggedElementAt(QPointF point, bool &bothSides, bool &doubleSided, bool &right) const;
    QImage dragImageOfElement(const BRDElementPtr &element) const;
    int answerDrag(QPointF point, const QMimeData *pasteboard);
    void clearDragState();
    void setLineScroll(int points);
    void autoscroll();
    void removePreviewsAfterDrop();
    QRectF insertionRectOfElement(const BRDElementPtr &element, int row) const;
    void observeEdits(bool observe);

    BRBookListViewDelegate *m_bookDisplay = nullptr;
    double m_rowHeight = 100.0;
    int m_selectedIndex = -1;
    bool m_rightSideSelected = false;
    bool m_onlySelectPage = false;
    bool m_drawsInsertMarks = false;
    QPointF m_currentMousePoint;
    bool m_dragging = false;
    // A left press on a page may start a page drag once the pointer moved.
    bool m_dragArmed = false;
    QPointF m_pressPoint;
    QPoint m_autoscrollPoint; // in the viewport
    int m_lastDragAnswer = DragOperationNone;
    QTimer *m_autoscrollTimer = nullptr;
    bool m_needsDisplay = false;
    QList<int> m_observations;
    // Made once: making a font is dearer than drawing a number with it.
    QFont m_pageNumberFont = pageNumberFont();
    QHash<QString, QStaticText> m_pageNumberTexts;
};
