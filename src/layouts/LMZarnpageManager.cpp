/*
 * Keeps the choosers, the design view and the availability flag in step with the selected product,
 * book and design. The three setters store their value, announce it and then run refreshZRP, which
 * loads or unloads the layout lists and works out whether automatic layout applies. The customer's
 * setting lives in the preferences, so it outlasts a stay on a cover, where the view is switched
 * off but the setting is not touched.
 */
#include "layouts/LMZarnpageManager.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designview/BRDView.h"
#include "helpers/LMLog.h"
#include "layouts/LMResourceManager.h"

// The designer keeps to this object as its host. It is the last member declared, so the choosers
// and selections exist before it and outlive it.
LMZarnpageManager::LMZarnpageManager(QObject *parent)
    : QObject(parent), m_designer(*this, QuilletDesigner::Flavour::ProductEditor)
{
}

QString LMZarnpageManager::valueClassForBinding(const QString &binding)
{
    if (binding == QLatin1String("product"))
        return QStringLiteral("BRProduct");
    if (binding == QLatin1String("book"))
        return QStringLiteral("BRBook");
    if (binding == QLatin1String("quilletAvailable") || binding == QLatin1String("useQuillet"))
        return QStringLiteral("NSNumber");
    return QStringLiteral("NSDictionary");
}

void LMZarnpageManager::awakeFromNib()
{
    m_quilletAvailable = true;
    emit quilletAvailableChanged();
}

void LMZarnpageManager::setProduct(const std::shared_ptr<BRProduct> &product)
{
    m_selectedProduct = product;
    emit productChanged();
    refreshZRP();
}

void LMZarnpageManager::setBook(const std::shared_ptr<BRBook> &book)
{
    m_selectedBook = book;
    emit bookChanged();
    refreshZRP();
}

void LMZarnpageManager::setDesign(const QVariant &design)
{
    const QVariantList list = design.toList();
    // The type is checked as well because toList() also converts a string list, which must not
    // count as a selection.
    m_selectedDesign = design.typeId() == QMetaType::QVariantList && !list.isEmpty() ? list.first() : QVariant();
    emit designChanged();
    refreshZRP();
}

bool LMZarnpageManager::designIsCover() const
{
    // The product editor's pages controller selects page entries ({"pageDef": page, ...}), not bare pages.
    const QVariant design = m_selectedDesign.typeId() == QMetaType::QVariantMap
        ? m_selectedDesign.toMap().value(QStringLiteral("pageDef"))
        : m_selectedDesign;
    // A missing design or another kind of element casts to null and so counts as no cover.
    const auto page = std::dynamic_pointer_cast<BRDPageElement>(design.value<BRDElementPtr>());
    return page && page->isCover();
}

bool LMZarnpageManager::useQuillet() const
{
    // Reads the view's live state, not the stored setting; without a view the answer is false.
    return m_quilletAvailable && m_designView && m_designView->useQuillet();
}

void LMZarnpageManager::loadZRP()
{
    const std::shared_ptr<LMResourceManager> manager = m_selectedBook ? m_selectedBook->resourceManager() : nullptr;
    // m_loaded stays false here, so a later refresh tries again.
    if (!manager)
        return;
    // Unlike the book editor's, the single-sided chooser takes every value, double-sided ones too.
    std::shared_ptr<LazyArray> layouts = manager->quillLayouts();
    QVariantList values = manager->quillLayoutValues();
    if (values.isEmpty()) {
        LMLogWarn("the package has no automatic layouts: the page layouts are laid out automatically");
        // List and values are replaced as a pair, since a value names its layout by its index in
        // the list.
        layouts = manager->layouts();
        values = manager->layoutValues();
    }
    m_choosers.singlePageController().setLayouts(layouts, values);
    m_choosers.coverController().setLayouts(manager->coverLayouts(), manager->coverLayoutValues());
    m_loaded = true;
}

void LMZarnpageManager::unloadZRP()
{
    m_choosers.singlePageController().setLayouts(nullptr, {});
    m_choosers.coverController().setLayouts(nullptr, {});
    m_loaded = false;
}

void LMZarnpageManager::refreshZRP()
{
    // 1. Load or drop the quillets with the product.
    if (m_selectedProduct) {
        // Loading needs both product and book, whichever is set first; unloading waits until both
        // are gone.
        if (m_selectedBook && !m_loaded)
            loadZRP();
    } else if (!m_selectedBook && m_loaded) {
        unloadZRP();
    }
    // 2. and 3. A cover or no book takes no quillet; otherwise follow the setting.
    if (designIsCover() || !m_selectedBook) {
        m_quilletAvailable = false;
        if (m_designView)
            m_designView->setUseQuillet(false);
    } else {
        const bool setting = BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool();
        // Must run before the flag is set below: only the change from unavailable to available
        // enables the pages. Going from a cover to an inner page with the setting on does so once,
        // and a further inner page does not repeat it.
        if (!m_quilletAvailable && setting)
            m_selectedBook->enableQuilletOnAllPages(false);
        m_quilletAvailable = true;
        if (m_designView)
            m_designView->setUseQuillet(setting);
    }
    // 4. Tell the screen.
    emit quilletAvailableChanged();
    emit useQuilletChanged();
}

void LMZarnpageManager::setUseQuillet(bool use)
{
    // Stored first, because refreshZRP reads the setting back from here when the design next
    // changes.
    BRPreferences::preferences()->setValue(use, BRPrefsDesignerViewUsesQuillet);
    if (m_designView)
        m_designView->setUseQuillet(use);
    if (m_selectedBook) {
        if (use)
            m_selectedBook->enableQuilletOnAllPages(false);
        else
            m_selectedBook->disableQuilletOnAllPages();
    }
    emit quilletAvailableChanged();
    emit useQuilletChanged();
}

BRDElementPtr LMZarnpageManager::selectedPrintDef() const
{
    const BRDElementPtr selected = m_designView ? m_designView->selectedElement() : nullptr;
    return selected && selected->type() == BRDElement::PrintType ? selected : nullptr;
}

void LMZarnpageManager::selectPrintDef(const BRDElementPtr &printDefinition)
{
    // A null side leaves the present selection as it is.
    if (m_designView && printDefinition)
        m_designView->selectElement(printDefinition);
}

void LMZarnpageManager::redisplaySpreadView()
{
    if (m_designView)
        m_designView->setNeedsDisplay();
}
