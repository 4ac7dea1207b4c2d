/*
 * Turns an error code and text keys into an Error whose texts are already localized. The templates
 * in the header pack their arguments into a list and end in make(), which looks up the texts
 * through the shared configuration at that moment. A later change of configuration therefore does
 * not alter errors that already exist. Titles come from a fixed table by code, or from the caller.
 */
#include "helpers/LMError.h"

#include <QHash>

namespace {
// Several codes share these keys, so a change here alters the title of all of them. The texts are
// lookup keys and must match the localized strings character by character.
const QString CouldNotLoadPhotobook = QStringLiteral("Could not load photobook");
// The two spaces are part of the edition's keys.
const QString CouldNotSavePhotobook = QStringLiteral("Could not save  Photobook");
const QString CouldNotLoadShoppingCart = QStringLiteral("Could not load shopping cart");

const QHash<int, QString> &titleKeys()
{
    // Built on the first call, which C++ guards against concurrent callers, and only read
    // afterwards, so lookups need no lock.
    static const QHash<int, QString> keys{
        {LMErrorBookDataUnreadable, CouldNotLoadPhotobook},
        {LMErrorBookPageInfoMissing, CouldNotLoadPhotobook},
        {LMErrorBookProductDataMissing, CouldNotLoadPhotobook},
        {LMErrorBookSavedWithoutPath, CouldNotSavePhotobook},
        {LMErrorBookBackupFailed, CouldNotSavePhotobook},
        {LMErrorBookPagesUnreadable, CouldNotLoadPhotobook},
        {LMErrorBookFileMissingOrInvalid, CouldNotLoadPhotobook},
        {LMErrorBookProductDataCorrupt, CouldNotLoadPhotobook},
        {LMErrorBookCoverBackgroundsUnreadable, CouldNotLoadPhotobook},
        {LMErrorBookNotSupported, CouldNotLoadPhotobook},
        {LMErrorBookPictureFolderNotCreated, CouldNotSavePhotobook},
        {LMErrorEffectsFileNotFound, QStringLiteral("Could not load effects")},
        {LMErrorNoEffectsInFile, QStringLiteral("Could not load effects")},
        {LMErrorEffectUnreadable, QStringLiteral("Could not load effect")},
        {LMErrorSavedBackgroundNotFound, QStringLiteral("savedBackgroundNotFound")},
        {LMErrorBindingImagesFileNotFound, QStringLiteral("Could not load binding images")},
        {LMErrorBindingImagesFileMalformed, QStringLiteral("Could not load bindingXML")},
        {LMErrorImageNotLoaded, QStringLiteral("CouldNotLoadImage")},
        {LMErrorCatalogueUnreadable, QStringLiteral("Could not load the catalogue")},
        {LMErrorCartSavedWithoutStorageFolder, QStringLiteral("Could not save shopping cart")},
        {LMErrorCartFileUnreadable, CouldNotLoadShoppingCart},
        {LMErrorCartPicturesNotWritten, QStringLiteral("Could not save  shopping cart")},
        {LMErrorCartItemUnreadable, CouldNotLoadShoppingCart},
        {LMErrorCartProductNotOffered, CouldNotLoadShoppingCart},
        {LMErrorBookPicturesNotWritten, CouldNotSavePhotobook},
        {LMErrorBookCoverPreviewNotMade, CouldNotSavePhotobook},
        {LMErrorOrderProductNotDeclarable, QStringLiteral("Could not send the order")},
        {LMErrorUploadFileNotInOrder, QStringLiteral("Could not send the order")},
        {LMErrorUploadFileUnreadable, QStringLiteral("Could not send the order")},
        {LMErrorUploadURLInsecure, QStringLiteral("Could not send the order")},
        {LMErrorOrderFilesNotWritten, QStringLiteral("Could not prepare the order")},
        {LMErrorOrderFileUnreadable, QStringLiteral("Could not prepare the order")},
        {LMErrorProtocolConfigurationMissing, QStringLiteral("Could not load protocol configuration")},
    };
    return keys;
}
} // namespace

QString LMError::titleKeyForCode(int code)
{
    // A code that is not in the table gives an empty key, which make() turns into an empty title.
    return titleKeys().value(code);
}

Error LMError::make(const QString &domain, int code, const QString &titleKey, const QString &suggestionKey,
                    const QVariantList &suggestionArgs)
{
    // An empty key skips the lookup and leaves the text empty. Code 5005, for example, arrives
    // with the key "Could not save  Photobook", and the configuration's text for it becomes the
    // title; with the defaults that is the key itself.
    const QString title = titleKey.isEmpty() ? QString() : LMConfiguration::shared()->localizedString(titleKey);
    // Only the suggestion takes arguments; the title is looked up as it stands.
    const QString suggestion =
        suggestionKey.isEmpty() ? QString() : LMLocalizedStringWithArguments(suggestionKey, suggestionArgs);
    return Error::withTexts(domain, code, title, suggestion);
}
