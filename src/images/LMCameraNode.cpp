/*
 * Turns the description of a camera and its picture list, both kept as node attributes, into image
 * records. The constructor stores the two maps and builds the title from the second;
 * collectImages() reads them back on each call and keeps no list of its own.
 */
#include "images/LMCameraNode.h"

#include "images/LMImageProvider.h"
#include "images/LMSourceIcons.h"
#include "platform/Format.h"

namespace {
const QString kObjectIdCameraNode = QStringLiteral("icao");
const QString kNameCameraNode = QStringLiteral("ifil");
const QString kData = QStringLiteral("data");
const QString kAlbumPath = QStringLiteral("AlbumPath");
} // namespace

std::shared_ptr<LMCameraNode> LMCameraNode::nodeWithDevice(const QVariantMap &device, const QVariantMap &properties)
{
    return std::make_shared<LMCameraNode>(device, properties);
}

LMCameraNode::LMCameraNode(const QVariantMap &device, const QVariantMap &properties)
{
    setType(Ordinary);
    setAttribute(device, DeviceKey);
    setAttribute(properties, PropertiesKey);
    setTitle(sourceicons::sized(sourceicons::bundleImage(QStringLiteral("icon_camera")), 16),
             properties.value(kNameCameraNode).toString());
    setAttribute(properties, kAlbumPath);
}

QVariantList LMCameraNode::collectImages()
{
    const QVariantMap device = attributeForKey(DeviceKey).toMap();
    const QVariantMap properties = attributeForKey(PropertiesKey).toMap();
    const QString deviceId = QString::number(device.value(kObjectIdCameraNode).toULongLong());
    QVariantList images;
    for (const QVariant &value : properties.value(kData).toList()) {
        const QVariantMap picture = value.toMap();
        images.append(QVariantMap{
            {LMImageRecordImagePathKey, platform::format(PathFormat, deviceId, picture.value(kObjectIdCameraNode).toUInt())},
            {LMImageRecordIcaDataKey, picture},
            {LMImageRecordNodeKey, variantForNode(shared_from_this())}});
    }
    return images;
}
