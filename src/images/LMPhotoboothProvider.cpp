/*
 * Gives the base folder list one folder, "Pictures/Photo Booth" under the home folder, with the
 * name and the root it is shown under.
 */
#include "images/LMPhotoboothProvider.h"

#include <QDir>

namespace {
const QString kNamePhotoboothProvider = QStringLiteral("name");
const QString kPhotoBooth = QStringLiteral("Photo Booth");
const QString kLibraries = QStringLiteral("libraries");
} // namespace

LMPhotoboothProvider *LMPhotoboothProvider::provider()
{
    static LMPhotoboothProvider *shared = new LMPhotoboothProvider; // lives for the run
    return shared;
}

QString LMPhotoboothProvider::libraryPath()
{
    // Put together on each call; whether the folder exists is not checked here.
    return QDir::homePath() + QStringLiteral("/Pictures/Photo Booth");
}

QVariantMap LMPhotoboothProvider::attributes() const
{
    return {{kNamePhotoboothProvider, kPhotoBooth}};
}

QString LMPhotoboothProvider::sharedRootForPath(const QString &) const
{
    // The path is not looked at, as the provider has a single folder.
    return kLibraries;
}

// No photo-booth application lends its icon here: the folder keeps its own.
void LMPhotoboothProvider::didUpdateNode(LMSavedFolderNode &node)
{
    node.setAttribute(true, LMSavedFolderNode::IsRemovableKey);
}
