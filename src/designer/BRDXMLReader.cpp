/*
 * Builds an element tree from design XML in one walk over the parsed nodes. Both entry points end
 * in elementWithXMLTree, which parses the tree's text afresh and makes one reader for this design.
 * createElementsForRoot and createElementForNode then call each other down the nodes, while the
 * reader carries the masters, the element kept for overrides, the running totals and the first
 * failure. Document order matters: an override needs its kept element read before it, and a link
 * needs its master read before it or handed in by the caller. Decorations are put last only after
 * the whole walk.
 */
#include "designer/BRDXMLReader.h"

#include <QDebug>
#include <QRegularExpression>

#include "designer/BRDCutAreaElement.h"
#include "designer/BRDMaskElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/LMLog.h"
#include "helpers/LMTemplateLink.h"
#include "helpers/XMLTree.h"
#include "platform/Error.h"

namespace {

const QString kErrorDomainXMLReader = QStringLiteral("Lumaro");
const QString kDamagedDesignText = QStringLiteral("The design could not be read.");

const QString kMasterName = QStringLiteral("master");
const QString kLinkName = QStringLiteral("link");
const QString kFileName = QStringLiteral("file");
const QString kOverrideName = QStringLiteral("override");
const QString kPictureMaskNameXMLReader = QStringLiteral("picture_mask");

const QString kMidKey = QStringLiteral("mid");
const QString kMrefKey = QStringLiteral("mref");
const QString kIdKeyXMLReader = QStringLiteral("id");
const QString kKeptId = QStringLiteral("xxx");
const QString kCopyKey = QStringLiteral("copy");
const QString kFilenameKey = QStringLiteral("filename");
const QString kOriginalFilenameKeyXMLReader = QStringLiteral("originalFilename");
const QString kSourceFilenameKeyXMLReader = QStringLiteral("sourceFilename");

// Bounds that keep a damaged or hostile design (self-referring links,
// templates that multiply) from exhausting the stack or the memory.
constexpr int kMaximumDepthXMLReader = BRDXMLReader::MaximumDepth;
constexpr int kMaximumElements = 200000;
constexpr qsizetype kMaximumMergedLength = 32 * 1024 * 1024; // all merged templates together

// Gives null for a name that is no element, which sends the caller on to the effect and override
// steps. The parent is consulted for photos alone.
BRDElementPtr makeElement(const QString &name, const BRDElement &root)
{
    if (name == QLatin1String("photo_def")) {
        BRDPhotoElementPtr photo = BRDPhotoElement::create();
        photo->setBackgroundImage(root.type() != BRDElement::PictureType);
        return photo;
    }
    if (name == QLatin1String("mask"))
        return BRDMaskElement::create();
    if (name == QLatin1String("picture_def"))
        return BRDPictureElement::create();
    if (name == QLatin1String("label_def"))
        return BRDTextElement::create();
    if (name == QLatin1String("print_def"))
        return BRDPrintElement::create();
    if (name == QLatin1String("page_def"))
        return BRDPageElement::create();
    if (name == QLatin1String("cut_area"))
        return BRDCutAreaElement::create();
    if (name == QLatin1String("deco_def"))
        return BRDPhotoElement::create();
    if (name == QLatin1String("photobook_def") || name == QLatin1String("product_def")
        || name == QLatin1String("document_elements") || name == QLatin1String("conf"))
        return BRDElement::create();
    return nullptr;
}

XMLTreePtr firstElement(const XMLTreePtr &tree)
{
    if (!tree)
        return nullptr;
    for (const XMLTreePtr &child : tree->children()) {
        if (child->type() == XMLTree::Element)
            return child;
    }
    return nullptr;
}

} // namespace

// Null and an empty dictionary differ: with null, master nodes are not collected and links find
// nothing, while an empty dictionary lets the design use its own masters. Inserting goes to the
// reader's own copy, so the caller's dictionary stays as it was.
BRDXMLReader::BRDXMLReader(const BRDMasterDictionary *masters)
    : m_masters(masters ? *masters : BRDMasterDictionary())
    , m_collectsMasters(masters != nullptr)
{
}

BRDElementPtr BRDXMLReader::elementWithXMLData(const QByteArray &data, const BRDMasterDictionary *masters,
                                               Error *error)
{
    const XMLTreePtr top = firstElement(XMLTree::treeWithData(data));
    if (!top) {
        setError(error, Error::withTexts(kErrorDomainXMLReader, 0, kDamagedDesignText,
                                         QStringLiteral("The design is empty or no well-formed XML.")));
        return nullptr;
    }
    return elementWithXMLTree(top, masters, error);
}

BRDElementPtr BRDXMLReader::elementWithXMLTree(const XMLTreePtr &tree, const BRDMasterDictionary *masters,
                                               Error *error)
{
    if (!tree || tree->type() != XMLTree::Element) {
        setError(error, Error::withTexts(kErrorDomainXMLReader, 0, kDamagedDesignText,
                                         QStringLiteral("The design has no top element.")));
        return nullptr;
    }
    // 1. Parse the design's text.
    const XMLTreePtr document = XMLTree::treeWithData(tree->xmlData());
    // 2. Read it into a temporary root.
    BRDXMLReader reader(masters);
    const BRDElementPtr temporaryRoot = BRDElement::create();
    // 3. Refuse a design that does not read.
    if (!document || !reader.createElementsForRoot(temporaryRoot, document, 0)) {
        setError(error, Error::withTexts(kErrorDomainXMLReader, 0, kDamagedDesignText, reader.m_failure));
        return nullptr;
    }
    // Has to come before the copy below, which takes over the order of the children.
    for (const BRDElementPtr &parent : std::as_const(reader.m_parentsWithDecorations))
        parent->moveDecorationsLast();
    // 4. Hand back its first element.
    const BRDElementPtr first = temporaryRoot->childAtIndex(0);
    // A walk can succeed and still attach nothing, for example when the top element is a master,
    // or a link whose master is unknown.
    if (!first) {
        setError(error, Error::withTexts(kErrorDomainXMLReader, 0, kDamagedDesignText,
                                         QStringLiteral("The design holds no design element.")));
        return nullptr;
    }
    const BRDElementPtr result = first->copy();
    result->setXmlTree(tree);
    return result;
}

bool BRDXMLReader::fail(const QString &detail)
{
    if (m_failure.isEmpty())
        m_failure = detail;
    return false;
}

bool BRDXMLReader::createElementsForRoot(const BRDElementPtr &root, const XMLTreePtr &tree, int depth)
{
    // The document is depth 0 and each element's content is one deeper, so 100 nested elements
    // pass and the 101st is refused even if it has no children. Merged templates count on from the
    // depth of their link, so a link that leads back to itself ends here at the latest.
    if (depth > kMaximumDepthXMLReader)
        return fail(QStringLiteral("The design is nested too deeply."));
    for (const XMLTreePtr &child : tree->children()) {
        if (child->type() == XMLTree::Element && !createElementForNode(root, child, depth))
            return false;
    }
    return true;
}

// False means that a limit was hit and ends the whole walk. Unknown nodes answer true and are
// skipped together with everything inside them. The node is passed by value because a link is
// exchanged for its merged template on the way.
bool BRDXMLReader::createElementForNode(const BRDElementPtr &root, XMLTreePtr node, int depth)
{
    QString name = node->name();
    // 1. Collect master nodes.
    if (name == kMasterName) {
        // A later master with the same mid replaces the earlier one for the links that follow. Its
        // content is not walked here, only where a link uses it.
        if (m_collectsMasters)
            m_masters.insert(node->attributeNamed(kMidKey), node);
        return true;
    }
    // 2. Replace a link by its master.
    if (name == kLinkName) {
        node = m_masters.contains(node->attributeNamed(kMrefKey))
            ? mergeXML(node, m_masters.value(node->attributeNamed(kMrefKey)))
            : nullptr;
        // Null has two causes: an unknown master or an empty merge leaves m_failure empty and the
        // link is skipped, while the size limit has set it and the walk must stop.
        if (!node)
            return m_failure.isEmpty();
        name = node->name();
    }
    // 3. Set the picture of a file node.
    if (name == kFileName) {
        setPictureFromFileNode(root, node);
        return true;
    }
    // 4. Make the element, within the element limit.
    if (const BRDElementPtr element = makeElement(name, *root)) {
        if (++m_elementCount > kMaximumElements)
            return fail(QStringLiteral("The design holds too many elements."));
        // The type has to be set before attaching and before the children are read: attach looks
        // for decorations by it, and makeElement judges a nested photo by its parent's type.
        element->setType(BRDElement::typeForTypeName(name));
        element->setXmlTree(node);
        element->readAttributes();
        // 5. Keep the element that overrides, attach the others.
        if (element->attributeForKey(kIdKeyXMLReader).toString() == kKeptId)
            m_keptElement = element;
        else
            attach(root, element);
        // An element that is not kept already hangs in its parent here, so an override deeper down
        // can follow the parents upwards in its cycle test. The children of a kept element are
        // read too and go along wherever it is placed.
        return createElementsForRoot(element, node, depth + 1);
    }
    // 6. Warn about effect data outside a picture.
    if (name == kPictureMaskNameXMLReader && root->type() != BRDElement::PictureType)
        qWarning().noquote() << "WARNING: Found effect data that is not in a picture def";
    // 7. Apply an override to the kept element.
    if (name == kOverrideName && m_keptElement)
        placeOverride(root, node);
    return true;
}

// A filename beginning with a brace wins, otherwise the original path, otherwise the filename:
// "1.jpg" with the original "/a/b.jpg" gives "/a/b.jpg". A null filename or a parent that is no
// photo changes nothing, but an empty filename still lets the original through.
void BRDXMLReader::setPictureFromFileNode(const BRDElementPtr &root, const XMLTreePtr &node) const
{
    auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(root);
    const QString rawFilename = node->attributeNamed(kFilenameKey);
    if (!photo || rawFilename.isNull())
        return;
    const QString filename = unescapeXML(rawFilename);
    const QString rawOriginal = node->attributeNamed(kOriginalFilenameKeyXMLReader);
    const QString original = rawOriginal.isEmpty() ? QString() : unescapeXML(rawOriginal);
    QString path;
    if (rawFilename.startsWith(QLatin1Char('{')))
        path = filename;
    else if (!original.isEmpty())
        path = original;
    else
        path = filename;
    // "{Data}" paths are resolved inside the application's resource folder by the photo.
    photo->setImagePath(path, false);
    const QString source = node->attributeNamed(kSourceFilenameKeyXMLReader);
    if (!source.isEmpty())
        photo->setSourceImagePath(unescapeXML(source));
}

void BRDXMLReader::placeOverride(const BRDElementPtr &root, const XMLTreePtr &node)
{
    // The copy becomes the new kept element, so changes add up: if one override changes a width,
    // the next one without a width inherits it. Being new, the copy also passes the cycle test
    // below.
    if (node->attributeNamed(kCopyKey) == QLatin1String("1"))
        m_keptElement = m_keptElement->copy();
    // An override inside the kept element itself would make the tree a cycle.
    for (const BRDElement *ancestor = root.get(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor == m_keptElement.get()) {
            LMLogWarn("Ignoring an override inside the element it re-uses");
            return;
        }
    }
    const QVariantMap overrides = node->attributes();
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        // Overrides change attributes the element already has and add none, so the node's own copy
        // attribute does not leak into an element without one.
        if (m_keptElement->attributeForKey(it.key()).isValid())
            m_keptElement->setAttribute(it.value(), it.key());
    }
    m_keptElement->readAttributes();
    attach(root, m_keptElement);
}

void BRDXMLReader::attach(const BRDElementPtr &parent, const BRDElementPtr &element)
{
    // Adding marks the parent's whole subtree edited, a walk over all read
    // before: reading appends instead. What it gives is a copy, which is
    // marked whole (BRDElement::copy), in the order adding gives.
    // A picture keeps its photos in step with its synchronized copy as they
    // are added: it takes them one by one, as it always has.
    if (std::dynamic_pointer_cast<BRDPictureElement>(parent)) {
        parent->addChild(element);
        return;
    }
    parent->appendReadChild(element);
    // Pictures returned above, so their decorations stay where addChild put them. A parent is
    // noted once, however many decorations it takes.
    if (element->type() == BRDElement::DecoType)
        m_parentsWithDecorations.insert(parent.get(), parent);
}

XMLTreePtr BRDXMLReader::mergeXML(const XMLTreePtr &link, const XMLTreePtr &master)
{
    // 1.-5. Merge the link into its master, within a size limit.
    const QString text = templatelink::merge(link, master, templatelink::PatternRecord::Dropped).text;
    // The total runs over all merges of this reader, so a template used many times counts each
    // time. The check stands before the parse, which saves building a tree from an oversized text.
    m_mergedLength += text.size();
    if (m_mergedLength > kMaximumMergedLength) {
        fail(QStringLiteral("The templates of the design are too large."));
        return nullptr;
    }
    // 6. Read the first element of the text.
    return firstElement(XMLTree::treeWithData(text.toUtf8()));
}

// Goes over the text once and does not look again at what it resolved, so "&amp;lt;" becomes
// "&lt;" and not "<".
QString BRDXMLReader::unescapeXML(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|apos);"));
    QString result;
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        if (name == QLatin1String("amp"))
            result += QLatin1Char('&');
        else if (name == QLatin1String("lt"))
            result += QLatin1Char('<');
        else if (name == QLatin1String("gt"))
            result += QLatin1Char('>');
        else if (name == QLatin1String("quot"))
            result += QLatin1Char('"');
        else if (name == QLatin1String("apos"))
            result += QLatin1Char('\'');
        else {
            bool ok = false;
            // "#x41" and "#65" both give 65, the letter A. A number too large for uint leaves ok
            // false.
            const uint code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
            // Zero, surrogates and values above the Unicode range stay in the text as written. A
            // character beyond U+FFFF is appended as two UTF-16 units.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                result += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            else
                result += match.captured(0);
        }
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}
