#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class BRDElement;
class BRProduct;
using BRDElementPtr = std::shared_ptr<BRDElement>;
using BRProductPtr = std::shared_ptr<BRProduct>;

// The pages of a designed product other than a photo book: a calendar's
// printed sides, else the design's page elements, each as a page record
// {"pageDef": page element, "pageNumber": counted from 1}. Elements that are
// not pages are wrapped in a page of their own size. Main thread.
class LMPageModel
{
public:
    static inline const QString PageDefKey = QStringLiteral("pageDef");
    static inline const QString PageNumberKey = QStringLiteral("pageNumber");

    virtual ~LMPageModel() = default;

    // Replaces the pages with those of the design (the product's own when
    // none is given); without a product the model is empty.
    void loadPagesForProduct(const BRProductPtr &product, const BRDElementPtr &design = nullptr);

    const QList<QVariantMap> &pages() const { return m_pages; }
    BRProductPtr product() const { return m_product; }
    int numberOfPages() const { return int(m_pages.size()); }
    // An empty record outside the pages.
    QVariantMap pageNumber(int index) const;
    BRDElementPtr designForPage(int index) const;
    // "Page" and the index as the page list counts its rows (the first is 0).
    virtual QString titleForPage(int index) const;

    static QList<QVariantMap> makeContainerForPageElements(const QList<BRDElementPtr> &elements);

private:
    QList<QVariantMap> m_pages;
    BRProductPtr m_product;
};
