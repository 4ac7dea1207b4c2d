#pragma once

#include "designer/BREffect.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

class BREffectGroup;
using BREffectGroupPtr = std::shared_ptr<BREffectGroup>;

// The variants of one decoration that differ only in their aspect ratio.
// The picker offers groups; a frame takes the variant that fits its shape.
// Main thread.
class BREffectGroup
{
public:
    // The shared group "no name" that holds only the zero effect.
    static BREffectGroupPtr zeroEffectGroup();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    QList<BREffectPtr> &effects() { return m_effects; }
    const QList<BREffectPtr> &effects() const { return m_effects; }
    int countOfEffects() const { return int(m_effects.size()); }
    // nullptr outside the list.
    BREffectPtr effectAtIndex(int index) const;
    // The index is clamped to the list.
    void insertEffect(const BREffectPtr &effect, int index);
    void removeEffectAtIndex(int index);
    void replaceEffectAtIndex(int index, const BREffectPtr &effect);

    // The first effect (its thumbnail stands for the group); nullptr, logged,
    // for an empty group.
    BREffectPtr representingEffect() const;
    // The variant whose image ratio for that size lies nearest to the size's
    // own ratio; ties keep the earlier one; nullptr for an empty group.
    BREffectPtr bestEffectForElementSize(QSizeF size) const;

private:
    QString m_name;
    QList<BREffectPtr> m_effects;
};
