#pragma once

#include "images/LMFolderListProvider.h"

// The Photo Booth pictures folder, listed with the libraries; the user cannot close it. Main thread.
class LMPhotoboothProvider : public LMFolderListProvider
{
public:
    static inline const QString ClassName = QStringLiteral("LMPhotoboothProvider");

    static LMPhotoboothProvider *provider();
    static LMPhotoboothProvider *sharedModel() { return provider(); }
    LMPhotoboothProvider() = default;

    // "~/Pictures/Photo Booth" with the home folder filled in.
    static QString libraryPath();
    QStringList folders() const override { return {libraryPath()}; }
    QVariantMap attributes() const override;

protected:
    QString sharedRootForPath(const QString &) const override;
    void didUpdateNode(LMSavedFolderNode &node) override;
};
