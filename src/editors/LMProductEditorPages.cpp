// The second product editor's pages: how a product becomes pages, the
// product switch, collage mode and what the design view asks.
#include "editors/LMProductEditor.h"

#include <QMimeData>
#include <QScopedValueRollback>

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDPasteboard.h"
#include "editors/LMBookPageLimit.h"
#include "editors/LMProductDesignView.h"
#include "editors/LMQualityBadge.h"
#include "editors/LMProductPagesController.h"
#include "editors/LMProductTypeWriter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "layouts/LMCollageCreator.h"
#include "layouts/LMStylesController.h"
#include "layouts/LMZarnpageManager.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProductDesign.h"
#include "model/product/BRProtocolData.h"
#include "model/product/LMPageModel.h"
#include "renderer/BRRenderer.h"

#include <cstdio>

namespace {
const QString kEditorPagesDefChildKey = QStringLiteral("defchild");
const QString kEditorPagesSelectedIndexKey = QStringLiteral("selectedIndex");
const QString kEditorPagesDataPrefix = QStringLiteral("{Data");
constexpr int kEditorPagesLeftPagePosition = 1;

// A side counts as filled once one photo has a path that does not start with the data prefix, or
// one label has text. Photos with an empty or prefixed path do not count, so a side holding
// nothing else may be dropped without asking.
bool editorSideIsFilled(const BRDElement &side)
{
    for (const BRDPhotoElementPtr &photo : side.allPhotoElements())
        if (!photo->imagePath().isEmpty() && !photo->imagePath().startsWith(kEditorPagesDataPrefix))
            return true;
    for (const BRDElementPtr &element : side.childrenWithType(BRDElement::LabelType, true))
        if (const auto label = std::dynamic_pointer_cast<BRDTextElement>(element); label && !label->contents().isEmpty())
            return true;
    return false;
}

QVariantList editorPagesOfBook(const BRBook &book)
{
    // A list of page pointers does not convert to a list of element pointers, hence the copy.
    QList<BRDElementPtr> pages;
    for (const BRDPageElementPtr &page : book.pages())
        pages.append(page);
    return LMProductEditor::makeContainerForPageElements(pages);
}
} // namespace

// ---- Pages

QString LMProductEditor::categoryNameOf(const BRProductPtr &product)
{
    for (BRProductPtr node = product; node; node = node->parent())
        if (!node->categoryName().isEmpty())
            return node->categoryName();
    return {};
}

// Each step goes down one level, so the loop ends at a product without children; a leaf is
// returned as it is, and null stays null. With children A, B and C, "defchild" B leads to B, while
// an ID that matches none of them leads to A, like an empty one.
BRProductPtr LMProductEditor::defaultLeaf(const BRProductPtr &product)
{
    BRProductPtr node = product;
    while (node && !node->children().isEmpty()) {
        const QString wanted = node->attribute(kEditorPagesDefChildKey);
        BRProductPtr next = node->children().first();
        for (const BRProductPtr &child : node->children())
            if (!wanted.isEmpty() && child->productID() == wanted) {
                next = child;
                break;
            }
        node = next;
    }
    return node;
}

QVariantList LMProductEditor::makeContainerForPageElements(const QList<BRDElementPtr> &elements)
{
    QVariantList pages;
    for (const QVariantMap &entry : LMPageModel::makeContainerForPageElements(elements))
        pages.append(entry);
    return pages;
}

QVariantList LMProductEditor::loadPagesForProduct(const BRProductPtr &product, const BRDElementPtr &root)
{
    if (!product || !root)
        return {};
    // The category is asked of the product's root and comes before the page test, so a calendar is
    // listed by its print elements even when its design is a page.
    if (categoryNameOf(product->productRoot()) == CalendarsCategory)
        return makeContainerForPageElements(root->childrenWithType(BRDElement::PrintType, true));
    // The test looks at the product's own design, but the entry is made for the root passed in,
    // which may be another element, such as the collage creator's design.
    const BRProductDesignPtr own = product->design();
    if (own && std::dynamic_pointer_cast<BRDPageElement>(own->element()))
        return makeContainerForPageElements({root});
    return makeContainerForPageElements(root->childrenWithType(BRDElement::PageType, true));
}

QList<BRDPhotoElementPtr> LMProductEditor::extraPhotoElements(const BRBook &book, const BRDElementPtr &shown,
                                                              int pictureCount, const std::function<bool()> &addsNew)
{
    QList<BRDPhotoElementPtr> extra;
    const QList<BRDPageElementPtr> pages = book.pages();
    // The page shown is skipped: at index 2 of 5 the search starts at 3. An element that is not
    // among the book's pages gives -1 + 1 = 0, which the next test turns into the page count, so
    // that nothing is collected instead of everything.
    qsizetype start = shown ? pages.indexOf(std::dynamic_pointer_cast<BRDPageElement>(shown)) + 1 : 0;
    if (shown && start == 0)
        start = pages.size();
    for (qsizetype i = start; i < pages.size(); ++i) {
        // Only printed sides directly under the page are taken. The sort is stable, so sides with
        // the same position keep their order in the page.
        QList<BRDElementPtr> sides;
        for (const BRDElementPtr &child : pages.at(i)->children())
            if (auto side = std::dynamic_pointer_cast<BRDPrintElement>(child))
                sides.append(side);
        // The left side first, then the right one.
        std::stable_sort(sides.begin(), sides.end(), [](const BRDElementPtr &a, const BRDElementPtr &b) {
            return std::static_pointer_cast<BRDPrintElement>(a)->pagePosition()
                < std::static_pointer_cast<BRDPrintElement>(b)->pagePosition();
        });
        for (const BRDElementPtr &side : std::as_const(sides)) {
            QList<BRDPhotoElementPtr> photos;
            for (const BRDPhotoElementPtr &photo : side->allPhotoElements())
                if (!photo->isBackgroundImage())
                    photos.append(photo);
            // By their frames' places, top to bottom.
            BRDElement::sortPhotoElements(photos, false);
            // Photos are sorted within their own side before they are appended, so the order of
            // pages and sides is kept in the result. Background pictures were left out above and
            // never receive a dropped picture.
            extra.append(photos);
        }
        // Tested only after a whole page, so the first page past the one shown is taken in full.
        // With 4 pictures and 2 frames a page the count goes 2, 4, 6: 4 is not more than 4, so a
        // third page is read. An empty addsNew sets no limit of its own.
        if (extra.size() > pictureCount || (addsNew && !addsNew()))
            break;
    }
    return extra;
}

// ---- Product switch

QVariantList LMProductEditor::pagesCarriedOver(const BRProductPtr &product) const
{
    const std::shared_ptr<BRProductDesign> design = m_collageCreator ? m_collageCreator->designForProduct(product) : nullptr;
    const BRDElementPtr root = design ? design->element() : nullptr;
    if (!root)
        return {};
    // The frames need their photo elements before the photos of the page shown can be handed over
    // below.
    root->createPhotoElements();
    // Photos and texts come from the root element the design view shows now, so this must run
    // before the new pages are published. Without a shown page the new design keeps its own
    // contents.
    if (const BRDElementPtr shown = m_designView ? m_designView->rootElement() : nullptr) {
        QList<BRDPhotoElementPtr> photos = shown->allPhotoElements();
        root->setPhotoElements(photos, true, true);
        root->setTextualContents(shown->allTextualContents());
    }
    return loadPagesForProduct(product, root);
}

// Needs a current book, which the caller has tested.
bool LMProductEditor::bookSwitchMayDropFilledPages(const BRProductPtr &product) const
{
    // A missing product, missing protocol data or a parameter that is absent or no number all end
    // as 0, which means no maximum.
    const int maximum = product ? product->protocolData() ? product->protocolData()->parameters().value(LMBookPageLimit::MaximumPagesParameter).toInt() : 0 : 0;
    // Without a maximum nothing is dropped.
    if (maximum <= 0 || m_currentBook->printPagesCount() <= maximum)
        return false;
    // Indexes count from 0, so the first side over the limit has the index of the maximum itself:
    // with a maximum of 24 and 28 printed pages, 24 to 27 are looked at.
    for (int i = maximum; i < m_currentBook->printPagesCount(); ++i) {
        const BRDPrintElementPtr side = m_currentBook->printPageAtIndex(i);
        if (side && side->pagePosition() != kEditorPagesLeftPagePosition && editorSideIsFilled(*side))
            return true;
    }
    return false;
}

bool LMProductEditor::optionsViewShouldChangeToProduct(LMProductOptionsView &view, const BRProductPtr &product)
{
    Q_UNUSED(view)
    return optionsViewShouldChangeToProduct(product);
}

// With a book the switch is carried out here, and the result is false even when it succeeded;
// whether it did shows in selectedProduct. Without a book the result is true once the new product
// and its pages are set.
bool LMProductEditor::optionsViewShouldChangeToProduct(const BRProductPtr &product)
{
    if (!product)
        return false;
    if (m_currentBook) {
        // The question is asked only when filled sides would go. Any answer but the default button
        // returns before the book, the product or the pages are touched.
        if (bookSwitchMayDropFilledPages(product)
            && LMRunAlertPanel(LMLocalizedString(LMBookPageLimit::DeletePagesKey),
                               LMLocalizedString(LMBookPageLimit::DeletePagesMessageKey),
                               LMLocalizedString(LMBookPageLimit::DeletePagesKey), LMLocalizedString(QStringLiteral("Cancel")))
                != LMAlertDefaultReturn)
            return false;
        // The book takes the product first, because the element size, the product and the pages
        // set below are all read back from it.
        m_currentBook->setProduct(BRProductBookAdapter::adapterForProduct(product));
        if (m_designView && m_designView->renderer())
            m_designView->renderer()->setDocumentElementsSize(m_currentBook->documentElementsSize());
        if (BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool()) {
            // Switched off and on again, so that it is set up anew on the pages the book has after
            // the product change.
            m_currentBook->disableQuilletOnAllPages();
            m_currentBook->enableQuilletOnAllPages(false);
        }
        setSelectedProduct(BRProductBookAdapter::productOf(m_currentBook->product()));
        setPages(editorPagesOfBook(*m_currentBook));
        // The book object is still the same one, so the signal is sent by hand for listeners that
        // show its contents.
        emit currentBookChanged();
        return false;
    }
    // Collected before anything is switched, while the design view still shows the old page whose
    // photos and texts are carried over.
    const QVariantList pages = pagesCarriedOver(product);
    setSelectedProduct(product);
    setPages(pages);
    emit currentBookChanged();
    return true;
}

// ---- Collage mode

void LMProductEditor::enableCollageModeForCurrentProduct(bool enable)
{
    // The collage creator reports its state on every bound change, the
    // pages' own included: only a switch rebuilds the pages.
    if (m_applyingCollageMode || enable == m_collageModeApplied)
        return;
    enableCollageMode(enable);
}

// Called directly, this rebuilds the pages even when the mode stays the same; the test for a real
// switch is in enableCollageModeForCurrentProduct.
bool LMProductEditor::enableCollageMode(bool enable)
{
    if (m_currentBook) {
        LMLogException("Called enableCollageModeForCurrentProduct for a book");
        return false;
    }
    LMLogTrace("enableCollageModeForCurrentProduct %@", enable);
    // Setting the pages below can make the collage creator report its state again. The flag turns
    // such a report away and is reset on return.
    const QScopedValueRollback applying(m_applyingCollageMode, true);
    m_collageModeApplied = enable;
    setupSplitView();
    // The product stays the same: its design is fetched again and filled from the page shown. A
    // product without a design leaves the page list empty.
    setPages(pagesCarriedOver(m_selectedProduct));
    if (m_designView) {
        std::fprintf(stderr, "The zoom factor before zooming is %f\n", double(m_designView->zoom()));
        m_designView->setZoom(float(enable ? CollageZoom : NormalZoom), true);
        std::fprintf(stderr, "The zoom factor now is %f\n", double(m_designView->zoom()));
    }
    return true;
}

// ---- Design view delegate

void LMProductEditor::doubleClickedElement(BRDView &view, const BRDElementPtr &element)
{
    // Only text elements react, by opening in the text panel; a double click on another element
    // has no effect here.
    Q_UNUSED(view)
    if (const auto label = std::dynamic_pointer_cast<BRDTextElement>(element))
        m_textPanelController->editLabel(label);
}

void LMProductEditor::clickedIndicatorForElement(BRDView &view, const BRDElementPtr &element)
{
    qualitybadge::clicked(view, element, m_selectedProduct);
}

bool LMProductEditor::shouldManipulateElement(BRDView &view, const BRDElementPtr &element, int knobCode)
{
    Q_UNUSED(view) Q_UNUSED(knobCode)
    if (!element)
        return true;
    // Pages, printed sides and deco elements stay where they are, whichever knob is used.
    const int type = element->type();
    return type != BRDElement::PageType && type != BRDElement::PrintType && type != BRDElement::DecoType;
}

bool LMProductEditor::receivedPasteboard(BRDView &view, const QMimeData *pasteboard)
{
    Q_UNUSED(view)
    LMStylesController *styles = stylesController();
    if (!pasteboard || !styles)
        return false;
    const QVariantMap shown = m_designView ? m_designView->design() : QVariantMap();
    // An empty entry or an element that is no page gives null here and counts as not being a
    // cover.
    const auto page = std::dynamic_pointer_cast<BRDPageElement>(shown.value(LMPageModel::PageDefKey).value<BRDElementPtr>());
    const bool cover = page && page->isCover();
    // A type the pasteboard lacks leads to an invalid variant. The callers test for that and not
    // for the number, since 0 is an index like the others.
    const auto indexOf = [pasteboard](const QString &type) {
        return designpasteboard::propertyListForType(pasteboard, type).toMap().value(kEditorPagesSelectedIndexKey);
    };
    // Backgrounds are tried first and apply to covers and inner pages alike.
    if (const QVariant index = indexOf(designpasteboard::BackgroundType); index.isValid()) {
        styles->layoutsViewApplySelectionOf(LMStylesController::BackgroundsList, index.toInt(), 0);
        return true;
    }
    // Layouts must fit the kind of page: this type is taken on inner pages, the cover type below
    // only on a cover. A mismatch falls through to false. Both index the same layouts list.
    if (const QVariant index = indexOf(designpasteboard::LayoutType); index.isValid() && !cover) {
        styles->layoutsViewApplySelectionOf(LMStylesController::LayoutsList, index.toInt(), 0);
        return true;
    }
    if (const QVariant index = indexOf(designpasteboard::CoverLayoutType); index.isValid() && cover) {
        styles->layoutsViewApplySelectionOf(LMStylesController::LayoutsList, index.toInt(), 0);
        return true;
    }
    return false;
}

// Decides in two steps: whether the element under the pictures takes them, then, for a book, which
// frames on later pages receive those left over. Pictures dropped on no element skip the first
// step.
bool LMProductEditor::shouldAddImages(BRDView &view, const QStringList &images, QPointF point,
                                      const BRDElementPtr &pastedTo,
                                      std::optional<QList<BRDPhotoElementPtr>> &photoElements)
{
    if (pastedTo) {
        const int type = pastedTo->type();
        bool refused = type == BRDElement::PageType;
        // A picture frame refuses only when it holds a photo that may not be changed; an empty
        // frame accepts.
        if (type == BRDElement::PictureType) {
            const BRDElementPtr photo = pastedTo->photoElement();
            refused = photo && !photo->allowsChanging();
        } else if (type != BRDElement::PrintType && type != BRDElement::PageType) {
            refused = !pastedTo->allowsManipulation();
        }
        if (refused) {
            LMLogWarn("Dont add images to the element: %@", type);
            return false;
        }
        // With the preference on and a quillet available, a drop on a printed side is left
        // entirely to the manager, which also gets photoElements to fill; the search for later
        // frames below is then skipped.
        if (type == BRDElement::PrintType && BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool()
            && m_zarnpageManager->quilletAvailable())
            return m_zarnpageManager->designViewShouldAddImages(view, images, point, pastedTo, photoElements);
    }
    if (!m_currentBook)
        return true;
    const QList<BRDPhotoElementPtr> extra =
        extraPhotoElements(*m_currentBook, m_designView->rootElement(), int(images.size()),
                           [this] { return m_designView->quilletShouldAddNew(); });
    // With no frames found, photoElements stays as the caller passed it, so an unset optional is
    // not turned into an empty list.
    if (!extra.isEmpty())
        photoElements = extra;
    return true;
}
