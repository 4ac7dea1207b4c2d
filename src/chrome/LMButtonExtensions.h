#pragma once

#include <QString>
#include <QVariant>

class QObject;

// What every button answers when something binds it to a key.
namespace LMButtonExtensions {
// The button's property named key; for a key it lacks, one console line
// "<button> valueForUndefinedKey:<key>" and an invalid value, so that such a
// binding shows nothing instead of failing.
QVariant valueForKey(const QObject *button, const QString &key);
} // namespace LMButtonExtensions
