/*
 * Splits a package's layout values by tag between two choosers that share one layout list, then
 * picks a chooser for a printed side by looking at its parent page first and at the side itself
 * second.
 */
#include "layouts/LMQuilletChoosers.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

void LMQuilletChoosers::feedFromResourceManager(const LMResourceManager &manager)
{
    std::shared_ptr<LazyArray> layouts = manager.quillLayouts();
    QVariantList values = manager.quillLayoutValues();
    // List and values are replaced together, because each value's layoutIndex is a position in the
    // list it came with.
    if (!layouts || layouts->count() == 0 || values.isEmpty()) {
        LMLogWarn("the package has no automatic layouts: the page layouts are laid out automatically");
        layouts = manager.layouts();
        values = manager.layoutValues();
    }
    QVariantList doubleSided;
    QVariantList singleSided;
    for (const QVariant &value : values) {
        if (value.toMap().value(QStringLiteral("layoutTag")).toInt() == DoubleSidedLayoutTag)
            doubleSided.append(value);
        else
            singleSided.append(value);
    }
    if (!doubleSided.isEmpty())
        m_cover.setLayouts(manager.coverLayouts(), manager.coverLayoutValues());
    else
        LMLogWarn("no double-sided automatic layouts, the cover chooser is left as it was (first value: %@)",
                  values.isEmpty() ? QStringLiteral("none")
                                   : values.first().toMap().value(QStringLiteral("layoutIndex")).toString());
    // Both choosers get the whole list, so indices stay right: a tagged value with layoutIndex 7
    // still means item 7.
    m_single.setLayouts(layouts, singleSided);
    m_double.setLayouts(layouts, doubleSided);
}

QuilletController &LMQuilletChoosers::quilletControllerForPrintDef(const BRDElementPtr &printDefinition)
{
    const auto *page = printDefinition ? dynamic_cast<const BRDPageElement *>(printDefinition->parent()) : nullptr;
    // Tested first, so a double-sided cover side still gets the cover chooser.
    if (page && page->isCover())
        return m_cover;
    const auto *print = dynamic_cast<const BRDPrintElement *>(printDefinition.get());
    if (print && print->isDoubleSided())
        return m_double;
    // A null side also ends here.
    return m_single;
}
