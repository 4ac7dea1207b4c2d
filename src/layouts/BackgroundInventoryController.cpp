/*
 * Loads the page backgrounds from an encrypted XML file into groups held by one shared controller,
 * and answers queries on them. The start-up load runs once: it hooks the controller into the photo
 * elements, reads the file if there is one and keeps the outcome in a file-level optional that
 * later calls return. Reading appends to the group list, and both queries walk that list in order,
 * so group order decides which background is found first. The test reset has to undo all three
 * pieces of state: the result, the groups and the hook.
 */
#include "layouts/BackgroundInventoryController.h"

#include <algorithm>
#include <optional>

#include <QFileInfo>

#include "designer/BRDPhotoElement.h"
#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "helpers/XMLTree.h"

namespace {

const QString kInventoryRootName = QStringLiteral("background_inventory");
const QString kBackgroundsRootName = QStringLiteral("backgrounds");
const QString kInventoryGroupName = QStringLiteral("group");
const QString kInventoryBackgroundName = QStringLiteral("background");
const QString kExclusiveProductIds = QStringLiteral("exclusive_product_ids");
const QString kInventoryErrorTitle = QStringLiteral("The backgrounds could not be read");
const QString kNoRootMessage = QStringLiteral("The backgrounds file %@ lists no backgrounds.");
const QString kNotParsedMessage = QStringLiteral("The backgrounds file %@ is damaged and could not be read.");

// Empty until the first load has run. A failure is stored as false and counts as an answer too, so
// it isn't tried again.
std::optional<bool> g_backgroundLoadResult;

// The one element of that name among the document's top-level nodes, or
// nullptr when there is none or more than one.
XMLTreePtr singleRootNamed(const XMLTreePtr &document, const QString &name)
{
    XMLTreePtr found;
    for (const XMLTreePtr &child : document->children()) {
        if (child->type() != XMLTree::Element || child->name() != name)
            continue;
        // A second match makes the choice ambiguous, so the caller treats it like a missing root.
        if (found)
            return nullptr;
        found = child;
    }
    return found;
}

// Puts just the file name, without its folders, into the message.
Error backgroundInventoryError(const QString &message, const QString &path)
{
    return LMError::errorWithTitle(LMError::Domain, LMErrorBackgroundInventoryUnreadable, kInventoryErrorTitle,
                                   message, QFileInfo(path).fileName());
}

} // namespace

std::shared_ptr<BackgroundInventoryController> BackgroundInventoryController::sharedController()
{
    static const std::shared_ptr<BackgroundInventoryController> shared(new BackgroundInventoryController());
    return shared;
}

bool BackgroundInventoryController::loadBackgroundInventory()
{
    if (g_backgroundLoadResult)
        return *g_backgroundLoadResult;
    const std::shared_ptr<BackgroundInventoryController> inventory = sharedController();
    // Registered before the file is read, so the hook is in place even when the load fails or
    // there is no file. It looks into the groups at the time of each call and finds nothing while
    // they are empty.
    BRDPhotoElement::setBackgroundReplacement([inventory](const QString &missingPath) {
        return inventory->replacementForBackgroundPath(missingPath);
    });
    const QString path = LMFileFormats::backgroundsFilePath();
    Error error;
    // A missing file counts as loaded with no backgrounds. The order of the two operands matters:
    // the file is read only when it exists.
    const bool loaded = !QFileInfo::exists(path) || inventory->loadBackgroundInventoryFromFile(path, &error);
    // Stored before the alert, so a call that arrives while the alert is up gets the result
    // instead of starting a second load.
    g_backgroundLoadResult = loaded;
    if (!loaded) {
        LMLogError("can't load backgrounds: %@", error.localizedRecoverySuggestion());
        LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(),
                        LMLocalizedString(QStringLiteral("OK")));
    }
    return loaded;
}

bool BackgroundInventoryController::loadBackgroundInventoryFromFile(const QString &path, Error *error)
{
    // 1. Read the encrypted inventory.
    const XMLTreePtr document = XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedFile(path));
    if (!document) {
        setError(error, backgroundInventoryError(kNotParsedMessage, path));
        return false;
    }
    // 2. Find its root, under either name.
    XMLTreePtr root = singleRootNamed(document, kInventoryRootName);
    // Reached also when the file has two "background_inventory" elements, since singleRootNamed
    // answers nullptr for both cases.
    if (!root) {
        LMLogWarn("Could not read backgroundsInventory. Found no backgroundsInventory try backgrounds item");
        root = singleRootNamed(document, kBackgroundsRootName);
    }
    if (!root) {
        LMLogError("Could not read backgroundsInventory. Found no backgroundsInventory or backgrounds item");
        setError(error, backgroundInventoryError(kNoRootMessage, path));
        return false;
    }
    // 3. Keep loose backgrounds in a group of their own.
    auto loose = std::make_shared<BRBackgroundGroup>();
    // 4. Read the groups and loose backgrounds.
    for (const XMLTreePtr &child : root->children()) {
        if (child->type() != XMLTree::Element)
            continue;
        if (child->name() == kInventoryGroupName) {
            // The group fills in the error itself, so this method only passes the failure on.
            const BRBackgroundGroupPtr group = BRBackgroundGroup::initWithInventoryXML(child, error);
            if (!group) {
                LMLogError("Error while creating background group: %@", child->xml());
                return false;
            }
            m_groups.append(group);
        } else if (child->name() == kInventoryBackgroundName) {
            const BRBackgroundPtr background = BRBackground::initWithInventoryXML(child, error);
            if (!background) {
                LMLogError("Error while creating background: %@", child->xml());
                return false;
            }
            // Inserting at the current count appends, which keeps the loose backgrounds in file
            // order.
            loose->insertBackground(background, loose->countOfBackgrounds());
        }
    }
    // 5. Add the loose group last.
    m_groups.append(loose);
    return true;
}

QList<BRBackgroundPtr> BackgroundInventoryController::availableBackgroundsForProductId(const QString &productId) const
{
    QList<BRBackgroundPtr> offered;
    const QString product = productId.toLower();
    for (const BRBackgroundGroupPtr &group : m_groups) {
        for (const BRBackgroundPtr &background : group->backgrounds()) {
            // Tests for null, not for empty: an empty but non-null id goes through the filter
            // below.
            if (productId.isNull()) {
                offered.append(background);
                continue;
            }
            const QVariant exclusive = background->attributes().value(kExclusiveProductIds);
            // The product id has to contain the attribute, not the other way round: "a4" on the
            // background fits the product "Book-A4-Hard". A background without the attribute is
            // left out here.
            if (exclusive.isValid() && product.contains(exclusive.toString().toLower()))
                offered.append(background);
        }
    }
    return offered;
}

QString BackgroundInventoryController::replacementForBackgroundPath(const QString &storedPath) const
{
    // The photo element asks with the resolved path, whose separator is "/".
    const qsizetype separator = std::max(storedPath.lastIndexOf(u'\\'), storedPath.lastIndexOf(u'/'));
    // For "C:\img\sky.jpg" the separator is at 6 and the key is "sky.jpg". Without a separator the
    // index is -1, and mid(0) takes the whole text.
    const QString key = storedPath.mid(separator + 1);
    // A path that ends in a separator leaves no key. Every name ends with an empty text, so
    // without this check the first background would be returned.
    if (key.isEmpty())
        return {};
    for (const BRBackgroundGroupPtr &group : m_groups) {
        for (const BRBackgroundPtr &background : group->backgrounds()) {
            const QString name = background->name();
            // Compares with case and only at the end, so "sky.jpg" also finds "blue_sky.jpg" if
            // that comes first.
            if (name.endsWith(key))
                return name;
        }
    }
    return {};
}

void BackgroundInventoryController::resetForTests()
{
    g_backgroundLoadResult.reset();
    // Loading appends, so groups left here would show up again beside those of the next edition.
    sharedController()->m_groups.clear();
    BRDPhotoElement::setBackgroundReplacement({});
}
