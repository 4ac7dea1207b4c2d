/*
 * Turns the edition's encrypted XML configuration and the lab's shop model into a priced
 * catalogue, and opens and closes the session with the lab's service. loadProtocolConfiguration()
 * comes first: it fills the attributes that the version checks and sessions read, and the article
 * map that links the lab's product ids to catalogue paths. setupProducts() joins that map with the
 * shop model and by default prunes what got no price; performUpdate() runs it again when a fetched
 * model differs in prices or assortment. Replies to the session calls go through
 * LM_errorInResult(), which turns them into success or an error.
 */
#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/LMKORBData.h"
#include "protocols/korb/WSCoreObject.h"
#include "protocols/http/LMHTTPExchange.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace {

const QString ErrorCodeKey = QStringLiteral("errorCode");
const QString ErrorMessageKey = QStringLiteral("errorMessage");
const QString InternationalizedMessageKey = QStringLiteral("internationalizedErrorMessage");
const QString CacheFileName = QStringLiteral("korb_cache.plist");
const QString LumaroErrorDomain = QStringLiteral("Lumaro");
constexpr int MissingConfigurationCode = 8765;
// In seconds, so one hour; updateAvailable() turns it into milliseconds.
constexpr double DefaultUpdateInterval = 3600;

// The attributes of an element, their values as plain text.
QVariantMap plainAttributes(const XMLTreePtr &element)
{
    QVariantMap attributes = element->attributes();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        *it = XMLTree::decodedText(it->toString());
    return attributes;
}

// Direct children only, in document order, with text and other node types left out. The default
// name is a null string and matches each element; an empty but non-null name would be compared
// like any other.
QList<XMLTreePtr> childElements(const XMLTreePtr &node, const QString &name = {})
{
    QList<XMLTreePtr> elements;
    for (const XMLTreePtr &child : node->children())
        if (child->type() == XMLTree::Element && (name.isNull() || child->name() == name))
            elements.append(child);
    return elements;
}

// One article of the configuration: its own attributes, and those of every
// element inside its first child as "<element>_<attribute>".
QVariantMap articleAttributes(const XMLTreePtr &xchg)
{
    QVariantMap article = plainAttributes(xchg);
    const QList<XMLTreePtr> containers = childElements(xchg);
    if (containers.isEmpty())
        return article;
    // Goes one level deep: an element "size" with the attribute "width" adds "size_width". Two
    // elements of the same name share their keys, and the later one's values win.
    for (const XMLTreePtr &element : childElements(containers.first())) {
        const QVariantMap inner = plainAttributes(element);
        for (auto it = inner.constBegin(); it != inner.constEnd(); ++it)
            article.insert(element->name() + u'_' + it.key(), *it);
    }
    return article;
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

KORBProtocol::KORBProtocol()
{
    // The values that hold until an order changes them; loadProtocolConfiguration() touches
    // neither.
    m_attributes.insert(KORBPriceModelKey, defaultModel);
    m_attributes.insert(KORBDeliveryTypeKey, QStringLiteral("2"));
}

// The domain is compared as well, because the number 1000 alone could come from another source of
// errors. LM_errorInResult() gives this pair to a reply that is missing or null.
bool KORBProtocol::isUnanswered(const Error &error)
{
    return error.domain() == TMSErrorDomain && error.code() == NoReplyCode;
}

// Sorts a reply in three steps: no reply at all, a reply without an error code or with code 0
// (success), and a reply with another code (failure). The error is filled only on the paths that
// answer true.
bool KORBProtocol::LM_errorInResult(const QVariant &reply, Error *error)
{
    if (!reply.isValid() || WSCoreObject::isNull(reply)) {
        // Asked before the service's fault, so that an address refused as not secure is named as
        // the cause instead of the general "No response from server".
        if (const QUrl notSecure = LMHTTPExchange::takeNotSecureURL(); !notSecure.isEmpty()) {
            setError(error, LMHTTPExchange::notSecureError(notSecure, TMSErrorDomain, NoReplyCode));
            return true;
        }
        const QString fault = KORBService::lastFaultDescription();
        setError(error, Error::withTexts(TMSErrorDomain, NoReplyCode, LMLocalizedString(QStringLiteral("Operation failed")),
                                         fault.isEmpty() ? LMLocalizedString(QStringLiteral("No response from server")) : fault));
        return true;
    }
    // A reply that is not a map converts to an empty one, has no error code and so counts as
    // success; callers that need its fields must check the type themselves, as createSession()
    // does for the session result.
    const QVariantMap result = reply.toMap();
    if (!result.contains(ErrorCodeKey))
        return false;
    const int code = int(korbvalues::wholeNumber(result.value(ErrorCodeKey)));
    if (code == 0)
        return false;
    LMLogDebug("Error found in result: %@", KORBService::maskedText(korbvalues::text(result)));
    const QVariant message = result.value(ErrorMessageKey);
    // The error needs some text even when the lab sends none: code 12 without a message reads
    // "Protocol sent error code 12".
    const QString text = isText(message) && !message.toString().isEmpty()
                             ? message.toString()
                             : QStringLiteral("Protocol sent error code %1").arg(code);
    // This text is shown as the lab sent it, under the title for coupons; the plain message below
    // goes through the edition's localization first.
    const QVariant internationalized = result.value(InternationalizedMessageKey);
    if (isText(internationalized))
        setError(error, Error::withTexts(TMSErrorDomain, code, LMLocalizedString(QStringLiteral("Coupon invalid")),
                                         internationalized.toString()));
    else
        setError(error, Error::withTexts(TMSErrorDomain, code, LMLocalizedString(QStringLiteral("Operation failed")),
                                         LMConfiguration::shared()->localizedString(text)));
    return true;
}

// The floor drops further decimals: "1.25" gives 12.5 and then 12. A text that is no number reads
// as 0, which counts as an old version.
float KORBProtocol::KORBVersionNumber() const
{
    const QVariant version = m_attributes.value(KORBVersionKey);
    const float number = version.isValid() ? version.toString().toFloat() : 1.0f;
    return std::floor(number * 10.0f);
}

bool KORBProtocol::isMostRecentVersion() const
{
    return int(std::floor(KORBVersionNumber())) == 12;
}

QString KORBProtocol::currentPriceModel() const
{
    // Compares the text and not the number, so "1.25" passes isMostRecentVersion() but still gets
    // its model from the attribute.
    if (m_attributes.value(KORBVersionKey).toString() == QLatin1String("1.2"))
        return mostRecentModel;
    return m_attributes.value(KORBPriceModelKey).toString();
}

std::optional<QStringList> KORBProtocol::korbVersionParams(const QStringList &names) const
{
    // None tells the caller that the service is too old for these fields; createSession() then
    // builds its record with an empty list of extra names.
    if (!isMostRecentVersion())
        return std::nullopt;
    return names;
}

QString KORBProtocol::serviceURLFromConfiguration(const QString &url)
{
    // The search is case-sensitive and only the first match is changed; an address that already
    // says "service" does not contain the longer word and is returned as it is.
    const qsizetype at = url.indexOf(QLatin1String("swpservice"));
    if (at < 0)
        return url;
    QString fixed = url;
    fixed.replace(at, qsizetype(std::strlen("swpservice")), QStringLiteral("service"));
    LMLogDebug("Warning: service url points to swpservice (likely copy&past error) so modified to point to %@", fixed);
    return fixed;
}

QString KORBProtocol::cacheFilePath()
{
    return QDir(cacheDirectory()).filePath(CacheFileName);
}

// Compares the cache file's modification time with now minus the interval. With 3600 seconds, a
// file written at 10:00 becomes due at 11:00 exactly, since an equal time counts as old. Without a
// file or a readable time, an update is always due.
bool KORBProtocol::updateAvailable(Error *)
{
    const QFileInfo cache(cacheFilePath());
    const QDateTime modified = cache.exists() ? cache.lastModified() : QDateTime();
    if (!modified.isValid())
        return true;
    const QDateTime limit = QDateTime::currentDateTime().addMSecs(qint64(-m_updateInterval * 1000.0));
    LMLogDebug("Compare modification date: %@ to date: %@", modified.toString(Qt::ISODate), limit.toString(Qt::ISODate));
    return modified <= limit;
}

QString KORBProtocol::matchingKey() const
{
    return isMostRecentVersion() ? QStringLiteral("inputSourceID") : QStringLiteral("priceModelID");
}

// The one failure that ends the method comes before anything is stored, so the attributes, maps
// and shop model in use survive it. Past that point, missing elements only lead to empty values or
// defaults.
void KORBProtocol::loadProtocolConfiguration(Error *error)
{
    // The settings store first: the file's name depends on the edition.
    const BRPreferences *preferences = BRPreferences::preferences();
    // 1. Find the configuration file.
    const QString path = pathForResourceOfName(LMFileFormats::xchgFileName());
    LMLogDebug("Using protocol configuration file: %@", path);
    // 2. Read it, refusing one that does not read.
    const XMLTreePtr document = XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
    const XMLTreePtr root = document ? document->childNamed(QStringLiteral("xchgdef")) : nullptr;
    if (!root) {
        LMLogError("KORBProtocol: protocol configuration file (%@) missing or malformed. Could not read xchg-Data.", path);
        setError(error, Error::withTexts(LumaroErrorDomain, MissingConfigurationCode,
                                         LMLocalizedString(QStringLiteral("Could not load protocol configuration")),
                                         QString()));
        return;
    }
    // 3. Read the server settings.
    const XMLTreePtr config = root->childNamed(QStringLiteral("protocol_config"), QStringLiteral("type"), QStringLiteral("korb"));
    // Each level may be missing; the result is then null and its attributes an empty map, which
    // leaves the addresses empty.
    const XMLTreePtr server = config && config->childNamed(QStringLiteral("servers"))
                                  ? config->childNamed(QStringLiteral("servers"))->childNamed(QStringLiteral("server"))
                                  : nullptr;
    const QVariantMap configAttributes = config ? plainAttributes(config) : QVariantMap();
    const QVariantMap serverAttributes = server ? plainAttributes(server) : QVariantMap();
    // Without a version the text "1" is stored, which KORBVersionNumber() reads as 10. It must be
    // stored before anything asks for the version, since an absent attribute is also taken as 1.
    m_attributes.insert(KORBVersionKey, configAttributes.value(QStringLiteral("version"), QStringLiteral("1")));
    m_attributes.insert(KORBServiceURLKey,
                        serviceURLFromConfiguration(serverAttributes.value(QStringLiteral("service_url")).toString()));
    m_attributes.insert(KORBUploadURLKey, serverAttributes.value(QStringLiteral("upload_url")).toString());
    LMHTTPExchange::warnIfPlainHTTP(QStringLiteral("KORB service"), QUrl(m_attributes.value(KORBServiceURLKey).toString()));
    LMHTTPExchange::warnIfPlainHTTP(QStringLiteral("KORB upload"), QUrl(m_attributes.value(KORBUploadURLKey).toString()));
    // 4. Read the operator, with the edition's locale.
    const XMLTreePtr operatorElement = config ? config->childNamed(QStringLiteral("operator")) : nullptr;
    QVariantMap operatorAttributes = operatorElement ? plainAttributes(operatorElement) : QVariantMap();
    // The edition's locale and id replace those of the file. Both must be set before the map is
    // stored below, because the attributes receive a copy.
    if (preferences->hasBundleKey(BRBundleOperatorLocaleOverride))
        operatorAttributes.insert(QStringLiteral("locale"), preferences->bundlekeyValue(BRBundleOperatorLocaleOverride).toString());
    if (preferences->hasBundleKey(BRBundleOperatorOverride))
        operatorAttributes.insert(QStringLiteral("id"), preferences->bundlekeyValue(BRBundleOperatorOverride).toString());
    LMLogWarn("Operator attributes: %@", KORBService::maskedText(korbvalues::text(operatorAttributes)));
    m_attributes.insert(KORBOperatorKey, operatorAttributes);
    if (preferences->hasBundleKey(LMBundleKORBTypesNamespace))
        KORBService::setTypesNamespace(preferences->bundlekeyValue(LMBundleKORBTypesNamespace).toString());
    else
        LMLogWarn("The edition names no namespace of the KORB types (%@)", LMBundleKORBTypesNamespace);
    // 5. Set the update interval.
    setUpdateTimeInterval(DefaultUpdateInterval);
    // 6. The last model kept: the configuration is read on the main thread at
    // start-up, and a lab that does not answer would hold the window for its
    // time-outs. An edition that wants the lab's model at start-up
    // (LMBundleKORBUpdateOnStartup) gets it from the price update that the
    // launch starts on a worker.
    LMLogDebug("Loading model: %d", 0);
    // With no model in the cache an empty map is kept; attachPrices() then finds no articles.
    // Neither an error nor a session is passed, as this load does not go online.
    m_shopModel = loadShopModel(nullptr, false, std::nullopt).value_or(QVariantMap());
    // 7. Read the product classes.
    m_classesMap.clear();
    if (const XMLTreePtr groups = root->childNamed(QStringLiteral("product_group_xchg"))) {
        for (const XMLTreePtr &group : childElements(groups, QStringLiteral("group"))) {
            const QVariantMap attributes = plainAttributes(group);
            m_classesMap.insert(attributes.value(QStringLiteral("id")).toString(),
                                attributes.value(QStringLiteral("product_class_id")).toString());
        }
    }
    // Emptied first, so that a second load leaves no article that the configuration has dropped.
    // If two articles have the same "product_id", the later one replaces the earlier.
    m_articleMap.clear();
    for (const XMLTreePtr &xchg : childElements(root, QStringLiteral("xchg"))) {
        if (xchg->attributeNamed(QStringLiteral("type")) != QLatin1String("korb"))
            continue;
        const QVariantMap article = articleAttributes(xchg);
        m_articleMap.insert(article.value(QStringLiteral("product_id")).toString(), article);
    }
}

// The order of the steps matters. Data left from an earlier run would make attachPrices() reuse it
// and would keep BR_DFSRecursive_CropProductsTree() from removing a product that the lab no longer
// offers.
int KORBProtocol::setupProducts(const BRProductPtr &root, Error *)
{
    if (!root)
        return 0;
    // 1. Clear the prices.
    BR_DFSRecursive_ZeroOutProductsTree(root);
    // 2. Attach the lab's prices.
    attachPrices(root);
    // 3. Drop products the lab does not offer, unless the edition keeps them.
    if (!BRPreferences::preferences()->bundleBoolValue(BRBundleDontIgnoreProductsWithoutProtocolData))
        BR_DFSRecursive_CropProductsTree(root);
    else
        qInfo("EXCEPTION, Keep Products without protocolData!!!!!!!");
    return 0;
}

// Joins three sources: an article of the shop model gives a "productID", the article map turns
// this into the configuration's record, and that record's "id" is the product's path in the
// catalogue. An article that fails at either lookup is logged and skipped, and the others go on.
void KORBProtocol::attachPrices(const BRProductPtr &root)
{
    const QString priceModel = currentPriceModel();
    const QHash<QString, BRProductPtr> products = root->productsByLowerIDPath();
    for (const QVariant &entry : korbvalues::listOf(m_shopModel.value(QStringLiteral("assortment")))) {
        const QVariantMap article = entry.toMap();
        // The shop model may list the same product under several price models; only the one in
        // force may set its data.
        if (article.value(QStringLiteral("priceModelID")).toString() != priceModel)
            continue;
        const QString productID = article.value(QStringLiteral("productID")).toString();
        const QVariantMap table = m_articleMap.value(productID).toMap();
        if (table.isEmpty()) {
            LMLogDebug("No product for article with id: %@ and name %@", productID,
                       article.value(QStringLiteral("abstractName")).toString());
            continue;
        }
        const QString path = table.value(QStringLiteral("id")).toString();
        // The index is keyed by lower-case paths, so the configured path has to be lowered too.
        const BRProductPtr product = products.value(path.toLower());
        if (!product) {
            LMLogDebug("No product for article with keypath %@", path);
            continue;
        }
        QVariantMap parameters = article;
        // Where both maps have a key, the configuration's value replaces the one from the lab.
        parameters.insert(table);
        // Own data only: an ancestor's data belong to another article.
        if (product->hasOwnProtocolData()) {
            // Reached when an earlier entry of the assortment led to the same product: its data
            // object stays, and the later entry's parameters are set on it.
            product->protocolData()->setParameters(parameters);
            continue;
        }
        auto data = std::make_shared<LMKORBData>();
        data->setParameters(parameters);
        data->setProduct(product);
        product->setProtocolData(data);
    }
}

// Clears the node itself and everything below it, so that no product can keep the data of an
// earlier model.
void KORBProtocol::BR_DFSRecursive_ZeroOutProductsTree(const BRProductPtr &node)
{
    node->setProtocolData(nullptr);
    const BRProductList children = node->children();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        BR_DFSRecursive_ZeroOutProductsTree(children.at(i));
}

// Works from the leaves up, so a group whose products all go is itself empty by the time it is
// tested, and goes too. A node with data of its own is kept together with everything below it,
// which is not looked at. A root without a parent stays even when it ends up empty.
void KORBProtocol::BR_DFSRecursive_CropProductsTree(const BRProductPtr &node)
{
    if (node->hasOwnProtocolData())
        return;
    // The loop runs over its own list, because the calls remove nodes from this node's children;
    // the test after it asks for the children again to see what is left.
    const BRProductList children = node->children();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        BR_DFSRecursive_CropProductsTree(children.at(i));
    if (node->children().isEmpty())
        if (const BRProductPtr parent = node->parent())
            parent->removeChild(node);
}

// Fetches online with the session's record if there is one. A failed fetch can still yield a model
// from the cache, so error may be set although an update kind other than ModelUnchanged is
// returned.
int KORBProtocol::performUpdate(Error *error)
{
    LMLogWarn("Loading model");
    const std::optional<QVariantMap> model = loadShopModel(error, true, m_session);
    // Without any model the one in use stays: nothing to compare or attach.
    if (!model) {
        LMLogWarn("Loaded model: %d", int(ModelUnchanged));
        return ModelUnchanged;
    }
    // The old model is set aside for the comparison before the new one takes its place. The new
    // one must be in place before setupProducts() runs, since attachPrices() reads m_shopModel.
    // With FeesChanged the model is replaced but the catalogue is left alone, as its prices are
    // the same.
    const QVariantMap current = m_shopModel;
    m_shopModel = *model;
    const int kind = compareShopModel(current, m_shopModel);
    if (kind == PricesChanged || kind == AssortmentChanged) {
        // The catalogue lives on the main thread; a worker waits for it.
        platform::runOnMainThread(
            [this] {
                // There may be no product model yet; the new shop model is then kept without being
                // attached.
                if (LMProductModel *products = LMProductModel::sharedModel())
                    setupProducts(products->rootProduct(), nullptr);
            },
            true);
    }
    LMLogWarn("Loaded model: %d", kind);
    return kind;
}

QString KORBProtocol::clientName() const
{
    QString name = QStringLiteral("tesmor LMA");
    const BRPreferences *preferences = BRPreferences::preferences();
    if (!preferences->bundleBoolValue(LMBundleASPClientFlag))
        return name;
    for (const QString &key : {LMBundleASPRetailerOpID, LMBundleASPExternalRetailerID}) {
        const QString value = preferences->bundlekeyValue(key).toString();
        // Empty values and those that begin with a brace are left out together with their
        // underscore. With the ids "12" and "34" the name is "tesmor LMA_12_34"; with only the
        // second it is "tesmor LMA_34".
        if (!value.isEmpty() && !value.startsWith(u'{'))
            name += u'_' + value;
    }
    return name;
}

// A missing id, or one that is no number, gives 0.
int KORBProtocol::operatorNumber() const
{
    const BRPreferences *preferences = BRPreferences::preferences();
    if (preferences->bundleBoolValue(LMBundleASPClientFlag))
        return preferences->bundlekeyValue(LMBundleASPRetailerOpID).toString().toInt();
    return m_attributes.value(KORBOperatorKey).toMap().value(QStringLiteral("id")).toString().toInt();
}

// Builds the session record from the configuration and the edition, sends it, and on success adds
// the lab's "sessionID". The configuration must have been loaded, because the address, version and
// operator come from the attributes.
void KORBProtocol::createSession(Error *error)
{
    QVariantMap record = KORBTypes::TSession(korbVersionParams({QStringLiteral("clientID")}).value_or(QStringList()));
    const int opID = operatorNumber();
    record.insert(QStringLiteral("clientName"), clientName());
    record.insert(QStringLiteral("clientVersion"), BRPreferences::preferences()->bundlekeyValue(BRBundleLongAppVersion).toString());
    const QVariant version = m_attributes.value(KORBVersionKey);
    record.insert(QStringLiteral("korbVersion"), version.isValid() ? version.toString() : QStringLiteral("1"));
    if (isMostRecentVersion())
        record.insert(QStringLiteral("clientID"), QStringLiteral("100002"));
    record.insert(QStringLiteral("localeID"), sessionLocale());
    record.insert(QStringLiteral("opID"), opID);

    // The endpoint belongs to KORBService and not to this object, so it is set before the call
    // that uses it.
    KORBService::setEndpoint(m_attributes.value(KORBServiceURLKey).toString());
    KORBService::setVerbose(false);
    const QVariant reply = KORBService::startSession(record);
    // Keeps the lab's raw reply, even one that carries an error code; anything that is not a map
    // leaves none.
    m_sessionResult = reply.typeId() == QMetaType::QVariantMap ? std::optional(reply.toMap()) : std::nullopt;
    if (!LM_errorInResult(reply, error)) {
        record.insert(QStringLiteral("sessionID"), reply.toMap().value(QStringLiteral("sessionID")));
        record.insert(QStringLiteral("opID"), opID);
        LMLogDebug("Session is %@", KORBService::maskedText(korbvalues::text(record)));
    }
    m_session = record;
    m_attributes.insert(KORBSessionKey, record);
}

// One session serves all product groups, so the group plays no part.
void KORBProtocol::createSessionForProductsGroup(const QString &, Error *error)
{
    createSession(error);
}

// The local state is dropped whatever the lab answers, and a refusal is only reported through
// error. Without a session the lab is not called and error is left as it is.
void KORBProtocol::closeSession(Error *error)
{
    if (m_session)
        LM_errorInResult(KORBService::closeSession(*m_session), error);
    m_attributes.remove(KORBSessionKey);
    m_session.reset();
    // The operator configuration was fetched for this session, so the next one has to ask again.
    m_opConfiguration.reset();
}

// The reply to the latest startSession call; closeSession() does not clear it.
std::optional<QVariantMap> KORBProtocol::sessionResult()
{
    return m_sessionResult;
}
