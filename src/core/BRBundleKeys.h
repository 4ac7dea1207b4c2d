/*
 * Holds the texts by which bundle settings are looked up, as one inline QString per key that the
 * whole program shares. BRPreferences::bundlekeyValue() takes such a key, first tries to compute
 * an answer and then searches the merged dictionary, where the text must match exactly, case
 * included. A constant can be renamed freely, but its text has to agree with the property lists. A
 * key found nowhere gives an invalid QVariant, which reads as false, 0 or empty text.
 */
#pragma once

#include <QString>

// Keys of the edition's bundle dictionary. Where a name differs from its key
// text, the text is the one editions carry in their property lists.

// Version, title and scrambling keys (several are computed on lookup).
inline const QString BRBundleAppVersion = QStringLiteral("CFBundleVersion");
// Used as it stands for the fourth part of the long version, where a missing entry counts as "0".
inline const QString BRBundleBuildAppVersion = QStringLiteral("BRBundleBuildAppVersion");
// Computed from the first part of CFBundleVersion, so 4.2.1 gives 4; bundlekeyValue() does not
// consult a list entry of this name.
inline const QString BRBundleMajorAppVersion = QStringLiteral("BRBundleMajorAppVersion");
// The second part of CFBundleVersion, or "0" when the version has only one part.
inline const QString BRBundleMinorAppVersion = QStringLiteral("BRBundleMinorAppVersion");
// The third part of CFBundleVersion, or "0" when there is none; a fourth part is ignored.
inline const QString BRBundleReleaseAppVersion = QStringLiteral("BRBundleReleaseAppVersion");
inline const QString BRBundleLongAppVersion = QStringLiteral("BRBundleLongAppVersion");
// Without an entry of its own, the long product title answers.
inline const QString BRBundleCDISOName = QStringLiteral("CDISOName");
// True when the main bundle has a DecoInventory.xml; the dictionary is not asked.
inline const QString BRBundleContainsEffects = QStringLiteral("BRBundleContainsEffects");
// A lookup always has a value, since "quarnest" stands in for a missing entry.
inline const QString BRBundleFinisherIdentifier = QStringLiteral("FinisherIdentifier");
// A non-empty LMBundleASPRetailerName comes before the entry with this text.
inline const QString BRBundleAppTitle = QStringLiteral("CFBundleExecutable");
// Where it is missing, productTitleLong() falls back on BRBundleAppTitle; an entry with empty text
// still counts as present.
inline const QString BRBundleAppTitleLong = QStringLiteral("LMProductTitleLong");
// BR_encryptionKey() tries a usable LMBundleGenEncKeyOverride, then this entry, then the built-in
// general key.
inline const QString BRBundleEncKey = QStringLiteral("GenEncKey");
// Has no override key: the entry answers or, when it is missing or empty, the built-in private
// key.
inline const QString BRBundlePrivateEncKey = QStringLiteral("PrvEncKey");
// Ignored when it is empty, starts with "{" or ends with "}"; the lookup then goes on to
// GenEncKey.
inline const QString LMBundleGenEncKeyOverride = QStringLiteral("LMBundleGenEncKeyOverride");
inline const QString LMBundleASPRetailerName = QStringLiteral("LMBundleASPRetailerName");

// Start-up, main window and menus.
inline const QString LMBundleForceEULAAgree = QStringLiteral("LMBundleForceEULAAgree");
inline const QString LMBundleEnableStartupInfoWindow = QStringLiteral("LMBundleEnableStartupInfoWindow");
inline const QString LMBundleEnableAdditionalCustomerInfoWindow = QStringLiteral("LMBundleEnableAdditionalCustomerInfoWindow");
inline const QString LMBundleEnableAdditionalCustomerInfoWindowTwo = QStringLiteral("LMBundleEnableAdditionalCustomerInfoWindowTwo");
inline const QString LMBundleEnableTermsAndConditionsURL = QStringLiteral("LMBundleEnableTermsAndConditionsURL");
inline const QString LMBundleASPTermsAndConditionsURL = QStringLiteral("LMBundleASPTermsAndConditionsURL");
inline const QString LMBundleASPClientFlag = QStringLiteral("LMBundleASPClientFlag");
inline const QString LMBundleASPWebsiteURL = QStringLiteral("LMBundleASPWebsiteURL");
inline const QString LMBundleASPSupportEmail = QStringLiteral("LMBundleASPSupportEmail");
inline const QString LMBundleKORBUpdateOnStartup = QStringLiteral("LMBundleKORBUpdateOnStartup");
inline const QString BRBundleEnableTermsAndConditions = QStringLiteral("enableTermsAndConditions");
// Read through bundleBoolValue(), a missing entry is false, so a switch that disables something is
// off until a list sets it.
inline const QString BRBundleDisablePriceList = QStringLiteral("disablePriceList");
inline const QString BRBundleDisableShoppingCart = QStringLiteral("disableShoppingCart");
// A missing size reads as 0 through toInt(); hasBundleKey() tells a missing entry from a real
// zero.
inline const QString BRBundleMainWindowWidth = QStringLiteral("mainWindowWidth");
inline const QString BRBundleMainWindowHeight = QStringLiteral("mainWindowHeight");
inline const QString BRBundleMainWindowMinWidth = QStringLiteral("mainWindowMinWidth");
inline const QString BRBundleSupportURL = QStringLiteral("supportURL");
inline const QString BRBundleSupportMailAddress = QStringLiteral("supportMailAddress");
inline const QString BRBundleSecondaryText = QStringLiteral("secondaryText");
inline const QString BRBundleSecondaryLinkText = QStringLiteral("secondaryLinkText");
inline const QString BRBundleSecondaryURL = QStringLiteral("secondaryURL");
inline const QString BRBundleLogoIsClickable = QStringLiteral("LogoIsClickable");
// Here the text cannot be told from the constant's name; altering it would lose the entry in
// existing property lists.
inline const QString BRBundleNoLMALogo = QStringLiteral("notesmorlogo");
inline const QString BRBundleURLprices = QStringLiteral("pricelisturl");
inline const QString BRBundleLoginMethod = QStringLiteral("loginMethod");

// Settings, Preferences window and account sheets.
inline const QString BRBundleAvailableProviders = QStringLiteral("availableProviders");
inline const QString BRIsUnbrandedOrvikVersion = QStringLiteral("BRIsUnbrandedOrvikVersion");
inline const QString BRBundleDisableEmailAfterRegistration = QStringLiteral("disableEmailAfterRegistration");
// The four length limits are spelt with underscores, unlike the keys around them.
inline const QString BRBundleLoginNameMinLength = QStringLiteral("min_loginname_length");
inline const QString BRBundleLoginNameMaxLength = QStringLiteral("max_loginname_length");
inline const QString BRBundleLoginPasswordMinLength = QStringLiteral("min_password_length");
inline const QString BRBundleLoginPasswordMaxLength = QStringLiteral("max_password_length");
inline const QString BRBundleURLregister = QStringLiteral("registeraccounturl");
inline const QString BRBundleURLupdate = QStringLiteral("updateaccounturl");
inline const QString BRBundleURLforgot = QStringLiteral("passwordforgottenurl");

// Interface localisation and file locations. LMBundleSelectedLocaleID names a user setting.
inline const QString LMBundleLanguages = QStringLiteral("LMBundleLanguages");
inline const QString LMBundleSelectedLocaleID = QStringLiteral("LMBundleSelectedLocaleID");
inline const QString BRBundleOperatorOverride = QStringLiteral("operatorOverride");
inline const QString BRBundleOperatorLocaleOverride = QStringLiteral("operatorLocaleOverride");
inline const QString BRBundleProtocol = QStringLiteral("protocol");
inline const QString BRBundleAlternateProtocolConfiguration = QStringLiteral("alternateProtocolConfiguration");

// Images.
inline const QString BRBundleOptimizeByDefault = QStringLiteral("optimizeByDefault");
inline const QString BRBundleForceSoftwareRendererFromMHz = QStringLiteral("forceSoftwareRendererFromMHz");
inline const QString BRBundleForceSoftwareRendererOnlyIfDisplayPrefsKeyContains = QStringLiteral("forceSoftwareRendererOnlyIfDisplayPrefsKeyContains");

// Order model.
// In whole currency units; the cart compares it in cents with the lab's total.
inline const QString BRBundleOrderMaxValue = QStringLiteral("maxOrderValue");
inline const QString BRBundleOrderProductCount = QStringLiteral("maxOrderProductCount");

// Lab protocols and updates.
inline const QString LMBundleCalculateCartOnServer = QStringLiteral("LMBundleCalculateCartOnServer");
inline const QString LMBundleUpdateServer = QStringLiteral("LMBundleUpdateServer");
inline const QString BRBundleExternalLoginURL = QStringLiteral("externalLoginURL");
inline const QString BRBundleDontIgnoreProductsWithoutProtocolData = QStringLiteral("dontIgnoreProductsWithoutProtocolData");
inline const QString BRBundleUploadDirectlyAfterOrderLogin = QStringLiteral("uploadDirectlyAfterOrderLogin");
inline const QString BRBundleSheetBGColor = QStringLiteral("SheetBGColor");

// Prints screen and product lists.
inline const QString BRBundleCanSuggestFormat = QStringLiteral("BRBundleCanSuggestFormat");
// This text drops the prefix that the key above keeps, so a text cannot be derived from the
// constant's name.
inline const QString BRBundleCanOptimizeImages = QStringLiteral("CanOptimizeImages");
inline const QString BRBundleShowFormatInsteadOfQuality = QStringLiteral("ShowFormatInsteadOfQuality");
inline const QString BRBundleShowTableFooter = QStringLiteral("ShowTableFooter");
// Prints, products, photobooks and, further down, the shopping cart each have their own price
// switch; setting one leaves the others alone.
inline const QString BRBundleHidePricesInPrints = QStringLiteral("noPricesPrints");
inline const QString BRBundleHidePricesInProducts = QStringLiteral("noPricesProducts");
inline const QString BRBundleHidePricesInPhotobooks = QStringLiteral("noPricesPhotobooks");

// Cart panel and order wizard.
inline const QString LMBundleShowVATSumInOrder = QStringLiteral("LMBundleShowVATSumInOrder");
inline const QString BRBundleAllowsOnlineOrder = QStringLiteral("orderOall");
// Differs from the online key in a single letter, orderCall against orderOall, so the two are
// easily swapped.
inline const QString BRBundleAllowsCDOrder = QStringLiteral("orderCall");
inline const QString BRBundleSupportsDVD = QStringLiteral("SupportsDVD");
inline const QString BRBundleCDOrderWithPickupShippingIsOnline = QStringLiteral("CDOrderWithPickupShippingIsOnline");
inline const QString BRBundleCDOrderWithMailDeliveryShippingIsOnline = QStringLiteral("CDOrderWithMailDeliveryShippingIsOnline");
inline const QString BRBundlePickupIsOnline = QStringLiteral("BRBundlePickupIsOnline");
inline const QString BRBundleWebBankingOrder = QStringLiteral("WebBanking");
inline const QString BRBundleCreditcardValidYears = QStringLiteral("creditcardValidYears");
inline const QString BRBundleAllowRememberAddress = QStringLiteral("AllowRememberAddress");
inline const QString BRBundleAllowDHLExpress = QStringLiteral("allowDHLExpress");
inline const QString BRBundleCanApplyOptimization = QStringLiteral("canApplyOptimization");
inline const QString BRBundleCartBGColor = QStringLiteral("CartBGColor");
inline const QString BRBundleHidePricesInShoppingCart = QStringLiteral("noPricesShoppingCart");

// Design view, layouts and editors.
inline const QString BRBundleUseAlignmentGuides = QStringLiteral("useAlignmentGuides");
inline const QString BRBundleCutAreaBorderColor = QStringLiteral("BRBundleCutAreaBorderColor");
inline const QString BRBundleCutAreaFillColor = QStringLiteral("BRBundleCutAreaFillColor");
// The editor's colours are entries of their own; bundlekeyValue() does not fall back from them to
// the two above.
inline const QString BRBundleCutAreaBorderColorInEditor = QStringLiteral("BRBundleCutAreaBorderColorInEditor");
inline const QString BRBundleCutAreaFillColorInEditor = QStringLiteral("BRBundleCutAreaFillColorInEditor");
inline const QString BRBundleLegacyBindingPageDefRectColorInEditor = QStringLiteral("BRBundleLegacyBindingPageDefRectColorInEditor");
inline const QString BRBundleDisableTransformedEffects = QStringLiteral("disableTransformedEffects");
inline const QString BRBundleEnablePrinting = QStringLiteral("enablePrinting");
