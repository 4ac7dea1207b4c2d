#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class Error;
class XMLTree;

// One background of the edition's inventory: the attributes of its
// "background" element as strings. Main thread only.
class BRBackground
{
public:
    // An element of another name gives a background without attributes (logged).
    static std::shared_ptr<BRBackground> initWithInventoryXML(const std::shared_ptr<XMLTree> &element, Error *error);

    QVariantMap attributes() const { return m_attributes; }
    void setAttributes(const QVariantMap &attributes) { m_attributes = attributes; }
    // The stored path ("file") unchanged, else "imageName" with ".jpg".
    QString name() const;

private:
    QVariantMap m_attributes;
};

using BRBackgroundPtr = std::shared_ptr<BRBackground>;
