#pragma once

#include <QString>

// Edition settings of the update service.
inline const QString LMBundleASPMaintainerOpID = QStringLiteral("LMBundleASPMaintainerOpID");
inline const QString LMBundleASPUpdateContext = QStringLiteral("LMBundleASPUpdateContext");
// The affiliate id the update request carries.
inline const QString LMBundleAffiliateID = QStringLiteral("LMBundleAffiliateID");
// The system identifier of the update request's document type.
inline const QString LMBundleUpdateDTD = QStringLiteral("LMBundleUpdateDTD");
// The update service's Ed25519 public key (PEM) that every archive's signature is checked with.
inline const QString LMBundleUpdatePublicKey = QStringLiteral("LMBundleUpdatePublicKey");
