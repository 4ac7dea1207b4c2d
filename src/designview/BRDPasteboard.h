#pragma once

#include "designer/BRDElement.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class BRDTextElement;
class QMimeData;

// The pasteboard formats of the design view: their type names, the keys of
// their property-list dictionaries, and the readers and writers of the
// values inside them. Everything read here may come from any program, so
// each reader checks shapes and answers nothing for what does not fit.
namespace designpasteboard {

// Types, each a property list on the pasteboard.
inline const QString PictureType = QStringLiteral("BRPasterboardType");
inline const QString ElementType = QStringLiteral("BRElementPasterboardType");
inline const QString ExchangeType = QStringLiteral("BRExchangeElementContentPasterboardType");
inline const QString EffectType = QStringLiteral("BREffectPasterboardType");
inline const QString BackgroundType = QStringLiteral("BRBackgroundPasterboardType");
inline const QString LayoutType = QStringLiteral("BRLayoutPasterboardType");
inline const QString CoverLayoutType = QStringLiteral("BRCoverLayoutPasterboardType");
inline const QString PageThumbType = QStringLiteral("BRPageThumbPasterboardType");
inline const QString StringType = QStringLiteral("text/plain");
inline const QString FileNamesType = QStringLiteral("text/uri-list");

// Keys of the element data and the picture items.
inline const QString ElementClassNameKey = QStringLiteral("elementClassName");
inline const QString ElementSizeKey = QStringLiteral("elementSize");
inline const QString ImagePathKey = QStringLiteral("imagePath");
inline const QString EffectNamesKey = QStringLiteral("effectNames");
inline const QString ZoomKey = QStringLiteral("zoom");
inline const QString RtfDataKey = QStringLiteral("rtfData");
inline const QString FriendlyNameKey = QStringLiteral("friendlyName");
inline const QString DisplayImageSizeKey = QStringLiteral("displayImageSize");
inline const QString VisibleRectKey = QStringLiteral("visibleRect");
inline const QString PictureElementClass = QStringLiteral("BRDPictureElement");
inline const QString TextElementClass = QStringLiteral("BRDTextElement");
// The exchange and effect dictionaries.
inline const QString ElementForExchangeKey = QStringLiteral("elementForExchange");
inline const QString GlobalVariableValue = QStringLiteral("global variable");
inline const QString ExchangeTokenKey = QStringLiteral("exchangeToken");
inline const QString EffectGroupNameKey = QStringLiteral("effectGroupName");

// "{w, h}" with two finite numbers above zero; nothing otherwise.
std::optional<QSizeF> sizeFromString(const QVariant &text);
QString stringFromSize(QSizeF size);
// "{{x, y}, {w, h}}" with finite numbers and a size not below zero; nothing otherwise.
std::optional<QRectF> rectFromString(const QVariant &text);
QString stringFromRect(const QRectF &rect);

// The property list stored under the type; invalid when absent, empty or unreadable.
QVariant propertyListForType(const QMimeData *pasteboard, const QString &type);
// Puts the value as a property list under the type.
void setPropertyList(QMimeData &pasteboard, const QString &type, const QVariant &value);
// More pictures than this in one paste or drop are refused whole: no
// design holds that many, and each would cost a frame and a check of its
// file on the way.
constexpr qsizetype MostPicturesAtOnce = 1000;
// The pictures a paste or drop of the type brings: the local files of the
// file list, in order, or the paths of the picture type's list. Nothing when
// the type holds no such list, or more than MostPicturesAtOnce entries
// (tooMany then tells so); counted before a long list is read further.
std::optional<QStringList> picturePaths(const QMimeData *pasteboard, const QString &type, bool *tooMany = nullptr);
// Whether the file list names a local file (however many it names).
bool hasLocalFiles(const QMimeData *pasteboard);
// The local files of a file list, in order; none above MostPicturesAtOnce entries.
QStringList localFilePaths(const QMimeData *pasteboard);

// The element data written when the element is copied; empty for kinds
// other than frames and labels.
QVariantMap elementDataForElement(BRDElement &element);
// A new element of one of the two classes the data may name; null for any other name.
BRDElementPtr makeElementOfClass(const QString &className);
// The label's styled text as a dictionary, and back; false when the value is no dictionary.
QVariantMap textDictionary(const BRDTextElement &label);
bool applyTextDictionary(BRDTextElement &label, const QVariant &value);
// The names of a list of strings; nothing when the value is no list or holds anything else.
std::optional<QStringList> stringList(const QVariant &value);
// A finite number; nothing for any other value.
std::optional<double> finiteNumber(const QVariant &value);

} // namespace designpasteboard

namespace designpasteboard {
// The element itself or its nearest ancestor of the type code; null when none.
BRDElementPtr enclosingOfType(const BRDElementPtr &element, int type);
} // namespace designpasteboard
