#pragma once

#include "images/LMDisplayImageNode.h"

#include <QVariantMap>

#include <memory>

// A connected camera; its records follow the camera's picture list on every request. Main thread.
class LMCameraNode : public LMDisplayImageNode
{
public:
    static inline const QString DeviceKey = QStringLiteral("device");
    static inline const QString PropertiesKey = QStringLiteral("properties");
    // "ica://" device id "/" picture id, then the letter l.
    static inline const QString PathFormat = QStringLiteral("ica://%@/%ul");

    static std::shared_ptr<LMCameraNode> nodeWithDevice(const QVariantMap &device, const QVariantMap &properties);
    LMCameraNode(const QVariantMap &device, const QVariantMap &properties);

    bool needsToCollectImages() const override { return true; }
    QVariantList collectImages() override;
};
