#pragma once

#include <QString>
#include <QStringList>

// Names shared by the binding-image description file, the rulesets and the
// composed-image cache. The ruleset names appear in cache keys, so the
// flushes find them there.
namespace bookbinding {

// Rulesets; each name is also its key in the controller's ruleset table.
inline const QString kLMBookBindingRulesetBook = QStringLiteral("kLMBookBindingRulesetBook");
inline const QString kLMBookBindingRulesetOverlayBook = QStringLiteral("kLMBookBindingRulesetOverlayBook");
inline const QString kLMBookBindingRulesetInsideCover = QStringLiteral("kLMBookBindingRulesetInsideCover");
inline const QString kLMBookBindingRulesetOverlayCover = QStringLiteral("kLMBookBindingRulesetOverlayCover");

// Keys of one rule.
inline const QString kLMBookBindingRuleKeys = QStringLiteral("keys");
inline const QString kLMBookBindingRuleElementClassName = QStringLiteral("elementClass");
inline const QString kLMBookBindingRulePageKey = QStringLiteral("pageKey");
inline const QString kLMBookBindingRulePagePosition = QStringLiteral("pagePosition");

// The rule's class that means "the cover's page when it is old-style, else its printed side".
inline const QString kLMBookBindingAutoOldStyle = QStringLiteral("AUTOOLDSTYLE");

inline const QString kLMPageKeyCover = QStringLiteral("cover");
inline const QString kLMPageKeyInner = QStringLiteral("inner");
inline const QString kLMPageKeyAny = QStringLiteral("*");

// Page positions of a rule.
constexpr int kPositionLeft = 1;
constexpr int kPositionRight = 2;
constexpr int kPositionDouble = 4;
constexpr int kPositionAny = -1;

// Locations of a binding picture relative to its page.
enum Location : int {
    LocationAny = -1,
    LocationLeftAndRight = 0,
    LocationLeft = 1,
    LocationRight = 2,
    LocationSpine = 3,
    LocationLeftStable = 4,
    LocationRightStable = 5,
    LocationFrontCoverSpineSide = 6,
    LocationBackCoverSpineSide = 7,
    LocationFrontCoverBorderSide = 8,
    LocationBackCoverBorderSide = 9,
};

// The location names of the description file, indexed by location + 1.
inline const QStringList kLocationNames{
    QStringLiteral("any"),          QStringLiteral("leftandright"),        QStringLiteral("left"),
    QStringLiteral("right"),        QStringLiteral("spine"),               QStringLiteral("leftstable"),
    QStringLiteral("rightstable"),  QStringLiteral("frontCoverSpineSide"), QStringLiteral("backCoverSpineSide"),
    QStringLiteral("frontCoverBorderSide"), QStringLiteral("backCoverBorderSide"),
};

// Keys of one binding-image entry besides the file's own attributes.
inline const QString kEntryImage = QStringLiteral("image");
inline const QString kEntryIsVirtual = QStringLiteral("isVirtual");
inline const QString kEntryLocation = QStringLiteral("location");
inline const QString kEntryImageId = QStringLiteral("image_id");
inline const QString kEntryView = QStringLiteral("view");
inline const QString kEntryMirror = QStringLiteral("mirror");
inline const QString kEntryName = QStringLiteral("name");

inline const QString kVirtualPrefix = QStringLiteral("virtual:");
inline const QString kVirtualWings = QStringLiteral("virtual:wings");
inline const QString kVirtualCover = QStringLiteral("virtual:cover");

// The description file in each book resource package.
inline const QString kBindingFileName = QStringLiteral("bookBindings.xml");
inline const QString kPackageExtension = QStringLiteral("tms_pb");

// Millimetres of one stable binding picture beside the page.
constexpr double kStableWidth = 3.0;
// Points of margin around a composed image, for shadows and overhangs.
constexpr int kComposedMargin = 16;
// A composed image larger than this on a side is not made.
constexpr int kMaximumComposedSide = 16384;

} // namespace bookbinding
