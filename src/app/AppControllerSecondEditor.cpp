// The second product editor in the main window: opened only through
// showEditorForProduct and showEditorForItem, shown in the photo book
// editor's display mode in place of that editor's views.
#include "app/AppController.h"

#include "editors/LMProductEditor.h"
#include "helpers/LMLocalizedString.h"
#include "model/cart/BRCartItem.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"

namespace {
const QString kSaveTitleKey = QStringLiteral("Save Photobook");
const QString kBookFileType = QStringLiteral("pbf");
constexpr int kPackageFormatTag = 0;
} // namespace

bool AppController::showEditorForProduct(const BRProductPtr &product)
{
    if (!product || LMProductModelExtensions::categoryOfProduct(LMProductEditor::categoryNameOf(product)) == 0)
        return true;
    if (!m_productEditor) {
        m_productEditor = std::make_unique<LMProductEditor>();
        m_productEditor->setHost(this);
        m_productEditor->awakeFromNib();
    }
    // The photo book editor gives up the panes to this one.
    if (m_displayMode == BookEditor && !m_productEditorShown && m_screens.bookDisplay)
        m_screens.bookDisplay->deactivate();
    m_productEditorShown = true;
    setupViewsForDisplayMode(BookEditor);
    m_productEditor->activateForProduct(product);
    return false;
}

bool AppController::showEditorForItem(const BRCartItemPtr &item)
{
    const BRProductPtr product = item ? item->product() : nullptr;
    if (product && item->design())
        product->setDesignElement(item->design());
    return showEditorForProduct(product);
}

QWidget *AppController::mainWindowWidget() const
{
    return m_mainWindow;
}

std::optional<QString> AppController::runProductBookSavePanel()
{
    int format = kPackageFormatTag;
    const std::optional<QString> path =
        m_screens.services->runSavePanel(m_mainWindow, LMLocalizedString(kSaveTitleKey), kBookFileType, &format);
    return path;
}
