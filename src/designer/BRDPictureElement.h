#pragma once

#include "designer/BRDElement.h"
#include "designer/BREffect.h"
#include "designer/BREffectGroup.h"

#include <QList>

class BRDPictureElement;
using BRDPictureElementPtr = std::shared_ptr<BRDPictureElement>;

// The decoration inventory as the frames ask it; the inventories register it.
class BRDEffectInventory
{
public:
    virtual ~BRDEffectInventory() = default;
    // nullptr for an unknown name.
    virtual BREffectPtr effectForName(const QString &name) const = 0;
    virtual BREffectGroupPtr effectGroupForName(const QString &name) const = 0;
};

// A picture frame (picture_def): holds one photo and the ordered effects
// through which the photo is shown, no two of the same name. It picks the
// effect variant that fits its shape, and may mirror another frame, whose
// content it then shows and into which it forwards every change. Main thread.
class BRDPictureElement : public BRDElement
{
public:
    static inline const QString MonochromeEffectName = QStringLiteral("Monochrome");

    static BRDPictureElementPtr create();
    BRDElementPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRDPictureElement"); }

    // The shared inventory that picture_mask elements and resizing look effects up in.
    static void setEffectInventory(std::shared_ptr<BRDEffectInventory> inventory);
    static std::shared_ptr<BRDEffectInventory> effectInventory();

    BRDPictureElementPtr synchronizedElement() const { return m_synchronizedElement; }
    void setSynchronizedElement(const BRDPictureElementPtr &element);

    void setPhotoZoom(float zoom) override;
    BRDElementPtr photoElement() const override;
    BRDElementList children() const override;
    void setXmlTree(const XMLTreePtr &tree) override;
    void addChild(const BRDElementPtr &child) override;
    void readAttributes() override;
    // Installs the tint "Monochrome" that the attribute "viewcolor" asks for.
    void checkForBuildInEffects();

    QList<BREffectPtr> effects() const { return m_effects; }
    void setEffects(const QList<BREffectPtr> &effects);
    bool hasEffectWithName(const QString &name) const;
    bool hasEffect(const BREffectPtr &effect) const;
    int countOfEffects() const { return int(m_effects.size()); }
    BREffectPtr effectAtIndex(int index) const; // nullptr outside the list
    // An effect whose name is present is not inserted; the zero effect removes the one at the index.
    void insertEffect(const BREffectPtr &effect, int index);
    void removeEffectAtIndex(int index);
    void replaceEffectAtIndex(int index, const BREffectPtr &effect);

    bool hasOptimalSize() const;
    QSizeF maximumSize() const override;
    QString additionalInternalXMLContent() const override;
    // Effects whose shape no longer fits the new size are replaced by a fitting variant of their group.
    void setSizeByUserManipulation(QSizeF size) override;
    bool allowsUserManipulationToSize(QSizeF size, QPointF &center) const override;
    bool isEmpty() const override;

protected:
    BRDPictureElement();

private:
    void scaleForEffects();
    void refreshChildImages();
    BREffectPtr fittingVariant(const BREffectPtr &effect, QSizeF size) const;

    QList<BREffectPtr> m_effects;
    BRDPictureElementPtr m_synchronizedElement;
};
