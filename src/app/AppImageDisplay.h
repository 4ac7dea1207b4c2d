/*
 * Declares an adapter that meets ImageDisplayInterface by holding an LMImageDisplay, which it owns
 * alone and reaches through a single pointer.
 */
#pragma once

#include <memory>

#include "app/ImageDisplayInterface.h"

// A forward declaration is enough because constructor and destructor are defined in the source
// file, where the type is complete; unique_ptr needs the complete type to delete it.
class LMImageDisplay;

// The image browser's source side in the main window: the source browser
// controller behind the main window's interface. Main thread only.
class AppImageDisplay : public ImageDisplayInterface
{
public:
    AppImageDisplay();
    ~AppImageDisplay() override;

    void awakeFromNib(LMImageDisplayHost *host) override;
    void displayOutlineViewInView(QWidget *container) override;
    QWidget *sourceListView() override;
    QWidget *designerSourceView() override;
    QWidget *designerGridPane() override;
    void outlineViewSelectionDidChange() override;
    bool selectedEvents() const override;
    void applyDisplayOptionsToImageView(ImageGridInterface *grid) override;
    int numberOfCellsInImageView(ImageGridInterface *grid) const override;
    int numberOfGroupsInImageView(ImageGridInterface *grid) const override;
    BRImageViewDataSource *imageViewDataSource() override;
    BRImageViewDelegate *imageViewDelegate() override;
    QMenu *browserMenu() override;
    void toggleInformation() override;
    QWidget *eventDetailsView() override;

    // Lends the pointer without giving up ownership; it is valid only while this object lives.
    LMImageDisplay *display() const { return m_display.get(); }

private:
    std::unique_ptr<LMImageDisplay> m_display;
};
