// Opening photo-library events from the events overview, and the event
// details bar: back to the overview, the previous and the next event.
#include "browser/LMImageDisplay.h"

#include <QTreeView>

#include <algorithm>

#include "browser/BRImageView.h"
#include "browser/LMImageDisplayHost.h"
#include "browser/LMImageSortController.h"
#include "browser/LMSourceListModel.h"
#include "helpers/LMExtensions.h"
#include "images/BRImage.h"
#include "images/LMDisplayNode.h"
#include "images/LMImageProvider.h"

namespace {
// A node that is null or not an LMDisplayNode fails the cast and is passed over.
void markSelected(const LMImageNode::Ptr &node, bool selected)
{
    if (auto *display = dynamic_cast<LMDisplayNode *>(node.get()))
        display->setSelected(selected);
}
} // namespace

LMEventDetailsView *LMImageDisplay::eventDetailsView()
{
    // The widget tree owns the bar, so the QPointer turns null when that tree deletes it; the next
    // call then builds a new bar and connects it again.
    if (!m_eventDetailsView) {
        m_eventDetailsView = new LMEventDetailsView;
        m_eventDetailsView->setDataSource(this);
        m_eventDetailsView->setDelegate(this);
    }
    return m_eventDetailsView;
}

// Each overview cell's record carries its event node under LMImageRecordNodeKey. Cells without a
// picture or a node are skipped, and if no node is left the current selection stays as it was.
void LMImageDisplay::openSelectedEvents(BRImageView *view)
{
    if (!view || m_selectedNodes.isEmpty())
        return;
    QList<LMImageNode::Ptr> events;
    for (int index : view->selectedIndexes()) {
        const std::shared_ptr<BRImage> image = view->imageAtIndex(index);
        const LMImageNode::Ptr node =
            image ? LMImageNode::nodeFromVariant(image->attributes().value(LMImageRecordNodeKey)) : nullptr;
        if (node)
            extensions::addObjectExclusivly(events, node);
    }
    if (events.isEmpty())
        return;
    // Must be read before showNodesAtOnce() replaces m_selectedNodes with the events; the ordering
    // there and the previous and next steps all work from this container.
    m_selectedEvents = m_selectedNodes.first();
    markSelected(m_selectedEvents, true);
    showNodesAtOnce(events);
}

void LMImageDisplay::showNodesAtOnce(const QList<LMImageNode::Ptr> &nodes)
{
    // Comes first because the scroll position is remembered per selection, and m_selectedNodes
    // still names the one being left.
    saveImageViewDisplayRect();
    // The stage's arrays, the selected groups and the support caches belong to the old selection,
    // so they are dropped before the new nodes are set.
    LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
    m_selectedGroups.reset();
    clearSupportCaches();
    // In the container's order: previous and next then step from the ends.
    QList<LMImageNode::Ptr> sorted = nodes;
    if (m_selectedEvents) {
        std::stable_sort(sorted.begin(), sorted.end(), [this](const LMImageNode::Ptr &a, const LMImageNode::Ptr &b) {
            return m_selectedEvents->indexOfChild(a) < m_selectedEvents->indexOfChild(b);
        });
    }
    m_selectedNodes = sorted;
    // Without a host the selection still changes, but no grid is reloaded.
    if (m_host) {
        m_host->showImageLoadProgress();
        m_host->reloadImageViewForNodes(m_selectedNodes, false);
    }
}

// Selected nodes that are not children of the container are left out, so the list can be empty
// even while nodes are selected.
QList<int> LMImageDisplay::openEventPositions() const
{
    QList<int> positions;
    if (!m_selectedEvents)
        return positions;
    for (const LMImageNode::Ptr &node : m_selectedNodes) {
        const int position = m_selectedEvents->indexOfChild(node);
        if (position >= 0)
            positions << position;
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

QVariantMap LMImageDisplay::headerForEventDetailView(LMEventDetailsView *)
{
    // Without open events (the bar waiting for the overview's reload) there is no title either.
    if (!m_host || !m_selectedEvents || m_host->showingBookEditor())
        return {};
    BRImageView *grid = m_host->browserImageView();
    // An empty grid gives an empty header, before group 0 is asked for.
    if (numberOfCellsInImageView(grid) == 0)
        return {};
    return imageViewNeedsGroupAtIndex(grid, 0);
}

void LMImageDisplay::doubleClickedHeaderForEventDetailView(LMEventDetailsView *)
{
    if (BRImageView *grid = m_host ? m_host->browserImageView() : nullptr)
        grid->selectAll();
}

// Stepping starts from the outer ends of the open events. With ten children and events 2 and 9
// open, previous is allowed (2 >= 1) but next is not (9 < 9 fails). Going back to the overview
// needs only the container.
bool LMImageDisplay::validateActionOfEventDetailView(LMEventDetailsAction action, LMEventDetailsView *)
{
    if (!m_selectedEvents)
        return false;
    const QList<int> positions = openEventPositions();
    switch (action) {
    case LMEventDetailsAction::SkipToPreviousEvent:
        return !positions.isEmpty() && positions.first() >= 1;
    case LMEventDetailsAction::SkipToNextEvent:
        return !positions.isEmpty() && positions.last() < m_selectedEvents->childrenCount() - 1;
    case LMEventDetailsAction::SelectLastEvents:
        break;
    }
    return true;
}

void LMImageDisplay::selectLastEvents()
{
    if (!m_selectedEvents)
        return;
    // A reference of its own keeps the container alive while the selection change below is
    // handled.
    const LMImageNode::Ptr container = m_selectedEvents;
    expandChild(container->parent(), true);
    const QModelIndex row = m_model->indexForNode(container.get());
    if (!row.isValid())
        return;
    // The row may still be selected from before the events were opened:
    // the change is handled here either way.
    m_restoringSelection = true;
    m_outlineView->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves only the current index and leaves the selection just made untouched.
    m_outlineView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    // Lowered before the explicit call below, so that outlineViewSelectionDidChange() runs with
    // the flag off.
    m_restoringSelection = false;
    m_outlineView->scrollTo(row);
    outlineViewSelectionDidChange();
}

// Replaces all open events with the one before the lowest: with 2 and 5 open, only 1 is shown. The
// check ensures that a position exists and that the index does not fall below 0.
void LMImageDisplay::skipToPreviousEvent()
{
    if (!validateActionOfEventDetailView(LMEventDetailsAction::SkipToPreviousEvent, nullptr))
        return;
    showNodesAtOnce({m_selectedEvents->childAtIndex(openEventPositions().first() - 1)});
}

// The counterpart steps past the highest: with 2 and 5 open, only 6 is shown. m_selectedEvents
// stays set, so stepping can go on from there.
void LMImageDisplay::skipToNextEvent()
{
    if (!validateActionOfEventDetailView(LMEventDetailsAction::SkipToNextEvent, nullptr))
        return;
    showNodesAtOnce({m_selectedEvents->childAtIndex(openEventPositions().last() + 1)});
}
