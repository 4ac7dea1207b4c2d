// What the photo book editor answers its spread editor: selection and
// manipulation, where dropped or pasted pictures go, layouts and
// backgrounds dropped from the side panel, the quality badge's click and the
// automatic layout hint during a drag.
#include "editors/BookDisplay.h"

#include <QMimeData>
#include <QTimer>

#include "core/BRPreferences.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designview/BRDPasteboard.h"
#include "documents/BookQuickLook.h"
#include "editors/BRDBookView.h"
#include "editors/BookDisplayWindow.h"
#include "editors/BookSidePanel.h"
#include "editors/LMBookTextSheet.h"
#include "editors/LMQualityBadge.h"
#include "helpers/LMLog.h"
#include "layouts/QuilletDesigner.h"
#include "platform/NotificationCenter.h"

namespace {
// The two kind strings name a strip of the side panel. receivedPasteboard() passes the same one to
// the item count and to the apply call, so the index is checked against the strip it is used on.
const QString kBackgroundsKind = QStringLiteral("backgrounds");
const QString kLayoutsKind = QStringLiteral("layouts");
const QString kSelectedIndexKey = QStringLiteral("selectedIndex");
const QString kForceDisplayKey = QStringLiteral("ForceDisplay");

bool isOfType(const BRDElementPtr &element, int type)
{
    // A null element matches no type, so callers can pass whatever the view hands them without a
    // check of their own.
    return element && element->type() == type;
}

// Gives the photo frames of one side in their sorted order, or an empty list for a null side, so a
// page that lacks a left or right side adds nothing.
QList<BRDPhotoElementPtr> photosSortedByY(const BRDPrintElementPtr &side)
{
    QList<BRDPhotoElementPtr> photos;
    if (!side)
        return photos;
    BRDElementList frames;
    for (const BRDPhotoElementPtr &photo : side->allPhotoElements())
        frames << photo;
    // sortElements() works on a list of plain elements, hence the copy into frames and the cast
    // back. The cast holds because only photo elements were put in.
    BRDElement::sortElements(frames, false);
    for (const BRDElementPtr &frame : std::as_const(frames))
        photos << std::static_pointer_cast<BRDPhotoElement>(frame);
    return photos;
}

// A drop onto an element the customer may not change.
bool refusesPictures(const BRDElementPtr &element)
{
    // No target is no refusal: shouldAddImages() then goes on to look for frames itself.
    if (!element)
        return false;
    // A page is refused outright, whatever its allowsManipulation() would say.
    if (element->type() == BRDElement::PageType)
        return true;
    if (element->type() != BRDElement::PictureType)
        return !element->allowsManipulation();
    // For a picture the photo element inside it decides, by allowsChanging() instead of
    // allowsManipulation(). A picture without a photo element is not refused.
    const BRDElementPtr photo = element->photoElement();
    return photo && !photo->allowsChanging();
}
} // namespace

bool BookDisplay::shouldSelectElement(BRDView &, const BRDElementPtr &)
{
    return true;
}

void BookDisplay::didSelectElement(BRDView &, const BRDElementPtr &element, bool, bool whileDragging)
{
    // The selection and the side panel follow even during a drag; only the page list's refresh
    // below waits until a call that is not part of one.
    m_selectedElement = element;
    m_sidePanel->adjustForSelectedElement(element, whileDragging);
    if (whileDragging)
        return;
    BRBookListView &list = *m_window->mBookListView;
    list.invalidateCurrent();
    // The list is given the side the spread editor reports as selected, not the element itself.
    list.selectElement(m_window->mDesignView->selectedPrintDef());
    list.update();
}

// Tells the side panel that a knob drag is starting, with the same true that didSelectElement()
// passes on while dragging. didManipulateElement() ends it with false. Without a knob the panel is
// left alone.
void BookDisplay::willManipulateElement(BRDView &, const BRDElementPtr &element, int knobCode)
{
    if (knobCode != BRDElement::NoKnob)
        m_sidePanel->adjustForSelectedElement(element, true);
}

bool BookDisplay::shouldManipulateElement(BRDView &, const BRDElementPtr &element, int)
{
    // Pages, sides and decorations stay put. A null element passes, since isOfType() is false for
    // it in all three tests.
    return !isOfType(element, BRDElement::PageType) && !isOfType(element, BRDElement::PrintType)
           && !isOfType(element, BRDElement::DecoType);
}

void BookDisplay::didManipulateElement(BRDView &, const BRDElementPtr &element)
{
    m_sidePanel->adjustForSelectedElement(element, false);
}

void BookDisplay::doubleClickedElement(BRDView &, const BRDElementPtr &element)
{
    if (isOfType(element, BRDElement::LabelType))
        textSheet().openForElement(element);
}

void BookDisplay::clickedIndicatorForElement(BRDView &view, const BRDElementPtr &element)
{
    qualitybadge::clicked(view, element, m_currentProduct);
}

// Answers in two ways: false refuses the pictures, and true accepts them. On true, photoElements
// holds the frames to fill if some were found, and otherwise stays as the caller passed it.
bool BookDisplay::shouldAddImages(BRDView &view, const QStringList &images, QPointF point,
                                  const BRDElementPtr &pastedTo, std::optional<QList<BRDPhotoElementPtr>> &photoElements)
{
    // 1. Refuse pictures where they may not go.
    if (refusesPictures(pastedTo)) {
        // pastedTo can be used here without a check because refusesPictures() returns false for
        // null.
        LMLogTrace("Dont manipulate %@", pastedTo->typeName());
        return false;
    }
    // 2. On a side, automatic layout places them.
    if (isOfType(pastedTo, BRDElement::PrintType) && m_quilletAvailable && m_quilletDesigner
        && BRPreferences::preferences()->keyValue(DesignerViewUsesQuilletKey).toBool())
        return m_quilletDesigner->designViewShouldAddImages(view, images, point, pastedTo, photoElements);
    // 3. The empty frames from the shown page on.
    QList<BRDPhotoElementPtr> frames;
    const BRDElementPtr root = view.rootElement();
    // Without a root element there is no page to wait for, so collecting starts with the first
    // page of the book.
    bool started = !root;
    int pagesCollected = 0;
    // Without a book the list is empty, the loop does not run and the method accepts the pictures
    // without naming frames.
    const QList<BRDPageElementPtr> pages = m_book ? m_book->pages() : QList<BRDPageElementPtr>();
    for (const BRDPageElementPtr &page : pages) {
        if (started) {
            frames += photosSortedByY(page->leftPrintElement());
            frames += photosSortedByY(page->rightPrintElement());
            ++pagesCollected;
        }
        if (page == root)
            started = true;
        // Stops once there are more frames than pictures: for 3 pictures, 2 frames after one page
        // go on, and 5 after the next stop. Exactly 3 would still take another page. When the view
        // should not add new ones, one collected page ends the search.
        if (frames.size() > images.size() || (pagesCollected > 0 && !view.quilletShouldAddNew()))
            break;
    }
    // 4. Hand the frames to the view.
    if (frames.isEmpty())
        return true;
    if (images.size() == 1)
        m_window->mBookListView->invalidateCurrent();
    photoElements = frames;
    return true;
}

// Returns true only when a selection was really applied; each earlier exit leaves the book as it
// was.
bool BookDisplay::receivedPasteboard(BRDView &, const QMimeData *pasteboard)
{
    using namespace designpasteboard;
    QString type;
    // The first format found wins, so a pasteboard that offers both a background and a layout is
    // taken as a background.
    for (const QString &candidate : {BackgroundType, LayoutType, CoverLayoutType}) {
        if (pasteboard && pasteboard->hasFormat(candidate)) {
            type = candidate;
            break;
        }
    }
    if (type.isEmpty())
        return false;
    // Index 0 is the cover. Cover layouts go only there and other layouts only on the inner pages,
    // while backgrounds fit both.
    const bool onCover = m_showingIndex == 0;
    if ((type == LayoutType && onCover) || (type == CoverLayoutType && !onCover))
        return false;
    const QString kind = type == BackgroundType ? kBackgroundsKind : kLayoutsKind;
    // Any program can write the pasteboard: only an index into the strip is applied.
    const QVariant index = propertyListForType(pasteboard, type).toMap().value(kSelectedIndexKey);
    bool isNumber = false;
    const int selected = index.toInt(&isNumber);
    // toInt() gives 0 for text it can't convert, so without isNumber such a value would apply item
    // 0. In a strip of 5 items, 0 to 4 pass and 5 is refused.
    if (!index.isValid() || !isNumber || selected < 0 || selected >= m_sidePanel->numberOfItemsInStrip(kind))
        return false;
    m_sidePanel->layoutsViewApplySelectionOf(kind, selected, 0);
    m_window->mBookListView->invalidateCurrent();
    m_window->mBookListView->setNeedsDisplay();
    return true;
}

void BookDisplay::didEnterPhotobookPageDuringQuillDrag(BRDView &, const BRDElementPtr &)
{
    LMLogTrace("entered a page during an automatic layout drag");
    // Entering a page turns this on; leaving it and dropping on it both turn it off, so neither
    // way of ending the drag leaves it showing.
    Zarn_showZarnpageGUI(true);
}

void BookDisplay::didLeavePhotobookPageDuringQuillDrag(BRDView &, const BRDElementPtr &)
{
    LMLogTrace("left a page during an automatic layout drag");
    Zarn_showZarnpageGUI(false);
}

void BookDisplay::didPerformQuillDragOnPage(BRDView &, const BRDElementPtr &)
{
    LMLogTrace("dropped on a page during an automatic layout drag");
    Zarn_showZarnpageGUI(false);
    // Posted after the page GUI is off, with the editor as sender and ForceDisplay set for whoever
    // redraws the page.
    NotificationCenter::defaultCenter()->post(BRDView::PageNeedsDisplayNotification, this, {{kForceDisplayKey, true}});
}

void BookDisplay::bookViewChangedBounds(BRDBookView &)
{
    m_sidePanel->bookViewChangedBounds();
    // After the paint: the preview copies the whole book.
    if (!m_outdatedPreviewPackage.isEmpty())
        QTimer::singleShot(0, this, [this] {
            // The path is taken out and the field emptied in one step, so further bounds changes
            // don't queue the same preview again.
            const QString package = std::exchange(m_outdatedPreviewPackage, QString());
            // Checked again because the book may have been edited, replaced or saved elsewhere
            // before the timer fired. Only an unchanged book still at that path matches what the
            // package holds.
            if (m_book && !m_book->isModified() && m_book->bookPath() == package)
                bookquicklook::writeLater(*m_book, package);
        });
}

void BookDisplay::bookViewReceivedMouseUpEvent(BRDBookView &)
{
}

void BookDisplay::removeBackground()
{
    // Removing means applying item 0 of the backgrounds strip, so this depends on that item
    // keeping its place.
    m_sidePanel->layoutsViewApplySelectionOf(kBackgroundsKind, 0, 0);
}
