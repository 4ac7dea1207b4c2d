#pragma once

#include "helpers/LMLocalizedString.h"
#include "platform/Error.h"

#include <QString>
#include <QVariantList>

// Codes of the system's own error domain "Lumaro".
enum LMErrorCode : int {
    LMErrorBookDataUnreadable = 5001,
    LMErrorBookPageInfoMissing = 5002,
    LMErrorBookProductDataMissing = 5003,
    LMErrorBookSavedWithoutPath = 5005,
    LMErrorBookBackupFailed = 5006,
    LMErrorBookPagesUnreadable = 5007,
    LMErrorBookFileMissingOrInvalid = 5008,
    LMErrorBookProductDataCorrupt = 5009,
    LMErrorBookCoverBackgroundsUnreadable = 5010,
    LMErrorBookNotSupported = 5011,
    LMErrorBookPictureFolderNotCreated = 5012,
    LMErrorEffectsFileNotFound = 5100,
    LMErrorNoEffectsInFile = 5101,
    LMErrorEffectUnreadable = 5102,
    LMErrorBackgroundInventoryUnreadable = 5131,
    LMErrorSavedBackgroundNotFound = 5133,
    LMErrorBindingImagesFileNotFound = 5200,
    LMErrorBindingImagesFileMalformed = 5201,
    LMErrorImageNotLoaded = 5300,
    LMErrorCatalogueUnreadable = 5400,
    LMErrorLabLoginFailed = 7888,
    LMErrorCartSavedWithoutStorageFolder = 8001,
    LMErrorCartFileUnreadable = 8002,
    LMErrorCartPicturesNotWritten = 8003,
    LMErrorCartItemUnreadable = 8004,
    LMErrorCartProductNotOffered = 8005,
    LMErrorBookPicturesNotWritten = 8201,
    LMErrorBookCoverPreviewNotMade = 8202,
    LMErrorOrderProductNotDeclarable = 8301,
    LMErrorUploadFileNotInOrder = 8302,
    LMErrorUploadFileUnreadable = 8303,
    LMErrorUploadURLInsecure = 8304,
    LMErrorOrderFilesNotWritten = 8310,
    LMErrorOrderFileUnreadable = 8311,
    LMErrorProtocolConfigurationMissing = 8765,
};

// Codes of the lab log-in variant's domain "LumaroX".
enum LMErrorXCode : int {
    LMErrorXLoginAnswerIncomplete = 9993,
    LMErrorXUploadWithoutCartAddress = 9995,
};

// Makes the error objects of the system's domains: the localized description
// is the short title, the localized recovery suggestion the detail. Both are
// English keys looked up in the edition's localized strings. Any thread.
class LMError
{
public:
    static inline const QString Domain = QStringLiteral("Lumaro");
    static inline const QString DomainX = QStringLiteral("LumaroX");

    // The title key of a "Lumaro" code; empty for the codes whose raiser
    // gives its own title (5131, 7888) and for unknown codes.
    static QString titleKeyForCode(int code);

    // An error of the "Lumaro" domain titled after its code; the suggestion
    // key is a format that args fill (a path or a name for its "%@").
    template <typename... Args>
    static Error error(int code, const QString &suggestionKey, const Args &...args)
    {
        return make(Domain, code, titleKeyForCode(code), suggestionKey,
                    QVariantList{platform::detail::formatArg(args)...});
    }

    // An error with the raiser's own title key, in any domain.
    template <typename... Args>
    static Error errorWithTitle(const QString &domain, int code, const QString &titleKey,
                                const QString &suggestionKey, const Args &...args)
    {
        return make(domain, code, titleKey, suggestionKey, QVariantList{platform::detail::formatArg(args)...});
    }

    static Error make(const QString &domain, int code, const QString &titleKey, const QString &suggestionKey,
                      const QVariantList &suggestionArgs);
};
