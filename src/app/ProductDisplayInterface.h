#pragma once

#include "model/product/BRProduct.h"
#include "app/ListDisplayInterface.h"

// The designed-product list and editor. Main thread only.
class ProductDisplayInterface : public ListDisplayInterface
{
public:
    virtual BRProductPtr selectedRootProductInListView() const = 0;
    // For designer mode 3: 3, or 2 for a one-page calendar.
    virtual int editModeForDesignerMode(int designerMode) const = 0;
    virtual int editModeForProduct(const BRProductPtr &product, int designerMode) const = 0;
    virtual void saveProduct() = 0;
    // The editor of the opened product: beside the source list in the product
    // editor, in the centre pane in the calendar editor.
    virtual QWidget *editorView() = 0;
    // The calendar editor's side panel in the right pane.
    virtual QWidget *editorSidePanelView() = 0;
};
