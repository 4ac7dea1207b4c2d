#pragma once

#include "model/cart/BRCartItem.h"
#include "model/cart/LMPrintEntry.h"
#include "model/printing/LMPrintProduct.h"

#include <QHash>

#include <optional>

class BRShoppingCart;
class BRPrintsCartItem;
using BRPrintsCartItemPtr = std::shared_ptr<BRPrintsCartItem>;

// The photo prints of one print format: one entry per picture with its
// count, cut and print settings. The prints screen works on the entries not
// marked to order; "put in cart" marks them, and only marked entries count
// for the cart, its totals and the order. Price and offset are in cents.
// Keeps the use tracker's count of every picture on the format, and drops
// entries whose picture files vanished. Main thread.
class BRPrintsCartItem : public BRCartItem
{
    Q_OBJECT

public:
    BRPrintsCartItem();
    ~BRPrintsCartItem() override;
    static BRPrintsCartItemPtr create() { return std::make_shared<BRPrintsCartItem>(); }

    // The format; also sets the default cut and paper type.
    void setProduct(const BRProductPtr &product) override;
    LMPrintProductPtr format() const { return m_format; }

    // ---- Entries
    // A null entry when the path has none.
    LMPrintEntry dictionaryForImageAtPath(const QString &path) const;
    // Adds count prints of the picture (to its entry when it has one); false,
    // and nothing changed, when the picture's count would pass the cart's
    // limit for one product.
    bool addImage(const QString &path, int count);
    // Changes an entry's count; the counts are updated and "images" announced.
    void setCountForImageAtPath(const QString &path, int count);
    void removeAllImages();
    // Entries take other picture paths (their copies in a saved cart), all
    // at once: old path -> new path.
    void replaceImagePaths(const QHash<QString, QString> &paths);
    void removeImageAtIndex(int index);
    // Removes the entries of these paths.
    void removeImages(const LMPrintEntryList &entries);
    // Marks the entries of these paths to order.
    void willOrderImages(const LMPrintEntryList &entries);
    // Marks the entry of the path as an index print with that title (none: empty).
    void setIndexPrintForImageAtPath(bool indexPrint, const QString &title, const QString &path);
    LMPrintEntryList images() const { return m_images; }
    LMPrintEntryList list() const { return images(); }
    LMPrintEntryList imagesToOrder() const;
    LMPrintEntryList notOrderedImages() const;

    // Entries marked to order.
    int numberOfImages() const;
    // Prints of the entries marked to order, as of the last count update.
    qint64 numberOfActualPrints() const { return m_totalNumberOfPrints; }
    bool willOrder() const;
    void setWillOrder(bool willOrder) { m_willOrder = willOrder; }
    // Prints to order.
    int count() const override;
    // Key-value access for the lab protocols: "product" (the print format),
    // "price" (cents) and "images" (all entries); other keys hold nothing.
    QVariant objectForKey(const QString &key) const;
    // Sets "product" or "price"; false for any other key.
    bool setObject(const QVariant &value, const QString &key);

    // ---- Cut, print settings, paper
    int appliedCut() const { return m_appliedCut; }
    void setAppliedCut(int cut) { m_appliedCut = cut; }
    void setAppliedCutForImageAtPath(int cut, const QString &path);
    int appliedCutForImageAtPath(const QString &path) const;
    bool appliesOptimizationForImageAtPath(const QString &path) const;
    QVariant printInfoObjectForKey(const QString &key, const QString &path) const;
    void setPrintInfoObject(const QVariant &value, const QString &key, const QString &path);
    void setPrintInfo(const LMPrintInfoPtr &printInfo, const QString &path);
    LMPrintInfoPtr printInfoForImageAtPath(const QString &path) const;
    void setPaperTypeForImageAtPath(const QString &paperType, const QString &path);
    QString paperType() const { return m_paperType; }
    void setPaperType(const QString &paperType);
    // The "dispname" of the format's "defchild" child; empty when there is none.
    QString defaultPaperType() const;
    QString paperTypeForImageAtPath(const QString &path) const;

    // ---- Order
    qint64 estimatedSizeWhenApplyingCut(const LMPrintEntry &entry) const;
    // {"image": JPEG data, "imageSize": size}. Any thread.
    QVariantMap jpegApplyingCut(const LMPrintEntry &entry) const;
    // "2/3", "3/4" or "var".
    QString simpleRatioOfFormat() const;
    // The cart's prints item of this format's category whose format suits a
    // picture of that side ratio best; none when no format has it.
    BRPrintsCartItemPtr closestWithSimpleRatio(const QString &ratio, const BRShoppingCart &cart) const;
    // Sets the use counts, recounts the prints to order and answers them.
    qint64 updateCount();
    // How many use counts the items set in this run: tests read the work of
    // reading carts of two sizes from it.
    static qint64 useCountsSetForTests();
    bool checkForInvalidFiles(QStringList *missing) const override;
    // Adds every picture of the design with the count and the print info,
    // marked to order (the cart file reader); false when a picture's count
    // would pass the limit (addImage), the pictures before it being added.
    bool addImageWithDesign(const BRDElementPtr &design, int count, const LMPrintInfoPtr &printInfo);
    // Page, print and picture element with one photo of the entry's picture.
    static BRDElementPtr designForImage(const LMPrintEntry &entry);

    // Removes entries whose picture files are gone (on "LMProviderNotesChanged").
    void removeVanishedImages();

    // What a failed cart file read puts back.
    struct State
    {
        LMPrintEntryList images;
        bool willOrder = false;
        float price = 0;
        float offset = 0;
    };
    State state() const { return {m_images, m_willOrder, price(), offset()}; }
    void restoreState(const State &state);

signals:
    // Entries were added, removed, marked, counted or given other settings.
    void imagesChanged();

protected:
    bool createVktData(pugi::xml_node &parent, const QVariantMap &options, Error *error) override;

private:
    bool createItemElement(pugi::xml_node &parent, const LMPrintEntry &entry, const QVariantMap &options,
                           Error *error);
    int indexOfPath(const QString &path) const;
    void setUseCount(const QString &path, int count) const;
    // After any change of the entries but an append.
    void entriesMoved() { m_indexOfPath.reset(); }

    LMPrintEntryList m_images;
    // The first entry of each path, made when first asked: a cart file of
    // thousands of pictures looks each one up as it is read.
    mutable std::optional<QHash<QString, int>> m_indexOfPath;
    int m_appliedCut = 0;
    QString m_paperType;
    qint64 m_totalNumberOfPrints = 0;
    bool m_willOrder = false;
    LMPrintProductPtr m_format;
};
