#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "helpers/LMExtensions.h"

class BRProduct;
class BRProtocolData;
class Error;
using BRProductPtr = std::shared_ptr<BRProduct>;

// Info parameters of the order pages: each key's value equals its name.
inline const QString LMInfoArticlePriceString = QStringLiteral("LMInfoArticlePriceString");
inline const QString LMInfoCouponPriceString = QStringLiteral("LMInfoCouponPriceString");
inline const QString LMInfoTransferFeeString = QStringLiteral("LMInfoTransferFeeString");
inline const QString LMInfoShippingFeeString = QStringLiteral("LMInfoShippingFeeString");
inline const QString LMInfoPaymentFeeString = QStringLiteral("LMInfoPaymentFeeString");
inline const QString LMInfoVATSumString = QStringLiteral("LMInfoVATSumString");
inline const QString LMInfoSumPriceString = QStringLiteral("LMInfoSumPriceString");
inline const QString LMInfoPaymentType = QStringLiteral("LMInfoPaymentType");
inline const QString LMInfoShippingType = QStringLiteral("LMInfoShippingType");
inline const QString LMInfoAddress = QStringLiteral("LMInfoAddress");
inline const QString LMInfoAddressB = QStringLiteral("LMInfoAddressB");
inline const QString LMInfoIsCDOrder = QStringLiteral("LMInfoIsCDOrder");
inline const QString LMInfoIsPickupOrder = QStringLiteral("LMInfoIsPickupOrder");
inline const QString LMInfoShowIntegratedPaymentType = QStringLiteral("showIntegratedPaymentType");
inline const QString LMInfoShowIntegratedShippingType = QStringLiteral("showIntegratedShippingType");

// The one writer of the program's HTML pages: the price list of the
// catalogue ("Prices.html") and the order overview and confirmation of the
// cart ("Confirmation.html"), both in the caches folder, filled from the
// edition's templates under "html/pricelist/". It only writes files; showing
// them is the callers' business. Every value it puts into a page is escaped.
// A page is written whole or not at all: when it cannot be written the old
// file is removed too (no stale page of another order is shown), the path
// answered is empty and error says which file and why. Main thread only, one
// page at a time.
class LMInfoWriter
{
public:
    static LMInfoWriter *sharedWriter();

    // The price list of the catalogue below root.
    QString writeHTMLWithRoot(const BRProductPtr &root, Error *error = nullptr);
    // The confirmation of a sent order (orderID may be empty).
    QString writeHTMLForOrder(const QString &orderID, const QVariantMap &userData, Error *error = nullptr);
    // The overview the summary step shows before sending.
    QString writeHTMLForOrderOverview(const QVariantMap &userData, Error *error = nullptr);

    // Tests write pages with a known date; nullopt: today.
    void setDateForTests(std::optional<QDate> date) { m_fixedDate = date; }

    // The order page templates' markers and the shared-table template.
    static inline const QString SharedCategoryTemplate = QStringLiteral("{PRODUCTS}");

private:
    // One table of a category block: its header cells (grown by the first
    // product with quantity levels) and those levels' quantities.
    struct Table
    {
        QString headers;
        std::optional<QList<int>> quantities;
        QString rows;
    };

    QString LM_writeHTMLForOrderTemplate(const QString &orderTemplate, const QString &categoryTemplate,
                                         const QString &orderID, const QVariantMap &userData, Error *error);
    QString LM_writeHTMLForCategory(const QString &categoryID, const BRProductPtr &category, const QString &categoryTemplate,
                                    bool forCart, bool writeHeaders, bool asTable);
    // The category block in pieces appended to parts, in their order: a
    // large list's rows are never copied into one block.
    void categoryParts(QStringList &parts, const QString &categoryID, const BRProductPtr &category,
                       const QString &categoryTemplate, bool forCart, bool writeHeaders, bool asTable);
    // Appends the product's row to rows (nothing for a hidden one); false,
    // appending nothing, when its quantity levels differ from those of the
    // table under construction.
    bool LM_writeHTMLForProduct(const BRProductPtr &product, bool forCart, QString &rows);
    void LM_addShippingAddressFormatTo(QString &address, const QString &templateData) const;
    void LM_addBillingAddressFormatTo(QString &address, const QString &templateData) const;

    // Categories and rows.
    QString headerCells(const QString &escapedName, bool forCart) const;
    // The leading quantity levels that the lab gives a price for.
    static int pricedLevelCount(const BRProtocolData *data);
    bool quantityRow(const BRProductPtr &product, const BRProductPtr &priced, const BRProtocolData *data,
                     const QString &escapedName, QString &rows);
    QString feeTable(const QString &group) const;
    static QString categoryPicturePath(const BRProductPtr &category);
    static void appendTablesParts(QStringList &parts, const QList<Table> &tables, bool writeHeaders, bool asTable);

    // Order page blocks.
    static QString thanksText(const QVariantMap &userData);
    QString dataBlock(const QString &orderID, const QVariantMap &userData, const QString &templateData) const;
    static QString sumBlock(const QVariantMap &userData, const QString &templateData);
    QString dateText() const;

    // Templates, pictures, texts and the page file.
    static QString readTemplate(const QString &name);
    static QString pricelistPicturePath(const QString &fileName);
    // The placeholder's first occurrence in text as it stands now.
    static void replaceFirst(QString &text, const QString &placeholder, const QString &value);
    static QString localized(const QString &key);
    // Reads once a page what every row asks: the currency and whether prices show.
    void beginPage();
    // In the currency formatter of the page being written.
    QString money(double amount) const;
    static bool pricesHidden();
    // The page's parts one after the other, in UTF-8.
    static QString writePage(const QString &fileName, const QStringList &parts, Error *error);

    Table m_table; // the table under construction while a category is written
    std::optional<QDate> m_fixedDate;
    extensions::NumberFormatter m_moneyFormatter;
    // A price list shows a few amounts a thousand times: each is formatted once a page.
    mutable QHash<float, QString> m_moneyTexts;
    bool m_pricesHidden = false;
};
