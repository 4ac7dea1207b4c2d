/*
 * Edits a book's page in place: it keeps one print element, the selected side, alongside the
 * ordinary element selection, and runs the commands of the context menu and the bracket keys on
 * them. A command goes through validateCommand and then performCommand, which changes the elements
 * or asks the delegate and ends in setModifiedElement, where the edit is announced and a repaint
 * requested. Painting goes in layers: background, inside cover binding, page, then the cover
 * overlay or page frame, and last the frame of the selected side. The selected flag lives on the
 * elements, so each change of side must clear the old one.
 */
#include "editors/BRDBookView.h"

#include "core/BRBundleKeys.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designview/BRDPasteboard.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMSpinner.h"
#include "images/LMImageUseTracker.h"
#include "model/product/BRProduct.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>
#include <numbers>

namespace {
const QString kBookViewLegacyPageDefColorKey = QStringLiteral("BRBundleLegacyBindingPageDefRectColorInEditor");

// The menu's entries in their order; a null key is a separator.
struct BookViewMenuEntry
{
    BRDBookCommand command;
    const char *key;
    QKeySequence shortcut;
};

const QList<BookViewMenuEntry> &bookViewMenuEntries()
{
    // The list is built on the first call and kept. Separators carry the command Other, which
    // buildContextMenu skips before it makes an action, so Other never becomes a key in m_actions.
    // The remaining commands occur once each, because that map holds one action per command.
    static const QList<BookViewMenuEntry> entries = {
        {BRDBookCommand::AddPhotoElement, "bookViewAddPictureFrame", {}},
        {BRDBookCommand::AddTextElement, "bookViewAddText", {}},
        {BRDBookCommand::Other, nullptr, {}},
        {BRDBookCommand::FitFrameAroundImage, "bookViewFitFrameToPicture", {}},
        {BRDBookCommand::BringToFront, "bookViewBringToFront", {}},
        {BRDBookCommand::SendToBack, "bookViewSendToBack", {}},
        {BRDBookCommand::Other, nullptr, {}},
        {BRDBookCommand::Rotate90DegreesClockwise, "bookViewRotate90Clockwise", {}},
        {BRDBookCommand::Rotate90DegreesCounterClockwise, "bookViewRotate90CounterClockwise", {}},
        {BRDBookCommand::RotateClockwise, "bookViewRotateClockwise", QKeySequence(Qt::Key_BracketRight)},
        {BRDBookCommand::RotateCounterClockwise, "bookViewRotateCounterClockwise", QKeySequence(Qt::Key_BracketLeft)},
        {BRDBookCommand::Other, nullptr, {}},
        {BRDBookCommand::ApplyNextLayout, "bookViewNextLayout", {}},
        {BRDBookCommand::ApplyPreviousLayout, "bookViewPreviousLayout", {}},
        {BRDBookCommand::Other, nullptr, {}},
        {BRDBookCommand::ClearContent, "bookViewClearContent", {}},
        {BRDBookCommand::ClearEffects, "bookViewClearEffects", {}},
        {BRDBookCommand::ClearBackground, "bookViewClearBackground", {}},
        {BRDBookCommand::DeleteElement, "bookViewDelete", QKeySequence(QKeySequence::Delete)},
        {BRDBookCommand::Other, nullptr, {}},
        {BRDBookCommand::ShowPhotoInfo, "bookViewShowPhotoInfo", {}},
    };
    return entries;
}

BRDElementPtr enclosingPrintDef(const BRDElementPtr &element)
{
    // The walk starts at the element itself, so a print element is its own answer. Null comes back
    // when the element is null or no print element lies on the way up.
    for (BRDElement *e = element.get(); e; e = e->parent())
        if (e->type() == BRDElement::PrintType)
            return e->shared_from_this();
    return nullptr;
}

QString bookViewSizeString(QSizeF size)
{
    // Writes a size as text for the new element's data: 80 by 60 becomes {80, 60}.
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}
} // namespace

BRDBookView::BRDBookView(QWidget *parent) : BRDBookViewCommon(parent)
{
    setAllowsEmptySelection(false);
    BRRenderer *r = renderer();
    r->setScalesBackgroundImages(true);
    r->setDrawsEmptyBackgroundImages(false);
    r->setDrawsQualityIndicator(true);
    r->setCutAreaFillColor(extensions::customerColorTintForKey(BRBundleCutAreaFillColorInEditor));
    r->setCutAreaBorderColor(extensions::customerColorTintForKey(BRBundleCutAreaBorderColorInEditor));
    // The qualified call sets BRDView's own colour directly. The colour that drawRect fills is a
    // separate one, m_overriddenBackgroundColor.
    BRDView::setBackgroundColor(QColor());
    m_spinner = new LMSpinner(this);
    m_spinner->hide();
    buildContextMenu();
}

BRDBookView::~BRDBookView()
{
    // The view shares ownership of the side, which can live on in the book after the view is gone,
    // so its selected flag has to be cleared here.
    if (m_selectedPrintDef)
        m_selectedPrintDef->setSelected(false);
}

void BRDBookView::setBookDelegate(BRDBookViewDelegate *delegate)
{
    // The delegate is kept twice, once here with its book-specific type and once in the base
    // class. Setting it through this method keeps the two the same.
    m_bookDelegate = delegate;
    setDelegate(delegate);
}

void BRDBookView::buildContextMenu()
{
    m_contextMenu = new QMenu(this);
    for (const BookViewMenuEntry &entry : bookViewMenuEntries()) {
        if (!entry.key) {
            m_contextMenu->addSeparator();
            continue;
        }
        QAction *action = m_contextMenu->addAction(LMLocalizedString(QString::fromLatin1(entry.key)));
        action->setShortcut(entry.shortcut);
        // With this context the key fires only while the action's own widget has the focus, and
        // that is the menu. In the view itself the bracket keys arrive through keyDown.
        action->setShortcutContext(Qt::WidgetShortcut);
        const BRDBookCommand command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { performCommand(command); });
        m_actions.insert(command, action);
    }
    // The enabled states follow the selection at the moment the menu opens.
    connect(m_contextMenu, &QMenu::aboutToShow, this, [this] {
        for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
            it.value()->setEnabled(validateCommand(it.key()));
    });
}

// ---- Overrides

void BRDBookView::setBook(const BRBookPtr &book)
{
    // The cached binding images are dropped before the base class takes the new book, so none of
    // them can be drawn for it.
    bindingCalls().flushImageCache();
    BRDBookViewCommon::setBook(book);
}

void BRDBookView::setRootElement(const BRDElementPtr &root)
{
    // The old side is unflagged and forgotten before the root changes. If the new root is null or
    // has no sides, selectFirstPrintDef does nothing and the selected side stays null.
    if (m_selectedPrintDef)
        m_selectedPrintDef->setSelected(false);
    m_selectedPrintDef = nullptr;
    BRDBookViewCommon::setRootElement(root);
    selectFirstPrintDef();
}

bool BRDBookView::selectElement(const BRDElementPtr &element)
{
    // Selecting an element also selects the side that holds it. An element outside any side, or a
    // null one, leaves the selected side as it was.
    if (element)
        if (const BRDElementPtr side = enclosingPrintDef(element))
            selectPrintDef(side);
    return BRDBookViewCommon::selectElement(element);
}

void BRDBookView::mouseUp(QMouseEvent *event)
{
    // The release that ends a drop belongs to the drop.
    if (isDragging())
        return;
    // The delegate hears of the release before the base class handles it, so during this call it
    // sees the selection as it was until then.
    if (m_bookDelegate)
        m_bookDelegate->bookViewReceivedMouseUpEvent(*this);
    BRDBookViewCommon::mouseUp(event);
}

void BRDBookView::cutSelection()
{
    cut();
    if (m_bookDelegate)
        m_bookDelegate->bookViewReceivedMouseUpEvent(*this);
}

void BRDBookView::deleteSelection()
{
    // The delegate is told after the base class has deleted, through the same call as for a mouse
    // release. The delete commands in performCommand come through here too, so they report in the
    // same way.
    BRDBookViewCommon::deleteSelection();
    if (m_bookDelegate)
        m_bookDelegate->bookViewReceivedMouseUpEvent(*this);
}

QColor BRDBookView::backgroundColor() const
{
    // While drawRect runs the base class's page drawing, the answer is an invalid colour. By then
    // the background fill and the inside cover binding are already painted, and a fill with the
    // real colour would cover them.
    return m_drawingPage ? QColor() : m_overriddenBackgroundColor;
}

QMenu *BRDBookView::menuForEvent(QPointF point, QPointF windowPoint)
{
    // The menu acts on what lies under the pointer, so that element is selected first; over empty
    // space there is no menu. The point is kept in window coordinates, and addElementFromMenu
    // later maps it back to place a new element.
    const BRDElementPtr element = renderer()->elementUnderPoint(point, *this);
    if (!element)
        return nullptr;
    selectElement(element);
    setNeedsDisplay();
    m_mDownPoint = windowPoint;
    return m_contextMenu;
}

void BRDBookView::contextMenuEvent(QContextMenuEvent *event)
{
    const QPointF windowPoint = window() ? QPointF(mapTo(window(), event->pos())) : QPointF(event->pos());
    if (QMenu *menu = menuForEvent(event->pos(), windowPoint))
        menu->popup(event->globalPos());
    // Accepted even when no menu opened, so that Qt doesn't pass the event on to the parent
    // widget.
    event->accept();
}

void BRDBookView::keyDown(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && isKeyboardControlEnabled()
        && (event->key() == Qt::Key_BracketRight || event->key() == Qt::Key_BracketLeft)) {
        const BRDBookCommand command = event->key() == Qt::Key_BracketRight ? BRDBookCommand::RotateClockwise
                                                                             : BRDBookCommand::RotateCounterClockwise;
        // A bracket key is used up here even when the command is not valid at the moment; it
        // doesn't reach the base class. Autorepeat is passed on because a held key turns in larger
        // steps.
        if (validateCommand(command))
            performCommand(command, event->isAutoRepeat());
        return;
    }
    BRDBookViewCommon::keyDown(event);
}

// ---- Drawing

void BRDBookView::drawRect(QPainter &painter, const QRectF &dirtyRect)
{
    const BRDElementPtr root = rootElement();
    const auto *page = dynamic_cast<const BRDPageElement *>(root.get());
    // 1. and 2. A side is selected on an inner page.
    const bool innerPage = page && !page->isCover();
    // Tried again at paint time, for a root that had no side yet when setRootElement looked for
    // one.
    if (!m_selectedPrintDef)
        selectFirstPrintDef();
    // 3. The scale of the page in the view.
    if (root)
        renderer()->calculateScalingFactorForElement(*root, this, bounds());
    // 4. The binding pictures of the inside cover.
    BRDElementPtr target;
    QRectF targetRect;
    // Both flags can become true only when target is set, so the drawing steps below may
    // dereference target after testing a flag alone.
    bool hasInsideCover = false;
    bool hasCoverOverlay = false;
    BRDBookBindingCalls &calls = bindingCalls();
    if (innerPage && bookPtr()) {
        target = insideCoverBindingTargetForBook(*bookPtr(), false);
        if (target) {
            const BRDElementPtr cover = bookPtr()->coverPageElement();
            // The binding target belongs to the cover page, not to the page shown, so its
            // rectangle is worked out against the cover in the same bounds.
            targetRect = renderer()->drawingRectForElement(*target, cover.get(), bounds());
            hasInsideCover = calls.hasInsideCoverBindingImageForElement(*target, *this);
            hasCoverOverlay = calls.hasOverlayCoverBindingImageForElement(*target, *this);
        }
    }
    // 5. The background colour set for the view.
    if (m_overriddenBackgroundColor.isValid())
        painter.fillRect(dirtyRect, m_overriddenBackgroundColor);
    // 6. The inside cover's binding under the page.
    if (hasInsideCover) {
        // The saved state confines the clip to this step; the page is drawn with the clip the
        // painter came with.
        painter.save();
        painter.setClipRect(dirtyRect);
        calls.drawInsideCoverBindingImageForElement(painter, *target, *this, targetRect, dirtyRect);
        painter.restore();
    }
    // 7. The page.
    m_drawingPage = true;
    BRDBookViewCommon::drawRect(painter, dirtyRect);
    m_drawingPage = false;
    // 8. The cover's binding over the page, or the frames of the sides.
    painter.save();
    // Without antialiasing the one-unit frame lines stay sharp instead of spreading over
    // neighbouring pixels. The restore at the end undoes this.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (hasCoverOverlay) {
        painter.setClipRect(dirtyRect);
        calls.drawOverlayCoverBindingImageForElement(painter, *target, *this, targetRect, dirtyRect);
    } else {
        painter.setPen(QPen(extensions::customerColorTintForKey(kBookViewLegacyPageDefColorKey), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(pageDefRect());
    }
    // 9. The selected side's frame.
    if (innerPage && m_selectedPrintDef) {
        // The overlay branch may have left a clip to the dirty rectangle, which would cut the
        // frame.
        painter.setClipping(false);
        painter.setPen(QPen(QColor::fromRgbF(1.0f, 0.5f, 0.0f), 1.0));
        painter.setBrush(Qt::NoBrush);
        // The frame is drawn one unit inside the side: a side of 100 by 80 gets a frame of 98 by
        // 78.
        painter.drawRect(m_selectedPrintDef->drawingRect().adjusted(1.0, 1.0, -1.0, -1.0));
    }
    painter.restore();
    // 10. Tell the delegate the bounds may have changed.
    if (m_bookDelegate)
        m_bookDelegate->bookViewChangedBounds(*this);
}

// ---- Selected print definition

void BRDBookView::selectPrintDef(const BRDElementPtr &element)
{
    // Null is allowed and clears the selected side. An element of another type is ignored, and the
    // current side stays.
    if (element && element->type() != BRDElement::PrintType)
        return;
    if (m_selectedPrintDef == element)
        return;
    // The old side loses its flag before the new one gets it, so this view flags at most one side
    // at a time.
    if (m_selectedPrintDef)
        m_selectedPrintDef->setSelected(false);
    m_selectedPrintDef = element;
    if (element)
        element->setSelected(true);
    setNeedsDisplay();
}

void BRDBookView::selectFirstPrintDef()
{
    const BRDElementPtr root = rootElement();
    if (!root)
        return;
    const BRDElementList sides = root->childrenWithType(BRDElement::PrintType, false);
    if (!sides.isEmpty())
        selectPrintDef(sides.first());
}

void BRDBookView::selectElementInDef(const BRDElementPtr &element)
{
    if (!element)
        return;
    // Only direct children are looked at, and the first label or picture in child order wins. With
    // neither present the selection doesn't change.
    for (const BRDElementPtr &child : element->children()) {
        if (child->type() == BRDElement::LabelType || child->type() == BRDElement::PictureType) {
            selectElement(child);
            return;
        }
    }
}

BRDElementPtr BRDBookView::opposingPrintDef() const
{
    if (!m_selectedPrintDef || !m_selectedPrintDef->parent())
        return nullptr;
    // Takes the first other print element in child order. With sides A, B and C and B selected,
    // that is A.
    for (const BRDElementPtr &sibling : m_selectedPrintDef->parent()->children())
        if (sibling != m_selectedPrintDef && sibling->type() == BRDElement::PrintType)
            return sibling;
    return nullptr;
}

QRectF BRDBookView::pageDefRect() const
{
    return renderer()->pageDefRect();
}

// ---- Loading indicator

void BRDBookView::startLoadingAnimation()
{
    const QSize size = m_spinner->sizeHint();
    // Centred in the view at its size when loading starts: a spinner 32 wide in a view 400 wide
    // begins at 184. Raising it puts it above the view's other child widgets.
    m_spinner->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    m_spinner->show();
    m_spinner->raise();
    m_spinner->startAnimation();
}

void BRDBookView::stopLoadingAnimation()
{
    m_spinner->stopAnimation();
    m_spinner->hide();
}

void BRDBookView::setModifiedElement(const BRDElementPtr &element)
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    // The first notification is posted for the element and the later one for this view, so
    // observers can listen for either. The element may be null, as performCommand passes whatever
    // is selected after the command has run.
    center->post(BRDElement::WasEditedNotification, element.get(), {{QStringLiteral("Edited"), true}});
    setNeedsDisplay();
    center->post(PageNeedsDisplayNotification, this);
}

// ---- Element commands

BRDBookSelection BRDBookView::bookSelection() const
{
    return {selectedElement(), m_selectedPrintDef, useQuillet()};
}

bool BRDBookView::validateCommand(BRDBookCommand command) const
{
    return bookViewValidateCommand(command, bookSelection());
}

void BRDBookView::performCommand(BRDBookCommand command, bool repeatedKey)
{
    switch (command) {
    case BRDBookCommand::FitFrameAroundImage:
        fitFrameAroundImage();
        break;
    case BRDBookCommand::AddPhotoElement:
        addElementFromMenu(designpasteboard::PictureElementClass, QSizeF(80, 60));
        break;
    case BRDBookCommand::AddTextElement:
        addElementFromMenu(designpasteboard::TextElementClass, QSizeF(80, 20));
        break;
    case BRDBookCommand::ApplyNextLayout:
        if (m_bookDelegate)
            m_bookDelegate->applyNextLayoutToSelectedPrintDef();
        break;
    case BRDBookCommand::ApplyPreviousLayout:
        if (m_bookDelegate)
            m_bookDelegate->applyPreviousLayoutToSelectedPrintDef();
        break;
    case BRDBookCommand::BringToFront:
    case BRDBookCommand::SendToBack:
        moveSelection(command == BRDBookCommand::BringToFront);
        break;
    case BRDBookCommand::Delete:
        deleteSelection();
        break;
    case BRDBookCommand::DeleteElement:
        deleteSelection();
        setNeedsDisplay();
        break;
    case BRDBookCommand::Rotate90DegreesClockwise:
        rotateSelection(90.0);
        break;
    case BRDBookCommand::Rotate90DegreesCounterClockwise:
        rotateSelection(-90.0);
        break;
    case BRDBookCommand::RotateClockwise:
        // A first press turns by 1 degree and each repeat by 5, so a press followed by three
        // repeats turns 16 degrees.
        rotateSelection(repeatedKey ? 5.0 : 1.0);
        break;
    case BRDBookCommand::RotateCounterClockwise:
        rotateSelection(repeatedKey ? -5.0 : -1.0);
        break;
    case BRDBookCommand::ClearContent:
        clearSelectionContent();
        break;
    case BRDBookCommand::ClearEffects:
        applyEffectGroup(BREffectGroup::zeroEffectGroup(), selectedElement());
        break;
    case BRDBookCommand::ClearBackground:
        if (m_bookDelegate && m_bookDelegate->isBookDisplay())
            m_bookDelegate->removeBackground();
        break;
    case BRDBookCommand::ShowPhotoInfo:
        showPhotoInfo();
        break;
    case BRDBookCommand::ToggleInformation:
        toggleInformation();
        break;
    case BRDBookCommand::Other:
        // Returns instead of breaking, so nothing is announced as edited.
        return;
    }
    // The selection is read again here, since a command such as delete or add may have changed it.
    setModifiedElement(selectedElement());
}

void BRDBookView::addElementFromMenu(const QString &className, QSizeF size)
{
    const BRDElementPtr selection = selectedElement();
    const BRDElementPtr side = m_selectedPrintDef;
    QPointF place; // millimetres in the selected side
    const QPointF inView = mapFrom(window(), m_mDownPoint.toPoint());
    const float scale = renderer()->scalingFactor();
    // The click is used only when it lies in the view and the scale can be divided by. A scale
    // that is zero, infinite or not a number falls through to a place derived from the selection,
    // and with no selection the place stays 0, 0.
    if (side && rect().contains(inView.toPoint()) && scale > 0.0f && std::isfinite(scale)) {
        // From view units to millimetres: with the side's corner at 40, 30 and a scale of 2, a
        // click at 140, 90 gives 50, 30.
        place = (inView - side->drawingRect().topLeft()) / double(scale);
    } else if (selection) {
        const QRectF frame = selection->frame();
        // Centre minus half the size is the frame's top left corner, so the new element lands 10
        // to the right of and below the selection. A selection at 20, 30 gives 30, 40; when it
        // lies in a selected side, the subtraction below turns that into 10, 10 from its own
        // corner.
        place = frame.center() - QPointF(frame.width() / 2.0, frame.height() / 2.0) + QPointF(10.0, 10.0);
        if (selection->type() == BRDElement::PrintType)
            place = QPointF(10.0, 10.0);
    }
    // The design view reads the point from the selected element's corner
    // when that element lies inside the side.
    if (selection && side && selection != side)
        place -= selection->frame().topLeft();
    const QVariantMap data{{designpasteboard::ElementClassNameKey, className}, {designpasteboard::ElementSizeKey, bookViewSizeString(size)}};
    createNewElementFromData(data, place, place, true);
}

void BRDBookView::rotateSelection(double degrees)
{
    const BRDElementPtr selection = selectedElement();
    if (!selection)
        return;
    // Angles are held in radians, so 90 degrees adds about 1.571. The sum isn't wrapped here: a
    // quarter turn from 270 degrees passes a full turn to setAngle, not zero.
    selection->setAngle(float(selection->angle() + degrees * std::numbers::pi / 180.0));
    selection->setEdited(true);
}

void BRDBookView::moveSelection(bool toFront)
{
    const BRDElementPtr selection = selectedElement();
    const BRDElementPtr side = m_selectedPrintDef;
    // Only a direct child of the selected side is moved, because the indexes below count that
    // side's children.
    if (!selection || !side || selection->parent() != side.get())
        return;
    if (toFront) {
        // The last index is the front. Moving an element doesn't change the number of children, so
        // with four of them it is 3.
        side->setIndexOfChild(selection, side->numberOfChildren() - 1);
    } else {
        // Right above the background: the index counts after the element has left its place.
        const BRDPhotoElementPtr background = side->backgroundPhotoElement();
        const int backgroundIndex = background ? side->indexOfElement(background.get()) : -1;
        int index = 0;
        // An element below the background shifts it down by one when it leaves. In A, background,
        // B, moving A uses index 1 and gives background, A, B. In background, A, B, moving B also
        // uses 1 and gives background, B, A. Without a background the element goes to index 0.
        if (backgroundIndex >= 0)
            index = side->indexOfElement(selection.get()) < backgroundIndex ? backgroundIndex : backgroundIndex + 1;
        side->setIndexOfChild(selection, index);
    }
    selection->setEdited(true);
}

void BRDBookView::clearSelectionContent()
{
    const BRDElementPtr selection = selectedElement();
    if (!selection)
        return;
    const std::shared_ptr<BRProduct> product = currentProduct();
    const QString productPath = product ? product->productIDPath() : QString();
    // The uses must be given up before clearContent, since the keys are built from the image paths
    // that the photo elements still hold. Photos without a path are passed over.
    for (const BRDPhotoElementPtr &photo : selection->allPhotoElements())
        if (!photo->imagePath().isEmpty())
            LMImageUseTracker::sharedTracker()->unuseForKey(
                LMImageUseTracker::keyForProduct(productPath, photo->imagePath()));
    selection->clearContent();
    selection->setEdited(true);
}
