/*
 * Builds a throwaway edition on disk and points the application's shared objects at it, so that
 * code reading prices, fees, strings and templates sees known data. The helpers make product trees
 * and attach fixed price data to them. InfoWriterEdition writes the bundle's files, installs a
 * factory for FeeProtocol and then activates the result. Changes to the fees reach the protocol
 * only through another activate(), which discards the shared objects and makes new ones from the
 * current files and values.
 */
#pragma once

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

namespace infowritertest {

// Lab data of one format: a default price and an offset (currency units),
// optional quantity levels {quantity, price, offset} and parameters.
struct Level
{
    int quantity;
    float price;
    float offset;
};

// Answers price questions from fixed numbers and ignores which product is asked about.
class LevelData : public BRProtocolData
{
public:
    LevelData(float price, float offset, QList<Level> levels) : m_price(price), m_offset(offset), m_levels(std::move(levels))
    {
        // The product model reads the levels' quantities from here (next quantity).
        QVariantList prices;
        // Reads m_levels, not the constructor's parameter, which has been moved from by now.
        for (const Level &level : m_levels)
            prices.append(QVariantMap{{QStringLiteral("quantity"), level.quantity}});
        setParameters({{QStringLiteral("prices"), prices}});
    }
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }
    float offsetPriceForProduct(const BRProduct *) const override { return m_offset; }
    // Without levels there is still one price, for quantity 1.
    int numberOfPrices() const override { return m_levels.isEmpty() ? 1 : int(m_levels.size()); }
    int quantityForPriceNumber(int number) const override
    {
        // Price numbers start at 1. With levels for 10 and 50, number 2 reads index 1 and gives
        // 50, while number 3 is out of range and gives a zeroed Level, so 0.
        return m_levels.isEmpty() ? 1 : m_levels.value(number - 1).quantity;
    }
    float defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override
    {
        // Only an exact quantity matches; there are no ranges. With levels for 10 and 50, asking
        // for 20 gives the default price. Offsets follow the same rule.
        for (const Level &level : m_levels)
            if (level.quantity == quantity)
                return level.price;
        return m_price;
    }
    float offsetPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override
    {
        for (const Level &level : m_levels)
            if (level.quantity == quantity)
                return level.offset;
        return m_offset;
    }

private:
    float m_price;
    float m_offset;
    QList<Level> m_levels;
};

// The lab's fees per product group, in cents.
class FeeProtocol : public TMSProtocol
{
public:
    std::optional<QVariantMap> calculateFeesForGroup(const QString &group, int shippingMethod) override
    {
        // Noted before the lookup, so questions about groups without fees are recorded too.
        asked.append({group, shippingMethod});
        if (!fees.contains(group))
            return std::nullopt;
        return fees.value(group).toMap();
    }
    // Keyed by product group; each value is itself a map of fees. A group that is absent yields no
    // value, while a group with an empty map yields an empty map.
    QVariantMap fees;
    QList<std::pair<QString, int>> asked;
};

// Makes a product and, if a parent is given, hangs it below that parent; a null parent gives a
// root.
inline BRProductPtr node(const BRProductPtr &parent, const QString &id, const QString &dispname,
                         const QString &categoryName)
{
    const BRProductPtr product = BRProduct::create();
    QVariantMap attributes{{BRProduct::IDKey, id}};
    // A null name leaves the attribute out altogether, while an empty one is stored as "". Tests
    // can thus build products with and without a display name entry.
    if (!dispname.isNull())
        attributes.insert(QStringLiteral("dispname"), dispname);
    product->setAttributes(attributes);
    product->setCategoryName(categoryName);
    if (parent)
        parent->addChild(product);
    return product;
}

// Gives the product new price data, linking the two in both directions. With the defaults there is
// a single price and no offset.
inline void setPrice(const BRProductPtr &product, float price, float offset = 0.0f, QList<Level> levels = {})
{
    auto data = std::make_shared<LevelData>(price, offset, std::move(levels));
    data->setProduct(product);
    product->setProtocolData(data);
}

// A private edition: Info.plist with the given keys, the test's English
// strings and templates, a logo and a picture for the category "Prints";
// the shared settings, cart and protocol made afresh with a FeeProtocol.
class InfoWriterEdition
{
public:
    explicit InfoWriterEdition(const QVariantMap &infoKeys = {})
    {
        // Saved before activate() changes the main bundle, so that the destructor can put it back.
        m_oldBundle = Bundle::main().bundlePath();
        QDir().mkpath(resources() + QStringLiteral("/English.lproj"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QDir().mkpath(resources() + QStringLiteral("/Images/pricelist"));
        picture.save(resources() + QStringLiteral("/Images/pricelist/logo.png"));
        picture.save(resources() + QStringLiteral("/Images/pricelist/pricelist_prints.png"));
        setInfo(infoKeys);
        // Must be installed before activate(), so that the controller made afresh there uses it.
        // The lambda holds this object's address and copies m_fees at the moment a protocol is
        // made, so a later setFees() does not alter an existing protocol.
        LMProtocolController::setProtocolFactory([this](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
            auto protocol = std::make_unique<FeeProtocol>();
            protocol->fees = m_fees;
            return protocol;
        });
        activate();
    }
    ~InfoWriterEdition()
    {
        // The old path and the empty factory are set before reset(), so shared objects made
        // afterwards no longer depend on this edition. The temporary folder goes last, when the
        // members are destroyed.
        Bundle::setMainBundlePath(m_oldBundle);
        LMProtocolController::setProtocolFactory(nullptr);
        reset();
    }

    QString path() const { return m_dir.path() + QStringLiteral("/Edition"); }
    QString resources() const { return path() + QStringLiteral("/Contents/Resources"); }

    void setInfo(const QVariantMap &keys)
    {
        QVariantMap info{{"CFBundleIdentifier", "org.lumaro.infowriter-test"}, {"CFBundleExecutable", "Lumaro"},
                         {"CFBundleVersion", "7.1"}};
        // Given keys replace the defaults of the same name: passing CFBundleVersion as "8"
        // overrides "7.1" and keeps the other two.
        info.insert(keys);
        testsupport::writeFile(path() + QStringLiteral("/Contents/Info.plist"), PropertyList::toXml(info));
    }
    void writeStrings(const QList<std::pair<QString, QString>> &strings)
    {
        QByteArray text;
        // Keys and texts are written as they are, so a quote or backslash in them must already be
        // escaped for the strings format.
        for (const auto &entry : strings)
            text += "\"" + entry.first.toUtf8() + "\" = \"" + entry.second.toUtf8() + "\";\n";
        testsupport::writeFile(resources() + QStringLiteral("/English.lproj/Localizable.strings"), text);
    }
    void writeTemplate(const QString &name, const QByteArray &text)
    {
        // The name is given without its ending: "row" is written to row.html.
        testsupport::writeFile(resources() + QStringLiteral("/html/pricelist/") + name + QStringLiteral(".html"), text);
    }
    void removeTemplate(const QString &name)
    {
        QFile::remove(resources() + QStringLiteral("/html/pricelist/") + name + QStringLiteral(".html"));
    }
    // Fees of the protocol made at the next activate().
    void setFees(const QVariantMap &fees) { m_fees = fees; }
    FeeProtocol *protocol() const
    {
        // Null if the controller's protocol is not a FeeProtocol. Fetch the pointer again after
        // activate(), which resets the controller.
        return dynamic_cast<FeeProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    }
    // Makes this the main bundle and everything read from it anew.
    void activate()
    {
        // The path is switched before the reset, so anything created from here on reads this
        // edition and not the previous one.
        Bundle::setMainBundlePath(path());
        reset();
        LMLocale::resetForTests({QStringLiteral("English")});
        // Called for its effect: the shared preferences are created now, while this edition is the
        // main bundle.
        BRPreferences::preferences();
    }
    // Static because it touches nothing but the shared objects; the files, the fees and the
    // factory stay as they are.
    static void reset()
    {
        BRShoppingCart::resetForTests();
        LMProductModel::resetForTests();
        LMProtocolController::resetForTests();
        BRPreferences::resetForTests();
    }

private:
    QTemporaryDir m_dir;
    QString m_oldBundle;
    QVariantMap m_fees;
};

} // namespace infowritertest
