/*
 * Holds one design as a pugixml document that is changed in place, with the element tree read from
 * it as a mere cache. designWithXML parses the XML and puts merged elements where links stood;
 * copy duplicates the document. The changing methods walk it to find photos, frames or pages and
 * end in changed(), which drops the cache, so the next element() reads the new XML. Attribute
 * values stay entity-encoded inside, so plain text is converted on its way in and out.
 */
#include "model/product/BRProductDesign.h"

#include <sstream>

#include <QSet>

#include <pugixml.hpp>

#include "designer/BRDXMLReader.h"
#include "helpers/LMLog.h"
#include "helpers/LMTemplateLink.h"
#include "helpers/XMLTree.h"
#include "model/product/ProductXMLText.h"
#include "platform/Error.h"

namespace {
// Attribute values stay as written: no entity decoding on parsing and none
// added on saving, so a value goes back out byte for byte.
constexpr unsigned ParseRaw = pugi::parse_cdata | pugi::parse_eol;
constexpr unsigned SaveRaw = pugi::format_raw | pugi::format_no_escapes | pugi::format_no_declaration;

const char *const MasterName = "master";
const char *const LinkName = "link";
const char *const FileName = "file";
const char *const PhotoName = "photo_def";
const char *const PictureName = "picture_def";
// pagesOf leaves out a child with this id, so it has no page index and takes no part in a
// rotation.
const char *const KeptID = "xxx";

const QSet<QString> &designElementNames()
{
    static const QSet<QString> names{
        QStringLiteral("photobook_def"), QStringLiteral("product_def"), QStringLiteral("document_elements"),
        QStringLiteral("page_def"),      QStringLiteral("conf"),        QStringLiteral("print_def"),
        QStringLiteral("picture_def"),   QStringLiteral("photo_def"),   QStringLiteral("deco_def"),
        QStringLiteral("label_def"),     QStringLiteral("mask"),        QStringLiteral("cut_area")};
    return names;
}

QString nameOf(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.name());
}

QString rawAttribute(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? QString::fromUtf8(attribute.value()) : QString();
}

QByteArray xmlOf(const pugi::xml_node &node)
{
    std::ostringstream stream;
    node.print(stream, "", SaveRaw);
    return QByteArray::fromStdString(stream.str());
}

using MasterTexts = QMap<QString, QByteArray>;

XMLTreePtr firstElementOf(const XMLTreePtr &tree)
{
    if (!tree)
        return nullptr;
    for (const XMLTreePtr &child : tree->children()) {
        if (child->type() == XMLTree::Element)
            return child;
    }
    return nullptr;
}

// A link merged with its master, as the design reader merges them.
std::unique_ptr<pugi::xml_document> mergedLink(const pugi::xml_node &link, const QByteArray &masterXML)
{
    const XMLTreePtr linkTree = firstElementOf(XMLTree::treeWithData(xmlOf(link)));
    const XMLTreePtr masterTree = firstElementOf(XMLTree::treeWithData(masterXML));
    if (!linkTree || !masterTree)
        return nullptr;
    const QByteArray bytes =
        templatelink::merge(linkTree, masterTree, templatelink::PatternRecord::Dropped).text.toUtf8();
    auto merged = std::make_unique<pugi::xml_document>();
    if (!merged->load_buffer(bytes.constData(), bytes.size(), ParseRaw) || !merged->first_child())
        return nullptr;
    return merged;
}

// Masters are collected and take no place; links become their merged element.
void resolveTemplates(pugi::xml_node parent, MasterTexts &masters)
{
    // One walk in document order with one shared map: a link finds the masters given at the start
    // and those met before it, at whatever depth. A later master with the same mid replaces the
    // earlier one.
    pugi::xml_node child = parent.first_child();
    while (child) {
        // Fetched first, because child may be removed below and could not lead to its sibling any
        // more.
        pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && nameOf(child) == QLatin1String(MasterName)) {
            // Kept as text, since the node goes with remove_child. Links inside a master are left
            // alone here and are resolved where the master is put to use.
            masters.insert(rawAttribute(child, "mid"), xmlOf(child));
            parent.remove_child(child);
        } else if (child.type() == pugi::node_element && nameOf(child) == QLatin1String(LinkName)) {
            const QString reference = rawAttribute(child, "mref");
            auto merged = masters.contains(reference) ? mergedLink(child, masters.value(reference)) : nullptr;
            if (merged) {
                // The copy takes the link's position among its siblings, then its own children are
                // resolved in turn. A link with an unknown master or a failed merge is removed
                // with nothing in its place.
                pugi::xml_node placed = parent.insert_copy_before(merged->first_child(), child);
                resolveTemplates(placed, masters);
            }
            parent.remove_child(child);
        } else if (child.type() == pugi::node_element) {
            resolveTemplates(child, masters);
        }
        child = next;
    }
}

void collectDescendants(const pugi::xml_node &node, const char *name, QList<pugi::xml_node> &into)
{
    for (const pugi::xml_node &child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (nameOf(child) == QLatin1String(name))
            into.append(child);
        collectDescendants(child, name, into);
    }
}

// The attribute of a photo's "file" element that gives the photo its picture:
// a "{...}" filename, else a non-empty originalFilename, else the filename.
pugi::xml_attribute pictureAttribute(const pugi::xml_node &photo)
{
    // pugixml answers a missing child or attribute with an empty handle, so even a missing photo
    // simply ends at the check below. With filename "a.jpg" and originalFilename "b.jpg" the
    // second is chosen; with filename "{1}" the first.
    const pugi::xml_node file = photo.child(FileName);
    const pugi::xml_attribute filename = file.attribute("filename");
    if (!filename)
        return {};
    const pugi::xml_attribute original = file.attribute("originalFilename");
    if (QString::fromUtf8(filename.value()).startsWith(u'{') || !original || !*original.value())
        return filename;
    return original;
}

pugi::xml_node backgroundPhoto(const pugi::xml_node &node)
{
    return node.child(PhotoName);
}

QList<pugi::xml_node> pagesOf(const pugi::xml_node &top)
{
    QList<pugi::xml_node> pages;
    for (const pugi::xml_node &child : top.children()) {
        if (child.type() == pugi::node_element && designElementNames().contains(nameOf(child))
            && rawAttribute(child, "id") != QLatin1String(KeptID))
            pages.append(child);
    }
    return pages;
}

// The photo's picture becomes that of file (a "file" element), or none.
void setPictureFile(pugi::xml_node photo, const pugi::xml_node &file)
{
    // The old elements go first, so file must not be one of this photo's own. Callers pass one
    // from another page or from a separate document.
    while (pugi::xml_node old = photo.child(FileName))
        photo.remove_child(old);
    if (file)
        photo.prepend_copy(file);
}
// One rotation: every month picture one page earlier, the first to the last page.
void rotateOnce(const QList<pugi::xml_node> &pages)
{
    // Needs at least two pages; rotateMonthPictures lets in no fewer than three. With a title page
    // and the pictures A, B, C on pages 1 to 3, the result is B, C, A.
    const qsizetype n = pages.size();
    // Keep the first month's picture aside: its page is overwritten first.
    pugi::xml_document remembered;
    if (const pugi::xml_node file = backgroundPhoto(pages.at(1)).child(FileName))
        remembered.append_copy(file);
    // Going upwards, each page is read before it is overwritten. When page i + 1 has no picture,
    // page i ends without one.
    for (qsizetype i = 1; i <= n - 2; ++i) {
        if (pugi::xml_node photo = backgroundPhoto(pages.at(i)))
            setPictureFile(photo, backgroundPhoto(pages.at(i + 1)).child(FileName));
    }
    if (pugi::xml_node photo = backgroundPhoto(pages.at(n - 1)))
        setPictureFile(photo, remembered.first_child());
}

} // namespace

BRProductDesign::BRProductDesign() : m_document(std::make_unique<pugi::xml_document>()) {}

// Defined here because the header only declares xml_document, and unique_ptr needs the full type
// to delete it.
BRProductDesign::~BRProductDesign() = default;

BRProductDesignPtr BRProductDesign::designWithXML(const XMLTreePtr &designElement, const MasterDictionary &masters)
{
    if (!designElement)
        return nullptr;
    const QByteArray xml = designElement->xmlData();
    BRProductDesignPtr design(new BRProductDesign);
    // The other methods use first_child() as the top element without a check, so a document
    // without one is refused here.
    if (!design->m_document->load_buffer(xml.constData(), xml.size(), ParseRaw) || !design->m_document->first_child())
        return nullptr;
    // A private copy as text: masters defined inside the design are added to it and do not reach
    // the catalogue's dictionary. One with the same mid takes the place of the catalogue's within
    // this design.
    MasterTexts masterTexts;
    for (auto it = masters.cbegin(); it != masters.cend(); ++it) {
        if (it.value())
            masterTexts.insert(it.key(), it.value()->xmlData());
    }
    resolveTemplates(design->m_document->first_child(), masterTexts);
    return design;
}

BRProductDesignPtr BRProductDesign::copy() const
{
    BRProductDesignPtr design(new BRProductDesign);
    // A deep copy of the XML only. A cached or adopted element tree stays behind, and the copy
    // builds its own on request.
    design->m_document->reset(*m_document);
    return design;
}

XMLTreePtr BRProductDesign::xmlTree() const
{
    const XMLTreePtr document = XMLTree::treeWithData(xmlOf(m_document->first_child()));
    return document ? document->childAtIndex(0) : nullptr;
}

QString BRProductDesign::xml() const
{
    return QString::fromUtf8(xmlOf(m_document->first_child()));
}

QVariantMap BRProductDesign::attributes() const
{
    QVariantMap attributes;
    for (const pugi::xml_attribute &attribute : m_document->first_child().attributes())
        attributes.insert(QString::fromUtf8(attribute.name()),
                          productxmltext::unescaped(QString::fromUtf8(attribute.value())));
    return attributes;
}

BRDElementPtr BRProductDesign::element()
{
    if (!m_element) {
        // Masters and links were merged when the design was read.
        Error error;
        // A failed read leaves m_element null, so the next call tries, and logs, again.
        m_element = BRDXMLReader::elementWithXMLTree(xmlTree(), nullptr, &error);
        if (!m_element)
            LMLogError("Could not read a product design: %@", error.localizedRecoverySuggestion());
    }
    return m_element;
}

void BRProductDesign::setPictureFrameAttribute(const QString &key, const QString &value)
{
    QList<pugi::xml_node> frames;
    collectDescendants(m_document->first_child(), PictureName, frames);
    const QByteArray name = key.toUtf8();
    // The document is saved without escaping, so the value is escaped before it goes in; a bare
    // quote would end the attribute in the saved text.
    const QByteArray raw = productxmltext::escaped(value).toUtf8();
    for (pugi::xml_node &frame : frames) {
        pugi::xml_attribute attribute = frame.attribute(name.constData());
        if (!attribute)
            attribute = frame.append_attribute(name.constData());
        attribute.set_value(raw.constData());
    }
    if (!frames.isEmpty())
        changed();
}

int BRProductDesign::replaceInPhotoPaths(const QString &oldPattern, const QString &newPattern)
{
    // An empty pattern is in every path, and replacing it puts the new one between all its characters.
    if (oldPattern.isEmpty())
        return 0;
    QList<pugi::xml_node> photos;
    collectDescendants(m_document->first_child(), PhotoName, photos);
    int replaced = 0;
    for (const pugi::xml_node &photo : photos) {
        pugi::xml_attribute attribute = pictureAttribute(photo);
        const QString path = productxmltext::unescaped(QString::fromUtf8(attribute.value()));
        if (path.isEmpty() || !path.contains(oldPattern))
            continue;
        // The search runs on the decoded path and replaces each occurrence, but the photo counts
        // once: "1" to "2" turns "m1/p1.jpg" into "m2/p2.jpg" and adds one.
        const QString newPath = QString(path).replace(oldPattern, newPattern);
        attribute.set_value(productxmltext::escaped(newPath).toUtf8().constData());
        ++replaced;
    }
    if (replaced)
        changed();
    return replaced;
}

void BRProductDesign::rotateMonthPictures(int times)
{
    // Collected once for all rounds: a rotation swaps file elements inside the photos and leaves
    // the page nodes in place, so the handles stay valid. With 13 pages and times 14, 14 % 12
    // gives two rotations.
    const QList<pugi::xml_node> pages = pagesOf(m_document->first_child());
    const qsizetype n = pages.size();
    if (n < 3 || times <= 0)
        return;
    // The month pictures come round again after n - 1 rotations: a start
    // month far out of range costs no more than one round.
    for (qsizetype round = times % (n - 1); round > 0; --round)
        rotateOnce(pages);
    changed();
}

void BRProductDesign::setTitlePicture(const QString &path)
{
    const pugi::xml_node top = m_document->first_child();
    pugi::xml_node photo = backgroundPhoto(top);
    if (!photo) {
        const QList<pugi::xml_node> pages = pagesOf(top);
        if (pages.isEmpty())
            return;
        photo = backgroundPhoto(pages.first());
        if (!photo)
            return;
    }
    // The new element has no originalFilename, so pictureAttribute will pick this filename. It
    // replaces the old file element whole, with its other attributes.
    pugi::xml_document file;
    file.append_child(FileName).append_attribute("filename").set_value(
        productxmltext::escaped(path).toUtf8().constData());
    setPictureFile(photo, file.first_child());
    changed();
}

// A negative index, not just -1, means the top element. An index past the last page, or a page
// without a background picture, gives a null string.
QString BRProductDesign::backgroundPicturePath(int pageIndex) const
{
    const pugi::xml_node top = m_document->first_child();
    pugi::xml_node owner = top;
    if (pageIndex >= 0) {
        const QList<pugi::xml_node> pages = pagesOf(top);
        if (pageIndex >= pages.size())
            return {};
        owner = pages.at(pageIndex);
    }
    const pugi::xml_attribute attribute = pictureAttribute(backgroundPhoto(owner));
    return attribute ? productxmltext::unescaped(QString::fromUtf8(attribute.value())) : QString();
}

int BRProductDesign::numberOfPages() const
{
    return int(pagesOf(m_document->first_child()).size());
}

void BRProductDesign::changed()
{
    // Has to follow each change to the XML, or element() would go on returning the old tree. It
    // also discards an adopted tree; a caller still holding the old pointer keeps that tree.
    m_element.reset();
}
