// The shop model of the KORB protocol: fetching it, its cache, and telling
// what kind of update a new one brings.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"

#include "helpers/LMLog.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using korbvalues::listOf;

namespace {

const QString AssortmentKey = QStringLiteral("assortment");
const QString PricesKey = QStringLiteral("prices");
const QString PriceTypeKey = QStringLiteral("price_type");
const QString PriceKeyModel = QStringLiteral("price");
const QString ProductIDKey = QStringLiteral("productID");
const QString ProductClassIDKeyModel = QStringLiteral("productClassID");
const QString ShippingIDKey = QStringLiteral("shippingID");

// The shipped copy becomes the cache with its own modification time, so the
// cache's age still tells how old its data are. Atomic, like every cache write.
bool copyShippedModel(const QString &shipped, const QString &cache)
{
    QFile source(shipped);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QString failure;
    if (!atomicfile::write(cache, source.readAll(), &failure)) {
        LMLogError("Could not copy the shipped shop model to %@: %@", cache, failure);
        return false;
    }
    QFile written(cache);
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(QFileInfo(shipped).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

QVariant cleaned(const QVariant &value)
{
    if (WSCoreObject::isNull(value))
        return QStringLiteral("");
    if (korbvalues::isList(value)) {
        QVariantList list = value.toList();
        KORBProtocol::replaceNullsWithStringInArray(list);
        return list;
    }
    if (korbvalues::isMap(value)) {
        QVariantMap map = value.toMap();
        KORBProtocol::replaceNullsWithStringInDict(map);
        return map;
    }
    return value;
}

} // namespace

std::optional<QVariantMap> KORBProtocol::loadShopModel(Error *error, bool fromOnline,
                                                       const std::optional<QVariantMap> &session)
{
    // 1. Find the cache file.
    const QString cachePath = cacheFilePath();
    // 2. Fetch the model from the lab.
    if (fromOnline) {
        LMLogDebug("update");
        const bool ownSession = !session;
        Error failure;
        if (ownSession)
            createSession(&failure);
        std::optional<QVariantMap> model;
        // A session that could not be opened leaves nothing to ask for.
        if (failure.isNull()) {
            const QVariant reply = KORBService::getShopModel(ownSession ? m_session.value_or(QVariantMap()) : *session);
            // A result that is no record holds no model: it counts as no reply.
            if (!LM_errorInResult(korbvalues::isMap(reply) ? reply : QVariant(), &failure))
                model = reply.toMap();
        }
        if (!failure.isNull())
            setError(error, failure);
        if (ownSession)
            closeSession(nullptr);
        if (model) {
            LMLogDebug("replaceNulls");
            replaceNullsWithStringInDict(*model);
            Error writeError;
            if (!PropertyList::writeXmlFile(*model, cachePath, &writeError))
                LMLogError("Could not write the shop model to %@: %@", cachePath, writeError.localizedDescription());
            LMLogDebug("Loaded");
            return model;
        }
    }
    // 3. Otherwise refresh the cache from a newer shipped file.
    LMLogDebug("useFile");
    const QString shipped = pathForResourceOfName(QFileInfo(cachePath).fileName());
    const QFileInfo shippedFile(shipped);
    const QFileInfo cacheFile(cachePath);
    if (shippedFile.isFile() && (!cacheFile.exists() || cacheFile.lastModified() < shippedFile.lastModified())) {
        if (copyShippedModel(shipped, cachePath))
            LMLogDebug("copied %@ to %@", shipped, cachePath);
    }
    // 4. Read it.
    const std::optional<QVariant> cached = PropertyList::fromFile(cachePath);
    if (!cached || !korbvalues::isMap(*cached))
        return std::nullopt;
    return cached->toMap();
}

void KORBProtocol::replaceNullsWithStringInArray(QVariantList &list)
{
    for (QVariant &value : list)
        value = cleaned(value);
}

void KORBProtocol::replaceNullsWithStringInDict(QVariantMap &dict)
{
    for (auto it = dict.begin(); it != dict.end(); ++it)
        *it = cleaned(*it);
}

int KORBProtocol::compareShopModel(const QVariantMap &current, const QVariantMap &model) const
{
    // 1. Base fees count only when both models have them.
    const QString baseFees = QStringLiteral("baseFees");
    if (current.contains(baseFees) && model.contains(baseFees)
        && !equalDictsInArray(listOf(current.value(baseFees)), listOf(model.value(baseFees))))
        return FeesChanged;
    // 2. A model without product classes has none.
    const QString classes = QStringLiteral("productClasses");
    if (!equalDictsInArray(listOf(current.value(classes)), listOf(model.value(classes))))
        return FeesChanged;
    // 3. Compare the fees.
    const QString shippingFees = QStringLiteral("shippingFees");
    if (current.contains(shippingFees) && model.contains(shippingFees)
        && !equalDictsInArray(listOf(current.value(shippingFees)), listOf(model.value(shippingFees))))
        return FeesChanged;
    // 4. Compare the articles.
    return compareArticles(listOf(current.value(AssortmentKey)), listOf(model.value(AssortmentKey)));
}

int KORBProtocol::compareArticles(const QVariantList &current, const QVariantList &articles) const
{
    // 1. A different count is a change.
    if (current.size() != articles.size())
        return AssortmentChanged;
    // 2. Match by these keys.
    const QStringList keys{matchingKey(), ProductIDKey};
    // 3. Find each article's match.
    for (const QVariant &entry : current) {
        const QVariantMap article = entry.toMap();
        const std::optional<QVariantMap> match =
            findDictionaryWithValues({article.value(keys.at(0)), article.value(ProductIDKey)}, keys, articles);
        if (!match)
            return AssortmentChanged;
        // 4. Compare its values.
        for (auto it = article.constBegin(); it != article.constEnd(); ++it) {
            if (it.key() == PricesKey) {
                if (!pricesEqual(*it, match->value(PricesKey)))
                    return PricesChanged;
            } else if (*it != match->value(it.key())) {
                return AssortmentChanged;
            }
        }
    }
    // 5. Nothing changed.
    return ModelUnchanged;
}

bool KORBProtocol::pricesEqual(const QVariant &prices, const QVariant &otherPrices)
{
    const QVariantList list = listOf(prices);
    const QVariantList other = listOf(otherPrices);
    if (list.size() != other.size())
        return false;
    const QStringList keys{PriceTypeKey, PriceKeyModel};
    for (const QVariant &entry : list) {
        const QVariantMap price = entry.toMap();
        if (price.value(PriceTypeKey).toString() != QLatin1String("default"))
            continue;
        if (!findDictionaryWithValues({price.value(PriceTypeKey), price.value(PriceKeyModel)}, keys, other))
            return false;
    }
    return true;
}

std::optional<QVariantMap> KORBProtocol::findDictionaryWithValues(const QVariantList &values, const QStringList &keys,
                                                                  const QVariantList &array)
{
    for (const QVariant &entry : array) {
        if (!korbvalues::isMap(entry))
            continue;
        const QVariantMap dict = entry.toMap();
        bool matches = true;
        for (qsizetype i = 0; i < keys.size() && matches; ++i)
            matches = dict.value(keys.at(i)) == values.value(i);
        if (matches)
            return dict;
    }
    return std::nullopt;
}

// The run loop is not turned while comparing: a caller in the middle of an
// update must not see events (and re-entrant calls) arrive under it.
bool KORBProtocol::equalDictsInArray(const QVariantList &list, const QVariantList &otherList) const
{
    // 1. Equal lists need no work.
    if (list == otherList)
        return true;
    if (list.size() != otherList.size())
        return false;
    // 2. Find the matching key.
    const QString key = matchingKey();
    // 3. Find each entry's match.
    for (const QVariant &value : list) {
        const QVariantMap entry = value.toMap();
        QStringList keys{key, ProductClassIDKeyModel};
        QVariantList values{entry.value(key), entry.value(ProductClassIDKeyModel)};
        if (entry.contains(ShippingIDKey)) {
            keys.append(ShippingIDKey);
            values.append(entry.value(ShippingIDKey));
        }
        const std::optional<QVariantMap> match = findDictionaryWithValues(values, keys, otherList);
        if (!match)
            return false;
        // 4. Compare its values.
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            const bool same = it.key() == PricesKey ? pricesEqual(*it, match->value(PricesKey))
                                                    : *it == match->value(it.key());
            if (!same)
                return false;
        }
    }
    // 5. The lists are equal.
    return true;
}
