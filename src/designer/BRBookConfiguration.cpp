/*
 * Fits a book to the product variant it is made for: page count, page limits, cover colour and
 * spine width, and it also measures the wings of the cover. configureWithProduct chooses the
 * variant, from the colour a saved cover shows or by walking down to a default leaf, stores it,
 * and hands over to BR_configureForProduct, which reads the stored product and changes the design
 * tree. The selected cover colour links the two, since it decides which colour variant ends up as
 * the book's product. Those variants are added as children to the product object itself, so a
 * later book given the same object finds them again. The wing methods stand apart: the sizes
 * without wings rest on the rectangles locateAndHideWings left behind.
 */
#include "designer/BRBook.h"

#include "designer/BRDAttributeValue.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "designer/SynchronizedPictureElements.h"
#include "helpers/LMLog.h"
#include "images/LMImageUseTracker.h"

namespace {

const QString kIDKey = QStringLiteral("id");
const QString kDefaultChildKey = QStringLiteral("defchild");
const QString kNameKey = QStringLiteral("name");
const QString kDisplayNameKey = QStringLiteral("dispname");
const QString kDefaultPageCountID = QStringLiteral("Def");
// Printed pages, not sheets or page elements; used when the product's id, or its parent's, is
// "Def".
constexpr int kDefaultPrintPagesCount = 24;
const QString kColorVariantName = QStringLiteral("{CoverColor}");

const QString kPagesMinParameter = QStringLiteral("book_pages_min");
const QString kPagesMaxParameter = QStringLiteral("book_pages_max");
// The spelling is part of the key, because the product's parameters are looked up by exactly this
// text.
const QString kNodeAttributesParameter = QStringLiteral("node_attribues");
// Serves twice: inside the product's node attributes for the wanted width, and on the book
// definition for the width now in force.
const QString kSpineWidthKey = QStringLiteral("spine_width");
const QString kProductIDKey = QStringLiteral("product_id");
const QString kCountCoverAsPagesKeyBookConfiguration = QStringLiteral("count_cover_as_pages");
const QString kMinPageCountKey = QStringLiteral("min_page_count");
const QString kMaxPageCountKey = QStringLiteral("max_page_count");
const QString kColorUserInfoKey = QStringLiteral("color");
// Searched for anywhere in a decoration's picture path, not compared with the whole path.
const QString kCoverWingMark = QStringLiteral("CoverWing");

// A whole number written as nothing else.
std::optional<int> strictInt(const QVariant &value)
{
    // " 24 " gives 24, while "24p", an empty text or a number too large for int gives nothing, so
    // callers can tell a failed reading from a real 0.
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

// ---- Picking the variant

void BRBook::configureWithProduct(BRBookProductPtr product)
{
    if (!product)
        product = m_product;
    if (!product) {
        LMLogWarn("No product to configure the photobook for");
        return;
    }
    // 1. A saved book takes the product of the cover colour its first page shows.
    if (!m_bookPath.isEmpty() && m_photoBookElement) {
        const BRDElementList pageDefs = m_photoBookElement->childrenWithType(BRDElement::PageType, true);
        const BRDPhotoElementPtr background = pageDefs.isEmpty() ? nullptr : pageDefs.first()->backgroundPhotoElement();
        // A cover without a background picture tells nothing about the colour, so such a book goes
        // on to the default walk below, as a new one does.
        if (background && !background->imagePathForStorage().isEmpty()) {
            LMLogTrace("Cover background path %@", background->imagePathForStorage());
            const QVariantMap entry = coverBackgroundColorForPath(background->imagePathForStorage());
            if (!entry.isEmpty()) {
                // Selected before configuring, because attachBackgroundColorsToProduct later picks
                // the variant by this selection.
                setSelectedCoverBackgroundColor(entry);
                // A saved book names its root product; only a colour variant looks among its siblings.
                const BRBookProductPtr parent = product->useParentProductInProtocol() ? product->parent() : product;
                // childOfProduct hands back the parent itself when no child carries the colour.
                // The product is then an ordinary one again, and configuring it attaches the
                // missing variants.
                if (parent)
                    product = childOfProduct(parent, entry);
            }
            // Also reached when the picture matches no known colour; the product then stays as it
            // was passed in, without the walk to a default leaf.
            BR_setProduct(product);
            BR_configureForProduct();
            return;
        }
    }
    // 2. Walk down to the product's default leaf.
    while (!product->children().isEmpty()) {
        // One level per round until a product has no children. With children A and B, a default
        // child "B" leads to B, while "X" or no default leads to A. The walk may end on a colour
        // variant attached for an earlier book; BR_configureForProduct then takes the colour from
        // that variant.
        const QList<BRBookProductPtr> children = product->children();
        BRBookProductPtr next = children.first();
        const QVariant defaultChild = product->attribute(kDefaultChildKey);
        if (defaultChild.isValid()) {
            // A default child that names no child falls back to the first one.
            for (const BRBookProductPtr &child : children) {
                // Compared as text, so an id stored as a number still matches a default child
                // stored as a string.
                if (child->attribute(kIDKey).toString() == defaultChild.toString()) {
                    next = child;
                    break;
                }
            }
        }
        product = next;
    }
    BR_setProduct(product);
    BR_configureForProduct();
}

// ---- Configuring

void BRBook::BR_configureForProduct()
{
    // Without a design tree the product stays stored but nothing is applied; configuring has to be
    // called again once the tree is set.
    if (!m_product || !m_photoBookElement)
        return;
    // Held apart from m_product, which step 5 may replace with a colour variant. The page count,
    // limits and spine width all come from this product's parameters, read before that exchange.
    const BRBookProductPtr product = m_product;
    const QVariantMap parameters = product->labParameters();
    // 1. Hold page observation and picture syncing while the book changes.
    BR_stopObservingPages();
    // Syncing and observation are switched on again only at the end, so a step added in between
    // must not return early, or both would stay off for this book.
    synchronizedpictureelements::disableSynchronizedPictureElements(*m_photoBookElement);
    // 2. Find how many pages the product asks for.
    if (const std::optional<int> target = targetPrintPagesCount(*product)) {
        if (*target > 0) {
            // 3. Add pages up to that count.
            addPagesForCount(*target);
            // 4. Remove pages beyond it.
            removePagesForCount(*target);
        } else {
            // A target that is no page count would strip the book down to its smallest form.
            LMLogWarn("Ignoring page count %d of product %@", *target, product->productIDPath());
        }
    }
    // 5. Take over or attach the cover colours.
    if (product->useParentProductInProtocol())
        setSelectedCoverBackgroundColor(product->attribute(CoverBackgroundColorInformationAttributeName).toMap());
    else
        m_product = attachBackgroundColorsToProduct(product);
    // 6. Record the product on the book.
    const BRBookProductPtr root = m_product->productRoot();
    // The root's path is stored rather than the variant's, so every variant below one root leaves
    // the same product id on the book.
    m_photoBookElement->setAttribute(root ? root->productIDPath() : m_product->productIDPath(), kProductIDKey);
    m_photoBookElement->setAttribute(QStringLiteral("0"), kCountCoverAsPagesKeyBookConfiguration);
    // 7. Write the page limits.
    writePageLimits(parameters);
    // 8. Apply a spine width the product gives.
    const QVariantMap nodeAttributes = parameters.value(kNodeAttributesParameter).toMap();
    if (nodeAttributes.contains(kSpineWidthKey))
        changeSpineWidth(float(attributevalue::floatValue(nodeAttributes.value(kSpineWidthKey))));
    // 9. Resume picture syncing and page observation.
    synchronizedpictureelements::enableSynchronizedPictureElements(*m_photoBookElement);
    BR_observePages();
}

// Looks for the count in the maximum page parameter, then in the product's own id, then in its
// parent's id. Nothing means the product says nothing about pages; 0 means it says something that
// is no number, which the caller reports and ignores. A colour variant with id "$ff0000" below a
// product with id "36" gives 36, unless its parameters hold a maximum.
std::optional<int> BRBook::targetPrintPagesCount(const BRBookProduct &product) const
{
    const QVariantMap parameters = product.labParameters();
    // The maximum is also the target, so a product with a maximum of 48 has its book filled up
    // towards 48 printed pages. An unreadable maximum gives 0 here and the ids are not asked.
    if (parameters.contains(kPagesMaxParameter))
        return strictInt(parameters.value(kPagesMaxParameter)).value_or(0);
    QVariant id = product.attribute(kIDKey);
    // "0" does not count as a page count and sends the search to the parent. "-4" does count, and
    // is then turned down by the caller's check for a positive target.
    const auto isPageCountID = [](const QVariant &value) {
        return value.toString() == kDefaultPageCountID || strictInt(value).value_or(0) != 0;
    };
    if (!isPageCountID(id)) {
        const BRBookProductPtr parent = product.parent();
        // The parent's id is taken as it is: one that is no number ends as 0, and a missing parent
        // as nothing.
        id = parent ? parent->attribute(kIDKey) : QVariant();
    }
    if (!id.isValid())
        return std::nullopt;
    if (id.toString() == kDefaultPageCountID)
        return kDefaultPrintPagesCount;
    return strictInt(id).value_or(0);
}

// Adds copies of the default inner page before the last page, then moves printed sides so that the
// design of the old last page follows the pages it belonged to instead of staying behind the new
// ones.
void BRBook::addPagesForCount(int target)
{
    // The page count before adding. Later n - 1 is the index of the first added page, because new
    // pages go in where the last page stood.
    const int n = int(pages().size());
    while (target > printPagesCount()) {
        if (!m_defaultInnerPage) {
            LMLogError("No default inner page to add pages from");
            break;
        }
        // A fresh copy each round, so that every added page is an element of its own and the
        // default inner page stays unchanged as the pattern.
        auto page = std::dynamic_pointer_cast<BRDPageElement>(m_defaultInnerPage->copy());
        page->stripPhotoElements();
        page->createPhotoElements();
        // With four pages the first new one gets index 3 and the last page moves to 4; the next
        // new one gets index 4, so added pages keep their order.
        insertPage(page, int(pages().size()) - 1);
    }
    // If nothing was added, c and n - 1 would name the same page and the calls below would shuffle
    // the sides of an unchanged book.
    if (int(pages().size()) == n || isSinglePageBook())
        return;
    // The old last page's inner side moves onto the first added page.
    const int c = int(pages().size()) - 1;
    // From four pages to six, n - 1 is 3 and c is 5. With an editable inner cover back, both sides
    // of the last page take part, one call for each side.
    if (isInnerCoverBackEditable()) {
        switchPrintDefOfPage(c, n - 1, false, BRDPrintElement::RightSide);
        switchPrintDefOfPage(c, n - 1, false, BRDPrintElement::LeftSide);
    } else {
        switchPrintDefOfPage(n - 1, c, true, 0);
        // Naming one page twice works on the two sides of that page. It has to follow the first
        // call, which brings the last page's side there.
        switchPrintDefOfPage(n - 1, n - 1, true, 0);
    }
}

// Removes pages until the printed count is at or below the target, so the result may be lower than
// the target if a page carries several printed sides. It may also stay above it, when the smallest
// form of the book is reached first.
void BRBook::removePagesForCount(int target)
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    while (target < printPagesCount()) {
        const int count = int(pages().size());
        if (isInnerCoverBackEditable()) {
            // Cover and first page always stay.
            if (count <= 2)
                break;
            removePageAtIndex(count - 1);
            continue;
        }
        // The cover, the first and the last page always stay.
        if (count <= 3)
            break;
        // The last page stays, but its left side gives way to that of the page removed before it.
        // With five pages, page 3 goes, the last page moves from index 4 to 3 and takes over page
        // 3's left side.
        const BRDPageElementPtr before = pageAtIndex(count - 2);
        const BRDPrintElementPtr beforeLeft = before->leftPrintElement();
        // Copied before the removal, because removing the page first gives back the uses of its
        // pictures.
        const BRDElementPtr kept = beforeLeft ? beforeLeft->copy() : nullptr;
        removePageAtIndex(count - 2);
        // count is still the number before the removal, so count - 2 is now the index of the last
        // page.
        const BRDPageElementPtr last = pageAtIndex(count - 2);
        const BRDPrintElementPtr lastLeft = last ? last->leftPrintElement() : nullptr;
        if (kept && lastLeft)
            photoelementsupport::replaceChild(*tracker, lastLeft, kept, productIDPathForUses());
    }
}

// A limit the product does not give keeps the value already on the book; the warning appears only
// when neither has one. Values are stored as they come, without a check that they are numbers.
void BRBook::writePageLimits(const QVariantMap &parameters)
{
    if (parameters.contains(kPagesMinParameter))
        m_photoBookElement->setAttribute(parameters.value(kPagesMinParameter), kMinPageCountKey);
    else if (!m_photoBookElement->attributeForKey(kMinPageCountKey).isValid())
        LMLogWarn("No minPageCount attribute found in product data %@", parameters);
    if (parameters.contains(kPagesMaxParameter))
        m_photoBookElement->setAttribute(parameters.value(kPagesMaxParameter), kMaxPageCountKey);
    else if (!m_photoBookElement->attributeForKey(kMaxPageCountKey).isValid())
        LMLogWarn("No maxPageCount attribute found in product data %@", parameters);
}

// Widens or narrows document, cover and printed side by the difference to the old spine width;
// heights stay. From 8 to 10 mm, a cover 410 mm wide becomes 412 mm. Without a double-sided cover
// or a book definition nothing is changed at all.
void BRBook::changeSpineWidth(float spineWidth)
{
    const BRDPageElementPtr cover = coverPageElement();
    const BRDPrintElementPtr side = cover ? cover->doubleSidedPrintElement() : nullptr;
    if (!side || !m_photoBookDefinitionElement) {
        LMLogError("Dont know how to set spine_width %f for cover with no double-side printdef", spineWidth);
        return;
    }
    const float oldWidth =
        float(attributevalue::floatValue(m_photoBookDefinitionElement->attributeForKey(kSpineWidthKey)));
    const float delta = spineWidth - oldWidth;
    LMLogWarn("Changed spline with from %f to %f", oldWidth, spineWidth);
    if (const BRDElementPtr document = documentElementsElement())
        document->setSize(QSizeF(document->size().width() + delta, document->size().height()));
    // Recorded at once, since the next change is measured from this value; with the old one left
    // in place, the same width applied again would be added a second time.
    m_photoBookDefinitionElement->setAttribute(QString::number(spineWidth), kSpineWidthKey);

    // Copied while the side still has its old size. The side is then resized inside the cover, so
    // that recalcLayout can fit the old design to the new measure before the copy takes the side's
    // place.
    const auto layout = std::static_pointer_cast<BRDPrintElement>(side->copy());
    cover->setSize(QSizeF(cover->size().width() + delta, cover->size().height()));
    side->setSize(QSizeF(side->size().width() + delta, side->size().height()));
    recalcLayout(layout, cover, false);
    LMLogDebug("Changed print def from \n\n%@\n\n to \n\n%@", side->description(), layout->description());
    LMLogDebug("Changed page def from \n\n%@", cover->description());
    cover->replaceChild(side, layout);
    // Centred on the cover's new width: at 412 mm the centre moves from 205 to 206.
    layout->setCenter(QPointF(cover->size().width() / 2.0, cover->size().height() / 2.0));
    LMLogDebug("\n\n to \n\n%@", cover->description());
}

// ---- Colour variants

BRBookProductPtr BRBook::attachBackgroundColorsToProduct(const BRBookProductPtr &product)
{
    // 1. Only a product with a choice of colours gets variants.
    if (!product || m_availableCoverBackgroundColors.size() < 2)
        return product;
    // 2. A catalogue product that served an earlier book already holds colour
    // variants: they serve again, and a new one is made from one of them.
    // Copying the product along with them would nest every earlier variant
    // into each new one, so that the catalogue grew with every book opened.
    BRBookProductPtr templateProduct;
    // Only the first variant found is needed, as a pattern; its id, display name and colour entry
    // are overwritten for each new colour.
    for (const BRBookProductPtr &child : product->children()) {
        if (child->attribute(CoverBackgroundColorInformationAttributeName).isValid()) {
            templateProduct = child->copy();
            break;
        }
    }
    if (!templateProduct)
        templateProduct = product->copy();
    // Changes the product passed in, not a copy, just as addChild below does.
    product->setAttribute(kNameKey, kColorVariantName);
    // 3. Gather one variant per colour, reusing earlier ones.
    QList<BRBookProductPtr> variants;
    for (const QVariant &entry : std::as_const(m_availableCoverBackgroundColors)) {
        // Getting the product itself back means that no child has this colour. The whole entry
        // must be equal, so the same tag with another picture file gets a variant of its own,
        // while an entry listed twice shares one.
        if (const BRBookProductPtr earlier = childOfProduct(product, entry.toMap()); earlier != product) {
            variants.append(earlier);
            continue;
        }
        const QString tag = entry.toMap().value(CoverBackgroundColorHexColorAttributeName).toString();
        BRBookProductPtr variant = templateProduct->copy();
        // The tag becomes the id: "$ff0000" is shown as "{$ff0000}". As such an id is no page
        // count, targetPrintPagesCount turns to the parent's id for these variants.
        variant->setAttributes({{kIDKey, tag},
                                {kDisplayNameKey, QStringLiteral("{%1}").arg(tag)},
                                {CoverBackgroundColorInformationAttributeName, entry}});
        // This flag is how configureWithProduct and BR_configureForProduct recognise a colour
        // variant later on.
        variant->setUseParentProductInProtocol(true);
        product->addChild(variant);
        // Both ways through the loop append exactly one variant, so a variant's position equals
        // its colour's position in the list, which the choice below relies on.
        variants.append(variant);
    }
    // 4. Pick the variant of the selected colour.
    const qsizetype selected = m_availableCoverBackgroundColors.indexOf(QVariant(m_selectedCoverBackgroundColor));
    // Without a known selection the first colour stands, as for a book loaded without one.
    const BRBookProductPtr result = variants.value(selected < 0 ? 0 : selected);
    // At least two colours are present here, so there is a first variant to fall back on and the
    // result is not null.
    LMLogDebug("Background Color Matching Product ID: %@", result->productIDPath());
    return result;
}

// Searches direct children only. Without a match it returns the product itself, not null, so a
// caller that needs to know must compare the result with what it passed in.
BRBookProductPtr BRBook::childOfProduct(const BRBookProductPtr &product, const QVariantMap &colorEntry)
{
    if (!product)
        return nullptr;
    for (const BRBookProductPtr &child : product->children()) {
        if (child->attribute(CoverBackgroundColorInformationAttributeName) == QVariant(colorEntry))
            return child;
    }
    return product;
}

// ---- Cover colours

QString BRBook::alColorStringForColorTag(const QString &tag)
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("$ff0000"), QStringLiteral("2")}, {QStringLiteral("$0000ff"), QStringLiteral("3")},
        {QStringLiteral("$330000"), QStringLiteral("4")}, {QStringLiteral("$FFFFCC"), QStringLiteral("5")},
        {QStringLiteral("$0099CC"), QStringLiteral("6")}, {QStringLiteral("$76B900"), QStringLiteral("7")},
        {QStringLiteral("$808080"), QStringLiteral("8")},
    };
    // No tag and black share number 1, so only a tag missing from the table gives a null string.
    if (tag.isEmpty() || tag == QLatin1String("$000000"))
        return QStringLiteral("1");
    for (const auto &[colorTag, number] : table) {
        // Upper and lower case count: "$FFFFCC" gives 5, but "$ffffcc" is unknown.
        if (tag == colorTag)
            return number;
    }
    return {};
}

// The first entry with exactly this file name wins. An entry without a file name would match an
// empty path, so callers should ask only with a real one, as configureWithProduct does.
QVariantMap BRBook::coverBackgroundColorForPath(const QString &path) const
{
    for (const QVariant &entry : m_availableCoverBackgroundColors) {
        const QVariantMap map = entry.toMap();
        if (map.value(CoverBackgroundColorFileNameAttributeName).toString() == path)
            return map;
    }
    return {};
}

void BRBook::setSelectedCoverBackgroundColor(const QVariantMap &colorEntry)
{
    // Stored even if the cover cannot take the picture. An empty entry clears the selection but
    // leaves the picture on the cover as it is.
    m_selectedCoverBackgroundColor = colorEntry;
    BR_setCoverBackgroundColor(colorEntry, pageAtIndex(0));
}

// Changes the page only after all checks have passed; a page that fails one is logged and left
// untouched.
void BRBook::BR_setCoverBackgroundColor(const QVariantMap &colorEntry, const BRDElementPtr &page)
{
    // 1. Nothing to apply without a colour.
    if (colorEntry.isEmpty())
        return;
    // The page is not checked yet at this point, hence the guard for null.
    LMLogDebug("Apply color %@ to:\n%@", colorEntry, page ? page->description() : QString());
    // 2. Only a page takes a cover colour.
    if (!page || page->type() != BRDElement::PageType) {
        LMLogError("BR_setCoverBackgroundColor needs a page def");
        return;
    }
    if (page->childrenWithType(BRDElement::PhotoType, false).isEmpty()) {
        LMLogError("BR_setCoverBackgroundColor needs a page def that contains a photo element %@",
                   page->description());
        return;
    }
    const BRDPhotoElementPtr background = page->backgroundPhotoElement();
    if (!background || !background->isBackgroundImage()) {
        LMLogError("BR_setCoverBackgroundColor needs a page def that contains a background photo element %@",
                   page->description());
        return;
    }
    // 3. Put the colour's picture behind the page.
    background->setBindingImage(true);
    // This file name is also what coverBackgroundColorForPath compares when a saved book is
    // configured, which is how its colour is found again.
    background->setImagePath(colorEntry.value(CoverBackgroundColorFileNameAttributeName).toString());
    // The whole entry goes along with the element, not just the picture's name.
    background->setUserInfo(colorEntry);
}

// ---- Wings

bool BRBook::locateAndHideWings()
{
    // 1. Forget the wings found before.
    m_hasWings = false;
    // Emptied so that coverSizeWithoutWings subtracts nothing when no pair is found; old
    // rectangles would make the cover too narrow.
    m_frontWingRect = QRectF();
    m_backWingRect = QRectF();
    // 2. Collect the wing areas of the cover.
    const BRDPageElementPtr cover = coverPageElement();
    if (!cover || !cover->isCover())
        return false;
    QList<QRectF> found;
    const BRDElementList children = cover->children();
    // Runs from the last child backwards and stops at two, so with more matches the ones nearest
    // the end of the list count.
    for (qsizetype index = children.size() - 1; index >= 0 && found.size() < 2; --index) {
        const BRDElementPtr &child = children.at(index);
        if (child->type() != BRDElement::DecoType)
            continue;
        const auto deco = std::dynamic_pointer_cast<BRDPhotoElement>(child);
        if (!deco || !deco->imagePathForStorage().contains(kCoverWingMark))
            continue;
        deco->setHidden(true);
        // Elements store their centre, while a rectangle needs its top left corner: centre (30,
        // 100) with size 60 x 200 starts at (0, 0).
        found.append(QRectF(deco->center().x() - deco->size().width() / 2.0,
                            deco->center().y() - deco->size().height() / 2.0, deco->size().width(),
                            deco->size().height()));
    }
    // 3. Wings come only as a pair; the right one is the front.
    if (found.size() != 2)
        return false;
    // The left edges decide, not the order in which the wings were found: with edges at 0 and 540,
    // the one at 540 is the front.
    const bool firstIsFront = found.at(0).x() > found.at(1).x();
    m_frontWingRect = firstIsFront ? found.at(0) : found.at(1);
    m_backWingRect = firstIsFront ? found.at(1) : found.at(0);
    m_hasWings = true;
    return true;
}

// Needs locateAndHideWings to have run for the present cover. A cover of 600 with two wings of 60
// gives 480; without wings the full width remains, and without a cover the size is 0 x 0.
QSizeF BRBook::coverSizeWithoutWings() const
{
    const BRDPageElementPtr cover = coverPageElement();
    if (!cover)
        return QSizeF(0.0, 0.0);
    return QSizeF(cover->size().width() - m_frontWingRect.width() - m_backWingRect.width(), cover->size().height());
}

// Builds a new page on each call that carries only type and size. It is not inserted into the
// book, so changing it leaves the real cover alone.
BRDPageElementPtr BRBook::fakePageElementSizedLikeCoverPageWithoutWings() const
{
    auto page = BRDPageElement::create();
    page->setType(BRDElement::PageType);
    page->setSize(coverSizeWithoutWings());
    return page;
}
