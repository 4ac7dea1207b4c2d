#include "model/product/LMPageModel.h"

#include "designer/BRDElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProductDesign.h"

namespace {
const QString kTextColorKey = QStringLiteral("text_color");
const QString kPageKey = QStringLiteral("Page");

// A page definition by its kind: the design reader gives a catalogue design's
// top element ("conf") the page's type code too, though it holds the pages.
bool isPage(const BRDElementPtr &element)
{
    return std::dynamic_pointer_cast<BRDPageElement>(element) != nullptr;
}

// A calendar's pages are its printed sides. A month's layout is the
// background of the page that holds that side, beside it: a page holding one
// side and a background stands for the side, so that its layout is drawn
// with it.
QList<BRDElementPtr> calendarPages(const BRDElementPtr &design)
{
    QList<BRDElementPtr> elements = design->childrenWithType(BRDElement::PrintType, true);
    for (BRDElementPtr &element : elements) {
        BRDElement *holder = element->parent();
        const BRDElementPtr page = holder ? holder->shared_from_this() : nullptr;
        if (page && isPage(page) && page->backgroundPhotoElement()
            && page->childrenWithType(BRDElement::PrintType, false).size() == 1)
            element = page;
    }
    return elements;
}
} // namespace

void LMPageModel::loadPagesForProduct(const BRProductPtr &product, const BRDElementPtr &givenDesign)
{
    // 1. Start anew with the product.
    m_pages.clear();
    m_product = product;
    if (!product)
        return;
    // 2. Find its design.
    BRDElementPtr design = givenDesign;
    if (!design) {
        const BRProductDesignPtr productDesign = product->design();
        design = productDesign ? productDesign->element() : nullptr;
    }
    if (!design)
        return;
    QList<BRDElementPtr> elements;
    if (product->categoryOfProduct() == BRCategoryCalendars) {
        // 3. Use the prints and the text colour.
        elements = calendarPages(design);
        const BRProductPtr parent = product->parent();
        const QString colourText = parent ? parent->attribute(kTextColorKey) : QString();
        if (const std::optional<QColor> colour = extensions::colorFromHexString(colourText)) {
            for (const BRDElementPtr &element : design->childrenWithType(BRDElement::LabelType, true)) {
                if (auto label = std::dynamic_pointer_cast<BRDTextElement>(element))
                    label->setColor(colour);
            }
        }
    } else if (isPage(design)) {
        // 4. Take the design itself or its pages.
        elements = {design};
    } else {
        elements = design->childrenWithType(BRDElement::PageType, true);
    }
    // 5. Make the pages.
    m_pages = makeContainerForPageElements(elements);
}

QList<QVariantMap> LMPageModel::makeContainerForPageElements(const QList<BRDElementPtr> &elements)
{
    QList<QVariantMap> records;
    for (const BRDElementPtr &element : elements) {
        BRDElementPtr page = element;
        // 1. Wrap a non-page in a page.
        if (!isPage(element)) {
            page = BRDPageElement::create();
            const QSizeF size = element->size();
            page->setSize(size);
            element->setCenter(QPointF(size.width() / 2.0, size.height() / 2.0));
            page->addChild(element);
        }
        // 2. Number the page.
        records.append({{PageDefKey, QVariant::fromValue(page)}, {PageNumberKey, int(records.size()) + 1}});
    }
    return records;
}

QVariantMap LMPageModel::pageNumber(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : QVariantMap();
}

BRDElementPtr LMPageModel::designForPage(int index) const
{
    return pageNumber(index).value(PageDefKey).value<BRDElementPtr>();
}

QString LMPageModel::titleForPage(int index) const
{
    return QStringLiteral("%1 %2").arg(LMLocalizedString(kPageKey)).arg(index);
}
