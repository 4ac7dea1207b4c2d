/*
 * Names the entries of the settings store once, so that readers and writers share one spelling and
 * a mistyped key fails to compile instead of reading as a missing setting. The constants fall into
 * three groups that are read in different ways: settings with a registered default and settings
 * without one go through BRPreferences::keyValue, company keys through its company methods. The
 * last two constants belong to the notification after which the settings are read again. Being
 * inline, each constant is one object for the whole program, whichever sources include it.
 */
#pragma once

#include <QString>

// Keys of the user settings (see BRPreferences for their registered defaults)
// and of the maker's shared defaults domain.

inline const QString BRPrefsLogLevel = QStringLiteral("BRPrefsLogLevel");
// The text is what the store knows a setting by, the constant's name is not. Changing a text makes
// the value saved under the old one unreachable, and the setting falls back to its default.
inline const QString BRPrefsLogToFile = QStringLiteral("BRPrefsLogToFile");
inline const QString BRPrefsDebugGUI = QStringLiteral("BRPrefsDebugGUI");
inline const QString BRPrefsLastSelectedRolls = QStringLiteral("BRPrefsLastSelectedRolls");
inline const QString BRPrefsImageViewBackgroundColorWhite = QStringLiteral("BRPrefsImageViewBackgroundColorWhite");
inline const QString BRPrefsImageViewDisplaysCaptions = QStringLiteral("BRPrefsImageViewDisplaysCaptions");
inline const QString BRPrefsImageViewDisplaysDates = QStringLiteral("BRPrefsImageViewDisplaysDates");
inline const QString BRPrefsImageViewDisplaysRatings = QStringLiteral("BRPrefsImageViewDisplaysRatings");
inline const QString BRPrefsImageViewDisplaysKeywords = QStringLiteral("BRPrefsImageViewDisplaysKeywords");
inline const QString BRPrefsImageViewDrawsShadows = QStringLiteral("BRPrefsImageViewDrawsShadows");
inline const QString BRPrefsImageViewDrawsGroups = QStringLiteral("BRPrefsImageViewDrawsGroups");
inline const QString BRPrefsImageViewDrawsBorders = QStringLiteral("BRPrefsImageViewDrawsBorders");
inline const QString BRPrefsImageViewImageSize = QStringLiteral("BRPrefsImageViewImageSize");
inline const QString BRPrefsUserSourceFolders = QStringLiteral("BRPrefsUserSourceFolders");
inline const QString BRPrefsWarnMissingLibrary = QStringLiteral("BRPrefsWarnMissingLibrary");
inline const QString BRPrefsShowInfoWindowAtStart = QStringLiteral("BRPrefsShowInfoWindowAtStart");
inline const QString BRPrefsAppliesOptimization = QStringLiteral("BRPrefsAppliesOptimization");
inline const QString BRPrefsDesignerViewUsesQuillet = QStringLiteral("BRPrefsDesignerViewUsesQuillet");
inline const QString BRPrefsAutoSaveInterval = QStringLiteral("BRPrefsAutoSaveInterval");
inline const QString BRPrefsAutoSaveEnabled = QStringLiteral("BRPrefsAutoSaveEnabled");
inline const QString BRPrefsEmail = QStringLiteral("BRPrefsEmail");
// BRPreferences rules out setValueWrittenLater for this key; it has to be written with setValue.
inline const QString BRPrefsPassword = QStringLiteral("BRPrefsPassword");
inline const QString BRPrefsRememberUser = QStringLiteral("BRPrefsRememberUser");
// This key and the next seven hold one address, but BRPreferences::setValue takes one key at a
// time. Saving the whole address takes eight calls, so code that reacts to the change notification
// can meet an address that is only partly new.
inline const QString BRPrefsCompany = QStringLiteral("BRPrefsCompany");
inline const QString BRPrefsFirstname = QStringLiteral("BRPrefsFirstname");
inline const QString BRPrefsLastname = QStringLiteral("BRPrefsLastname");
inline const QString BRPrefsStreet = QStringLiteral("BRPrefsStreet");
inline const QString BRPrefsCity = QStringLiteral("BRPrefsCity");
inline const QString BRPrefsZip = QStringLiteral("BRPrefsZip");
inline const QString BRPrefsCountry = QStringLiteral("BRPrefsCountry");
inline const QString BRPrefsState = QStringLiteral("BRPrefsState");
inline const QString BRPrefsUpdateCheckInterval = QStringLiteral("BRPrefsUpdateCheckInterval");
inline const QString BRPrefsRememberAddress = QStringLiteral("BRPrefsRememberAddress");
inline const QString BRPrefsAvailableProviders = QStringLiteral("BRPrefsAvailableProviders");
inline const QString BRPrefsLaunchOnCameraConnect = QStringLiteral("BRPrefsLaunchOnCameraConnect");

// Settings without a registered default: absent until written.
inline const QString BRPrefsImageViewDrawsUseCount = QStringLiteral("BRPrefsImageViewDrawsUseCount");
// With no default behind them, the keys of this group leave it to the reader to decide what an
// unset value means.
inline const QString BRPrefsImageViewHasContextMenu = QStringLiteral("BRPrefsImageViewHasContextMenu");
inline const QString BRPrefsCutOptionsEnabled = QStringLiteral("BRPrefsCutOptionsEnabled");
inline const QString BRPrefsDefaultCut = QStringLiteral("BRPrefsDefaultCut");
// The stored text differs from the constant's name here, so searching saved settings for the name
// finds nothing.
inline const QString BRPrefsServerAddWhiteBorders = QStringLiteral("serverAddWhiteBorders");
inline const QString BRPrefsShowSpineCutAreasInRenderer = QStringLiteral("BRPrefsShowSpineCutAreasInRenderer");
inline const QString BRPrefsIPhotoLibraryPath = QStringLiteral("BRPrefsIPhotoLibraryPath");
inline const QString BRPrefsLastDateChecked = QStringLiteral("BRPrefsLastDateChecked");
inline const QString BRPrefsForcedEULAAgreed = QStringLiteral("BRPrefsForcedEULAAgreed");

// Company keys of the maker's shared defaults domain (all booleans, NO when absent).
inline const QString LMTestMenuEnabled = QStringLiteral("LMTestMenuEnabled");
// BRPreferences reads the shared domain from disk at each call, so code that runs often, such as
// drawing, does better to fetch one of these flags once and keep it.
inline const QString BRDViewBeepOnRedraw = QStringLiteral("BRDViewBeepOnRedraw");
inline const QString BRRendererDoubleSidedSqueeze = QStringLiteral("BRRendererDoubleSidedSqueeze");
inline const QString BRBookPreviewViewDumpsCrop = QStringLiteral("BRBookPreviewViewDumpsCrop");
inline const QString BRBookPreviewViewDisableShadow = QStringLiteral("BRBookPreviewViewDisableShadow");
inline const QString LMBookBindingCacheMarkingEnabled = QStringLiteral("LMBookBindingCacheMarkingEnabled");
inline const QString LMBookBindingCacheTIFFDumpEnabled = QStringLiteral("LMBookBindingCacheTIFFDumpEnabled");
inline const QString LMBookBindingDumpRulesets = QStringLiteral("LMBookBindingDumpRulesets");
inline const QString LMEditorColorizesWingCutAreas = QStringLiteral("LMEditorColorizesWingCutAreas");
inline const QString LMPreviewShowsWingCutAreas = QStringLiteral("LMPreviewShowsWingCutAreas");
inline const QString LMEditorHidesWingCutAreas = QStringLiteral("LMEditorHidesWingCutAreas");
inline const QString BRBookBindingImagesControllerDumpsCover = QStringLiteral("BRBookBindingImagesControllerDumpsCover");

// The beta-test tool's notification that it changed our settings, and its sender.
inline const QString BRPreferencesExternalNotification = QStringLiteral("BRPreferencesExternalNotification");
// Unlike the settings keys this is a sender's name, compared with what another program sends, so
// both sides have to agree on its exact text, space included.
inline const QString BRPreferencesExternalTool = QStringLiteral("LMA Tool");
