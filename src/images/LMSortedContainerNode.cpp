/*
 * Builds a titled container node with a 16 × 16 icon whose displayed children are kept in title
 * order. The constructor looks up the localized title and picks the icon by name, with a folder
 * icon as the fallback. Each insertion scans the existing children from the front and relies on
 * their order, which earlier calls of addChild set up.
 */
#include "images/LMSortedContainerNode.h"

#include "helpers/LMConfiguration.h"
#include "platform/Bundle.h"
#include "platform/Format.h"

#include <QFileIconProvider>
#include <QIcon>

namespace {
const QString kTitleKeyFormat = QStringLiteral("SharedRootEntry_%@");
const QSize kIconSize(16, 16);

QImage bundleImage(const QString &name)
{
    const QString path = Bundle::main().pathForResource(name, QStringLiteral("png"));
    return path.isEmpty() ? QImage() : QImage(path);
}

QImage genericFolderIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(kIconSize).toImage();
}
} // namespace

std::shared_ptr<LMSortedContainerNode> LMSortedContainerNode::nodeWithName(const QString &name)
{
    return std::make_shared<LMSortedContainerNode>(name);
}

LMSortedContainerNode::LMSortedContainerNode(const QString &name)
{
    setType(Ordinary);
    const QString title = LMConfiguration::shared()->localizedString(platform::format(kTitleKeyFormat, name));
    setTitle(iconForName(name), title);
}

QImage LMSortedContainerNode::iconForName(const QString &name)
{
    QImage icon;
    if (name == LMSharedRootFolders)
        icon = QIcon::fromTheme(QStringLiteral("system-file-manager")).pixmap(kIconSize).toImage();
    else if (name == LMSharedRootShares)
        icon = bundleImage(QStringLiteral("src_ico_shares"));
    else if (name == LMSharedRootDevices)
        icon = bundleImage(QStringLiteral("src_ico_devices"));
    // Covers a theme or bundle that lacks the picture as well as a name that matches none of the
    // three groups.
    if (icon.isNull())
        icon = genericFolderIcon();
    // A pixmap can come back smaller than asked for, and bundle pictures keep their own size.
    if (!icon.isNull() && icon.size() != kIconSize)
        icon = icon.scaled(kIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return icon;
}

void LMSortedContainerNode::addChild(const Ptr &node)
{
    if (!node)
        return;
    // 1. A node is added once.
    if (m_children.contains(node))
        return;
    // 2. A node that is not displayed goes first.
    if (!dynamic_cast<LMDisplayNode *>(node.get())) {
        insertChild(node, 0);
        return;
    }
    // 3. Find its place by title.
    const QString newTitle = smallTitleText(*node);
    int index = 0;
    bool afterSeparator = false;
    bool stopped = false;
    for (const Ptr &child : std::as_const(m_children)) {
        if (!dynamic_cast<LMDisplayNode *>(child.get()) || child->nodeType() == Separator) {
            afterSeparator = true;
            ++index;
            continue;
        }
        if (QString::compare(newTitle, smallTitleText(*child), Qt::CaseSensitive) > 0) {
            afterSeparator = false;
            ++index;
            continue;
        }
        stopped = true;
        break;
    }
    // With A, separator, C, adding B stops at C with index 2 and steps back to 1, giving A, B,
    // separator, C. Without a stop the node goes to the end, behind a trailing separator.
    if (stopped && afterSeparator)
        --index;
    // 4. Insert it there.
    insertChild(node, index);
}
