#pragma once

class BRImageView;
class BRImageViewDataSource;
class BRImageViewDelegate;
class QWidget;

// One thumbnail grid of the image browser (the picture grid or the events
// grid) as the main window drives it. Main thread only.
class ImageGridInterface
{
public:
    virtual ~ImageGridInterface() = default;

    virtual QWidget *view() = 0;
    // The thumbnail grid behind the view; null for a stand-in.
    virtual BRImageView *imageView() { return nullptr; }
    // Who answers the grid's data and hears of its events; not owned.
    virtual void setDataSource(BRImageViewDataSource *, BRImageViewDelegate *) {}
    virtual void reloadData() = 0;
    virtual void setNeedsDisplay() = 0;
    virtual void setSliderRange(double minimum, double maximum, double current) = 0;
    virtual void setDrawsUseCount(bool draws) = 0;
    virtual void setDisplaysImageCaptions(bool displays) = 0;
    virtual void setBackgroundColorWhite(double white) = 0;
    virtual void changeZoom(double value) = 0;
    virtual double zoomValue() const = 0;
};
