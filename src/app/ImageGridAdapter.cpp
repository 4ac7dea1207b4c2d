/*
 * Wraps one thumbnail grid, either the picture grid or the events overview, and forwards the main
 * window's calls to it. imageView() builds the grid for whichever call comes first, while
 * zoomValue() only looks.
 */
#include "app/ImageGridAdapter.h"

#include "browser/BRImageView.h"
#include "browser/BRImageViewDataSource.h"
#include "browser/LMIPEventsView.h"

ImageGridAdapter::ImageGridAdapter(bool events)
    : m_events(events)
{
}

ImageGridAdapter::~ImageGridAdapter()
{
    // The grid belongs to the pane that shows it; an unplaced one is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *ImageGridAdapter::view()
{
    return imageView();
}

BRImageView *ImageGridAdapter::imageView()
{
    // The QPointer clears itself when the widget tree deletes the grid. The next call then builds
    // a fresh one, without the data source and display settings given to the old.
    if (!m_view)
        m_view = m_events ? new LMIPEventsView : new BRImageView;
    return m_view;
}

void ImageGridAdapter::setDataSource(BRImageViewDataSource *source, BRImageViewDelegate *delegate)
{
    imageView()->setDataSource(source);
    imageView()->setDelegate(delegate);
    // Only the events grid takes this second source; it receives null if the source does not offer
    // the events interface.
    if (auto *events = qobject_cast<LMIPEventsView *>(imageView()))
        events->setEventsDataSource(dynamic_cast<LMIPEventsViewDataSource *>(source));
}

void ImageGridAdapter::reloadData()
{
    imageView()->reloadData();
}

void ImageGridAdapter::setNeedsDisplay()
{
    // A scroll area paints its content on the viewport, so that is what must be updated.
    imageView()->viewport()->update();
}

void ImageGridAdapter::setSliderRange(double minimum, double maximum, double current)
{
    imageView()->setSliderMinValue(float(minimum), float(maximum), float(current));
}

void ImageGridAdapter::setDrawsUseCount(bool draws)
{
    imageView()->setDisplayUseCount(draws);
}

void ImageGridAdapter::setDisplaysImageCaptions(bool displays)
{
    imageView()->setDisplaysImageCaptions(displays);
}

void ImageGridAdapter::setBackgroundColorWhite(double white)
{
    imageView()->setBackgroundColorWhite(float(white));
}

void ImageGridAdapter::changeZoom(double value)
{
    imageView()->setZoomValue(float(value));
}

double ImageGridAdapter::zoomValue() const
{
    return m_view ? m_view->zoomValue() : 0;
}
