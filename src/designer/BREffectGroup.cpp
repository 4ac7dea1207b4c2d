/*
 * Keeps an ordered list of effect variants and picks the one whose picture ratio suits a frame.
 * The order matters: the first variant represents the group and is preferred when ratios tie.
 * Reading, removing and replacing ignore an index outside the list, while inserting clamps it.
 */
#include "designer/BREffectGroup.h"

#include <algorithm>
#include <cmath>

#include "helpers/LMLog.h"

namespace {
const QString kZeroGroupName = QStringLiteral("no name");
}

BREffectGroupPtr BREffectGroup::zeroEffectGroup()
{
    static const BREffectGroupPtr group = [] {
        auto zero = std::make_shared<BREffectGroup>();
        zero->setName(kZeroGroupName);
        zero->insertEffect(BREffect::zeroEffect(), 0);
        return zero;
    }();
    return group;
}

BREffectPtr BREffectGroup::effectAtIndex(int index) const
{
    return index >= 0 && index < m_effects.size() ? m_effects.at(index) : nullptr;
}

void BREffectGroup::insertEffect(const BREffectPtr &effect, int index)
{
    // With three effects in the list, -1 inserts at 0 and 9 appends at 3.
    m_effects.insert(std::clamp<qsizetype>(index, 0, m_effects.size()), effect);
}

void BREffectGroup::removeEffectAtIndex(int index)
{
    if (index >= 0 && index < m_effects.size())
        m_effects.removeAt(index);
}

void BREffectGroup::replaceEffectAtIndex(int index, const BREffectPtr &effect)
{
    if (index >= 0 && index < m_effects.size())
        m_effects[index] = effect;
}

BREffectPtr BREffectGroup::representingEffect() const
{
    if (m_effects.isEmpty()) {
        LMLogError("No representing effect in group %@", m_name);
        return nullptr;
    }
    return m_effects.first();
}

BREffectPtr BREffectGroup::bestEffectForElementSize(QSizeF size) const
{
    if (m_effects.isEmpty())
        return nullptr;
    // 1. Work out the picture's ratio.
    const double ratio = size.height() != 0.0 ? size.width() / size.height() : 0.0;
    // 2. Pick the variant closest to that ratio.
    BREffectPtr best = m_effects.first();
    double bestRatio = best->effectImageRatioForImageSize(size);
    // 3. Ties keep the earlier variant.
    for (qsizetype i = 1; i < m_effects.size(); ++i) {
        const double effectRatio = m_effects.at(i)->effectImageRatioForImageSize(size);
        // The strict comparison keeps the earlier variant on a tie. For a frame ratio of 1.5,
        // variants answering 1.0 and 1.4 are off by 0.5 and 0.1, so the second wins.
        if (std::abs(ratio - bestRatio) > std::abs(ratio - effectRatio)) {
            best = m_effects.at(i);
            bestRatio = effectRatio;
        }
    }
    // 4. Hand back the closest.
    return best;
}
