/*
 * FakeNode and FakeProvider stand in for a picture source: the provider posts
 * LMProviderNotesChanged when it starts, stops or gets new nodes while running, and listeners then
 * read its nodes. useProviders puts such instances behind class names in the shared factory and
 * enables them in the preferences; unregisterProviders takes the classes out again. On the
 * window's side FakeHost logs what the display asks for, and EventsHost also switches between the
 * two grids. buildEventsScreen wires such a host, a display and the grids together, while nameOf,
 * namesOf and outlineRows turn nodes and rows into strings that a test can compare.
 */
#pragma once

// Fakes for the source browser's tests: picture sources whose nodes the test
// sets, nodes with given records, and a host that records what it is asked.

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser/BRImageView.h"
#include "browser/LMEventDetailsView.h"
#include "browser/LMIPEventsView.h"

#include "browser/LMImageDisplay.h"
#include "browser/LMImageDisplayHost.h"
#include "browser/LMSourceListModel.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/LMDisplayImageNode.h"
#include "images/LMImageProvider.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMStyledTitle.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

using testsupport::writeScenePicture;

// A node with the records the test gives it.
class FakeNode : public LMDisplayImageNode
{
public:
    FakeNode(const QString &name, const QString &sharedRoot, LMImageProvider *provider)
    {
        setTitle(QImage(), name);
        setAttribute(sharedRoot, LMNodeSharedRootKey);
        setAttribute(LMImageProvider::variantForProvider(provider), LMNodeProviderKey);
    }
    void setRecords(const QVariantList &records) { m_records = records; }
    // Works on copies, so m_records stays without node entries and a second call gives the same
    // result. The node must be held by a shared_ptr, as FakeProvider::node makes it, or
    // shared_from_this throws.
    QVariantList collectImages() override
    {
        ++collects;
        QVariantList records;
        for (const QVariant &value : std::as_const(m_records)) {
            QVariantMap record = value.toMap();
            record.insert(LMImageRecordNodeKey, variantForNode(shared_from_this()));
            records << record;
        }
        return records;
    }
    // Always true, even after a collection, so the node never reports itself as finished and
    // collects shows how often callers really asked.
    bool needsToCollectImages() const override { return true; }
    bool hasImages() override { return !m_records.isEmpty(); }

    int collects = 0;

private:
    QVariantList m_records;
};

// A picture source whose top nodes the test sets; every change is reported at once.
class FakeProvider : public LMImageProvider
{
public:
    explicit FakeProvider(QString name) : m_name(std::move(name)) {}
    QVariantMap attributes() const override { return {{"name", m_name}}; }
    // After stop the nodes are hidden, not dropped: a later start brings the same ones back.
    QList<LMImageNode::Ptr> nodes() override { return m_started ? m_nodes : QList<LMImageNode::Ptr>(); }
    void start() override
    {
        // The flag changes before the report, so a listener that asks for nodes() in response
        // already gets them.
        m_started = true;
        ++starts;
        report();
    }
    void stop() override
    {
        m_started = false;
        ++stops;
        report();
    }
    // While the provider is stopped the nodes are only stored; the report in start announces them
    // later, without the given user info.
    void setNodes(const QList<LMImageNode::Ptr> &nodes, const QVariantMap &report = {})
    {
        m_nodes = nodes;
        // The parameter hides the method of the same name, hence the explicit this.
        if (m_started)
            this->report(report);
    }
    void report(const QVariantMap &userInfo = {})
    {
        NotificationCenter::defaultCenter()->post(LMProviderNotesChanged, static_cast<const LMImageProvider *>(this),
                                                  userInfo);
    }
    // Makes a node that belongs to this provider but does not list it; it shows up only once it is
    // passed to setNodes.
    std::shared_ptr<FakeNode> node(const QString &name, const QString &sharedRoot = LMSharedRootFolders)
    {
        return std::make_shared<FakeNode>(name, sharedRoot, this);
    }
    int starts = 0;
    int stops = 0;

private:
    QString m_name;
    QList<LMImageNode::Ptr> m_nodes;
    bool m_started = false;
};

// Classes of their own, as the sources of the program are.
class FakeProviderA : public FakeProvider
{
public:
    FakeProviderA() : FakeProvider(QStringLiteral("A")) {}
};
class FakeProviderB : public FakeProvider
{
public:
    FakeProviderB() : FakeProvider(QStringLiteral("B")) {}
};

// Registers the fake classes and configures which run.
inline void useProviders(const QList<std::pair<QString, LMImageProvider *>> &providers)
{
    QVariantList entries;
    for (const auto &[className, provider] : providers) {
        // Before C++20 a lambda cannot capture a structured binding, so the pointer is copied
        // first. The closure returns this same instance at each call, and the instance must
        // outlive its registration.
        LMImageProvider *instance = provider;
        LMImageProviderFactory::defaultFactory()->registerProviderClass(className, {[instance] { return instance; }, {}});
        entries << QVariantMap{{"class", className}, {"enabled", true}};
    }
    // Written once, after the classes are registered, so that whoever reacts to the new list can
    // find them. It replaces the list of an earlier call.
    BRPreferences::preferences()->setValue(entries, BRPrefsAvailableProviders);
}

class FakeHost : public LMImageDisplayHost
{
public:
    struct Reload
    {
        QList<LMImageNode::Ptr> nodes;
        bool delayed;
    };
    void reloadImageViewForNodes(const QList<LMImageNode::Ptr> &nodes, bool withDelay) override
    {
        reloads.append({nodes, withDelay});
        // A delayed request is only logged, never carried out later; a test that needs the grid
        // filled then has to reload it itself.
        if (!withDelay && grid)
            grid->reloadData();
    }
    void abortLoadingImages() override { ++aborts; }
    void showImageLoadProgress() override { ++spinners; }
    void showNumberOfSelectedImages(int count) override { selectedCounts << count; }
    void processImages(const QVariantList &images) override { processed << images; }
    bool showingEvents() const override { return events; }
    BRImageView *browserImageView() const override { return grid; }
    BRImageView *browserEventsView() const override { return nullptr; }
    QWidget *sheetWindow() const override { return nullptr; }

    QList<Reload> reloads;
    int aborts = 0;
    int spinners = 0;
    QList<int> selectedCounts;
    QList<QVariantList> processed;
    // Set by the test. While it is null, reload requests are just recorded.
    BRImageView *grid = nullptr;
    bool events = false;
};

// Chooses the grid as the main window does: the events overview for the
// events container alone, else the pictures, under the bar while events are
// open. Reloads happen at once.
class EventsHost : public FakeHost
{
public:
    void reloadImageViewForNodes(const QList<LMImageNode::Ptr> &nodes, bool withDelay) override
    {
        reloads.append({nodes, withDelay});
        // The container alone gives true. An event inside it gives false although it carries the
        // same key, because its parent carries it too. Two nodes or an empty list fail the size
        // test, which also protects first().
        const bool overview = nodes.size() == 1 && nodes.first()->attributeForKey(LMNodeIsIPhotoEventKey).toBool()
                              && !(nodes.first()->parent()
                                   && nodes.first()->parent()->attributeForKey(LMNodeIsIPhotoEventKey).toBool());
        // Set before the reload below, so that showingEvents already gives the new answer to
        // anything the reload triggers.
        events = overview;
        if (stack)
            stack->setCurrentWidget(overview ? static_cast<QWidget *>(eventsGrid) : grid);
        // The bar needs both the pictures on show and events that are open; without a display it
        // stays hidden.
        if (bar)
            bar->setVisible(!overview && display && display->selectedEvents());
        if (BRImageView *shown = overview ? static_cast<BRImageView *>(eventsGrid) : grid)
            shown->reloadData();
    }
    bool showingBookEditor() const override { return bookEditor; }
    BRImageView *browserEventsView() const override { return eventsGrid; }

    LMIPEventsView *eventsGrid = nullptr;
    QStackedWidget *stack = nullptr;
    LMEventDetailsView *bar = nullptr;
    LMImageDisplay *display = nullptr;
    bool bookEditor = false;
};

// The source list beside the event details bar and both grids, laid out in
// window as the main window holds them, answered by display through host.
inline void buildEventsScreen(QWidget &window, LMImageDisplay &display, EventsHost &host, float zoom = 35)
{
    auto *layout = new QHBoxLayout(&window);
    // Without margins and gaps the widths are exact: in a window 1000 wide the list takes 200
    // pixels and the right column the other 800.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    display.sourcePane()->setFixedWidth(200);
    layout->addWidget(display.sourcePane());
    auto *right = new QWidget(&window);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    host.bar = display.eventDetailsView();
    host.bar->hide();
    column->addWidget(host.bar);
    host.stack = new QStackedWidget(right);
    column->addWidget(host.stack, 1);
    layout->addWidget(right, 1);
    // Both grids start without a parent and pass to the stack when they are added, so the host's
    // pointers are valid only as long as the window lives.
    host.grid = new BRImageView;
    host.eventsGrid = new LMIPEventsView;
    host.display = &display;
    for (BRImageView *grid : {host.grid, static_cast<BRImageView *>(host.eventsGrid)}) {
        grid->setDataSource(&display);
        grid->setDelegate(&display);
        grid->setZoomValue(zoom);
        host.stack->addWidget(grid);
    }
    // Beside the source that the loop sets for both grids, the events grid alone has this second
    // one.
    host.eventsGrid->setEventsDataSource(&display);
}

// Null nodes and separators get fixed texts instead of a title, so a list of names can be compared
// as a whole. outlineRows uses the same dashes for rows without text.
inline QString nameOf(const LMImageNode::Ptr &node)
{
    if (!node)
        return QStringLiteral("(none)");
    if (node->nodeType() == LMImageNode::Separator)
        return QStringLiteral("--");
    return node->attributeForKey(LMNodeAlbumNameKey).value<LMStyledTitle>().name;
}

inline QStringList namesOf(const QList<LMImageNode::Ptr> &nodes)
{
    QStringList names;
    for (const LMImageNode::Ptr &node : nodes)
        names << nameOf(node);
    return names;
}

// The first node named name below parent, depth first; null for none.
inline LMImageNode::Ptr findNodeNamed(const LMImageNode::Ptr &parent, const QString &name)
{
    // The parent itself is not compared, and it must not be null.
    for (const LMImageNode::Ptr &child : parent->children()) {
        // A child is tested before its own subtree, and that subtree before the next sibling. With
        // A holding an X and a second X after A, the X inside A is found.
        if (nameOf(child) == name)
            return child;
        if (const LMImageNode::Ptr found = findNodeNamed(child, name))
            return found;
    }
    return nullptr;
}

// The rows of the source list as the user sees them, children indented by two blanks.
inline QStringList outlineRows(QAbstractItemModel *model, const QModelIndex &parent = {}, const QString &indent = {})
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString text = model->data(index).toString();
        rows << indent + (text.isEmpty() ? QStringLiteral("--") : text);
        // The indent adds up: a row two levels down starts with four blanks.
        rows << outlineRows(model, index, indent + QStringLiteral("  "));
    }
    return rows;
}

// Forgets the fake source classes that useProviders registered under these names.
inline void unregisterProviders(const QStringList &classNames = {QStringLiteral("FakeA"), QStringLiteral("FakeB")})
{
    // The default names cover FakeA and FakeB only; other names given to useProviders have to be
    // passed in. The list in the preferences stays as it is.
    for (const QString &className : classNames)
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(className);
}
