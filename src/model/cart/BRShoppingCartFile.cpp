// The cart file: the shopping cart written as XML with its pictures copied
// into a storage folder, and read back.
#include "model/cart/BRShoppingCart.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/PhotobookExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/LMCartFileErrors.h"
#include "model/product/BRProduct.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <pugixml.hpp>

#include <sstream>

using namespace cartfileerrors;

namespace {

QString bundleText(const QString &key)
{
    return BRPreferences::preferences()->bundlekeyValue(key).toString();
}

// What the application calls itself: its long title, else its executable's name.
QString productTitleLong()
{
    const QString title = bundleText(BRBundleAppTitleLong);
    return title.isEmpty() ? bundleText(BRBundleAppTitle) : title;
}

void setAttributeShoppingCartFile(pugi::xml_node &node, const char *name, const QString &value)
{
    node.append_attribute(name).set_value(value.toUtf8().constData());
}

} // namespace

bool BRShoppingCart::copyPictures(const QString &folder, const QString &finalFolder, QVariantMap *storageNames,
                                  Error *error)
{
    if (QFileInfo::exists(folder) || !QDir().mkdir(folder)) {
        setError(error, cartfileerrors::error(LMErrorCartPicturesNotWritten, CouldNotSavePictures, FolderNotCreated,
                                              folder));
        return false;
    }
    QList<BRDPhotoElementPtr> photos;
    for (const BRCartItemPtr &item : std::as_const(m_items))
        if (item->count() != 0)
            photos.append(BRCartItem::photoElementsOfDesign(item->design()));
    // The prints' pictures, each through a design of its own.
    QList<std::pair<QString, BRDPhotoElementPtr>> printPhotos;
    for (const BRPrintsCartItemPtr &prints : std::as_const(m_prints)) {
        if (prints->count() <= 0)
            continue;
        for (const LMPrintEntry &entry : prints->imagesToOrder())
            for (const BRDPhotoElementPtr &photo : BRCartItem::photoElementsOfDesign(BRPrintsCartItem::designForImage(entry))) {
                printPhotos.append({entry.path, photo});
                photos.append(photo);
            }
    }
    photobookextensions::PictureFolderTarget target;
    target.folder = folder;
    target.finalFolder = finalFolder;
    if (finalFolder != folder && QFileInfo(finalFolder).isDir())
        target.linkRoots << finalFolder;
    if (!photobookextensions::savePhotoElements(photos, target, false, true, error))
        return false;
    // A print whose picture lies in the folder being replaced takes its new
    // copy: the old copy of that name may be another picture after the save.
    const QString replacedFolder = QDir::cleanPath(finalFolder) + u'/';
    QHash<QString, QString> moved;
    for (const auto &[path, photo] : std::as_const(printPhotos)) {
        const QString name = photo->imagePathForStorage();
        if (name.isEmpty() || name == path)
            continue;
        const QString entryPath = path.startsWith(replacedFolder) ? replacedFolder + name : path;
        if (entryPath != path)
            moved.insert(path, entryPath);
        storageNames->insert(entryPath, name);
    }
    for (const BRPrintsCartItemPtr &prints : std::as_const(m_prints))
        prints->replaceImagePaths(moved);
    return true;
}

std::optional<QByteArray> BRShoppingCart::saveInFormat(int format, const QVariantMap &options, Error *error)
{
    // 1. Only the one format is known.
    if (format != 0) {
        setError(error, cartfileerrors::error(LMErrorCartFileUnreadable, CouldNotSave, FormatUnknown));
        return std::nullopt;
    }
    const QString folder = options.value(BRShoppingCartFolderNameKey).toString();
    if (folder.isEmpty()) {
        setError(error, cartfileerrors::error(LMErrorCartSavedWithoutStorageFolder, CouldNotSave,
                                              NoStorageFolderInternal));
        return std::nullopt;
    }
    const QString finalFolder = options.value(BRShoppingCartFinalFolderNameKey, folder).toString();
    // 2. Copy the pictures.
    QVariantMap storageNames;
    if (!copyPictures(folder, finalFolder, &storageNames, error))
        return std::nullopt;
    // 3. Build the cart's document.
    const QString folderName = QFileInfo(folder).fileName();
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node cart = document.append_child("cart");
    setAttributeShoppingCartFile(cart, "exe_version", bundleText(BRBundleLongAppVersion));
    setAttributeShoppingCartFile(cart, "product_version", bundleText(BRBundleAppVersion));
    setAttributeShoppingCartFile(cart, "product_name", productTitleLong());
    setAttributeShoppingCartFile(cart, "original_filename", bundleText(BRBundleAppTitle));
    setAttributeShoppingCartFile(cart, "exe_name", QCoreApplication::applicationFilePath());
    setAttributeShoppingCartFile(cart, "picture_foldername", folderName);
    const QVariantMap itemOptions{{BRVKTStorageFolderNameAttribute, folderName},
                                  {BRVKTStorageNamesAttribute, storageNames}};
    for (const BRCartItemPtr &item : std::as_const(m_items))
        if (item->count() != 0 && !item->saveInFormat(0, cart, itemOptions, error))
            return std::nullopt;
    for (const BRPrintsCartItemPtr &item : std::as_const(m_prints))
        if (item->count() != 0 && !item->saveInFormat(0, cart, itemOptions, error))
            return std::nullopt;
    // 4. Hand back its text.
    std::ostringstream text;
    document.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return QByteArray::fromStdString(text.str());
}

bool BRShoppingCart::readFromData(const QByteArray &data, int *format, const QVariantMap &options, Error *error)
{
    // 1. Refuse no data.
    if (data.isNull()) {
        setError(error, loadError(LMErrorCartFileUnreadable, FormatUnknown));
        return false;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(data.constData(), size_t(data.size()));
    if (!parsed) {
        setError(error, loadError(LMErrorCartFileUnreadable, QString::fromUtf8(parsed.description())));
        return false;
    }
    const pugi::xpath_node_set carts = document.select_nodes("//cart");
    if (carts.size() != 1) {
        setError(error, loadError(LMErrorCartFileUnreadable, NoCartElement));
        return false;
    }
    // 2. Kept to be put back when the read fails.
    QList<BRPrintsCartItem::State> before;
    for (const BRPrintsCartItemPtr &item : std::as_const(m_prints)) {
        before.append(item->state());
        item->removeAllImages();
        item->setPrice(0);
        item->setOffset(0);
    }
    emit itemsChanged();
    // 3. Read the items, noting those skipped.
    BRCartItemList read;
    Error skipped;
    for (const pugi::xml_node &node : carts.first().node().children()) {
        Error itemError;
        const BRCartItemPtr item = BRCartItem::initWithData(node, options, &itemError);
        if (item) {
            read.append(item);
            continue;
        }
        // A photo book the customer chose not to open (a print-ready book,
        // fonts without replacement) ends without an error: its item is left
        // out and the reading goes on, with nothing more to tell.
        if (itemError.isNull())
            continue;
        if (itemError.code() == LMErrorCartProductNotOffered || itemError.code() == LMErrorBookDataUnreadable) {
            const QString maybe = LMLocalizedString(MaybeMovedOrDeleted);
            // A file refused by name is named; other failures give their title.
            const QString detail = itemError.userInfo().contains(Error::FilePathKey)
                ? itemError.localizedRecoverySuggestion()
                : itemError.localizedDescription();
            const QString suggestion = detail.isEmpty() ? platform::format("%@.", maybe)
                                                        : platform::format("%@:\n\n%@", maybe, detail);
            skipped = Error::withTexts(LMError::Domain, LMErrorCartFileUnreadable,
                                       LMLocalizedString(ProblemsWhileLoading), suggestion);
            continue;
        }
        // A read that stops leaves the cart as it was.
        for (qsizetype index = 0; index < m_prints.size(); ++index)
            m_prints.at(index)->restoreState(before.at(index));
        emit itemsChanged();
        setError(error, itemError);
        return false;
    }
    // 4. Replace the cart's items.
    if (!read.isEmpty()) {
        removeAllItems();
        const QStringList groups = groupsInCart();
        if (groups.isEmpty())
            setupForGroup(QString());
        else
            // Prints alone are left: their kind is the cart's, as when they
            // were laid, so that the lab prices them and takes the order.
            m_group = groups.constFirst();
    }
    for (const BRCartItemPtr &item : std::as_const(read)) {
        if (std::dynamic_pointer_cast<BRPrintsCartItem>(item))
            continue;
        const QString group = item->product() ? item->product()->categoryName() : QString();
        if (allowChangeToGroup(group))
            m_items.append(item);
        else
            LMLogWarn("Not adding cart item: allowChangeToGroup:\"%@\" failed", group);
    }
    emit itemsChanged();
    // 5. Report the format and what was skipped.
    if (format)
        *format = 0;
    if (!skipped.isNull()) {
        setError(error, skipped);
        return false;
    }
    return true;
}
