/*
 * Reads a button's property by name and, when there is none, logs the miss and returns an invalid
 * value.
 */
#include "chrome/LMButtonExtensions.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>

#include "platform/Format.h"

namespace {
const QString kUndefinedKey = QStringLiteral("%@ valueForUndefinedKey:%@");
} // namespace

QVariant LMButtonExtensions::valueForKey(const QObject *button, const QString &key)
{
    if (!button)
        return {};
    const QByteArray name = key.toUtf8();
    // Existence is tested first because property() answers an unknown name with an invalid value
    // too, which a property may also hold.
    if (button->metaObject()->indexOfProperty(name.constData()) >= 0 || button->dynamicPropertyNames().contains(name))
        return button->property(name.constData());
    // A button without an object name is identified by its address in hexadecimal.
    const QString description = QStringLiteral("<%1: %2>")
                                    .arg(QString::fromLatin1(button->metaObject()->className()),
                                         button->objectName().isEmpty() ? QStringLiteral("0x%1").arg(quintptr(button), 0, 16)
                                                                        : button->objectName());
    qInfo().noquote() << platform::format(kUndefinedKey, description, key);
    return {};
}
