// The page list as the source of page drags and as a drop target: which
// page or side a drag carries, whether a row takes what is dragged over it,
// the insertion mark that shows where a page lands, and what a drop or a
// paste does to the book.
#include "editors/BRBookListView.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designview/BRDDragContents.h"
#include "designview/BRDPasteboard.h"
#include "editors/BRBookListDropRules.h"
#include "editors/BRDBookView.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "renderer/BRRenderer.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace designpasteboard;
using namespace booklistdrop;

namespace {
constexpr double kDragImageSide = 80.0;
constexpr double kDragImageOpacity = 0.6;
constexpr int kDragLineScroll = 10;
constexpr int kAutoscrollIntervalMs = 100;
constexpr double kInsertionMarkWidth = 3.0;
const QColor kInsertionMarkColor = QColor::fromRgbF(1.0f, 0.5f, 0.0f);

// The one page drag of the program: the token its payload carries, so that
// a payload another program put on a pasteboard is never taken for it.
QString &livePageDragToken()
{
    static QString token;
    return token;
}

BRBookListView::PageDragRunner &pageDragRunner()
{
    static BRBookListView::PageDragRunner runner;
    return runner;
}

QScrollArea *enclosingScrollArea(const QWidget *view)
{
    QWidget *viewport = view->parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

const BRDPrintElement *asPrintDefinition(const BRDElementPtr &element)
{
    return element && element->type() == BRDElement::PrintType ? dynamic_cast<const BRDPrintElement *>(element.get())
                                                                 : nullptr;
}

DropElement dropElementKind(const BRDElementPtr &element)
{
    if (!element)
        return DropElement::Other;
    if (element->type() == BRDElement::PageType)
        return DropElement::Page;
    if (const BRDPrintElement *side = asPrintDefinition(element)) {
        if (side->isDoubleSided())
            return DropElement::DoubleSide;
        if (side->pagePosition() == BRDPrintElement::RightSide)
            return DropElement::RightSide;
        if (side->pagePosition() == BRDPrintElement::LeftSide)
            return DropElement::LeftSide;
    }
    return DropElement::Other;
}

void tellPasteFailed(const QString &message)
{
    LMAlert alert;
    alert.title = LMLocalizedString(QStringLiteral("Paste Error"));
    alert.message = message;
    alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
    LMAlertPresenter::shared()->run(alert);
}

// Whether the element is still on a page of the book: a paste's pictures
// come in after their check, and the page may have gone meanwhile.
bool liesInBook(const BRDElement *element, const BRBook &book)
{
    const QList<BRDPageElementPtr> pages = book.pages();
    for (const BRDElement *node = element; node; node = node->parent())
        if (std::any_of(pages.cbegin(), pages.cend(), [node](const BRDPageElementPtr &page) { return page.get() == node; }))
            return true;
    return false;
}

// The clipboard and drop types the list reads data from, in the order it looks for them.
const QStringList &dataTypesInOrder()
{
    static const QStringList types{PictureType,    ElementType,     FileNamesType, BackgroundType,
                                   LayoutType,     CoverLayoutType, PageThumbType};
    return types;
}
} // namespace

QStringList BRBookListView::LM_acceptedPasteboardTypes() const
{
    return {PictureType, ElementType, BackgroundType, LayoutType, CoverLayoutType, PageThumbType, FileNamesType};
}

void BRBookListView::setPageDragRunner(PageDragRunner runner)
{
    pageDragRunner() = std::move(runner);
}

BRDBookView *BRBookListView::spreadEditor() const
{
    return m_bookDisplay ? qobject_cast<BRDBookView *>(const_cast<QObject *>(m_bookDisplay->bookView())) : nullptr;
}

// ---- Drag source

void BRBookListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragArmed && (event->buttons() & Qt::LeftButton)) {
        if ((event->position() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragArmed = false;
            mouseDragged(event);
        }
        return;
    }
    BRDBookViewCommon::mouseMoveEvent(event);
}

BRDElementPtr BRBookListView::draggedElementAt(QPointF point, bool &bothSides, bool &doubleSided, bool &right) const
{
    const BRDPageElementPtr page = bookPtr()->pageAtIndex(m_selectedIndex);
    // 3. Which side lies under the pointer.
    right = isRightSide(point.x(), visibleArea().width());
    // 4. Beside the page's picture both movable sides go together.
    const BRDElementList children = page->children();
    const bool movableSides = children.size() == 2
        && std::all_of(children.begin(), children.end(), [](const BRDElementPtr &c) { return c->allowsManipulation(); });
    if (!pageRectInRow(*page, m_selectedIndex).contains(point) && movableSides) {
        bothSides = true;
        return page;
    }
    // 5. A double page goes whole; else the side under the pointer.
    if (const BRDPrintElementPtr spread = page->doubleSidedPrintElement()) {
        doubleSided = true;
        return spread;
    }
    return right ? BRDElementPtr(page->rightPrintElement()) : BRDElementPtr(page->leftPrintElement());
}

QImage BRBookListView::dragImageOfElement(const BRDElementPtr &element) const
{
    const QImage design = renderer()->imageOfDesign(element, QSizeF(kDragImageSide, kDragImageSide), nullptr);
    if (design.isNull())
        return {};
    QImage image(design.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(kDragImageOpacity);
    painter.drawImage(0, 0, design);
    return image;
}

QMimeData *BRBookListView::pageDragPasteboard(int index, bool rightSide, bool bothSides, bool doubleSided) const
{
    QString &token = livePageDragToken();
    token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *pasteboard = new QMimeData;
    setPropertyList(*pasteboard, PageThumbType,
                    payloadDictionary({index, rightSide, bothSides, doubleSided}, token));
    return pasteboard;
}

void BRBookListView::mouseDragged(QMouseEvent *event)
{
    // 1. Where the mouse is and the page it is over.
    const QPointF point = event->position();
    m_currentMousePoint = point;
    const BRDPageElementPtr page = bookPtr() ? bookPtr()->pageAtIndex(m_selectedIndex) : nullptr;
    // 2. The cover never moves, nor a side that refuses it.
    if (!page || page->isCover() || m_selectedIndex == 0)
        return;
    if (asPrintDefinition(selectedElement()) && !selectedElement()->allowsManipulation())
        return;
    // 3. to 5. What is dragged.
    bool bothSides = false;
    bool doubleSided = false;
    bool right = false;
    const BRDElementPtr dragged = draggedElementAt(point, bothSides, doubleSided, right);
    if (!dragged)
        return;
    // 6. A side or page that refuses manipulation stays.
    if (!dragged->allowsManipulation() || !page->allowsManipulation()) {
        LMLogWarn("Could not drag an print def that not allows manipulation");
        return;
    }
    // 7. Show where the page would land, and picture what is dragged.
    m_drawsInsertMarks = true;
    const QImage image = dragImageOfElement(dragged);
    // 8. The drag carries the page's place.
    QDrag drag(this);
    drag.setMimeData(pageDragPasteboard(m_selectedIndex, right, bothSides, doubleSided));
    if (!image.isNull()) {
        drag.setPixmap(QPixmap::fromImage(image));
        drag.setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    // 9. Select what is dragged.
    m_onlySelectPage = bothSides;
    selectElement(dragged);
    m_dragging = true;
    // 10. Run the drag, then clean up.
    if (const PageDragRunner &runner = pageDragRunner())
        runner(drag);
    else
        drag.exec(Qt::CopyAction);
    LM_draggingEnded();
}

int BRBookListView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? (DragOperationCopy | DragOperationGeneric) : DragOperationNone;
}

// ---- Drop target

void BRBookListView::setLineScroll(int points)
{
    if (QScrollArea *area = enclosingScrollArea(this))
        area->verticalScrollBar()->setSingleStep(points);
}

int BRBookListView::draggingEntered(const DraggingInfo &info)
{
    if (isEditingText() || !bookPtr())
        return DragOperationNone;
    // What the drag carries is read here once and its pictures' files are
    // checked on a worker; a list longer than a paste may bring is refused.
    m_dragContents.end();
    const QString type = firstAcceptedType(info.pasteboard);
    if (type.isEmpty() || !m_dragContents.begin(info.pasteboard, type))
        return DragOperationNone;
    if ((type == FileNamesType || type == PictureType) && m_dragContents.paths().isEmpty()) {
        m_dragContents.end();
        return DragOperationNone;
    }
    // Another program's page payload never reaches the book.
    if (type == PageThumbType
        && !payloadFromDictionary(propertyListForType(info.pasteboard, PageThumbType), livePageDragToken(),
                                  int(bookPtr()->pages().size())))
        return DragOperationNone;
    m_dragging = true;
    setLineScroll(kDragLineScroll);
    if (!m_autoscrollTimer) {
        m_autoscrollTimer = new QTimer(this);
        m_autoscrollTimer->setInterval(kAutoscrollIntervalMs);
        connect(m_autoscrollTimer, &QTimer::timeout, this, &BRBookListView::autoscroll);
    }
    return DragOperationCopy;
}

void BRBookListView::autoscroll()
{
    QScrollArea *area = enclosingScrollArea(this);
    if (!m_dragging || !area) {
        m_autoscrollTimer->stop();
        return;
    }
    // While the pointer rests near the viewport's top or bottom edge the list scrolls a line each tick.
    QScrollBar *bar = area->verticalScrollBar();
    if (m_autoscrollPoint.y() < kDragLineScroll)
        bar->setValue(bar->value() - bar->singleStep());
    else if (m_autoscrollPoint.y() > area->viewport()->height() - kDragLineScroll)
        bar->setValue(bar->value() + bar->singleStep());
}

int BRBookListView::draggingUpdated(const DraggingInfo &info)
{
    m_lastDragAnswer = answerDrag(info.location, info.pasteboard);
    return m_lastDragAnswer;
}

int BRBookListView::answerDrag(QPointF point, const QMimeData *pasteboard)
{
    // 1. No drop while a text is edited or without a book.
    if (isEditingText() || !bookPtr())
        return DragOperationNone;
    // 2. Kept in the viewport's frame: the pointer stays put there while the list scrolls under it.
    if (QScrollArea *area = enclosingScrollArea(this))
        m_autoscrollPoint = mapTo(area->viewport(), point.toPoint());
    if (m_autoscrollTimer && !m_autoscrollTimer->isActive())
        m_autoscrollTimer->start();
    // Pictures none of which the worker found loadable are refused from then on.
    if (m_dragContents.checkedEmpty())
        return DragOperationNone;
    // 3. A pointer that did not move gets the same answer.
    if (point == m_currentMousePoint && m_dragging)
        return m_lastDragAnswer;
    // 4. Select the page under the pointer.
    m_currentMousePoint = point;
    m_dragging = true;
    const int indexBefore = m_selectedIndex;
    const bool rightBefore = m_rightSideSelected;
    const int row = rowAtPoint(point);
    if (row >= 0 && row < bookPtr()->pages().size())
        selectPageAtIndex(row);
    // 5. A page dragged here answers by the drop rules.
    const QString type = firstAcceptedType(pasteboard);
    if (type == PageThumbType) {
        const std::optional<PageDragPayload> payload = payloadFromDictionary(
            propertyListForType(pasteboard, PageThumbType), livePageDragToken(), int(bookPtr()->pages().size()));
        if (!payload)
            return DragOperationNone;
        m_drawsInsertMarks = true;
        m_onlySelectPage = payload->draggingBothSides || payload->isDoubleSided;
    } else {
        m_drawsInsertMarks = false;
        m_onlySelectPage = false;
    }
    // 6. Anything else needs an element under the pointer.
    m_rightSideSelected = isRightSide(point.x(), visibleArea().width());
    const BRDElementPtr element = mouseOverElement();
    if (!element) {
        if (selectedElement()) {
            selectElement(nullptr);
            update();
        }
        return DragOperationNone;
    }
    // 7. Select it, and tell the editor when the page or side changed.
    selectElement(element);
    const bool changed = indexBefore != m_selectedIndex || rightBefore != m_rightSideSelected;
    if (type != PageThumbType && changed) {
        if (m_bookDisplay)
            m_bookDisplay->bookListViewSelectedPageAtIndex(m_selectedIndex, m_rightSideSelected);
        if (delegate())
            delegate()->draggingOverElement(*this, element);
    }
    // The insertion mark follows the pointer within a row too.
    if (changed || m_drawsInsertMarks)
        update();
    // 8. and 9. Anything else lands as the drop rules say.
    const BRDPageElementPtr page = bookPtr()->pageAtIndex(m_selectedIndex);
    const BRDElementList children = page->children();
    RowFacts facts;
    facts.type = type;
    facts.wholePageUnit = m_onlySelectPage;
    facts.overCover = page->isCover() || m_selectedIndex == 0;
    facts.pageChildren = int(children.size());
    facts.childrenAllowManipulation = std::all_of(children.begin(), children.end(),
                                                  [](const BRDElementPtr &c) { return c->allowsManipulation(); });
    facts.sideAllowsManipulation = element->allowsManipulation();
    facts.pageAllowsManipulation = page->allowsManipulation();
    const DropAnswer answer = answerForRow(facts);
    if (answer.insertionMarksOff)
        m_drawsInsertMarks = false;
    return answer.accepted ? DragOperationCopy : DragOperationNone;
}

bool BRBookListView::prepareForDragOperation(const DraggingInfo &info)
{
    Q_UNUSED(info)
    return true;
}

bool BRBookListView::performDragOperation(const DraggingInfo &info)
{
    m_dragging = false;
    if (m_bookDisplay)
        m_bookDisplay->bookListViewSelectedPageAtIndex(m_selectedIndex, m_rightSideSelected);
    const bool added = BR_addDataFromPasteboard(info.pasteboard, selectedElement(), true);
    removePreviewsAfterDrop();
    return added;
}

void BRBookListView::removePreviewsAfterDrop()
{
    BRDBookView *editor = spreadEditor();
    if (editor && editor->selectedPrintDef() && editor->useQuillet())
        editor->removeAllPreviewsOnPrintDef(editor->selectedPrintDef());
}

void BRBookListView::clearDragState()
{
    m_dragContents.end();
    m_dragging = false;
    m_onlySelectPage = false;
    m_drawsInsertMarks = false;
    if (m_autoscrollTimer)
        m_autoscrollTimer->stop();
}

void BRBookListView::draggingExited(const DraggingInfo &info)
{
    Q_UNUSED(info)
    m_dragContents.end();
    setLineScroll(int(m_rowHeight));
    if (m_autoscrollTimer)
        m_autoscrollTimer->stop();
    // The list's own page drag goes on outside it; it ends in LM_draggingEnded.
    if (livePageDragToken().isEmpty()) {
        clearDragState();
        update();
    }
}

void BRBookListView::concludeDragOperation(const DraggingInfo &info)
{
    Q_UNUSED(info)
    setLineScroll(int(m_rowHeight));
    LM_draggingEnded();
}

void BRBookListView::LM_draggingEnded()
{
    livePageDragToken().clear();
    clearDragState();
    if (BRDBookView *editor = spreadEditor())
        editor->setNeedsDisplay();
    invalidateCurrent();
    update();
}

// ---- Data of a drop or a paste

void BRBookListView::paste()
{
    if (!bookPtr())
        return;
    BRDElementPtr element = selectedElement();
    BRDBookView *editor = spreadEditor();
    if (element && element->type() == BRDElement::PageType && editor) {
        editor->selectFirstPrintDef();
        element = editor->selectedPrintDef();
    }
    if (m_bookDisplay)
        m_bookDisplay->bookListViewSelectedPageAtIndex(m_selectedIndex, m_rightSideSelected);
    BR_addDataFromPasteboard(QApplication::clipboard()->mimeData(), element, false);
    removePreviewsAfterDrop();
}

bool BRBookListView::BR_addDataFromPasteboard(const QMimeData *pasteboard, const BRDElementPtr &element, bool fromDrag)
{
    // 1. The first type on the pasteboard that the list takes.
    if (!element || !pasteboard)
        return false;
    QString type;
    for (const QString &candidate : dataTypesInOrder()) {
        if (pasteboard->hasFormat(candidate) || (candidate == FileNamesType && pasteboard->hasUrls())) {
            type = candidate;
            break;
        }
    }
    if (type.isEmpty())
        return false;
    // A page payload is only ever this program's own drag, never the clipboard.
    if (type == PageThumbType && !fromDrag) {
        LMLogWarn("a page payload on the clipboard is ignored");
        return false;
    }
    // 2. Pasted data that cannot be read fails aloud, and so does a picture
    // list longer than a paste may bring. A drag's list was read as it entered.
    const bool picturesType = type == PictureType || type == FileNamesType;
    const bool dragged = fromDrag && m_dragContents.holds(pasteboard) && m_dragContents.type() == type
        && !m_dragContents.paths().isEmpty();
    bool tooMany = false;
    const std::optional<QStringList> pictures = !picturesType ? std::nullopt
        : dragged ? std::optional<QStringList>(m_dragContents.paths())
                  : picturePaths(pasteboard, type, &tooMany);
    if (tooMany) {
        tellPasteFailed(LMLocalizedString(QStringLiteral("You can add at most %d pictures at once."),
                                         int(MostPicturesAtOnce)));
        return false;
    }
    const bool hasData = type == FileNamesType ? pictures && !pictures->isEmpty()
                                               : propertyListForType(pasteboard, type).isValid();
    if (!hasData) {
        tellPasteFailed(LMLocalizedString(QStringLiteral("Sorry, but the paste operation failed")));
        return false;
    }
    // 3. Make an element, move a page or add pictures, by type.
    bool added = false;
    if (type == ElementType) {
        added = BR_createNewElementFromPasteboard(pasteboard);
    } else if (type == PageThumbType) {
        added = LM_movePageOfPasteboard(pasteboard);
    } else if (picturesType && pictures) {
        // Files are looked at on a worker, a drag's as it entered, a paste's
        // now (one naming a pipe or a file on a slow disc would otherwise
        // hold the window); the pictures come in when the check is done,
        // unless their page has gone.
        addCheckedPictures(dragged ? m_dragContents.check()
                                   : QtConcurrent::run(&BRDDragContents::loadablePictures, *pictures),
                           type, element);
        added = true;
    }
    // 4. The editor's answer on a page move is final: nobody else moves pages.
    if (!added && type != PageThumbType && delegate())
        added = delegate()->receivedPasteboard(*this, pasteboard);
    // 5. Redraw, and take the focus after a paste.
    syncZoomSlider();
    setNeedsDisplay();
    mouseUp(nullptr);
    if (added)
        setFocus(Qt::OtherFocusReason);
    return added;
}

void BRBookListView::addCheckedPictures(QFuture<QStringList> check, const QString &type, const BRDElementPtr &element)
{
    check.then(this, [this, type, element, book = bookPtr()](QStringList pictures) {
        if (book != bookPtr() || !liesInBook(element.get(), *book))
            return;
        // Pooled by the check already: this only gives them their records.
        if (type == FileNamesType)
            pictures = BRImagePool::pool()->addSupportedImages(pictures);
        // A drag is refused once its check has kept none; a drop made before
        // that is told of like a paste.
        if (pictures.isEmpty()) {
            tellPasteFailed(LMLocalizedString(QStringLiteral("Sorry, but the paste operation failed")));
            return;
        }
        if (addImages(QVariantList(pictures.cbegin(), pictures.cend()), element))
            setFocus(Qt::OtherFocusReason);
        syncZoomSlider();
        setNeedsDisplay();
    });
}

bool BRBookListView::BR_createNewElementFromPasteboard(const QMimeData *pasteboard)
{
    const QVariant data = propertyListForType(pasteboard, ElementType);
    if (data.typeId() == QMetaType::QVariantMap && data.toMap().contains(ImagePathKey))
        return addImages({data}, selectedElement());
    return createNewElementFromData(data, QPointF(), QPointF(), !data.toMap().contains(RtfDataKey));
}

bool BRBookListView::addImages(const QVariantList &pictures, const BRDElementPtr &element)
{
    if (!element)
        return false;
    // 1. A frame not yet drawn has no photo to take the picture.
    element->createPhotoElements();
    QList<BRDPhotoElementPtr> photos = element->allPhotoElements();
    BRDElement::sortPhotoElements(photos, true);
    // 2. Fill the empty frames of the page in order.
    QVariantList remaining = pictures;
    for (const BRDPhotoElementPtr &photo : std::as_const(photos)) {
        if (remaining.isEmpty())
            break;
        if (!photo->isEmpty() || photo->isBackgroundImage())
            continue;
        const QVariant picture = remaining.first();
        fillPhoto(picture, photo);
        remaining.removeAll(picture);
    }
    // 3. The spread editor places the pictures that are left.
    if (remaining.isEmpty())
        return true;
    BRDBookView *editor = spreadEditor();
    return editor && editor->addImages(remaining, element);
}

// ---- Page moves

void BRBookListView::LM_determineDropPosition(bool wholePage, const BRDElementPtr &element, QPointF point, bool &a,
                                              bool &v, bool &c) const
{
    const BRDPageElementPtr page = std::dynamic_pointer_cast<BRDPageElement>(element);
    const double width = visibleArea().width();
    const QRectF row = rectForRow(m_selectedIndex);
    const DropPosition position =
        dropPosition(wholePage, dropElementKind(element), page && page->leftPrintElement(),
                     page && page->rightPrintElement(), isInSpineBand(point.x(), width), point.y() > row.center().y());
    if (!position.determined) {
        if (wholePage)
            LMLogError("Could not determine drop position with orientiation and no page def given!");
        else
            LMLogError("Could not determine drop position with no orientiation and no print def given!");
    }
    a = position.a;
    v = position.v;
    c = position.c;
}

bool BRBookListView::LM_movePageOfPasteboard(const QMimeData *pasteboard)
{
    if (!bookPtr())
        return false;
    const std::optional<PageDragPayload> payload = payloadFromDictionary(
        propertyListForType(pasteboard, PageThumbType), livePageDragToken(), int(bookPtr()->pages().size()));
    if (!payload) {
        LMLogWarn("a page payload that is not this program's drag is ignored");
        return false;
    }
    const bool wholePage = payload->draggingBothSides || payload->isDoubleSided;
    const int source = payload->index;
    const int row = m_selectedIndex;
    const BRDElementPtr target = mouseOverElement();
    const BRDPageElementPtr targetPage = bookPtr()->pageAtIndex(row);
    // 1. Both sides never go onto the cover.
    if (wholePage && (!targetPage || targetPage->isCover() || row == 0))
        return false;
    // 2. Where between the pages the drop lands.
    if (BRDBookView *editor = spreadEditor())
        editor->selectPrintDef(nullptr);
    bool a = false;
    bool v = false;
    bool c = false;
    LM_determineDropPosition(wholePage, target, m_currentMousePoint, a, v, c);
    clearDragState();
    // 3. A whole page moves to its new place.
    if (wholePage) {
        const int destination = wholePageDestination(source, row, a);
        if (destination == source)
            return true;
        m_selectedIndex = destination;
        m_rightSideSelected = true;
        return m_bookDisplay && m_bookDisplay->bookListViewMovePageAt(source, destination, payload->isDoubleSided);
    }
    // 4. A single side moves to the side it was dropped on.
    const SideDestination destination = sideDestination(source, row, a, c);
    if (destination == SideDestination{source, payload->rightSideSelected})
        return true;
    m_selectedIndex = destination.page;
    m_rightSideSelected = true;
    return m_bookDisplay
        && m_bookDisplay->bookListViewMovePrintDefOfPage(source, payload->rightSideSelected ? 2 : 1, destination.page,
                                                         destination.right);
}

// ---- Insertion mark

QRectF BRBookListView::insertionRectOfElement(const BRDElementPtr &element, int row) const
{
    const BRDPageElementPtr page = bookPtr()->pageAtIndex(row);
    const QRectF thumb = thumbnailRectForRow(row);
    const QRectF origin(QPointF(0, 0), thumb.size());
    if (!element || element == page || element->parent() != page.get())
        return renderer()->drawingRectForElement(*page, page.get(), origin).translated(thumb.topLeft());
    return renderer()->drawingRectForElement(*element, page.get(), origin).translated(thumb.topLeft());
}

void BRBookListView::LM_drawInsertionMarkForElement(QPainter &painter, const BRDElementPtr &element, QPointF point)
{
    if (!bookPtr() || m_selectedIndex < 0 || !element)
        return;
    bool a = false;
    bool v = false;
    bool c = false;
    LM_determineDropPosition(m_onlySelectPage, element, point, a, v, c);
    const QRectF rect = insertionRectOfElement(m_onlySelectPage ? BRDElementPtr() : element, m_selectedIndex);
    QLineF line;
    switch (insertionEdge(m_onlySelectPage, a, c)) {
    case InsertionEdge::Top:
        line = QLineF(rect.topLeft(), rect.topRight());
        break;
    case InsertionEdge::Bottom:
        line = QLineF(rect.bottomLeft(), rect.bottomRight());
        break;
    case InsertionEdge::Left:
        line = QLineF(rect.topLeft(), rect.bottomLeft());
        break;
    case InsertionEdge::Right:
        line = QLineF(rect.topRight(), rect.bottomRight());
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kInsertionMarkColor, kInsertionMarkWidth));
    painter.drawLine(line);
    painter.restore();
}
