#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// Turns a setting into the boolean that enables a control: whether a text or
// a list is non-empty. Windows find the instances by name. Any thread may call it.
class BRValueTransformer
{
public:
    enum Mode { StringNotEmpty = 10, ArrayNotEmpty = 20 };

    // The names the windows use.
    static inline const QString StringNotEmptyTransformerName = QStringLiteral("StringNotEmptyTransformer");
    static inline const QString ArrayNotEmptyTransformerName = QStringLiteral("ArrayNotEmptyTransformer");

    explicit BRValueTransformer(int mode) : m_mode(mode) {}

    static bool allowsReverseTransformation() { return false; }

    // An invalid QVariant when value is invalid or when the mode is unknown, else a bool.
    QVariant transformedValue(const QVariant &value) const;
    // Invalid unless value is a text; then whether it is non-empty.
    QVariant transformedValueForStringNotEmpty(const QVariant &value) const;
    // Invalid unless value is a list; then whether it has an element.
    QVariant transformedValueForArrayNotEmpty(const QVariant &value) const;

    int mode() const { return m_mode; }

    // The registry of named transformers; null clears a name.
    static void setValueTransformer(std::shared_ptr<BRValueTransformer> transformer, const QString &name);
    static std::shared_ptr<BRValueTransformer> valueTransformerForName(const QString &name);

private:
    int m_mode;
};
