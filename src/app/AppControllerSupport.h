#pragma once

#include <QString>
#include <QVariant>

// Small readers of the edition's configuration shared by the application
// controller's files. Main thread.
namespace appsupport {

QVariant bundleValue(const QString &key);
bool hasBundleKey(const QString &key);
bool bundleBool(const QString &key);
// A bundle text, empty when the key has none.
QString bundleString(const QString &key);
QVariant userValue(const QString &key);
// A user setting read as a switch ("yes", "true", "1" or a true number).
bool userBool(const QString &key);
QString localized(const QString &key);
// Whether the edition offers the shopping cart.
bool cartEnabled();

} // namespace appsupport
