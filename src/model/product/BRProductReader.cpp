/*
 * Reads a catalogue's definitions into a tree of products and, when a second file is given,
 * attaches information to them. createProductTreeFromXML hands each element to a reading method by
 * its name, and readNode calls it again for the new node's children, so the file is worked through
 * once, in document order. The masters and the placeholder live in the reader for that whole pass:
 * a master must come before its links, the placeholder before its overrides and a product before
 * the copyitem that names it. setupCalendars is a separate walk over a finished tree, which puts
 * title pictures into the designs.
 */
#include "model/product/BRProductReader.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMTemplateLink.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/product/ProductXMLText.h"
#include "platform/Format.h"

namespace {
// Element names of the product definitions and the product information.
const QString ProductsDefName = QStringLiteral("productsdef");
const QString ProductInfoName = QStringLiteral("productinfo");
const QString MasterNameProductReader = QStringLiteral("master");
const QString LinkNameProductReader = QStringLiteral("link");
const QString GroupName = QStringLiteral("group");
const QString ProductName = QStringLiteral("product");
const QString ItemName = QStringLiteral("item");
const QString ConfName = QStringLiteral("conf");
const QString SubgroupName = QStringLiteral("subgroup");
const QString CopyItemName = QStringLiteral("copyitem");
const QString OverrideName = QStringLiteral("override");

// Attributes.
const QString IDKey = QStringLiteral("id");
const QString MidKey = QStringLiteral("mid");
const QString MrefKey = QStringLiteral("mref");
const QString OldPatternKey = QStringLiteral("oldpattern");
const QString NewPatternKey = QStringLiteral("newpattern");
const QString OptionNameKey = QStringLiteral("option_name");
const QString OptionValueKey = QStringLiteral("option_value");
const QString ViewColorKey = QStringLiteral("viewcolor");
const QString CopyFromKey = QStringLiteral("copyfrom");
const QString CalMonthKey = QStringLiteral("calmonth");
const QString CalIndivMonthsMaskKey = QStringLiteral("calindivmonthsmask");
const QString CalTitleImageKey = QStringLiteral("cal_title_image");
const QString CopyKey = QStringLiteral("copy");
const QString ImageKey = QStringLiteral("image");
const QString PathKey = QStringLiteral("path");
const QString RootID = QStringLiteral("root");
const QString PlaceholderID = QStringLiteral("xxx");

void console(const QString &line)
{
    qWarning().noquote() << line;
}

QVariantMap plainAttributes(const XMLTreePtr &element)
{
    QVariantMap attributes = element->attributes();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        it.value() = productxmltext::unescaped(it.value().toString());
    return attributes;
}

QString plainAttribute(const XMLTreePtr &element, const QString &name)
{
    const QString raw = element->attributeNamed(name);
    return raw.isNull() ? raw : productxmltext::unescaped(raw);
}

XMLTreePtr documentElementNamed(const QString &path, const QString &name)
{
    const XMLTreePtr document = XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
    return document ? document->childNamed(name) : nullptr;
}

// The children of a copy, or the copy itself when it has none.
BRProductList designCarriers(const BRProductPtr &product)
{
    // One level deep: when a product has children, their designs are the ones changed and its own
    // is not touched.
    return product->children().isEmpty() ? BRProductList{product} : product->children();
}

// One rotation moves every month picture one page earlier; a calendar that
// starts later needs as many as months it moved forwards.
void rotateMonths(const BRProductPtr &product, int oldMonth, int newMonth)
{
    // Going past the end of the year adds 12: from month 11 to 2 takes 2 + 12 - 11 = 3 rotations,
    // from 3 to 5 takes 2.
    const int times = newMonth >= oldMonth ? newMonth - oldMonth : newMonth + 12 - oldMonth;
    for (const BRProductPtr &carrier : designCarriers(product)) {
        if (const BRProductDesignPtr design = carrier->design())
            design->rotateMonthPictures(times);
    }
}

// A missing or non-numeric value counts as 0.
int intAttribute(const BRProductPtr &product, const QString &key)
{
    return product->attribute(key).toInt();
}
// The values index the suggestions below, so both lists must keep the same order and length.
enum CatalogueProblem { CatalogueMissing, CatalogueDamaged, CatalogueEmpty };

Error catalogueError(CatalogueProblem problem, const QString &path)
{
    static const QString suggestions[] = {
        QStringLiteral("The catalogue file %@ does not exist."),
        QStringLiteral("The catalogue file %@ is damaged or was scrambled with another key."),
        QStringLiteral("The catalogue file %@ holds no products."),
    };
    return LMError::error(LMErrorCatalogueUnreadable, suggestions[problem], path);
}
} // namespace

// Null means the definitions are missing or could not be parsed. A catalogue without a productsdef
// element sets the error and still returns the root, so the error alone does not tell whether
// there is a result.
BRProductPtr BRProductReader::readProducts(const QString &definitionsPath, const QString &infoPath, Error *error)
{
    // 1./2. An empty node, and the parsed definitions.
    const BRProductPtr root = BRProduct::create();
    if (!QFileInfo::exists(definitionsPath)) {
        setError(error, catalogueError(CatalogueMissing, definitionsPath));
        return nullptr;
    }
    const XMLTreePtr document =
        XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedPrivateFile(definitionsPath));
    if (!document) {
        setError(error, catalogueError(CatalogueDamaged, definitionsPath));
        return nullptr;
    }
    // A catalogue without definitions still gives a (bare) tree, but is reported.
    if (!document->childNamed(ProductsDefName))
        setError(error, catalogueError(CatalogueEmpty, definitionsPath));
    // 3. The root's id; the reader state starts empty.
    root->setAttributes({{IDKey, RootID}});
    // A fresh reader for each call, so masters and a placeholder from one catalogue cannot reach
    // another.
    BRProductReader reader;
    // 4./5. The definitions, timed.
    QElapsedTimer timer;
    timer.start();
    if (const XMLTreePtr definitions = document->childNamed(ProductsDefName))
        reader.createProductTreeFromXML(definitions, root);
    // elapsed() is in milliseconds: 1500 is logged as 1.50s.
    LMLogWarn("%@: %@ took %.2fs", "readProducts", "ProductInit", timer.elapsed() / 1000.0);
    // 6. The information; a missing file is no error.
    if (const XMLTreePtr info = infoPath.isEmpty() ? nullptr : documentElementNamed(infoPath, ProductInfoName))
        appendInfoXML(info, root, 0);
    // 7. The masters go with the reader.
    return root;
}

void BRProductReader::createProductTreeFromXML(const XMLTreePtr &element, const BRProductPtr &node)
{
    for (const XMLTreePtr &child : element->children()) {
        if (child->type() != XMLTree::Element)
            continue;
        XMLTreePtr current = child;
        if (current->name() == MasterNameProductReader) {
            // Masters from any level go into one map, so one found inside a group also serves
            // links after that group. A repeated mid replaces the earlier master for the links
            // that follow.
            m_masters.insert(current->attributeNamed(MidKey), current);
            continue;
        }
        if (current->name() == LinkNameProductReader) {
            // A link whose master has not been read yet, or whose merge fails, is skipped.
            // Otherwise the merged element goes on as if it stood here itself; links among its
            // children are resolved when their turn comes.
            const XMLTreePtr master = m_masters.value(current->attributeNamed(MrefKey));
            current = master ? mergeXML(current, master) : nullptr;
            if (!current)
                continue;
        }
        const QString name = current->name();
        if (name == GroupName || name == ProductName || name == ItemName)
            readNode(current, node, name == GroupName);
        else if (name == ConfName)
            readDesign(current, node);
        else if (name == SubgroupName)
            readSubgroup(current, node);
        else if (name == CopyItemName)
            readCopyItem(current, node);
        else if (name == OverrideName)
            readOverride(current, node);
    }
}

void BRProductReader::readNode(const XMLTreePtr &element, const BRProductPtr &node, bool isGroup)
{
    const QString productID = plainAttribute(element, IDKey);
    const BRProductPtr product = BRProduct::create();
    if (isGroup) {
        // A group's id also becomes the category name of the node around it; with several groups
        // there, the last one read stays.
        node->setCategoryName(productID);
        product->setCategoryName(productID);
    }
    product->setAttributes(plainAttributes(element));
    // The placeholder is not added to the node here and waits in m_placeholder; a later one takes
    // its place.
    if (productID == PlaceholderID)
        m_placeholder = product;
    else
        node->addChild(product);
    // Comes last: readDesign needs the node's own colour and its parent, and readCopyItem its id
    // path, so attributes and parent have to be set before the children are read.
    createProductTreeFromXML(element, product);
}

void BRProductReader::readDesign(const XMLTreePtr &element, const BRProductPtr &node)
{
    // 1. The design, with the catalogue's masters.
    const BRProductDesignPtr design = BRProductDesign::designWithXML(element, m_masters);
    if (!design)
        return;
    node->adoptDesign(design);
    // 2./3. The product option and the picture path pattern travel to the node.
    const QVariantMap attributes = design->attributes();
    // The option travels only as a pair. For the pattern the new text is enough; an absent old one
    // is passed on as a null string, and recursiveSetupCalendars handles that case for titles.
    if (attributes.contains(OptionNameKey) && attributes.contains(OptionValueKey)) {
        node->setAttribute(OptionNameKey, attributes.value(OptionNameKey).toString());
        node->setAttribute(OptionValueKey, attributes.value(OptionValueKey).toString());
    }
    if (attributes.contains(NewPatternKey)) {
        node->setAttribute(NewPatternKey, attributes.value(NewPatternKey).toString());
        node->setAttribute(OldPatternKey, attributes.value(OldPatternKey).toString());
    }
    // 4. The frames show the node's colour, else its parent's.
    QString color = node->attribute(ViewColorKey);
    // Only the direct parent is asked, not nodes further up. Without a colour from either, the
    // frames keep what the design's XML gives them.
    if (color.isEmpty()) {
        if (const BRProductPtr parent = node->parent())
            color = parent->attribute(ViewColorKey);
    }
    if (!color.isEmpty())
        design->setPictureFrameAttribute(ViewColorKey, color);
}

void BRProductReader::readSubgroup(const XMLTreePtr &element, const BRProductPtr &node)
{
    // A subgroup makes no node: its attributes go onto the enclosing one and replace values of the
    // same name. The id is left out so that the node keeps its own, and elements inside the
    // subgroup are not read.
    const QVariantMap attributes = plainAttributes(element);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (it.key() != IDKey)
            node->setAttribute(it.key(), it.value().toString());
    }
}

void BRProductReader::readCopyItem(const XMLTreePtr &element, const BRProductPtr &node)
{
    // 1. The node to copy, below the current one.
    const QString path = node->productIDPath() + u'.' + plainAttribute(element, CopyFromKey);
    // The source must already be in the tree, so it has to come earlier in the file than the
    // copyitem. Without it the copyitem adds nothing and leaves only a warning.
    const BRProductPtr found = node->childForProductIDPath(path);
    if (!found) {
        console(platform::format(
            QStringLiteral("WARNING: COuld not copy product from id: %@. Product with this ID not found"), path));
        return;
    }
    // 2. The copy with the copyitem's attributes.
    const BRProductPtr copy = found->copy();
    const QVariantMap attributes = plainAttributes(element);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        copy->setAttribute(it.key(), it.value().toString());
    node->addChild(copy);
    // 3. Its pictures follow the pattern.
    if (attributes.contains(OldPatternKey) && attributes.contains(NewPatternKey)) {
        // Only a pattern written on the copyitem itself counts here, not one found on the source.
        for (const BRProductPtr &carrier : designCarriers(copy)) {
            if (const BRProductDesignPtr design = carrier->design())
                design->replaceInPhotoPaths(attributes.value(OldPatternKey).toString(),
                                            attributes.value(NewPatternKey).toString());
        }
    }
    // 4. Its month pictures follow the start month.
    const int newMonth = intAttribute(copy, CalMonthKey);
    const int oldMonth = intAttribute(found, CalMonthKey);
    // The copied pictures are already in order for the source's start month, so only the
    // difference is rotated: 1 to 4 takes three rotations, and equal months take none.
    if (newMonth != oldMonth)
        rotateMonths(copy, oldMonth, newMonth);
}

void BRProductReader::readOverride(const XMLTreePtr &element, const BRProductPtr &node)
{
    if (!m_placeholder)
        return;
    // 1. The values before anything changes.
    const int mask = intAttribute(m_placeholder, CalIndivMonthsMaskKey);
    // Read now because the attribute loop below can overwrite calmonth; afterwards the old month
    // would be lost and there would be nothing to compare.
    const int oldMonth = intAttribute(m_placeholder, CalMonthKey);
    const int newMonth = plainAttribute(element, CalMonthKey).toInt();
    // 2. A fresh copy when asked; it stays the placeholder for later overrides.
    if (plainAttribute(element, CopyKey) == QLatin1String("1"))
        m_placeholder = m_placeholder->copy();
    // 3. The override's attributes.
    const QVariantMap attributes = plainAttributes(element);
    // The values go onto m_placeholder itself, which remains for the overrides that follow, so
    // those start from the values and picture order left here.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        m_placeholder->setAttribute(it.key(), it.value().toString());
    // 4. Month pictures of calendars whose pictures follow the start month.
    if (mask == 1 && newMonth != oldMonth)
        rotateMonths(m_placeholder, oldMonth, newMonth);
    // 5. Add the placeholder.
    node->addChild(m_placeholder);
}

XMLTreePtr BRProductReader::mergeXML(const XMLTreePtr &link, const XMLTreePtr &master)
{
    // 1.-5. The merged element, keeping the link's record of its pattern.
    const templatelink::Merged merged = templatelink::merge(link, master, templatelink::PatternRecord::Kept);
    const QString &text = merged.text;
    if (merged.hadPattern && !merged.replaced)
        console(platform::format(QStringLiteral("Could not replace %@ to %@ in product %@"),
                                 link->attributeNamed(OldPatternKey), link->attributeNamed(NewPatternKey), text));
    // 6. The first element of the parsed text.
    const XMLTreePtr document = XMLTree::treeWithData(text.toUtf8());
    if (!document)
        return nullptr;
    for (const XMLTreePtr &child : document->children()) {
        if (child->type() == XMLTree::Element)
            return child;
    }
    return nullptr;
}

void BRProductReader::appendInfoXML(const XMLTreePtr &productInfo, const BRProductPtr &node, int depth)
{
    // The root has depth 0, its children 1 and the listed products 2. Only depth 2 gets
    // information, and the walk does not go below it.
    if (depth != 2) {
        // Nodes deeper than the listed products get no information.
        if (depth < 2) {
            for (const BRProductPtr &child : node->children())
                appendInfoXML(productInfo, child, depth + 1);
        }
        return;
    }
    // 1. The entry of the product's path, compared exactly.
    const QString path = node->productIDPath();
    XMLTreePtr entry;
    for (const XMLTreePtr &candidate : productInfo->children()) {
        if (candidate->type() == XMLTree::Element && candidate->name() == ProductName
            && plainAttribute(candidate, IDKey) == path) {
            entry = candidate;
            break;
        }
    }
    if (!entry) {
        LMLogWarn("No info for product: %@", path);
        return;
    }
    // 2. One info attribute per child element; an image name without
    // extension names a PNG.
    QVariantMap info;
    for (const XMLTreePtr &child : entry->children()) {
        if (child->type() != XMLTree::Element)
            continue;
        QString value = child->description();
        if (child->name() == ImageKey) {
            if (value.isEmpty() && !child->attributeNamed(PathKey).isNull())
                value = plainAttribute(child, PathKey);
            // "covers/a4" becomes "covers/a4.png", while "a4.jpg" stays. Any text after the last
            // dot of the file name counts as an extension, so "a4.v2" stays too.
            if (!value.isEmpty() && QFileInfo(value).suffix().isEmpty())
                value += QStringLiteral(".png");
        }
        // Keyed by element name, so of two children with the same name the later one counts.
        info.insert(child->name(), value);
    }
    // 3. Attach the info.
    node->setInfoAttributes(info);
    LMLogDebug("Attached info for product: %@", path);
}

void BRProductReader::setupCalendars(const BRProductPtr &node)
{
    // The node passed in gets no title itself; the walk begins with its children and with no
    // inherited title.
    recursiveSetupCalendars(node, {});
}

// Passes down the title as the child used it, after its pattern: "cover_de" with "de" to "fr"
// reaches the next level as "cover_fr". The attribute itself is not rewritten, so a second run
// starts from the same values.
void BRProductReader::recursiveSetupCalendars(const BRProductPtr &node, const QString &inherited)
{
    for (const BRProductPtr &child : node->children()) {
        // 1. The own title picture, else the inherited one.
        QString title = child->attribute(CalTitleImageKey);
        if (title.isEmpty())
            title = inherited;
        if (!title.isEmpty()) {
            // 2. The picture path pattern applies to the title too.
            const QVariantMap &attributes = child->attributes();
            if (attributes.contains(OldPatternKey) && attributes.contains(NewPatternKey)) {
                const QString oldPattern = child->attribute(OldPatternKey);
                const QString newPattern = child->attribute(NewPatternKey);
                // An empty old pattern is caught first: contains() is true for it, and replace()
                // would put the new text between all characters. After the warning the title is
                // still used, unchanged.
                if (oldPattern.isEmpty() || !title.contains(oldPattern))
                    console(platform::format(QStringLiteral("Could not replace %@ to %@ in calendar title %@"),
                                             oldPattern, newPattern, title));
                else
                    title.replace(oldPattern, newPattern);
            }
            // 3. The title page shows it.
            if (const BRProductDesignPtr design = child->design())
                design->setTitlePicture(title);
        }
        // 4. Set up the child's calendars.
        recursiveSetupCalendars(child, title);
    }
}
