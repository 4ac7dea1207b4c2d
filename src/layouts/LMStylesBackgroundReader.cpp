/*
 * Turns an encrypted XML list of backgrounds into parallel lists of stored paths and thumbnails.
 * read() first collects names in document order, with walk() descending through groups and
 * addName() reducing each entry to a bare name. It then makes one path and one image per name,
 * taking the images from a second encrypted file that holds a property list keyed by name. Both
 * lists start with the white entry, which names() lacks, so name i belongs to path i + 1.
 */
#include "layouts/LMStylesBackgroundReader.h"

#include <algorithm>

#include <QFileInfo>

#include "chrome/LMChromeImages.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "platform/PropertyList.h"

namespace {

const QString kStylesGroupNode = QStringLiteral("group");
const QString kStylesBackgroundNode = QStringLiteral("background");
const QString kStylesPathFormat = QStringLiteral("{Data}\\Images\\PBCvrBkg\\%1.jpg");
const QString kMissingThumbnailImage = QStringLiteral("bgtrash");

// The document's root element, whatever stands before it.
XMLTreePtr stylesRootElement(const XMLTree &document)
{
    for (const XMLTreePtr &child : document.children()) {
        if (child->type() == XMLTree::Element)
            return child;
    }
    return nullptr;
}

// The map iterates in key order, so name=b and file=a.jpg are logged as {file=a.jpg; name=b}.
QString describeAttributes(const QVariantMap &attributes)
{
    QStringList pairs;
    for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute)
        pairs.append(attribute.key() + u'=' + attribute.value().toString());
    return u'{' + pairs.join(QStringLiteral("; ")) + u'}';
}

} // namespace

void LMStylesBackgroundReader::read(const QString &path, const QString &thumbnailsPath)
{
    // All three lists are reset, so a reader can be used again. If the file is missing or has no
    // root element, the white entry is all that remains.
    m_names.clear();
    m_paths = {WhiteBackgroundPath};
    m_images = {LMChromeImages::image(kMissingThumbnailImage)};
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const XMLTreePtr document = XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedFile(path));
        const XMLTreePtr root = document ? stylesRootElement(*document) : nullptr;
        if (!root)
            LMLogError("%@: missing childs (count=%d)", path, document ? document->count() : 0);
        else
            walk(*root);
    }
    const QByteArray thumbnailData =
        thumbnailsPath.isEmpty() ? QByteArray() : cryptography::dataWithContentsOfEncryptedFile(thumbnailsPath);
    // No result, or one that is not a map, becomes an empty map; each name then gets the fallback
    // image.
    const QVariantMap thumbnails = PropertyList::fromData(thumbnailData).value_or(QVariant()).toMap();
    for (const QString &name : std::as_const(m_names)) {
        m_paths.append(kStylesPathFormat.arg(name));
        const QImage thumbnail = QImage::fromData(thumbnails.value(name).toByteArray());
        if (thumbnail.isNull()) {
            // The strip and the paths stay index for index, or a double
            // click would apply another background than the one shown.
            LMLogWarn("No thumbnail for image %@", name);
            m_images.append(LMChromeImages::image(kMissingThumbnailImage));
        } else {
            m_images.append(thumbnail);
        }
    }
}

void LMStylesBackgroundReader::walk(const XMLTree &node)
{
    for (const XMLTreePtr &child : node.children()) {
        if (child->type() != XMLTree::Element)
            continue;
        if (child->name() == kStylesGroupNode) {
            const QList<XMLTreePtr> members = child->children();
            // Text and comments do not count as members, so a group holding only those is reported
            // as empty. The walk below then adds nothing for it.
            const bool empty = std::none_of(members.cbegin(), members.cend(), [](const XMLTreePtr &member) {
                return member->type() == XMLTree::Element;
            });
            if (empty)
                LMLogWarn("group %@ is empty.", child->attributes().value(QStringLiteral("name")).toString());
            walk(*child);
        } else if (child->name() == kStylesBackgroundNode) {
            addName(*child);
        } else {
            LMLogWarn("Unknown node %@ with attributes: %@", child->name(), describeAttributes(child->attributes()));
        }
    }
}

void LMStylesBackgroundReader::addName(const XMLTree &node)
{
    const QVariantMap attributes = node.attributes();
    QString name = attributes.value(QStringLiteral("imageName")).toString();
    if (name.isEmpty())
        name = attributes.value(QStringLiteral("fileName")).toString();
    // The last resort is the final part of a path: Images\Sky.JPG becomes Images/Sky.JPG, then
    // Sky.JPG, and the loop below leaves Sky.
    if (name.isEmpty()) {
        QString file = attributes.value(QStringLiteral("file")).toString();
        file.replace(u'\\', u'/');
        name = file.section(u'/', -1);
    }
    for (const QString &extension : {QStringLiteral(".jpg"), QStringLiteral(".jpeg")}) {
        if (name.endsWith(extension, Qt::CaseInsensitive)) {
            name.chop(extension.size());
            // One extension at most is removed: a.jpeg.jpg becomes a.jpeg, and without the break
            // it would shrink to a.
            break;
        }
    }
    // Also reached by a name that was nothing but an extension, such as .jpg.
    if (name.isEmpty()) {
        LMLogWarn("image name is empty %@", node.xml());
        return;
    }
    m_names.append(name);
}
