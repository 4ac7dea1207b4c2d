// The display modes of the main window and the switching between categories,
// the editors and the cart.
#include "app/AppController.h"
#include "editors/LMProductEditor.h"

#include <QTimer>

#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/protocol/LMProductModel.h"
#include "app/AppControllerSupport.h"
#include "app/LMCategoryButtons.h"
#include "app/LMMainWindow.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/LMButtonsController.h"
#include "core/BRPrefsKeys.h"
#include "platform/Error.h"
#include "prints/ListDisplay.h"

using namespace appsupport;

namespace {
const QString CartName = QStringLiteral("Cart");
const QString ShoppingCartName = QStringLiteral("ShoppingCart");
const QString PhotoBooksName = QStringLiteral("PhotoBooks");
const QString TestFontSheetKey = QStringLiteral("TestFontSheet");
// A sender carrying this tag stands for the cart whatever its title says;
// changeProductCategoryFromSender compares against it.
constexpr int CartSenderTag = 6;
// In editor modes the small grids zoom between 15 and 40 and start at 30; setupViewsForDisplayMode
// hands the three numbers over in the order minimum, maximum, current.
constexpr double EditorZoomMinimum = 15.0;
constexpr double EditorZoomMaximum = 40.0;
constexpr double EditorZoomCurrent = 30.0;
constexpr int FocusDelayMs = 100;

int categoryKind(const QString &name)
{
    return LMProductModelExtensions::categoryOfProduct(name);
}
} // namespace

// --- Entering editors ---

void AppController::showPhotoBookDesigner()
{
    // The panes are switched first and the product is activated second, so the book screen's views
    // are already in place when it receives the selected root product.
    BR_loadPhotoBookView();
    if (m_screens.bookDisplay)
        m_screens.bookDisplay->activateForProduct(m_screens.productDisplay->selectedRootProductInListView());
}

void AppController::showPhotoBookDesignerWithImages(const QVariantList &images)
{
    BR_loadPhotoBookView();
    if (m_screens.bookDisplay)
        m_screens.bookDisplay->activateForProductWithImages(m_screens.productDisplay->selectedRootProductInListView(),
                                                            images);
}

void AppController::showProductDesigner()
{
    setupProductEditorView();
}

void AppController::showCalendarDesigner()
{
    setupCalendarEditorView();
}

void AppController::setupProductEditorView()
{
    setupViewsForDisplayMode(ProductEditor);
}

void AppController::setupCalendarEditorView()
{
    // The product screen picks the final mode from the calendar request, so the mode set here need
    // not be CalendarEditor itself.
    setupViewsForDisplayMode(m_screens.productDisplay->editModeForDesignerMode(CalendarEditor));
}

void AppController::BR_loadPhotoBookView()
{
    // The photo book editor takes the panes back from the second product editor.
    if (m_productEditorShown) {
        // The flag has to fall before setupViewsForDisplayMode runs. Both editors share the
        // BookEditor mode, and with the flag still up that method would leave the centre and right
        // panes without the book screen's views.
        m_productEditorShown = false;
        m_productEditor->deactivate();
    }
    setupViewsForDisplayMode(BookEditor);
}

void AppController::BR_preparePhotoBookViewWithProduct(const BRProductPtr &product)
{
    // Only activates the product; display mode and panes stay as they are, unlike in
    // showPhotoBookDesigner.
    if (m_screens.bookDisplay)
        m_screens.bookDisplay->activateForProduct(product);
}

// Records the mode and refreshes the menu, nothing more. Moving views is the caller's job, and
// currentMainView reads the mode, so it must agree with the view that is really in front.
void AppController::setDisplayMode(int mode)
{
    m_displayMode = mode;
    updateScreenMenus();
}

void AppController::updateScreenMenus()
{
    // The product menu acts on the prints screen's selected format: it is
    // offered only while that screen is in front.
    if (m_productMenuItem)
        m_productMenuItem->setVisible(m_displayMode == Browsing && !m_screens.printsDisplay->isHidden());
}

// Brings the window from browsing into an editor mode; revertDesignerViewsToCategory undoes it.
// Until then m_imageView and m_eventsView point at the small grids, so code that goes through
// these pointers reaches the grids beside the editor. m_bookSourceContainer is null when the
// source browser brings its own designer pane, as buildMainWindow explains.
void AppController::setupViewsForDisplayMode(int mode)
{
    // 1. Hide the browsing views.
    m_imagesContainerView->hide();
    m_iPhotoContainerView->hide();
    // The pane is emptied here for all modes, because the second product editor's branch in step 6
    // puts nothing into it.
    removeRightPaneViews();
    // 2. The small grids take the display settings.
    setDisplayMode(mode);
    BR_applyPrefsToImageView(m_screens.smallImageView.get());
    BR_applyPrefsToImageView(m_screens.smallEventsView.get());
    // 3. The pictures beside the editor.
    m_bookImagesContainerView->show();
    // 4. The small grids are the grids now, with the editor's zoom.
    m_imageView = m_screens.smallImageView.get();
    m_eventsView = m_screens.smallEventsView.get();
    // The range goes through the pointers just switched, so the large browsing grids keep their
    // own zoom.
    m_imageView->setSliderRange(EditorZoomMinimum, EditorZoomMaximum, EditorZoomCurrent);
    m_eventsView->setSliderRange(EditorZoomMinimum, EditorZoomMaximum, EditorZoomCurrent);
    // 5. The source list beside the editor.
    m_screens.imageDisplay->displayOutlineViewInView(m_bookSourceContainer);
    // Called by hand after the grid pointers have moved, so that the current selection is handled
    // with the small grids as the current ones.
    m_screens.imageDisplay->outlineViewSelectionDidChange();
    m_imageView->setNeedsDisplay();
    m_eventsView->setNeedsDisplay();
    m_imageView->view()->setFocus();
    // One link of the keyboard loop: from the category buttons to the picture grid. The editor's
    // screen adds the link back to the buttons in step 6.
    m_buttonsView->setKeyViewForAfterLast(m_imageView->view());
    // 6. The editors' own views take the places of the grids and the list.
    QWidget *firstButton = m_buttonsView;
    // showEditorForProduct raises m_productEditorShown before it calls this method, and that flag
    // alone separates the two editors that share BookEditor.
    if (mode == BookEditor && m_productEditorShown) {
        // The second product editor fills the panes itself, behind its loading screen.
    } else if (mode == BookEditor) {
        if (m_screens.bookDisplay) {
            showInCentrePane(m_screens.bookDisplay->view());
            showInRightPane(m_screens.bookDisplay->sidePanelView());
            m_screens.bookDisplay->setKeyViewForAfterLast(firstButton);
        }
    } else {
        if (mode == ProductEditor) {
            // This mode does without the centre pane, so the whole pane is hidden and the editor
            // sits on the right. Leaving the mode must call showView for the same pane, or the
            // browsing grids would stay out of sight.
            m_splitView->hideView(m_mainCenterView);
            showInRightPane(m_screens.productDisplay->editorView());
        } else {
            // The remaining modes, calendars among them, use both panes: the page in the centre
            // and its side panel on the right.
            showInCentrePane(m_screens.productDisplay->editorView());
            showInRightPane(m_screens.productDisplay->editorSidePanelView());
        }
        m_screens.productDisplay->setKeyViewForAfterLast(firstButton);
    }
    // 7. No event strip; the panes fit the editor.
    m_eventDetailsView->hide();
    resizeSplitterForCategoryWithName(QString(), false);
}

// --- Leaving editors ---

bool AppController::bookEditorHasUnsavedChanges() const
{
    return m_displayMode == BookEditor && m_screens.bookDisplay && m_screens.bookDisplay->bookIsModified();
}

// Returns false when the user stays in the editor, and in that case no view, mode or grid pointer
// has been touched. Returns true once the window is back in browsing views. A productName that is
// not empty wins over the category number, except for the cart and for a closing window.
bool AppController::revertDesignerViewsToCategory(int category, const QString &productName)
{
    // 1. Unsaved book changes are saved, dropped or kept by the user's answer.
    if (bookEditorHasUnsavedChanges()) {
        // Save is the default answer and Cancel the other one. Don't Save matches neither test
        // below, so it falls through and leaves the editor with the changes dropped.
        const int answer = runAlert(localized(QStringLiteral("Save Photobook")),
                                    localized(QStringLiteral("If you leave the photobook designer without saving, your changes will be lost.")),
                                    localized(QStringLiteral("Save")), localized(QStringLiteral("Don't Save")),
                                    localized(QStringLiteral("Cancel")));
        if (answer == LMAlertOtherReturn)
            return false;
        if (answer == LMAlertDefaultReturn) {
            Error error;
            if (!m_screens.bookDisplay->bookPath().isEmpty())
                m_screens.bookDisplay->saveBookWithError(&error);
            else
                savePhotoBookAsWithError(&error);
            // The book's own modified state decides, not the error. A save that ends without an
            // error but leaves the book modified therefore keeps the editor open without an alert.
            if (m_screens.bookDisplay->bookIsModified()) {
                if (!error.isNull())
                    presentError(error);
                return false;
            }
        }
    }
    // 2. Back to browsing.
    const int previousMode = m_displayMode;
    // previousMode had to be read before this line overwrites the mode. Browsing must also be set
    // before changeProductCategory is called below, since in an editor mode that method would call
    // back into this one.
    setDisplayMode(Browsing);
    m_eventDetailsView->hide();
    m_bookImagesContainerView->hide();
    // 3. Leave the editor that was open.
    if (previousMode == BookEditor && m_productEditorShown) {
        // BookEditor may mean either editor, so the flag is tested first and only the editor that
        // was really open is deactivated.
        m_productEditorShown = false;
        m_productEditor->deactivate();
    } else if (previousMode == BookEditor && m_screens.bookDisplay) {
        m_screens.bookDisplay->deactivate();
    }
    else if (previousMode == ProductEditor)
        m_splitView->showView(m_mainCenterView);
    removeRightPaneViews();
    // Null takes the editor's view out of the centre pane. The browsing grids' container was
    // merely hidden and still belongs to the pane, so showing it again is enough.
    showInCentrePane(nullptr);
    // 4. The large grids are the grids again.
    m_imageView = m_screens.bigImageView.get();
    // From here on the pointers mean the large grids, and the preference calls further down apply
    // to those.
    m_eventsView = m_screens.bigEventsView.get();
    // 5. A closing window needs no category.
    if (m_mainWindowShouldClose) {
        // The list goes back to its browsing place, but no category is chosen, so neither a
        // product list nor the cart is brought up while the window closes.
        m_screens.imageDisplay->displayOutlineViewInView(m_iPhotoContainerView);
        m_iPhotoContainerView->show();
        m_imagesContainerView->show();
        return true;
    }
    m_screens.imageDisplay->displayOutlineViewInView(m_iPhotoContainerView);
    // 6. Back to the cart.
    if (category == CartCategoryNumber) {
        // The name comes from the number here and productName is not consulted.
        changeProductCategory(LMProductModel::nameForCategory(CartCategoryNumber));
        BR_applyPrefsToImageView(m_imageView);
        BR_applyPrefsToImageView(m_eventsView);
        // Both containers are shown although the cart covers the main view. leaveCartScreen only
        // puts m_mainView back and does not show its contents one by one.
        m_iPhotoContainerView->show();
        m_imagesContainerView->show();
        return true;
    }
    // 7. Else to the category asked for.
    m_iPhotoContainerView->show();
    m_imagesContainerView->show();
    m_screens.imageDisplay->outlineViewSelectionDidChange();
    BR_applyPrefsToImageView(m_imageView);
    BR_applyPrefsToImageView(m_eventsView);
    // The mode is Browsing by now, so this call goes straight to the cart or the list. With an
    // empty productName the number supplies the name.
    changeProductCategory(productName.isEmpty() ? LMProductModel::nameForCategory(category) : productName);
    // The source list is back in the left pane, so the focus and the link after the category
    // buttons return to it from the small grid.
    m_screens.imageDisplay->sourceListView()->setFocus();
    m_buttonsView->setKeyViewForAfterLast(m_screens.imageDisplay->sourceListView());
    return true;
}

bool AppController::revertPhotoBookDesignerViews()
{
    // The selected category is the real target; the number serves only when no name is selected.
    return revertDesignerViewsToCategory(PhotoBooksCategoryNumber, m_selectedCategoryName);
}

bool AppController::revertPhotoBookDesignerViewsToCategory(int category)
{
    // Passing the cart's number leads to the cart. For other numbers the selected category name,
    // if there is one, decides where the window goes.
    return revertDesignerViewsToCategory(category, m_selectedCategoryName);
}

bool AppController::revertProductDesignerViewsForCategoryName(const QString &name)
{
    // In other modes there is no product or calendar editor to leave, so the answer is true and
    // nothing moves.
    if (m_displayMode != ProductEditor && m_displayMode != CalendarEditor)
        return true;
    return revertDesignerViewsToCategory(LMProductModel::categoryForName(name), m_selectedCategoryName);
}

// --- Categories and cart ---

void AppController::changeProductCategoryFromSender(const QString &title, int tag)
{
    changeProductCategory(tag == CartSenderTag ? CartName : title);
}

// Central entry for a change of category. While an editor is open it runs twice: the outer call
// asks revertDesignerViewsToCategory to leave the editor, which sets Browsing and calls this
// method again with the same name, and the inner call shows the cart or the list.
void AppController::changeProductCategory(const QString &argument)
{
    // 1. The cart has one name.
    const QString name = argument == ShoppingCartName ? CartName : argument;
    // 2. Remember the category.
    const QString previous = m_selectedCategoryName;
    // The new name is stored before the editor is asked to close, which is why previous is kept
    // for putting it back.
    setSelectedCategoryName(name);
    // 3. An editor must be left first; a refusal keeps the old category.
    if (m_displayMode == BookEditor || m_displayMode == ProductEditor || m_displayMode == CalendarEditor) {
        // From PhotoBooks to Cart, previous differs from name and the editor is left. If the user
        // cancels, false comes back and PhotoBooks is selected again. With the same category, or
        // with none selected before, the editor stays open.
        if (!previous.isEmpty() && previous != name
            && !revertDesignerViewsToCategory(LMProductModel::categoryForName(name), name))
            setSelectedCategoryName(previous);
        // Nothing remains to be shown in any of these cases: either the inner call has done it, or
        // the editor stays.
        return;
    }
    // 4. The cart.
    if (name == CartName) {
        showShoppingCart();
        return;
    }
    // 5. Any other category shows its list.
    showListForCategory(name);
}

// Puts the main view back where the cart was. The cart view is detached, not deleted, so that
// showShoppingCart can place it again.
void AppController::leaveCartScreen()
{
    QWidget *cartView = m_screens.cartDisplay->cartView();
    // The cart's frame is used because layoutContent sizes only the view in front. If the window
    // was resized while the cart was shown, m_mainView still has its old geometry.
    const QRect frame = cartView->geometry();
    cartView->hide();
    cartView->setParent(nullptr);
    placeMainView(m_mainView, frame);
    setDisplayMode(Browsing);
    m_screens.imageDisplay->sourceListView()->setFocus();
}

// Puts either the product screen or the prints screen in the right pane, then brings the buttons,
// key order, splitter and menu into line with it. The mode is expected to be out of the editors
// already, as changeProductCategory ensures.
void AppController::showListForCategory(const QString &name)
{
    // a. Leave the cart; the list remembers whether a tab was clicked.
    if (m_displayMode == ShoppingCart)
        leaveCartScreen();
    ListDisplayInterface *front = nullptr;
    // A click on a category button shows the list as the tab's, so that it never returns to the cart.
    const QString sender = m_categoryTabClicked ? ListDisplay::CategoryTabSender : QString();
    if (categoryKind(name) != BRCategoryPrints) {
        // b. Products other than prints: their list, counting uses in the category.
        m_screens.services->setUseCountFilters({name});
        // A hidden product screen means a change of screen, so the prints screen is hidden before
        // this one shows its list. The prints branch does the same the other way round.
        if (m_screens.productDisplay->isHidden())
            m_screens.printsDisplay->hide();
        m_screens.productDisplay->showListView(sender);
        m_screens.productDisplay->setProductCategoryIdentifier(name);
        // Two categories bring a second one into the same list: Rivozovo adds Voriraza, and photo
        // books add the folio photo books. The requested category is set first and the second is
        // added to it.
        if (name == BRProductCategoryRivozovo)
            m_screens.productDisplay->addProductCategoryIdentifier(BRProductCategoryVoriraza);
        if (name == BRProductCategoryPhotoBooks)
            m_screens.productDisplay->addProductCategoryIdentifier(BRProductCategoryFolioPhotoBooks);
        // Both picture grids are switched, not just the current one, so the counts are still drawn
        // when an editor swaps the large grid for the small one.
        m_screens.bigImageView->setDrawsUseCount(true);
        m_screens.smallImageView->setDrawsUseCount(true);
        m_imageView->setNeedsDisplay();
        front = m_screens.productDisplay.get();
    } else {
        // c. Prints: their list, counting uses in every print category.
        m_screens.services->setUseCountFilters(LMProductModel::sharedModel()->printCategoryNames().value_or(QStringList()));
        if (m_screens.printsDisplay->isHidden())
            m_screens.productDisplay->hide();
        m_screens.printsDisplay->showListView(sender);
        m_screens.printsDisplay->setProductCategoryIdentifier(name);
        m_imageView->setDrawsUseCount(true);
        m_imageView->setNeedsDisplay();
        front = m_screens.printsDisplay.get();
    }
    showInRightPane(front->view());
    // d. Key order, the category button and the panes follow.
    front->setKeyViewForAfterLast(m_buttonsView);
    m_buttonsView->setKeyViewForAfterLast(m_screens.imageDisplay->sourceListView());
    // The flag is up only around this one call, which marks the selection as made by code; it
    // drops at once so that later clicks count again.
    m_changingSelection = true;
    m_buttonsController->setSelectionIndexes({buttonIndexForName(name)});
    m_changingSelection = false;
    resizeSplitterForCategoryWithName(name, true);
    // Going from products to prints while browsing does not pass through setDisplayMode, so the
    // product menu has to be refreshed here.
    updateScreenMenus();
    // e. The font sheet test, when asked for.
    if (name == PhotoBooksName && userBool(TestFontSheetKey))
        testFontSheet();
}

// Stores the name and moves the highlighted button only if it shows another category. With no
// button selected the bar is left alone, except for the cart, which gets its button in any case.
void AppController::setSelectedCategoryName(const QString &name)
{
    m_selectedCategoryName = name;
    const std::optional<QVariantMap> selected = selectedButtonInfo();
    const QString selectedName = selected ? selected->value(LMCategoryButtons::NameKey).toString() : QString();
    if (name != CartName && (selectedName.isEmpty() || selectedName == name))
        return;
    const int index = buttonIndexForName(name);
    // Setting the same index again is avoided, so the bar sees no needless selection change.
    if (m_buttonsController->selectionIndexes() == QList<int>{index})
        return;
    // A selection set here is the category already chosen, not a click.
    m_changingSelection = true;
    m_buttonsController->setSelectionIndexes({index});
    m_changingSelection = false;
}

// Only the first selected index counts. No selection, or an index outside the current buttons,
// gives no value, so callers must test the result before reading it.
std::optional<QVariantMap> AppController::selectedButtonInfo() const
{
    const QList<int> selection = m_buttonsController->selectionIndexes();
    const QVariantList arranged = m_buttonsController->arrangedObjects();
    if (selection.isEmpty() || selection.first() < 0 || selection.first() >= arranged.size())
        return std::nullopt;
    return arranged.at(selection.first()).toMap();
}

int AppController::buttonIndexForName(const QString &name) const
{
    const QVariantList arranged = m_buttonsController->arrangedObjects();
    for (int i = 0; i < arranged.size(); ++i) {
        if (arranged.at(i).toMap().value(LMCategoryButtons::NameKey).toString() == name)
            return i;
    }
    // A name without a button yields 0, the same as a match on the first button, so callers cannot
    // tell the two apart and select the first button.
    return 0;
}

void AppController::showShoppingCart()
{
    // The cart is already in front. Going on would read m_mainView's geometry while it is hidden
    // and could give the cart view an outdated frame.
    if (m_displayMode == ShoppingCart)
        return;
    m_screens.services->clearPreviewQueue();
    m_changingSelection = true;
    m_buttonsController->setSelectionIndexes({buttonIndexForName(CartName)});
    m_changingSelection = false;
    m_screens.cartDisplay->reloadData();
    // The cart takes over exactly this rectangle, and leaveCartScreen later hands the cart's
    // rectangle back in the same way.
    const QRect frame = m_mainView->geometry();
    // With the mode set, currentMainView answers with the cart view, so a later resize of the
    // window reaches the cart.
    setDisplayMode(ShoppingCart);
    // The main view is only hidden and stays a child of the content view, with its panes intact.
    m_mainView->hide();
    placeMainView(m_screens.cartDisplay->cartView(), frame);
    m_screens.imageDisplay->outlineViewSelectionDidChange();
    // The focus is set 100 ms later, and the mode is tested again then because the user may have
    // left the cart meanwhile. Passing this as context drops the call if the controller is gone.
    QTimer::singleShot(FocusDelayMs, this, [this] {
        if (m_displayMode == ShoppingCart)
            m_screens.cartDisplay->listView()->setFocus();
    });
    // Closes the keyboard loop between the cart's list and the category buttons while the source
    // list is out of view.
    m_screens.cartDisplay->setKeyViewForAfterLast(m_buttonsView);
    m_buttonsView->setKeyViewForAfterLast(m_screens.cartDisplay->listView());
}

// The pictures go to whatever is in front: the open book first, then the prints screen if it is
// not hidden, else the product screen.
void AppController::processImages(const QVariantList &images)
{
    if (m_displayMode == BookEditor && m_screens.bookDisplay)
        m_screens.bookDisplay->addImagesWithAttributesToBook(images);
    else if (!m_screens.printsDisplay->isHidden())
        m_screens.printsDisplay->addImagesWithAttributesToSelectedProduct(images);
    else
        m_screens.productDisplay->addImagesWithAttributesToSelectedProduct(images);
}

// Step 1 leaves the cart and shows the category's list. Step 2 goes by the item's type, which may
// differ from its category name, and picks the screen from the type's kind.
void AppController::cartViewEditItem(const AppCartItem &item)
{
    // 1. Go to the item's category.
    changeProductCategory(item.categoryName);
    // 2. Open the item in its own editor.
    const int kind = categoryKind(item.type);
    if (kind == BRCategoryPrints) {
        if (m_screens.printsDisplay->isHidden())
            m_screens.productDisplay->hide();
        m_screens.printsDisplay->showListView();
        m_screens.printsDisplay->setProductCategoryIdentifier(item.type);
        m_screens.printsDisplay->showDetailViewForCartItem(item.item);
    } else if (kind == BRCategoryPhotoBooks) {
        m_screens.productDisplay->showListView();
        m_screens.productDisplay->setProductCategoryIdentifier(item.type);
        // The mode is entered before the item is handed to the book screen, and the root product
        // is activated last. An item without a product activates null.
        BR_loadPhotoBookView();
        if (m_screens.bookDisplay) {
            m_screens.bookDisplay->showDetailViewForCartItem(item.item);
            m_screens.bookDisplay->activateForProduct(item.product ? item.product->productRoot() : nullptr);
        }
    } else {
        if (m_screens.productDisplay->isHidden())
            m_screens.printsDisplay->hide();
        m_screens.productDisplay->setProductCategoryIdentifier(item.type);
        // For calendars the product screen derives the mode from the product itself; other kinds
        // use the plain product editor.
        if (kind == BRCategoryCalendars)
            setupViewsForDisplayMode(m_screens.productDisplay->editModeForProduct(item.product, CalendarEditor));
        else
            setupViewsForDisplayMode(ProductEditor);
        m_screens.productDisplay->showDetailViewForCartItem(item.item);
    }
    // Repeated at the end because the calls above may have changed which screen is hidden after
    // the last setDisplayMode.
    updateScreenMenus();
}

void AppController::cartViewDeleteItem(const AppCartItem &item)
{
    QWidget *cartView = m_screens.cartDisplay->cartView();
    // Commit a pending edit in the cart before its row goes away.
    if (QWidget *focus = cartView->window()->focusWidget())
        focus->clearFocus();
    // The item leaves the cart's data first, and the reload then rebuilds the rows from what is
    // left.
    m_screens.cartDisplay->removeItem(item.item);
    m_screens.cartDisplay->reloadData();
    cartView->update();
    QTimer::singleShot(FocusDelayMs, this, [this] { m_screens.cartDisplay->listView()->setFocus(); });
}

namespace {
// Turns a cart item into the plain record used by the two methods above. A product with no
// category name borrows its parent's, one level up: a child without a name under a PhotoBooks
// parent gets PhotoBooks. A null item gives empty texts and a null product.
AppCartItem appCartItemOf(const BRCartItemPtr &item)
{
    const BRProductPtr product = item ? item->product() : nullptr;
    QString category = product ? product->categoryName() : QString();
    if (category.isEmpty() && product && product->parent())
        category = product->parent()->categoryName();
    return AppCartItem{QVariant::fromValue(item), category, item ? item->type() : QString(), product};
}
} // namespace

void AppController::cartViewEditItem(const BRCartItemPtr &item)
{
    cartViewEditItem(appCartItemOf(item));
}

void AppController::cartViewDeleteItem(const BRCartItemPtr &item)
{
    cartViewDeleteItem(appCartItemOf(item));
}

int AppController::productAtIndexChangedCountTo(int index, int count)
{
    return m_screens.cartDisplay->productAtIndexChangedCountTo(index, count);
}

// --- Alerts ---

int AppController::runAlert(const QString &title, const QString &message, const QString &defaultButton,
                            const QString &alternateButton, const QString &otherButton) const
{
    return LMRunAlertPanel(title, message, defaultButton, alternateButton, otherButton);
}

void AppController::presentError(const Error &error) const
{
    // A single OK button is offered, so the answer carries no choice and is ignored.
    runAlert(error.localizedDescription(), error.localizedRecoverySuggestion(), localized(QStringLiteral("OK")));
}
