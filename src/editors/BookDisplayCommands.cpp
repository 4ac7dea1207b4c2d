// What the photo book editor does while a book is open: the spread shown
// with its label, paging, page moves from the page list, the variant and so
// the page count, the automatic layout switch, pictures from the browser,
// the cut-area display and the entries to the side panel.
#include "editors/BookDisplay.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMSplitView.h"
#include "core/BRPreferences.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "editors/BRBookPageMover.h"
#include "editors/BRBookPreview.h"
#include "editors/BRDBookView.h"
#include "editors/BRSpreadCommands.h"
#include "editors/BookDisplayWindow.h"
#include "editors/BookSidePanel.h"
#include "editors/LMBookPageLabel.h"
#include "editors/LMBookPageLimit.h"
#include "editors/LMBookTextSheet.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/BRImage.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/LMAutoFillController.h"
#include "layouts/LMQuilletChoosers.h"
#include "model/product/BRProductBookAdapter.h"
#include "platform/NotificationCenter.h"
#include "prints/LMProductInfoWindowController.h"
#include "renderer/BRRenderer.h"

namespace {
const QString kBackgroundColorChanged = QStringLiteral("BRBackgroundColorChangedNotification");
const QString kWhiteKey = QStringLiteral("white");
const QString kImagePathKey = QStringLiteral("ImagePath");
// These titles are keys: zarnPageButtonTitle() passes them through LMLocalizedString before they
// reach the layout button.
const QString kAutoLayoutTitle = QStringLiteral("auto-layout");
const QString kFreeLayoutTitle = QStringLiteral("free-layout");
const QString kShowCutAreas = QStringLiteral("showCutAreasMenuItem");
const QString kHideCutAreas = QStringLiteral("hideCutAreasMenuItem");
const QString kCutAreaHint = QStringLiteral("Red lines show where cut will occur");
// validateMenuItem() compares the menu command's name with these two strings, so they have to stay
// equal to the names the menu hands over.
const QString kSplitCommand = QStringLiteral("splitDoublePage");
const QString kCombineCommand = QStringLiteral("combineToDoublePage");
constexpr int kEffectsItemTag = 1;

// openStylesDrawerAtIndex() takes these values as plain integers, so renumbering them changes
// which tab a caller opens.
enum StylesTab { BackgroundsTab = 0, EffectsTab = 1, LayoutsTab = 2, NewElementsTab = 3 };

// The side to select when a spread is reached going forward: the left one, or the double-sided
// element where the spread has no left side. A null page gives null.
BRDElementPtr leftOrDoubleSide(const BRDPageElementPtr &page)
{
    if (!page)
        return nullptr;
    const BRDPrintElementPtr left = page->leftPrintElement();
    return left ? left : page->doubleSidedPrintElement();
}

// The counterpart for going backward: the right side comes first, then the double-sided element.
BRDElementPtr rightOrDoubleSide(const BRDPageElementPtr &page)
{
    if (!page)
        return nullptr;
    const BRDPrintElementPtr right = page->rightPrintElement();
    return right ? right : page->doubleSidedPrintElement();
}

// A path stays a path; an image record gives its "ImagePath", an image its path.
QVariant pictureOf(const QVariant &entry)
{
    // A record without the "ImagePath" key gives an invalid QVariant, which still takes its place
    // in the caller's list.
    if (entry.typeId() == QMetaType::QVariantMap)
        return entry.toMap().value(kImagePathKey);
    if (entry.canConvert<std::shared_ptr<BRImage>>()) {
        // A null image pointer falls through, and the entry is returned as it came.
        if (const auto image = entry.value<std::shared_ptr<BRImage>>())
            return image->path();
    }
    return entry;
}
} // namespace

void BookDisplay::observeEditorNotifications()
{
    NotificationCenter *centre = NotificationCenter::defaultCenter();
    centre->addObserver(this, BRBookPreview::DidEndNotification,
                        [this](const Notification &note) { previewDidEnd(note); });
    centre->addObserver(this, kBackgroundColorChanged, [this](const Notification &note) {
        // The notification carries a single grey level that is used for all three channels: 0 is
        // black, 0.5 a mid grey and 1 white. Without the key the colours stay as they are.
        const QVariant white = note.userInfo.value(kWhiteKey);
        if (white.isValid())
            changedBackgroundColor(QColor::fromRgbF(white.toFloat(), white.toFloat(), white.toFloat()));
    });
}

// ---- The spread shown

void BookDisplay::BR_showCurrentBookPage()
{
    if (!m_book)
        return;
    BookDisplayWindow &w = *m_window;
    // 1. The side panel follows the page.
    m_sidePanel->updateView();
    // 2. A page within the book.
    m_showingIndex = std::clamp(m_showingIndex, 0, int(m_book->pages().size()) - 1);
    // The index has just been clamped and stored back, so callers may set m_showingIndex first and
    // let this method correct it. With 24 pages, an index of 30 shows page 23.
    const BRDPageElementPtr page = m_book->pageAtIndex(m_showingIndex);
    // 3. Show it.
    w.mDesignView->setRootElement(page);
    // 4. Automatic layout only on inner pages that allow it.
    m_quilletAvailable = m_showingIndex > 0 && page && !page->isCover() && !page->isFixedLayout();
    // The view's flag combines what this page allows with the stored preference. The preference
    // itself is not touched, so turning from the cover to an inner page brings automatic layout
    // back if the user had it on.
    w.mDesignView->setUseQuillet(m_quilletAvailable
                                 && BRPreferences::preferences()->keyValue(DesignerViewUsesQuilletKey).toBool());
    // The title is worked out by useQuillet(), which reads both m_quilletAvailable and the view's
    // flag. Setting the text before those two would show the previous page's state.
    w.mLayoutButton->setText(zarnPageButtonTitle());
    // 5. Nothing selected; the list follows.
    w.mDesignView->selectElement(nullptr);
    // The element selection has just been cleared, so a caller that wants something selected on
    // the new page has to select it after this method returns.
    w.mDesignView->update();
    w.mBookListView->selectPageAtIndex(m_showingIndex);
    w.mBookListView->update();
    // 6. The page's number.
    w.mPageNumberDisplay->setText(
        LMBookPageLabel::labelForIndex(LMBookPageLabel::numberingOfBook(*m_book), m_showingIndex));
}

void BookDisplay::showNextPage()
{
    if (!m_book)
        return;
    // On the last page the index stays, but the page is still shown again and its first side
    // selected.
    if (m_showingIndex < int(m_book->pages().size()) - 1)
        ++m_showingIndex;
    BR_showCurrentBookPage();
    m_window->mDesignView->selectPrintDef(leftOrDoubleSide(m_book->pageAtIndex(m_showingIndex)));
}

void BookDisplay::showPreviousPage()
{
    if (!m_book)
        return;
    if (m_showingIndex > 0)
        --m_showingIndex;
    BR_showCurrentBookPage();
    // Paging back selects the right side, the one next to the spread just left: going from index 3
    // to 2 selects the right side of 2, while going from 2 to 3 selects the left side of 3.
    m_window->mDesignView->selectPrintDef(rightOrDoubleSide(m_book->pageAtIndex(m_showingIndex)));
}

void BookDisplay::showBookPreview()
{
    // The preview starts at the spread being edited; previewDidEnd() later takes over the page it
    // ended on.
    if (m_book)
        BRBookPreview::preview()->runPreviewForBook(m_book, m_showingIndex);
}

void BookDisplay::previewDidEnd(const Notification &notification)
{
    // A preview left with the editor, or ending without a book, has no spread to return to.
    if (!m_book || m_deactivating)
        return;
    const int count = int(m_book->pages().size());
    // A notification without a page index reads as 0 and so leads to the first page.
    int index = notification.userInfo.value(BRBookPreview::PageIndexKey).toInt();
    // An index one past the last page leads to page 1, while larger ones are clamped to the last
    // page. With 20 pages, 20 shows page 1 and 25 shows page 19.
    if (index == count)
        index = 1;
    m_showingIndex = std::clamp(index, 0, count - 1);
    BR_showCurrentBookPage();
    m_window->mDesignView->selectPrintDef(leftOrDoubleSide(m_book->pageAtIndex(m_showingIndex)));
}

// ---- Page list callbacks

void BookDisplay::bookListViewSelectedPageAtIndex(int index, bool right)
{
    if (!m_book)
        return;
    // A click on the page already shown skips the full redisplay and only changes the selected
    // side below.
    if (index != m_showingIndex) {
        m_showingIndex = index;
        BR_showCurrentBookPage();
    }
    // Uses the member, not the parameter, because showing the page may have clamped the index.
    const BRDPageElementPtr page = m_book->pageAtIndex(m_showingIndex);
    m_window->mDesignView->selectPrintDef(right ? rightOrDoubleSide(page) : leftOrDoubleSide(page));
    m_window->mDesignView->update();
}

bool BookDisplay::bookListViewMovePageAt(int source, int destination, bool doubleSided)
{
    // A page dropped on itself counts as done and does not mark the book as modified.
    if (source == destination)
        return true;
    if (doubleSided)
        return bookListViewMovePrintDefOfPage(source, BRBookPageMover::DoubleSidedPosition, destination, false);
    // A page with two sides moves in two steps whose order depends on the direction: from 2 to 5
    // the right side goes first, from 5 to 2 the left one. The second step runs only if the first
    // succeeded.
    if (source < destination)
        return bookListViewMovePrintDefOfPage(source, BRBookPageMover::RightPosition, destination, true)
               && bookListViewMovePrintDefOfPage(source, BRBookPageMover::LeftPosition, destination, false);
    return bookListViewMovePrintDefOfPage(source, BRBookPageMover::LeftPosition, destination, false)
           && bookListViewMovePrintDefOfPage(source, BRBookPageMover::RightPosition, destination, true);
}

bool BookDisplay::bookListViewMovePrintDefOfPage(int page, int pagePosition, int destination, bool rightSided)
{
    // 1. to 3. Only a side that may move, to a page that exists.
    if (!m_book || destination < 0 || destination >= m_book->pages().size()
        || !BRBookPageMover::canMove(*m_book, page, pagePosition))
        return false;
    BookDisplayWindow &w = *m_window;
    // 4. Nothing stays selected.
    w.mDesignView->selectElement(nullptr);
    // The selection is dropped before the move, so neither view goes on pointing at a side while
    // the mover changes the pages. The checks come earlier still, so a refused move leaves the
    // selection alone.
    w.mDesignView->selectPrintDef(nullptr);
    w.mBookListView->selectElement(nullptr);
    // 5. to 7. Move the side.
    BRBookPageMover::move(*m_book, page, pagePosition, destination, rightSided);
    // Reached only after the checks have passed, so a refused move does not mark the book as
    // modified.
    m_book->setIsModified(true);
    // 8. Show and select the moved side.
    const BRDPrintElementPtr target = BRBookPageMover::targetOfMove(*m_book, destination, rightSided);
    // Showing the destination clears the element selection, which is why the moved side is
    // selected afterwards and not before.
    m_showingIndex = destination;
    BR_showCurrentBookPage();
    w.mDesignView->selectElement(target);
    w.mDesignView->selectPrintDef(target);
    w.mBookListView->selectElement(target);
    w.mBookListView->selectPageAtIndex(destination);
    w.mDesignView->update();
    w.mBookListView->setNeedsDisplay();
    return true;
}

// ---- Variant and page count

bool BookDisplay::optionsViewShouldChangeToProduct(BRProductOptionsView &, const BRProductPtr &product)
{
    if (!m_book || !product)
        return false;
    // 1. to 3. Ask before pages with content would be dropped.
    const int printed = m_book->printPagesCount();
    // With 30 printed pages and a maximum of 24, the question comes up only if something from page
    // 24 on holds content; empty surplus pages go without asking.
    const int maximum = LMBookPageLimit::maximumPagesOfProduct(*product);
    // A variant without a page count leaves the book's pages as they are: nothing to ask about.
    if (maximum > 0 && printed > maximum && LMBookPageLimit::pagesHoldContentFrom(*m_book, maximum)) {
        // The same text serves as the title and as the confirming button. Any answer other than
        // that button counts as a cancel and leaves the book and the current product unchanged.
        const QString deletePages = LMLocalizedString(LMBookPageLimit::DeletePagesKey);
        if (LMRunAlertPanel(deletePages, LMBookPageLimit::DeletePagesMessageKey, deletePages,
                            LMLocalizedString(QStringLiteral("Cancel")))
            != LMAlertDefaultReturn) {
            // The popups go back to the variant the book keeps.
            m_window->mBookOptionsView->setSelectedProduct(m_currentProduct);
            return false;
        }
    }
    // The switch is complete when this returns, so the false below does not mean that the choice
    // was refused.
    switchToProduct(product);
    return false;
}

// Needs a book and a product, both of which the option popups' handler has checked. The steps
// build on each other: the book takes the product, the pages are laid out, and only then are the
// popups, title and spread refreshed.
void BookDisplay::switchToProduct(const BRProductPtr &product)
{
    BookDisplayWindow &w = *m_window;
    // 4. The book takes the new product.
    BookBindingImagesController::sharedController()->flushImageCache();
    // Provisional: once the book has taken the product, step 6 replaces this with the product the
    // book reports, if it reports one.
    m_currentProduct = product;
    m_book->setProduct(BRProductBookAdapter::adapterForProduct(product));
    m_book->setIsModified(true);
    // Both views are handed the same book again, now with its new product.
    w.mDesignView->setBook(m_book);
    w.mBookListView->setBook(m_book);
    // 5. Lay the pages out anew when automatic layout is on.
    if (BRPreferences::preferences()->keyValue(DesignerViewUsesQuilletKey).toBool()) {
        // Automatic layout is switched off before it is switched on, so that pages which already
        // had it go through the change as well.
        m_book->disableQuilletOnAllPages();
        m_book->enableQuilletOnAllPages(false);
    }
    // 6. Show the product the book settled on.
    if (const BRProductPtr configured = BRProductBookAdapter::productOf(m_book->product()))
        m_currentProduct = configured;
    // The popups and the title both show m_currentProduct, so they are refreshed only after it has
    // its final value.
    w.mBookOptionsView->setSelectedProduct(m_currentProduct);
    BR_updateDetailViewForCurrentProduct();
    // If the new product leaves the book with fewer pages, the clamp in this call brings the index
    // back into range: index 29 becomes 23 when 24 pages remain.
    BR_showCurrentBookPage();
    w.mBookListView->setNeedsDisplay();
}

// ---- Automatic layout

bool BookDisplay::useQuillet() const
{
    // Tells whether automatic layout acts on the spread shown, not whether the user prefers it: on
    // the cover this is false even with the preference on.
    return m_quilletAvailable && m_window->mDesignView->useQuillet();
}

QString BookDisplay::zarnPageButtonTitle() const
{
    return LMLocalizedString(useQuillet() ? kAutoLayoutTitle : kFreeLayoutTitle);
}

void BookDisplay::setUseQuillet(bool use)
{
    BookDisplayWindow &w = *m_window;
    // The choice is stored even when the current page cannot use it. The view's flag stays off
    // there, and BR_showCurrentBookPage() applies the preference on the next page that allows it.
    BRPreferences::preferences()->setValue(use, DesignerViewUsesQuilletKey);
    w.mDesignView->setUseQuillet(use && m_quilletAvailable);
    w.mBookListView->selectElement(nullptr);
    w.mDesignView->selectElement(nullptr);
    w.mDesignView->selectPrintDef(nullptr);
    if (m_book) {
        // The switch reaches the whole book, not just the spread on screen.
        if (use)
            m_book->enableQuilletOnAllPages(false);
        else
            m_book->disableQuilletOnAllPages();
    }
    // Has to follow the change of the view's flag, from which the title is derived.
    w.mLayoutButton->setText(zarnPageButtonTitle());
    w.mDesignView->update();
    w.mBookListView->setNeedsDisplay();
}

void BookDisplay::applyNextLayoutToSelectedPrintDef()
{
    Zarn_applyLayoutToSelectedPrintDef(1);
}

void BookDisplay::applyPreviousLayoutToSelectedPrintDef()
{
    Zarn_applyLayoutToSelectedPrintDef(-1);
}

void BookDisplay::Zarn_applyLayoutToSelectedPrintDef(int step)
{
    BRDBookView &view = *m_window->mDesignView;
    const BRDElementPtr side = view.selectedPrintDef();
    // Stepping through layouts works only with automatic layout on and a side selected; otherwise
    // nothing is stored.
    if (!view.useQuillet() || !side)
        return;
    QuilletController &chooser = quilletControllerForPrintDef(side);
    // Layouts are stepped by index, counted from the one applied to this side: with 3 applied,
    // next stores 4 and previous stores 2.
    chooser.saveAppliedLayout(chooser.appliedLayoutForTarget(side) + step, side);
    std::optional<QList<BRDPhotoElementPtr>> none;
    // Goes through the same delegate call as added pictures, with an empty list and no drop point.
    // The new index has to be saved before it.
    shouldAddImages(view, {}, QPointF(), side, none);
}

bool BookDisplay::isShowingZarnpageGUI() const
{
    // isHidden() reports a widget's own state and not that of its ancestors, so the answer stays
    // the same while the whole window is hidden.
    return m_window->mZarnpageView->parentWidget() && m_window->mPageBackgroundView->isHidden()
           && !m_window->mZarnpageView->isHidden();
}

void BookDisplay::Zarn_showZarnpageGUI(bool show)
{
    // Asking for the state already on screen does nothing, so the swap below can rely on one pane
    // replacing the other.
    if (show == isShowingZarnpageGUI())
        return;
    BookDisplayWindow &w = *m_window;
    QWidget *from = show ? static_cast<QWidget *>(w.mPageBackgroundView) : w.mZarnpageView;
    QWidget *to = show ? static_cast<QWidget *>(w.mZarnpageView) : w.mPageBackgroundView;
    // replaceWidget() hands back the layout item of the replaced widget, which the caller then
    // owns. Deleting the item frees only that; the widget lives on and can be swapped back in
    // later.
    if (QWidget *superview = from->parentWidget(); superview && superview->layout())
        delete superview->layout()->replaceWidget(from, to);
    // Where no layout manages the panes, this alone puts the new pane in the old one's place.
    to->setGeometry(from->geometry());
    from->hide();
    to->show();
}

// ---- Pictures from the browser

void BookDisplay::addImagesWithAttributesToBook(const QVariantList &images)
{
    if (!m_book || images.isEmpty())
        return;
    BRDBookView &view = *m_window->mDesignView;
    // 1. The pictures of the entries.
    QVariantList pictures;
    for (const QVariant &entry : images)
        pictures << pictureOf(entry);
    // 2. The selection, or the first side.
    BRDElementPtr target = view.selectedElement();
    // The target is searched from the most specific to the least: the selected element, then the
    // selected side, then the book view's first side.
    if (!target)
        target = view.selectedPrintDef();
    if (!target) {
        view.selectFirstPrintDef();
        target = view.selectedPrintDef();
    }
    if (!target)
        LMLogException("Failed to get selected print def");
    // 3. A picture dropped on a frame goes into that frame.
    const bool intoFrame = target && target->type() == BRDElement::PictureType;
    // The view's setting is remembered before it is changed, because it is switched off only while
    // a picture goes into a chosen frame and is put back right after. The stored preference is not
    // involved.
    const bool automatic = view.useQuillet();
    if (intoFrame)
        view.setUseQuillet(false);
    view.addImages(pictures, target);
    if (intoFrame)
        view.setUseQuillet(automatic);
    // 4. Automatic layout leaves no previews behind.
    if (view.useQuillet()) {
        // Runs after the setting has been put back, so it also applies to a picture that went into
        // a single frame.
        view.removeAllPreviewsOnPrintDef(view.selectedPrintDef());
        view.selectElement(view.selectedPrintDef());
    }
    // 5. Redraw the view and the list.
    view.update();
    if (pictures.size() == 1)
        m_window->mBookListView->invalidateCurrent();
    m_window->mBookListView->setNeedsDisplay();
}

// ---- Cut areas

bool BookDisplay::hasVisibleCutAreas() const
{
    // The renderer of the spread editor holds the only state asked here; the hint label and the
    // menu title are both derived from it.
    return m_window->mDesignView->renderer()->drawsCutAreas();
}

void BookDisplay::toggleBookCutAreas(QAction *sender)
{
    BRRenderer *renderer = m_window->mDesignView->renderer();
    renderer->setDrawsCutAreas(!renderer->drawsCutAreas());
    m_window->mDesignView->update();
    m_window->mBookListView->setNeedsDisplay();
    // Follows the switch in the renderer, since the label reads the new state from there.
    updateCutAreaInfoLabel();
    // The title names what the next click will do: "hide" while the lines are drawn, "show" while
    // they are not.
    if (sender)
        sender->setText(LMLocalizedString(hasVisibleCutAreas() ? kHideCutAreas : kShowCutAreas));
}

void BookDisplay::updateCutAreaInfoLabel()
{
    QLabel *label = m_window->mCutAreaInfoLabel;
    label->setText(QStringLiteral("<<< %1 >>>").arg(LMLocalizedString(kCutAreaHint)));
    // The hint explains the red lines; without them it has nothing to say.
    label->setVisible(hasVisibleCutAreas());
}

// ---- Side panel and other entries

void BookDisplay::openStylesDrawerAtIndex(int index)
{
    // A height of 0 means the pane is collapsed. Only then is it opened, to 141 pixels at its
    // present width, so a pane that is already open keeps its height.
    if (m_window->mTopView->height() == 0)
        m_window->mSplitter->resizeForTop(QSize(m_window->mTopView->width(), SidePanelMaximumHeight), true);
    switch (index) {
    case BackgroundsTab:
        m_sidePanel->selectBackgroundsTab();
        break;
    case EffectsTab:
        m_sidePanel->selectEffectsTab();
        break;
    case LayoutsTab:
        m_sidePanel->selectLayoutsTab();
        break;
    case NewElementsTab:
        m_sidePanel->selectNewElementsTab();
        break;
    default:
        break;
    }
}

void BookDisplay::showStylesDrawer()
{
    // Shares the handler of a double click on the divider, so both ways of reaching the panel
    // behave alike.
    splitViewClickedDividerDouble(m_window->mSplitter, true);
}

void BookDisplay::autoFill()
{
    if (m_book)
        autoFillController().autoFillPhotoBookWithBookDisplay(*this);
}

void BookDisplay::showBookInfo()
{
    LMProductInfoWindowController::sharedInfo()->showWindowForProduct(m_currentProduct);
}

void BookDisplay::showProductInfo(LMResizableTitleView *)
{
    showBookInfo();
}

void BookDisplay::changedBackgroundColor(const QColor &colour)
{
    // The spread editor and the splitter around it take the same colour, so no edge shows between
    // them.
    m_window->mDesignView->setBackgroundColor(colour);
    m_window->mSplitter->setBackgroundColor(colour);
    m_window->mDesignView->update();
    m_window->mSplitter->update();
}

void BookDisplay::setKeyViewForAfterLast(QWidget *view)
{
    // The Tab key moves from the order button, the last stop of this editor, to the given widget.
    if (view)
        QWidget::setTabOrder(m_window->mOrderButton, view);
}

void BookDisplay::menuNeedsUpdate(QMenu *menu)
{
    if (!menu || BRPreferences::preferences()->bundleBoolValue(ContainsEffectsKey))
        return;
    for (QAction *item : menu->actions()) {
        // An item without data reads as 0 and so is not mistaken for the effects entry. Separators
        // are passed over even if they carry the tag.
        if (item->data().toInt() == kEffectsItemTag && !item->isSeparator()) {
            LMLogDebug("we remove the effects menu item");
            // removeAction() only detaches the item from the menu, so it is deleted separately.
            // The method then returns, as one entry is all it removes.
            menu->removeAction(item);
            delete item;
            return;
        }
    }
}

bool BookDisplay::validateMenuItem(const QString &action) const
{
    // Without a book the two spread commands are refused before the spread is looked at; all other
    // commands stay enabled even then.
    if (!m_book && (action == kSplitCommand || action == kCombineCommand))
        return false;
    BRSpreadCommands spread(*m_window->mDesignView, m_window->mBookListView);
    if (action == kSplitCommand)
        return spread.canSplitDoublePage();
    if (action == kCombineCommand)
        return spread.canCombineToDoublePage();
    return true;
}

void BookDisplay::combineToDoublePage()
{
    BRSpreadCommands spread(*m_window->mDesignView, m_window->mBookListView);
    // Repeats the test used for the menu item, so a call that does not come through the menu
    // changes nothing either when the spread cannot be combined.
    if (!m_book || !spread.canCombineToDoublePage())
        return;
    spread.combineToDoublePage();
    m_book->setIsModified(true);
}

void BookDisplay::splitDoublePage()
{
    BRSpreadCommands spread(*m_window->mDesignView, m_window->mBookListView);
    if (!m_book || !spread.canSplitDoublePage())
        return;
    spread.splitDoublePage();
    // Set only once the split has been carried out, so a refused command does not mark the book as
    // modified.
    m_book->setIsModified(true);
}

LMBookTextSheet &BookDisplay::textSheet()
{
    // The pointer is a QPointer and turns null if the sheet is destroyed elsewhere, for example
    // along with a parent widget; the next call then makes a new one.
    if (!m_textSheet)
        m_textSheet = new LMBookTextSheet(m_window->mDesignView->window(), m_window->mDesignView);
    return *m_textSheet;
}
