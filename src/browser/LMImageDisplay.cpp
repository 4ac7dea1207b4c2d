// The source list: starting the picture sources, merging their nodes, the
// user's selection, folders and the picture commands.
#include "browser/LMImageDisplay.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <typeinfo>

#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "browser/LMImageDisplayHost.h"
#include "browser/LMImageInfoWindowController.h"
#include "browser/LMImageSortController.h"
#include "browser/LMRatingSearchField.h"
#include "browser/LMSourceListModel.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "images/LMDisplayImageNode.h"
#include "images/LMImageProvider.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMSavedFoldersModel.h"
#include "platform/XdgDirectories.h"
#include "images/LMSortedContainerNode.h"
#include "images/LMiPhotoAppleScript.h"
#include "images/LMiPhotoModel.h"
#include "images/LMiPhotoNode.h"
#include "images/LMApertureNode.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionBus.h"

namespace {
LMDisplayNode *displayNode(const LMImageNode *node)
{
    return dynamic_cast<LMDisplayNode *>(const_cast<LMImageNode *>(node));
}

LMImageProvider *providerOf(const LMImageNode &node)
{
    return LMImageProvider::providerFromVariant(node.attributeForKey(LMNodeProviderKey));
}

void setNodeSelected(const LMImageNode::Ptr &node, bool selected)
{
    if (LMDisplayNode *display = displayNode(node.get()))
        display->setSelected(selected);
}

LMImageNode::Ptr sharedNode(LMImageNode *node)
{
    return node ? node->shared_from_this() : nullptr;
}
} // namespace

LMImageDisplay::LMImageDisplay(LMImageDisplayHost *host, QObject *parent)
    : QObject(parent), m_host(host), m_rootNode(std::make_shared<LMSortedContainerNode>(LMSharedRootLibraries))
{
    m_rootNode->setType(LMImageNode::SourceRoot);
    buildPane();
}

LMImageDisplay::~LMImageDisplay()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    // Stopping posts notes; nobody listens any more.
    for (LMImageProvider *provider : std::as_const(m_providers))
        provider->stop();
    delete m_browserMenu;
    if (m_splitView) {
        m_splitView->setDelegate(nullptr);
        if (!m_splitView->parent())
            delete m_splitView;
    }
    if (m_pane && !m_pane->parent())
        delete m_pane;
    // The bar may outlive us in the window: it asks nobody any more.
    if (m_eventDetailsView && !m_eventDetailsView->parent())
        delete m_eventDetailsView;
    else if (m_eventDetailsView) {
        m_eventDetailsView->setDataSource(nullptr);
        m_eventDetailsView->setDelegate(nullptr);
    }
}

void LMImageDisplay::awakeFromNib()
{
    if (m_awoken)
        return;
    m_awoken = true;
    // 1.-3. Build the pane.
    buildPane();
    // 5. Listen to the picture sources.
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(this, LMProviderReadFailed, [this](const Notification &note) { providerReadFailed(note); });
    center->addObserver(this, LMProviderNotesChanged, [this](const Notification &note) { providerNodesChanged(note); });
    // 7. (before the first reading, so that its reload groups as last chosen)
    // A switch left by older Preferences windows reads as the default.
    const QVariant stored = BRPreferences::preferences()->keyValue(BRPrefsImageViewDrawsGroups);
    const int grouping = stored.typeId() == QMetaType::Bool ? 0 : stored.toInt();
    LMImageSortController::sharedController()->setGroupCriteria(grouping);
    m_previousGroupingOption = grouping;
    // 6. Read the sources and watch the settings.
    reloadProviders();
    observePreferences();
}

void LMImageDisplay::observePreferences()
{
    NotificationCenter::defaultCenter()->addObserver(
        this, BRPreferences::ChangedNotification,
        [this](const Notification &note) {
            const QString key = note.userInfo.value(BRPreferences::ChangedKeyKey).toString();
            if (key.isEmpty() || key == BRPrefsAvailableProviders)
                reloadProviders();
        },
        BRPreferences::preferences());
}

// --- The pane ---

QWidget *LMImageDisplay::sourcePane()
{
    if (!m_pane)
        buildPane();
    return m_pane;
}

void LMImageDisplay::buildPane()
{
    if (m_pane)
        return;
    m_pane = new QWidget;
    m_pane->setObjectName(QStringLiteral("sourcePane"));
    auto *layout = new QVBoxLayout(m_pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_outlineView = new QTreeView(m_pane);
    m_outlineView->setObjectName(QStringLiteral("AlbumName"));
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outlineView->setIconSize(QSize(16, 16));
    m_outlineView->setUniformRowHeights(false);
    m_outlineView->setFrameShape(QFrame::NoFrame);
    m_model = new LMSourceListModel(m_rootNode, this);
    m_outlineView->setModel(m_model);
    layout->addWidget(m_outlineView, 1);
    connect(m_outlineView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (LMDisplayNode *display = displayNode(m_model->nodeForIndex(index)))
            display->setExpanded(true);
    });
    connect(m_outlineView, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (LMDisplayNode *display = displayNode(m_model->nodeForIndex(index)))
            display->setExpanded(false);
    });
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_restoringSelection)
            outlineViewSelectionDidChange();
    });

    buildSearch();
    auto *searchRow = new QWidget(m_pane);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(6, 6, 6, 0);
    searchLayout->addWidget(m_searchStack);
    layout->addWidget(searchRow);
    auto *bar = new QWidget(m_pane);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->setSpacing(4);
    auto *add = new QToolButton(bar);
    add->setObjectName(QStringLiteral("openFolder"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(LMLocalizedString(QStringLiteral("Add Folder...")));
    connect(add, &QToolButton::clicked, this, [this] { openFolder(); });
    auto *remove = new QToolButton(bar);
    remove->setObjectName(QStringLiteral("removeFolderFromList"));
    remove->setText(QStringLiteral("−"));
    remove->setToolTip(LMLocalizedString(QStringLiteral("Remove from List")));
    connect(remove, &QToolButton::clicked, this, [this] { removeFolderFromList(); });
    auto *options = new QToolButton(bar);
    options->setObjectName(QStringLiteral("browserMenu"));
    options->setText(LMLocalizedString(QStringLiteral("View")));
    options->setPopupMode(QToolButton::InstantPopup);
    options->setMenu(browserMenu());
    barLayout->addWidget(add);
    barLayout->addWidget(remove);
    barLayout->addStretch(1);
    barLayout->addWidget(options);
    layout->addWidget(bar);
    buildDesignerPane();
}

// --- Starting the sources ---

void LMImageDisplay::reloadProviders()
{
    // A class listed both by the user and as not configurable runs once.
    QList<LMImageProvider *> fresh;
    for (LMImageProvider *provider : LMImageProviderFactory::defaultFactory()->availableProviders())
        extensions::addObjectExclusivly(fresh, provider);
    bool same = fresh.size() == m_providers.size();
    for (qsizetype i = 0; same && i < fresh.size(); ++i)
        same = typeid(*fresh[i]) == typeid(*m_providers[i]);
    if (same)
        return;
    LMLogWarn("providers changed and all's restarted");
    // The old sources take their nodes along without touching the selection.
    m_doSaveSelection = false;
    const QList<LMImageProvider *> old = m_providers;
    for (LMImageProvider *provider : old)
        provider->stop();
    m_providers = fresh;
    // Our sources report their first reading while starting: saving is on
    // again, so that the source that reads last holds the selection.
    m_doSaveSelection = true;
    for (LMImageProvider *provider : fresh)
        provider->start();
    outlineViewSelectionDidChange();
}

LMImageProvider *LMImageDisplay::providerOfNote(const Notification &note) const
{
    for (LMImageProvider *provider : m_providers) {
        if (static_cast<const void *>(provider) == note.object)
            return provider;
    }
    return nullptr;
}

void LMImageDisplay::providerReadFailed(const Notification &note)
{
    LMImageProvider *provider = providerOfNote(note);
    if (!provider)
        return;
    LMLogError("%@ provider failed to read data: %@", provider->attributes().value(QStringLiteral("name")),
               note.userInfo.value(LMProviderErrorKey));
}

void LMImageDisplay::providerNodesChanged(const Notification &note)
{
    LMImageProvider *provider = providerOfNote(note);
    if (!provider)
        return;
    const QVariant name = provider->attributes().value(QStringLiteral("name"));
    const QVariantMap &info = note.userInfo;
    if (info.isEmpty()) {
        LMLogWarn("Provider %@ changed but using compat mode", name);
        BRImageLoadingSystem::sharedLoadingSystem()->clearQueue();
        refreshStructure(provider);
        return;
    }
    LMLogDebug("%@ provider's modelChanged: %@", name, info);
    if (info.contains(LMPhotoModelAlbumChanged) || info.contains(LMPhotoModelAlbumNameChanged)) {
        LMLogDebug("reload tree");
        if (m_host)
            m_host->abortLoadingImages();
        refreshStructure(provider);
        return;
    }
    if (info.contains(LMPhotoModelPhotoCountChanged))
        LMLogDebug("photo count changed");
    if (info.contains(LMPhotoModelPhotosChanged))
        LMLogDebug("photos changed");
    if (info.contains(LMPhotoModelUnkownChanges))
        LMLogDebug("unknown changes");
    // Fresh previews for every picture shown.
    LMImageSortController *stage = LMImageSortController::sharedController();
    if (stage->imageArrays()) {
        for (const QVariantList &group : stage->finalImageArrays()) {
            for (const QVariant &record : group)
                BRImagePool::pool()->removeImageAtPath(record.toMap().value(LMImageRecordImagePathKey).toString());
        }
    }
    LMLogDebug("reloadImageView");
    if (m_host)
        m_host->reloadImageViewForNodes(m_selectedNodes, true);
    stage->setImageArrays(std::nullopt, QVariant());
}

// --- Merging a source's nodes ---

LMImageNode::Ptr LMImageDisplay::categoryNodeForSharedRoot(const QString &name)
{
    if (name == LMSharedRootLibraries)
        return nullptr;
    LMImageNode::Ptr &container = m_containers[name];
    if (!container)
        container = LMSortedContainerNode::nodeWithName(name);
    return container;
}

LMImageNode::Ptr LMImageDisplay::separatorNodeForProvider(LMImageProvider *provider)
{
    LMImageNode::Ptr &separator = m_separators[provider];
    if (!separator) {
        separator = std::make_shared<LMDisplayImageNode>();
        separator->setType(LMImageNode::Separator);
        separator->setAttribute(LMImageProvider::variantForProvider(provider), LMNodeProviderKey);
    }
    return separator;
}

void LMImageDisplay::leaveSelection(const LMImageNode::Ptr &node)
{
    if (m_doSaveSelection)
        m_selectedNodes.removeAll(node);
}

void LMImageDisplay::removeProviderNodes(LMImageProvider *provider, const QList<LMImageNode::Ptr> &nodes)
{
    const QList<LMImageNode::Ptr> rootChildren = m_rootNode->children();
    for (const LMImageNode::Ptr &child : rootChildren) {
        if (m_rootNode->indexOfChild(child) < 0)
            continue;
        if (dynamic_cast<LMSortedContainerNode *>(child.get())) {
            const QList<LMImageNode::Ptr> entries = child->children();
            for (const LMImageNode::Ptr &entry : entries) {
                if (providerOf(*entry) == provider && !nodes.contains(entry)) {
                    child->removeChild(entry);
                    leaveSelection(entry);
                }
            }
            if (child->childrenCount() == 0) {
                const int index = m_rootNode->indexOfChild(child);
                const LMImageNode::Ptr before = m_rootNode->childAtIndex(index - 1);
                if (before && before->nodeType() == LMImageNode::Separator)
                    m_rootNode->removeChild(before);
                m_rootNode->removeChild(child);
                leaveSelection(child);
            }
            continue;
        }
        if (providerOf(*child) != provider)
            continue;
        if (child->nodeType() == LMImageNode::Separator) {
            const LMImageNode::Ptr next = m_rootNode->childAtIndex(m_rootNode->indexOfChild(child) + 1);
            if (next && dynamic_cast<LMSortedContainerNode *>(next.get()))
                continue;
        }
        m_rootNode->removeChild(child);
        leaveSelection(child);
    }
}

void LMImageDisplay::mergeProviderNodes(LMImageProvider *provider, const QList<LMImageNode::Ptr> &nodes)
{
    bool selectedInPass = false;
    bool addedToRoot = false;
    int firstEntry = -1;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const LMImageNode::Ptr &node = nodes[i];
        const LMImageNode::Ptr container = categoryNodeForSharedRoot(node->attributeForKey(LMNodeSharedRootKey).toString());
        bool isNew = false;
        if (container) {
            isNew = container->indexOfChild(node) < 0;
            container->addChild(node);
            if (m_rootNode->indexOfChild(container) < 0) {
                m_rootNode->addChild(container);
                addedToRoot = true;
            }
            if (firstEntry < 0)
                firstEntry = m_rootNode->indexOfChild(container);
        } else {
            isNew = m_rootNode->indexOfChild(node) < 0;
            if (isNew) {
                m_rootNode->addChild(node);
                addedToRoot = true;
            }
            if (i == 0 && firstEntry < 0)
                firstEntry = m_rootNode->indexOfChild(node);
        }
        const bool selects = (i == 0 && m_selectionMode == 0) || m_selectionMode == 1 || m_selectionMode == 2;
        if (isNew && m_doSaveSelection && selects) {
            // After the user added folders, every new source joins the selection.
            if (!selectedInPass && m_selectionMode != 2) {
                m_selectedNodes.clear();
                selectedInPass = true;
            }
            extensions::addObjectExclusivly(m_selectedNodes, node);
        }
    }
    // 3. Put a separator before the source's nodes.
    const LMImageNode::Ptr separator = separatorNodeForProvider(provider);
    if (!nodes.isEmpty() && addedToRoot && firstEntry >= 0 && m_rootNode->indexOfChild(separator) < 0)
        m_rootNode->insertChild(separator, firstEntry);
}

void LMImageDisplay::refreshStructure(LMImageProvider *provider)
{
    const QList<LMImageNode::Ptr> nodes = provider->nodes();
    // 1.-3. Replace the source's nodes in the tree.
    removeProviderNodes(provider, nodes);
    mergeProviderNodes(provider, nodes);
    // 4. Show the new tree.
    m_model->reloadData();
    setExpandedNodes(m_rootNode.get());
    restoreSelectionInOutlineView();
    outlineViewSelectionDidChange();
}

void LMImageDisplay::setExpandedNodes(LMImageNode *node)
{
    LMDisplayNode *display = displayNode(node);
    if (display && node != m_rootNode.get() && display->isExpanded())
        m_outlineView->expand(m_model->indexForNode(node));
    if (node->attributeForKey(LMNodeIsIPhotoEventKey).toBool())
        return;
    for (const LMImageNode::Ptr &child : node->children()) {
        if (child->nodeType() != LMImageNode::Separator)
            setExpandedNodes(child.get());
    }
}

void LMImageDisplay::expandChild(LMImageNode *node, bool recursively)
{
    if (!node || node == m_rootNode.get())
        return;
    if (recursively)
        expandChild(node->parent(), true);
    m_outlineView->expand(m_model->indexForNode(node));
}

void LMImageDisplay::restoreSelectionInOutlineView()
{
    QItemSelection selection;
    QModelIndex first;
    for (const LMImageNode::Ptr &node : std::as_const(m_selectedNodes)) {
        expandChild(node->parent(), true);
        const QModelIndex index = m_model->indexForNode(node.get());
        if (!index.isValid())
            continue;
        LMLogDebug("index is %d in outline of item %d to restore", index.row(), int(reinterpret_cast<quintptr>(node.get())));
        selection.select(index, index);
        if (!first.isValid())
            first = index;
    }
    m_restoringSelection = true;
    m_outlineView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_restoringSelection = false;
    if (first.isValid())
        m_outlineView->scrollTo(first);
}

// --- Selection ---

QList<LMImageNode::Ptr> LMImageDisplay::selectedRowNodes() const
{
    if (!m_outlineView)
        return {};
    // Row order: by the rows of each ancestor, outermost first.
    auto pathOf = [](QModelIndex index) {
        QList<int> path;
        for (; index.isValid(); index = index.parent())
            path.prepend(index.row());
        return path;
    };
    QList<std::pair<QList<int>, QModelIndex>> rows;
    for (const QModelIndex &index : m_outlineView->selectionModel()->selectedRows())
        rows.append({pathOf(index), index});
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<LMImageNode::Ptr> nodes;
    for (const auto &row : std::as_const(rows))
        nodes << sharedNode(m_model->nodeForIndex(row.second));
    return nodes;
}

void LMImageDisplay::outlineViewSelectionDidChange()
{
    const QList<LMImageNode::Ptr> rows = selectedRowNodes();
    if (!rows.isEmpty()) {
        // 1. Forget the selected events.
        if (m_selectedEvents) {
            setNodeSelected(m_selectedEvents, false);
            m_selectedEvents.reset();
        }
        for (const LMImageNode::Ptr &node : std::as_const(m_selectedNodes))
            setNodeSelected(node, false);
        // 2. A library's album of all its pictures stands for the library.
        QList<LMImageNode::Ptr> fresh;
        for (const LMImageNode::Ptr &node : rows) {
            if (!fresh.isEmpty() && fresh.last() == node)
                continue;
            if (node->attributeForKey(LMNodeMasterKey).toBool()) {
                LMImageNode *top = node.get();
                while (top->parent() && top->parent() != m_rootNode.get())
                    top = top->parent();
                fresh << sharedNode(top);
            } else {
                fresh << node;
            }
        }
        // 3. Save the view and take the new selection.
        if (m_doSaveSelection) {
            saveImageViewDisplayRect();
            LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
            m_selectedGroups.reset();
            clearSupportCaches();
            m_selectedNodes = fresh;
            for (const LMImageNode::Ptr &node : std::as_const(m_selectedNodes)) {
                LMLogDebug("Save selection of item %d in outlineview", int(m_selectedNodes.indexOf(node)));
                setNodeSelected(node, true);
            }
        }
        // 4. Show the pictures of the selection.
        if (m_host) {
            m_host->showImageLoadProgress();
            m_host->reloadImageViewForNodes(m_selectedNodes, true);
        }
    }
    synchronizeSelectionToPopup();
}

void LMImageDisplay::clearSupportCaches()
{
    m_supportedSortingMethods.reset();
    m_supportedGroupingMethods.reset();
    m_supportedDisplayedInfos.reset();
    m_supportedSearchMethods.reset();
}

QVariantList LMImageDisplay::imagesOfNodes(const QList<LMImageNode::Ptr> &nodes) const
{
    QVariantList arrays;
    for (const LMImageNode::Ptr &node : nodes)
        arrays.append(QVariant(node->images()));
    return arrays;
}

void LMImageDisplay::addChildrenOfNode(const LMImageNode::Ptr &node, QList<LMImageNode::Ptr> &array, bool recursing) const
{
    if (!recursing && node->attributeForKey(LMNodeIsIPhotoEventKey).toBool())
        return;
    // In a photo library only the albums without sub-albums contribute.
    const bool libraryKind = dynamic_cast<LMiPhotoNode *>(node.get()) || dynamic_cast<LMApertureNode *>(node.get());
    if (!array.contains(node) && (node->childrenCount() == 0 || !libraryKind) && node->hasImages())
        array << node;
    for (const LMImageNode::Ptr &child : node->children())
        addChildrenOfNode(child, array, recursing);
}

QList<LMImageNode::Ptr> LMImageDisplay::nodesWithChildrenAsFlatArray(const QList<LMImageNode::Ptr> &nodes) const
{
    QList<LMImageNode::Ptr> array;
    for (const LMImageNode::Ptr &node : nodes)
        addChildrenOfNode(node, array, true);
    return array;
}

// --- Scroll position memory ---

BRImageView *LMImageDisplay::currentGridView() const
{
    if (!m_host)
        return nullptr;
    return m_host->showingEvents() ? m_host->browserEventsView() : m_host->browserImageView();
}

QString LMImageDisplay::visibleRectKey() const
{
    QStringList parts;
    for (const LMImageNode::Ptr &node : m_selectedNodes)
        parts << QString::number(reinterpret_cast<quintptr>(node.get()), 16);
    return parts.join(u',');
}

void LMImageDisplay::saveImageViewDisplayRect()
{
    if (m_selectedNodes.isEmpty())
        return;
    BRImageView *view = currentGridView();
    if (!view)
        return;
    m_knownVisibleRects[view][visibleRectKey()] = view->visibleRect();
}

std::optional<QRectF> LMImageDisplay::imageViewNeedsVisibleRect(BRImageView *view)
{
    const QRectF rect = m_knownVisibleRects.value(view).value(visibleRectKey());
    LMLogDebug("imageViewGetsRect: %@", QVariant(rect));
    return rect;
}

// --- Folders ---

void LMImageDisplay::openFolder()
{
    auto *dialog = new QFileDialog(m_host ? m_host->sheetWindow() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setWindowTitle(LMLocalizedString(QStringLiteral("Add Folder...")));
    // Where the desktop keeps pictures, not wherever the program was started.
    dialog->setDirectory(xdg::picturesFolder());
    // Several folders at once: the list and tree views of the dialog select many.
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        QStringList paths;
        for (const QString &path : dialog->selectedFiles())
            paths << QFileInfo(path).canonicalFilePath();
        paths.removeAll(QString());
        openPanelDidEnd(result == QDialog::Accepted, paths);
    });
    dialog->open();
}

void LMImageDisplay::openPanelDidEnd(bool accepted, const QStringList &paths)
{
    if (!accepted || paths.isEmpty())
        return;
    m_selectionMode = 2;
    LMSavedFoldersModel::sharedModel()->addPaths(paths);
}

void LMImageDisplay::removeFolderFromList()
{
    if (m_selectedNodes.isEmpty())
        return;
    if (LMDisplayNode *display = displayNode(m_selectedNodes.first().get())) {
        if (display->isRemovable())
            display->remove();
    }
}

// --- Picture commands ---

std::shared_ptr<BRImage> LMImageDisplay::singleSelectedImage() const
{
    BRImageView *view = currentGridView();
    if (!view || view->selectedIndexes().size() != 1)
        return nullptr;
    return view->imageAtIndex(view->selectedIndexes().front());
}

QString LMImageDisplay::selectedAlbumNameForImage(const BRImage &image) const
{
    const LMImageNode::Ptr node = LMImageNode::nodeFromVariant(image.attributes().value(LMImageRecordNodeKey));
    return node ? node->attributeForKey(LMNodeAlbumPathKey).toString() : QString();
}

void LMImageDisplay::showInEditor(const std::shared_ptr<BRImage> &image)
{
    if (image)
        LMiPhotoAppleScript::iPhotoSelect({{QStringLiteral("PathArray"), QStringList{image->path()}},
                                           {QStringLiteral("AlbumName"), selectedAlbumNameForImage(*image)}});
}

void LMImageDisplay::editInEditor(const std::shared_ptr<BRImage> &image)
{
    if (image)
        LMiPhotoAppleScript::iPhotoEdit({{QStringLiteral("PathArray"), QStringList{image->path()}},
                                         {QStringLiteral("AlbumName"), selectedAlbumNameForImage(*image)}});
}

void LMImageDisplay::showInfo(const std::shared_ptr<BRImage> &image)
{
    LMImageInfoWindowController *info = LMImageInfoWindowController::sharedInfo();
    if (image)
        info->showWindowWithInfo(image->userInfoForObject());
    else
        info->showWindowForSender(currentGridView());
}

void LMImageDisplay::toggleInformation(const std::shared_ptr<BRImage> &image)
{
    LMImageInfoWindowController *info = LMImageInfoWindowController::sharedInfo();
    if (info->isVisible())
        info->close();
    else
        showInfo(image);
}

void LMImageDisplay::revealInFinder(const std::shared_ptr<BRImage> &image)
{
    const QString path = image ? image->localPath() : QString();
    if (path.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (!sessionbus::isReachable()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // Not waited for: a file manager slow to answer must not freeze the window.
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher *answered) {
        if (answered->isError())
            QDesktopServices::openUrl(folder);
        answered->deleteLater();
    });
}

void LMImageDisplay::openWithFinder(const std::shared_ptr<BRImage> &image)
{
    const QString path = image ? image->localPath() : QString();
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
