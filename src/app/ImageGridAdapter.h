#pragma once

#include <QPointer>

#include "app/ImageGridInterface.h"

class BRImageView;

// Serves a thumbnail grid to the main window. The grid is made on first use
// and belongs to the widget tree it is put into. Main thread only.
class ImageGridAdapter : public ImageGridInterface
{
public:
    // events: the events overview grid in place of the picture grid.
    explicit ImageGridAdapter(bool events = false);
    ~ImageGridAdapter() override;

    QWidget *view() override;
    BRImageView *imageView() override;
    void setDataSource(BRImageViewDataSource *source, BRImageViewDelegate *delegate) override;
    void reloadData() override;
    void setNeedsDisplay() override;
    void setSliderRange(double minimum, double maximum, double current) override;
    void setDrawsUseCount(bool draws) override;
    void setDisplaysImageCaptions(bool displays) override;
    void setBackgroundColorWhite(double white) override;
    void changeZoom(double value) override;
    double zoomValue() const override;

private:
    QPointer<BRImageView> m_view;
    bool m_events = false;
};
