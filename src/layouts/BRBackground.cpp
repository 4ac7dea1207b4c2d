/*
 * Makes a background from its inventory element by keeping the attributes that convert to strings,
 * and derives its file name from them on request.
 */
#include "layouts/BRBackground.h"

#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"

namespace {
const QString kBackgroundElementName = QStringLiteral("background");
const QString kFileAttribute = QStringLiteral("file");
const QString kImageNameAttribute = QStringLiteral("imageName");
} // namespace

std::shared_ptr<BRBackground> BRBackground::initWithInventoryXML(const std::shared_ptr<XMLTree> &element, Error *)
{
    auto background = std::make_shared<BRBackground>();
    // Null is returned only for a missing element; a wrongly named one gives an empty background,
    // which BRBackgroundGroup accepts as a member.
    if (!element)
        return nullptr;
    if (element->name() != kBackgroundElementName) {
        LMLogError("Tried to init background with xml element named %@", element->name());
        return background;
    }
    QVariantMap attributes;
    const QVariantMap raw = element->attributes();
    for (auto attribute = raw.cbegin(); attribute != raw.cend(); ++attribute) {
        if (attribute.value().canConvert<QString>())
            attributes.insert(attribute.key(), attribute.value().toString());
    }
    background->setAttributes(attributes);
    return background;
}

QString BRBackground::name() const
{
    // The presence of "file" decides, even if its value is empty. Otherwise an "imageName" of
    // "beach" gives "beach.jpg".
    if (m_attributes.contains(kFileAttribute))
        return m_attributes.value(kFileAttribute).toString();
    return m_attributes.value(kImageNameAttribute).toString() + QStringLiteral(".jpg");
}
