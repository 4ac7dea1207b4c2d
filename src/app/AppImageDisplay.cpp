/*
 * Forwards the main window's calls to one LMImageDisplay that is created with this object and
 * destroyed with it. Grid arguments are narrowed to a BRImageView on the way in, and results are
 * reduced on the way out: counts to int, the selected events to a bool. The same LMImageDisplay
 * also serves as data source and delegate, so those pointers must not be used after this object is
 * gone.
 */
#include "app/AppImageDisplay.h"

#include <QTreeView>

#include "app/ImageGridInterface.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"

namespace {
// Gives null both for a null grid and for a grid whose view is not a BRImageView, so the display
// methods called with the result receive null in either case.
BRImageView *pictureGrid(ImageGridInterface *grid)
{
    return grid ? qobject_cast<BRImageView *>(grid->view()) : nullptr;
}
} // namespace

AppImageDisplay::AppImageDisplay() : m_display(std::make_unique<LMImageDisplay>())
{
}

AppImageDisplay::~AppImageDisplay() = default;

void AppImageDisplay::awakeFromNib(LMImageDisplayHost *host)
{
    m_display->setHost(host);
    m_display->awakeFromNib();
}

void AppImageDisplay::displayOutlineViewInView(QWidget *container)
{
    m_display->displayOutlineViewInView(container);
}

QWidget *AppImageDisplay::sourceListView()
{
    return m_display->outlineView();
}

QWidget *AppImageDisplay::designerSourceView()
{
    return m_display->splitView();
}

QWidget *AppImageDisplay::designerGridPane()
{
    return m_display->designerBottomPane();
}

void AppImageDisplay::outlineViewSelectionDidChange()
{
    m_display->outlineViewSelectionDidChange();
}

bool AppImageDisplay::selectedEvents() const
{
    return m_display->selectedEvents() != nullptr;
}

void AppImageDisplay::applyDisplayOptionsToImageView(ImageGridInterface *grid)
{
    m_display->applyDisplayOptionsToImageView(pictureGrid(grid));
}

int AppImageDisplay::numberOfCellsInImageView(ImageGridInterface *grid) const
{
    return int(m_display->numberOfCellsInImageView(pictureGrid(grid)));
}

int AppImageDisplay::numberOfGroupsInImageView(ImageGridInterface *grid) const
{
    return int(m_display->numberOfGoupsInImageView(pictureGrid(grid)));
}

BRImageViewDataSource *AppImageDisplay::imageViewDataSource()
{
    return m_display.get();
}

BRImageViewDelegate *AppImageDisplay::imageViewDelegate()
{
    return m_display.get();
}

QMenu *AppImageDisplay::browserMenu()
{
    return m_display->browserMenu();
}

void AppImageDisplay::toggleInformation()
{
    // The image is looked up at the time of the call, so the toggle follows the current selection.
    m_display->toggleInformation(m_display->singleSelectedImage());
}

QWidget *AppImageDisplay::eventDetailsView()
{
    return m_display->eventDetailsView();
}
