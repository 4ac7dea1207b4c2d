// The DODI protocol's configuration, key accounts and list caches.
#include "protocols/dodi/DODIProtocol.h"

#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/http/LMHTTPExchange.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRDXMLReader.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kDodi = QStringLiteral("dodi");
const QString kType = QStringLiteral("type");
const QString kContent = QStringLiteral("content");
constexpr double kDefaultUpdateInterval = 3600;
// Code of the error that listForKeyAccount sets when a list request fails.
constexpr int kListMissing = -1;
const QString kOrderLanguageKey = QStringLiteral("LMVorirAzaLanguage");


// Null for empty bytes, when no tree comes of them, and for a tree without a "content" element.
// writeCache relies on this to tell a usable list from a broken one.
XMLTreePtr contentOf(const QByteArray &data)
{
    const XMLTreePtr tree = data.isEmpty() ? nullptr : XMLTree::treeWithData(data);
    return tree ? tree->descendentNamed(kContent) : nullptr;
}

// The exchange record of one "xchg" element.
QVariantMap exchangeRecord(const XMLTreePtr &element)
{
    QVariantMap record{{QStringLiteral("id"), element->attributeNamed(QStringLiteral("formatid"))},
                       {QStringLiteral("node_attribues"), element->attributes()}};
    const QList<XMLTreePtr> elements = childElements(element);
    // Only the first child element is looked into. The attributes of its children are filed under
    // child name and attribute name: a child "size" with a "width" of 10 gives "size_width" = 10.
    // Where two children share both names, the later value stays.
    if (const XMLTreePtr first = elements.value(0)) {
        for (const XMLTreePtr &child : first->children()) {
            const QVariantMap attributes = child->attributes();
            for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
                record.insert(QStringLiteral("%1_%2").arg(child->name(), it.key()), it.value());
        }
    }
    return record;
}

// Products without lab data go, and so do categories left empty by that.
void BR_DFSRecursive_CropProductsTree(const BRProductPtr &node)
{
    // A product with lab data ends the walk, so whatever lies beneath it stays.
    if (node->protocolData())
        return;
    // Children remove themselves from the node during the recursion, so the loop runs over a copy
    // of the list.
    const BRProductList children = node->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        BR_DFSRecursive_CropProductsTree(*it);
    // The list is asked for anew because the recursion may have emptied it, which is how an
    // emptied category goes in its turn. A root without a parent stays even when empty.
    if (node->children().isEmpty())
        if (const BRProductPtr parent = node->parent())
            parent->removeChild(node);
}

// One hook for the whole process, shared by all protocol objects; while it is empty the steps do
// nothing.
std::function<void(const QString &)> g_cacheWriteStepHook;

void cacheWriteStep(const QString &step)
{
    if (g_cacheWriteStepHook)
        g_cacheWriteStepHook(step);
}

} // namespace

DODIProtocol::DODIProtocol()
    : m_core(std::make_unique<DODICore>())
{
    m_attributes.insert(DODIInputSource, QStringLiteral("0"));
    m_attributes.insert(DODIDiscountLevel, QStringLiteral("0"));
    m_attributes.insert(DODIDeliveryType, QStringLiteral("0"));
}

DODIProtocol::~DODIProtocol() = default;

// ---- configuration

void DODIProtocol::loadProtocolConfiguration(Error *error)
{
    // 1. Read the encrypted configuration.
    const QString path = pathForResourceOfName(LMFileFormats::xchgFileName());
    const QByteArray data = cryptography::dataWithContentsOfEncryptedPrivateFile(path);
    const XMLTreePtr document = data.isEmpty() ? nullptr : XMLTree::treeWithData(data);
    // Empty data, data that gives no tree and a tree without "xchgdef" all end as a null root, so
    // the one check below covers them.
    const XMLTreePtr root = document ? document->childNamed(QStringLiteral("xchgdef")) : nullptr;
    // 2. Refuse a configuration that does not read.
    if (!root) {
        LMLogWarn("DODIProtocol: xchg.xml missing or malformed. Could not read xchg-Data.");
        setError(error, Error::withTexts(QStringLiteral("Lumaro"), 8765,
                                         QStringLiteral("Could not load protocol configuration"),
                                         QStringLiteral("File xchg.xml is missing in bundle. Please check your installation.")));
        // No member has been changed up to here, so the settings of an earlier load stay as they
        // were.
        return;
    }
    // 3. Read the server settings.
    const XMLTreePtr config = root->childNamed(QStringLiteral("protocol_config"), kType, kDodi);
    const XMLTreePtr servers = config ? config->childNamed(QStringLiteral("servers")) : nullptr;
    const XMLTreePtr server = servers ? servers->childNamed(QStringLiteral("server")) : nullptr;
    // Without a server entry both URLs keep their former values, and the core is handed those at
    // the end.
    if (server) {
        LMHTTPExchange::warnIfPlainHTTP(QStringLiteral("DODI lab"), QUrl(server->attributeNamed(QStringLiteral("controller_url"))));
        setControllerURL(server->attributeNamed(QStringLiteral("controller_url")));
        setDocumentTypeDefinitionURL(server->attributeNamed(QStringLiteral("dtd_url")));
    }
    const XMLTreePtr keyAccounts = config ? config->childNamed(QStringLiteral("keyaccounts")) : nullptr;
    if (keyAccounts)
        m_masterKeyAccount = keyAccounts->attributeNamed(QStringLiteral("master_key_account_id"));
    // 4. A repeated group list takes the later id in the earlier place.
    m_keyAccounts.clear();
    // The order of the entries carries meaning: keyAccountForGroup takes the first match, while
    // setupProducts lets the last account win. The entries "a" = 1, "b" = 2, "a" = 3 become "a" =
    // 3, "b" = 2.
    for (const XMLTreePtr &ka : childElements(keyAccounts, QStringLiteral("ka"))) {
        const QString groups = ka->attributeNamed(QStringLiteral("groupids"));
        const QString id = ka->attributeNamed(QStringLiteral("id"));
        auto it = std::find_if(m_keyAccounts.begin(), m_keyAccounts.end(), [&](const auto &entry) { return entry.first == groups; });
        if (it != m_keyAccounts.end())
            it->second = id;
        else
            m_keyAccounts.append({groups, id});
    }
    // The words of this edition's lab for its result codes; codes of other
    // labs mean other things and are not guessed.
    m_labErrorTexts.clear();
    const XMLTreePtr errorTexts = config ? config->childNamed(QStringLiteral("errortexts")) : nullptr;
    for (const XMLTreePtr &entry : childElements(errorTexts, QStringLiteral("errortext"))) {
        // toInt gives 0 for a text that is no number, so without this flag a malformed code would
        // be filed as code 0.
        bool isNumber = false;
        const int code = entry->attributeNamed(QStringLiteral("code")).toInt(&isNumber);
        const QString text = entry->attributeNamed(QStringLiteral("text"));
        if (isNumber && !text.isEmpty())
            m_labErrorTexts.insert(code, {BRDXMLReader::unescapeXML(text),
                                          BRDXMLReader::unescapeXML(entry->attributeNamed(QStringLiteral("lab_text"))).trimmed()});
    }
    // Books and calendars go out with the language of their texts.
    if (!BRPreferences::preferences()->hasBundleKey(kOrderLanguageKey))
        LMLogWarn("The edition names no language for the texts of book and calendar orders (%@)", kOrderLanguageKey);
    // 5. Read the article map.
    m_articleMap.clear();
    // The ids are kept as spelled; setupProducts lowers them for its lookup. Of two entries with
    // the same id the later one stays.
    for (const XMLTreePtr &xchg : childElements(root, QStringLiteral("xchg")))
        if (xchg->attributeNamed(kType) == kDodi)
            m_articleMap.insert(xchg->attributeNamed(QStringLiteral("id")), exchangeRecord(xchg));
    // 6. Hand the settings to the core.
    m_core->setDocumentTypeDefinitionURL(m_documentTypeDefinitionURL);
    m_core->setControllerURL(m_controllerURL);
    // The core starts out on the master key account; listForKeyAccount later sets the account
    // whose list it fetches.
    m_core->setKeyAccount(m_masterKeyAccount);
    // 7. Set the update interval.
    setUpdateTimeInterval(kDefaultUpdateInterval);
}

// Joins three sources: the article map ties a product's path to an article id, each key account's
// article list holds the article of that id, and its transfer list is handed along. The result is
// 0 in every case.
int DODIProtocol::setupProducts(const BRProductPtr &root, Error *)
{
    if (!root)
        return 0;
    // 1.-2. Key accounts in the configuration's order: the last one listing an article wins.
    const QHash<QString, BRProductPtr> products = root->productsByLowerIDPath();
    for (const auto &[groups, keyAccount] : std::as_const(m_keyAccounts)) {
        const XMLTreePtr articles = articleListContent(keyAccount);
        const XMLTreePtr transfers = transferListContent(keyAccount);
        // An account without a usable article list is passed over, and products keep what an
        // earlier account gave them. A missing transfer list does not stop the account; the data
        // is then given a null one.
        if (!articles)
            continue;
        for (auto it = m_articleMap.cbegin(); it != m_articleMap.cend(); ++it) {
            const BRProductPtr product = products.value(it.key().toLower());
            if (!product)
                continue;
            const XMLTreePtr article =
                articles->childNamed(QStringLiteral("article"), QStringLiteral("format_id"), it.value().value(QStringLiteral("id")).toString());
            if (!article)
                continue;
            // Built afresh for each match, so that a later account replaces the whole record
            // instead of mixing its article with the former account's transfers.
            auto data = std::make_shared<BRXTCIData>();
            data->setProduct(product);
            data->setXMLTree(article);
            data->setTransferData(transfers);
            data->setParameters(it.value());
            product->setProtocolData(data);
        }
    }
    // 3. Drop products the lab does not offer, unless the edition keeps them.
    if (BRPreferences::preferences()->bundlekeyValue(BRBundleDontIgnoreProductsWithoutProtocolData).toBool())
        LMLogWarn("EXCEPTION, Keep Products without protocolData!!!!!!!");
    else
        BR_DFSRecursive_CropProductsTree(root);
    return 0;
}

QString DODIProtocol::keyAccountForGroup(const QString &group) const
{
    for (const auto &[groups, keyAccount] : m_keyAccounts)
        if (groups.contains(group))
            return keyAccount;
    return {};
}

// The whole list text must match here: with "a|b" = 1 the group "a" gives null, where
// keyAccountForGroup gives 1.
QString DODIProtocol::keyAccountOfWholeGroup(const QString &group) const
{
    for (const auto &[groups, keyAccount] : m_keyAccounts)
        if (groups == group)
            return keyAccount;
    return {};
}

// Goes from the group to its key account and from there back to the account's group list: with
// "a|b" = 1, the group "a" answers "a" and "b". A group no account serves mixes with itself alone,
// and a null group gets no answer.
std::optional<QStringList> DODIProtocol::canMixGroup(const QString &group)
{
    if (group.isNull())
        return std::nullopt;
    const QString keyAccount = keyAccountForGroup(group);
    if (!keyAccount.isNull())
        for (const auto &[groups, id] : std::as_const(m_keyAccounts))
            if (id == keyAccount)
                return groups.split(u'|');
    return QStringList{group};
}

// ---- list caches

QString DODIProtocol::articleListFileName(const QString &keyAccount)
{
    return QStringLiteral("al%1.xml").arg(keyAccount);
}

QString DODIProtocol::transferListFileName(const QString &keyAccount)
{
    return QStringLiteral("tl%1.xml").arg(keyAccount);
}

XMLTreePtr DODIProtocol::listContent(const QString &fileName)
{
    // The bundle's copy is used only while no cached file exists; a cached file is chosen whatever
    // it holds. That is why writeCache parses a list before storing it.
    QString path = QDir(cacheDirectory()).filePath(fileName);
    if (!QFileInfo::exists(path))
        path = pathForResourceOfName(fileName);
    return contentOf(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
}

XMLTreePtr DODIProtocol::articleListContent(const QString &keyAccount)
{
    return listContent(articleListFileName(keyAccount));
}

XMLTreePtr DODIProtocol::transferListContent(const QString &keyAccount)
{
    return listContent(transferListFileName(keyAccount));
}

// Chooses the path as listContent does, but gives the file's bytes as text, because performUpdate
// compares texts and needs no tree.
QString DODIProtocol::previousListText(const QString &fileName)
{
    QString path = QDir(cacheDirectory()).filePath(fileName);
    if (!QFileInfo::exists(path))
        path = pathForResourceOfName(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LMLogWarn("%@", file.errorString());
        // This null text differs from any list with content, so performUpdate takes the next list
        // that arrives as a changed one.
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// True only once the commit has gone through, since performUpdate reports a change on the strength
// of it.
bool DODIProtocol::writeCache(const QString &fileName, const QString &text)
{
    // A list that does not parse would take the place of a good one.
    const QByteArray bytes = text.toUtf8();
    if (!contentOf(bytes)) {
        LMLogError("the lab's list for %@ does not parse; keeping the cached one", fileName);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target at the commit, so a failure
    // before that leaves the former list in place.
    QSaveFile file(QDir(cacheDirectory()).filePath(fileName));
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        cacheWriteStep(QStringLiteral("opened"));
        written = atomicfile::writeAll(file, bytes);
    }
    // Keeps the reason of a failed open or write; the commit is handed the same text to put its
    // own reason in.
    QString failure = file.errorString();
    if (written) {
        cacheWriteStep(QStringLiteral("written"));
        written = atomicfile::commit(file, &failure);
    }
    if (!written) {
        LMLogError("could not write the cached list %@: %@", fileName, failure);
        return false;
    }
    cacheWriteStep(QStringLiteral("committed"));
    return true;
}

void DODIProtocol::setCacheWriteStepHookForTests(std::function<void(const QString &step)> hook)
{
    // An empty function takes the hook away again.
    g_cacheWriteStepHook = std::move(hook);
}

bool DODIProtocol::updateAvailable(Error *)
{
    // Without key accounts there is no file to judge by; performUpdate then has nothing to fetch
    // and gives 0.
    if (m_keyAccounts.isEmpty())
        return true;
    // The first key account's article list stands for all lists; the age of the others is not
    // looked at. The bundle's copy does not count either, so a missing cache file means that an
    // update is due.
    const QFileInfo cache(QDir(cacheDirectory()).filePath(articleListFileName(m_keyAccounts.first().second)));
    const QDateTime modified = cache.exists() ? cache.lastModified() : QDateTime();
    const QDateTime now = QDateTime::currentDateTime();
    LMLogWarn("Compare modification date: %@ to date: %@", modified.toString(Qt::ISODate), now.toString(Qt::ISODate));
    if (!modified.isValid())
        return true;
    // An update is due as soon as the age reaches the interval: with 3600 seconds and 12:00 now, a
    // file of 11:00 is due and one of 11:01 is not.
    return modified <= now.addMSecs(qint64(-m_updateInterval * 1000));
}

// Runs in a fixed order: set the account, open a session, send the request, then read from the
// core the list it holds for that account.
QString DODIProtocol::listForKeyAccount(const QString &keyAccount, bool transfers, Error *error)
{
    Error local;
    // The checks below need an error to look at even when the caller passes none.
    Error *target = error ? error : &local;
    // openSession works for the account the core holds, so the account must be set before it.
    m_core->setKeyAccount(keyAccount);
    openSession(target);
    if (!target->isNull())
        return {};
    // Set once more, so that the request goes out for this account whatever the opening of the
    // session did to the core.
    m_core->setKeyAccount(keyAccount);
    const int result = transfers ? m_core->transferlist_request(true) : m_core->articlelist_request();
    // A list that did not come is a failed request, not an unchanged list.
    if (result != 0) {
        setError(target, Error(TMSErrorDomain, kListMissing));
        return {};
    }
    return transfers ? m_core->transferListForKeyAccount(keyAccount) : m_core->articleListForKeyAccount(keyAccount);
}

QString DODIProtocol::articleListForKeyAccount(const QString &keyAccount, Error *error)
{
    return listForKeyAccount(keyAccount, false, error);
}

QString DODIProtocol::transferListForKeyAccount(const QString &keyAccount, Error *error)
{
    return listForKeyAccount(keyAccount, true, error);
}

int DODIProtocol::performUpdate(Error *)
{
    // 1. The request error is never cleared: a failure skips every later key account.
    bool changed = false;
    bool transfersChanged = false;
    Error requestError;
    // 2. Update each key account's lists.
    for (const auto &[groups, keyAccount] : std::as_const(m_keyAccounts)) {
        LMLogWarn("Updating %@ ...", keyAccount);
        const QString articleFile = articleListFileName(keyAccount);
        // Must be read before writeCache replaces the file, or the new list would be compared with
        // itself.
        const QString previousArticles = previousListText(articleFile);
        const QString articles = articleListForKeyAccount(keyAccount, &requestError);
        if (!requestError.isNull())
            continue;
        // writeCache stands last so that only a list that came and differs is written. When the
        // write fails, no change is reported for it, and the same list still counts as new at the
        // next update.
        if (!articles.isNull() && articles != previousArticles && writeCache(articleFile, articles))
            changed = true;
        const QString transferFile = transferListFileName(keyAccount);
        const QString previousTransfers = previousListText(transferFile);
        const QString transfers = transferListForKeyAccount(keyAccount, &requestError);
        if (!requestError.isNull())
            continue;
        if (!transfers.isNull() && transfers != previousTransfers && writeCache(transferFile, transfers)) {
            changed = true;
            transfersChanged = true;
        }
        // A failure to end the session goes into an error of its own; in requestError it would
        // make the loop skip the accounts that follow.
        Error ignored;
        m_core->endsession_request(false, &ignored);
        LMLogWarn("Done");
    }
    // 3. Tell what changed.
    if (transfersChanged)
        return 3;
    // Reached only without a newly stored transfer list, so 2 speaks of article lists alone. Lists
    // stored before a request failed still count, and the failure itself does not show in the
    // result.
    return changed ? 2 : 0;
}
