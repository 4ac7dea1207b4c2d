#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class LMImageProvider;

// Makes the configured picture sources from the user setting
// "BRPrefsAvailableProviders" and the edition's "availableProviders".
// Source classes register under their class names. Main thread.
class LMImageProviderFactory
{
public:
    struct ProviderClass
    {
        std::function<LMImageProvider *()> provider; // the shared instance; null: the class has none
        std::function<QString()> libraryPath;        // null: the class reads no folder of its own
    };

    static LMImageProviderFactory *defaultFactory();

    void registerProviderClass(const QString &className, const ProviderClass &providerClass);
    void unregisterProviderClass(const QString &className);

    QList<LMImageProvider *> availableProviders();
    // The same from given lists (the user setting, then the edition's).
    QList<LMImageProvider *> availableProviders(const QVariantList &userEntries, const QVariantList &bundleEntries);

private:
    LMImageProviderFactory() = default;
    QHash<QString, ProviderClass> m_classes;
};
