/*
 * Answers which printed side of a page lies at a position, and carries the page's cover flag
 * through copies and archives. The three side getters share one search over the direct children.
 * The lookups at the end start at any element and climb the parent chain, so they also work for
 * elements nested deep inside a side.
 */
#include "designer/BRDPageElement.h"

#include <QDataStream>

#include <typeinfo>

#include "designer/BRDPrintElement.h"
#include "designer/KeyedArchiveCoder.h"

const QString BRDPageElement::PageKeyCover = QStringLiteral("cover");
const QString BRDPageElement::PageKeyInner = QStringLiteral("inner");
const QString BRDPageElement::PageKeyAny = QStringLiteral("*");

namespace {
const QString kIsCoverKey = QStringLiteral("isCover");
} // namespace

BRDPageElement::BRDPageElement()
{
    setType(PageType);
}

std::shared_ptr<BRDPageElement> BRDPageElement::create()
{
    return std::shared_ptr<BRDPageElement>(new BRDPageElement());
}

BRDElementPtr BRDPageElement::copy() const
{
    auto result = create();
    copyBaseInto(*result);
    result->m_isCover = m_isCover;
    return result;
}

std::shared_ptr<BRDPrintElement> BRDPageElement::leftPrintElement() const
{
    return printElementWithPagePosition(BRDPrintElement::LeftSide);
}

std::shared_ptr<BRDPrintElement> BRDPageElement::rightPrintElement() const
{
    return printElementWithPagePosition(BRDPrintElement::RightSide);
}

std::shared_ptr<BRDPrintElement> BRDPageElement::doubleSidedPrintElement() const
{
    return printElementWithPagePosition(BRDPrintElement::DoubleSided);
}

std::shared_ptr<BRDPrintElement> BRDPageElement::printElementWithPagePosition(int position) const
{
    for (const BRDElementPtr &child : children()) {
        // The exact type is compared, so a class derived from the print element is passed over;
        // this also makes the static cast below valid.
        if (!child || typeid(*child) != typeid(BRDPrintElement))
            continue;
        auto print = std::static_pointer_cast<BRDPrintElement>(child);
        if (print->pagePosition() == position)
            return print;
    }
    return nullptr;
}

bool BRDPageElement::isFixedLayout() const
{
    return BRDPrintElement::hasFixedLayout(*this);
}

bool BRDPageElement::isOldStyleCover() const
{
    // The count is tested first, so childAtIndex(0) is not reached on a page without children.
    return m_isCover && numberOfChildren() >= 2 && childAtIndex(0)->type() == PhotoType;
}

QString BRDPageElement::pageKey() const
{
    return m_isCover ? PageKeyCover : PageKeyInner;
}

void BRDPageElement::encodeSequential(QDataStream &stream) const
{
    BRDElement::encodeSequential(stream);
    stream << m_isCover;
}

bool BRDPageElement::decodeSequential(QDataStream &stream)
{
    // Reads in the order encodeSequential() writes: the base part, then the flag. On a failed read
    // m_isCover keeps its old value, though the base part has been decoded by then.
    if (!BRDElement::decodeSequential(stream))
        return false;
    bool cover = false;
    stream >> cover;
    if (stream.status() != QDataStream::Ok)
        return false;
    m_isCover = cover;
    return true;
}

void BRDPageElement::decodeKeyed(const KeyedArchiveCoder &coder)
{
    BRDElement::decodeKeyed(coder);
    m_isCover = coder.decodeBoolForKey(kIsCoverKey);
}

namespace pagelookups {

QString deepPageKey(const BRDElement &element)
{
    // The walk begins with the element itself, so a page yields its own key.
    for (const BRDElement *node = &element; node; node = node->parent()) {
        if (const auto *page = dynamic_cast<const BRDPageElement *>(node))
            return page->pageKey();
    }
    return {};
}

int deepPagePosition(const BRDElement &element)
{
    for (const BRDElement *node = &element; node; node = node->parent()) {
        // Unlike the search by position, this cast also accepts classes derived from the print
        // element.
        if (const auto *print = dynamic_cast<const BRDPrintElement *>(node))
            return print->pagePosition();
    }
    return 0;
}

} // namespace pagelookups
