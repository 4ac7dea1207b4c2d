#pragma once

#include "designer/BREffect.h"
#include "model/product/BRProduct.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class BRProductOptionsView;
class LMPopUpButton;

// The editor that owns a row of option popups. Each question is asked only
// when the editor says it answers it.
class BRProductOptionsViewDelegate
{
public:
    virtual ~BRProductOptionsViewDelegate() = default;
    virtual bool answersOptionsViewShouldChangeToProduct() const { return false; }
    // The editor carries the design over; NO keeps the old product.
    virtual bool optionsViewShouldChangeToProduct(BRProductOptionsView &view, const BRProductPtr &product)
    {
        Q_UNUSED(view) Q_UNUSED(product) return true;
    }
    virtual bool answersUpdatePriceForProduct() const { return false; }
    virtual void updatePriceForProduct(const BRProductPtr &product) { Q_UNUSED(product) }
};

// One entry of the effects popup: the effect's thumbnail, or its name
// where the edition has no thumbnail for it.
struct BRProductEffectItem
{
    QImage image;
    QString title;
    BREffectPtr effect;
};

struct BRProductEffectsMenu
{
    QString title;
    QList<BRProductEffectItem> items;
};

// The row of popups above a product editor with which the user picks a
// variant of the product: one popup per level of the family's catalogue
// tree that offers a choice, and an effects popup where the tree says the
// product may be decorated. Every switch is first offered to the editor.
// Main thread.
class BRProductOptionsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 110;
    static constexpr int FirstButtonX = 10;
    static constexpr int ButtonGap = 5;

    explicit BRProductOptionsView(QWidget *parent = nullptr);

    void setDelegate(BRProductOptionsViewDelegate *delegate) { m_delegate = delegate; } // not owned
    // The view that takes the row's space while the row is hidden; not owned.
    void setMovingViewIfHidden(QWidget *view) { m_movingView = view; }

    BRProductPtr selectedProduct() const { return m_product; }
    // Rebuilds the whole row for the product.
    void setSelectedProduct(const BRProductPtr &product);

    // The buttons in display order and their captions.
    const QList<LMPopUpButton *> &buttons() const { return m_buttons; }
    const QStringList &captions() const { return m_captions; }

    // The leaf product a level popup's current choice leads to.
    static BRProductPtr selectedProductForButton(const BRProductPtr &product, int tag, int selectedIndex);
    BRProductPtr selectedProductForButton(const LMPopUpButton *button) const;
    // Null without effects for the product; selectedIndex stays when no effect is current.
    static std::optional<BRProductEffectsMenu> effectsMenuForProduct(const BRProductPtr &product, int &selectedIndex);

    void optionsButtonChanged(LMPopUpButton *button);
    void effectsButtonChanged(const BREffectPtr &effect);

    void show();
    void hide();
    void setKeyViewForAfterLast(QWidget *view);
    double offsetHeight() const { return m_offsetHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    double captionHeight() const;
    LMPopUpButton *makeButton(int tag);
    void layoutButtons();

    BRProductPtr m_product;
    QList<LMPopUpButton *> m_buttons;
    QStringList m_captions;
    BRProductOptionsViewDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_movingView;
    double m_offsetHeight = 0.0;
};
