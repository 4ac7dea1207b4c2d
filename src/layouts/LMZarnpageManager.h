#pragma once

#include "layouts/LMBookEditorHost.h"
#include "layouts/LMQuilletChoosers.h"
#include "layouts/QuilletDesigner.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

#include "designview/BRDView.h"

// The automatic layout of the second product editor: its two choosers
// loaded while a product and a book are bound, whether automatic layout is
// available for the design shown (not on a cover), the customer's switch,
// and the same live layout as the book editor's designer while pictures
// are dragged (see QuilletDesigner::Flavour for how the two differ).
// Main thread.
class LMZarnpageManager : public QObject, public LMBookEditorHost
{
    Q_OBJECT
    Q_PROPERTY(QVariant design READ design WRITE setDesign NOTIFY designChanged)
    Q_PROPERTY(QVariant product READ productValue WRITE setProductValue NOTIFY productChanged)
    Q_PROPERTY(QVariant book READ bookValue WRITE setBookValue NOTIFY bookChanged)
    Q_PROPERTY(bool quilletAvailable READ quilletAvailable NOTIFY quilletAvailableChanged)
    Q_PROPERTY(bool useQuillet READ useQuillet WRITE setUseQuillet NOTIFY useQuilletChanged)
public:
    explicit LMZarnpageManager(QObject *parent = nullptr);

    // What each binding carries: "BRProduct", "BRBook", "NSNumber", else "NSDictionary".
    static QString valueClassForBinding(const QString &binding);
    // The window's set-up is done: automatic layout is offered.
    void awakeFromNib();

    BRDView *designView() const { return m_designView; }
    void setDesignView(BRDView *view) { m_designView = view; }
    std::shared_ptr<BRProduct> product() const { return m_selectedProduct; }
    void setProduct(const std::shared_ptr<BRProduct> &product);
    void setBook(const std::shared_ptr<BRBook> &book);
    // The first item of a list; anything else sets none.
    QVariant design() const { return m_selectedDesign.isValid() ? QVariant(m_selectedDesign) : QVariant(); }
    void setDesign(const QVariant &design);
    bool quilletAvailable() const { return m_quilletAvailable; }
    bool useQuillet() const;
    void setUseQuillet(bool use);

    bool isLoaded() const { return m_loaded; }
    void loadZRP();
    void unloadZRP();
    void refreshZRP();

    bool designViewShouldAddImages(BRDView &view, const QStringList &images, QPointF point,
                                   const BRDElementPtr &pastedTo,
                                   std::optional<QList<BRDPhotoElementPtr>> &photoElements)
    {
        return m_designer.designViewShouldAddImages(view, images, point, pastedTo, photoElements);
    }
    QuilletDesigner &designer() { return m_designer; }

    // LMBookEditorHost, over the product editor's design view.
    std::shared_ptr<BRBook> book() const override { return m_selectedBook; }
    BRDView *bookView() const override { return m_designView; }
    BRDElementPtr selectedPrintDef() const override;
    void selectPrintDef(const BRDElementPtr &printDefinition) override;
    int indexOfPage() const override { return 0; }
    std::shared_ptr<BRProduct> currentProduct() const override { return m_selectedProduct; }
    void redisplaySpreadView() override;
    void redisplayPageList() override {}
    void setOptionsProduct(const std::shared_ptr<BRBookProduct> &) override {}
    LMQuilletChoosers &choosers() override { return m_choosers; }

signals:
    void designChanged();
    void productChanged();
    void bookChanged();
    void quilletAvailableChanged();
    void useQuilletChanged();

private:
    QVariant productValue() const { return QVariant::fromValue(static_cast<void *>(m_selectedProduct.get())); }
    void setProductValue(const QVariant &) {}
    QVariant bookValue() const { return QVariant::fromValue(static_cast<void *>(m_selectedBook.get())); }
    void setBookValue(const QVariant &) {}
    bool designIsCover() const;

    QPointer<BRDView> m_designView;
    bool m_loaded = false;
    LMQuilletChoosers m_choosers;
    std::shared_ptr<BRProduct> m_selectedProduct;
    std::shared_ptr<BRBook> m_selectedBook;
    QVariant m_selectedDesign;
    bool m_quilletAvailable = false;
    QuilletDesigner m_designer;
};
