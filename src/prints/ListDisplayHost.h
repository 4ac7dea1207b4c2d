#pragma once

#include <QString>

class QWidget;

// What a product list asks of the application controller: the panes it
// shows its panels in, the picture grid it follows in the key-view chain,
// the designers it hands opened products to, the cart it returns to and the
// open-book command. The application controller implements it. Main thread
// only.
class ListDisplayHost
{
public:
    virtual ~ListDisplayHost() = default;

    // The main window's right and centre panes.
    virtual QWidget *mainRightView() const = 0;
    virtual QWidget *mainCenterView() const = 0;
    // Puts view into pane (one of the two above) in place of what the pane
    // showed there, filling it.
    virtual void placeViewInPane(QWidget *view, QWidget *pane) = 0;
    // The thumbnail grid of the current display mode; null when there is none.
    virtual QWidget *imageGridView() const = 0;

    virtual void showPhotoBookDesigner() = 0;
    virtual void showProductDesigner() = 0;
    virtual void showCalendarDesigner() = 0;
    // Leaves a product or calendar designer back to the category's list;
    // false when the designer stays (its work not given up).
    virtual bool revertProductDesignerViewsForCategoryName(const QString &name) = 0;
    virtual void showShoppingCart() = 0;
    // Opens a saved photo book through the open panel.
    virtual void openPhotoBook() = 0;
};
