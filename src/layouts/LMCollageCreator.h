#pragma once

#include <QObject>
#include <QVariant>

#include <memory>

class BRBook;
class BRProduct;
class BRProductDesign;

class LMCollageCreatorDelegate
{
public:
    virtual ~LMCollageCreatorDelegate() = default;
    // The editor rebuilds its pages from designForProduct, keeping the user's photos and texts.
    virtual void enableCollageModeForCurrentProduct(bool) {}
};

// The collage switch of the product editor: a product's template design is
// fixed unless collage mode frees every element of it. Photo books have no
// collage mode. Main thread only.
class LMCollageCreator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool useCollageMode READ useCollageMode WRITE setUseCollageMode NOTIFY useCollageModeChanged)
    Q_PROPERTY(bool collageModeAvailable READ collageModeAvailable NOTIFY collageModeAvailableChanged)
    Q_PROPERTY(bool collageModeHidden READ collageModeHidden NOTIFY collageModeHiddenChanged)
public:
    explicit LMCollageCreator(QObject *parent = nullptr);

    void setDelegate(LMCollageCreatorDelegate *delegate) { m_delegate = delegate; }
    LMCollageCreatorDelegate *delegate() const { return m_delegate; }

    // A copy of the product's design in which nothing may change, or, in
    // collage mode, everything may (whatever its "fixed" attribute says).
    std::shared_ptr<BRProductDesign> designForProduct(const std::shared_ptr<BRProduct> &product) const;

    bool useCollageMode() const { return m_collageModeAvailable && m_useCollageMode; }
    void setUseCollageMode(bool on);
    bool collageModeAvailable() const { return m_collageModeAvailable; }
    bool collageModeHidden() const { return m_book != nullptr; }

    std::shared_ptr<BRProduct> product() const { return m_product.lock(); }
    void setProduct(const std::shared_ptr<BRProduct> &product);
    BRBook *book() const { return m_book; }
    void setBook(BRBook *book);
    // The first object of the editor's design selection (a page entry), else nothing.
    QVariant design() const { return m_design; }
    void setDesign(const QVariantList &selection);

signals:
    void useCollageModeChanged();
    void collageModeAvailableChanged();
    void collageModeHiddenChanged();

private:
    void refresh();

    LMCollageCreatorDelegate *m_delegate = nullptr;
    std::weak_ptr<BRProduct> m_product; // the editor's, not kept alive here
    BRBook *m_book = nullptr;           // not owned
    QVariant m_design;
    bool m_productWasSet = false;
    bool m_collageModeAvailable = true;
    bool m_useCollageMode = false;
};
