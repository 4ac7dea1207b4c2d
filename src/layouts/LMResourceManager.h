#pragma once

#include "designer/BRDElement.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <mutex>

class BRDPrintElement;
class LazyArray;

// The page layouts of one photo book resource package (a "*.tms_pb" folder):
// page, cover and automatic layouts with the values the layout chooser
// compares, and the defaults a new book is made with. Read from the
// package's layout cache "Layouts.pbx" when it has a usable one, else
// compiled from its "*.pbl" files. One manager per folder for the run; it is
// not changed after it is made, except that lazy items decode on first read.
// Any thread.
class LMResourceManager
{
public:
    static inline const QString LayoutsFileName = QStringLiteral("Layouts.pbl");
    static inline const QString CoverLayoutsFileName = QStringLiteral("CoverLayouts.pbl");
    static inline const QString QuillLayoutsFileName = QStringLiteral("QuillLayouts.pbl");
    static inline const QString HandmadeLayoutsFileName = QStringLiteral("HandmadeLayouts.pbl");
    static inline const QString FrozenDataFileName = QStringLiteral("Layouts.pbx");
    static constexpr qint32 CurrentVersion = 1200;
    static constexpr quint32 NoIndex = 0x7FFFFFFF;
    enum DefaultType { DefaultLayoutIndex, DefaultDoubleLayoutIndex };

    // What one layout key holds.
    struct TypeEntry
    {
        std::shared_ptr<LazyArray> layouts;
        QVariantList layoutValues;
        quint32 defaultLayoutIndex = NoIndex;
        quint32 defaultDoubleLayoutIndex = NoIndex;
    };

    // The manager of the folder, made on the first request and kept for the run.
    static std::shared_ptr<LMResourceManager> cachedManagerForPath(const QString &path);
    // A new manager of the folder: its cache, else its compiled layout files.
    static std::shared_ptr<LMResourceManager> managerForPath(const QString &path);
    static std::shared_ptr<LMResourceManager> managerForPath(const QString &path, bool useFrozenData);
    static QString frozenDataPathForPath(const QString &path);
    // The manager of a cache's content; nullptr (logged) when the data is not
    // a cache of a compatible version. source names the file in messages.
    static std::shared_ptr<LMResourceManager> managerWithFrozenData(const QByteArray &data, const QString &source);
    static std::shared_ptr<LMResourceManager> managerByCompilingResourcesAtPath(const QString &path);

    BRDElementPtr defaultLayout() const;
    BRDElementPtr defaultCoverLayout() const;
    BRDElementPtr defaultDoubleLayout() const;
    // nullptr when the package has no such file.
    std::shared_ptr<LazyArray> layouts() const { return layoutsForKey(LayoutsFileName); }
    std::shared_ptr<LazyArray> coverLayouts() const { return layoutsForKey(CoverLayoutsFileName); }
    std::shared_ptr<LazyArray> quillLayouts() const { return layoutsForKey(QuillLayoutsFileName); }
    QVariantList layoutValues() const { return layoutValuesForKey(LayoutsFileName); }
    QVariantList coverLayoutValues() const { return layoutValuesForKey(CoverLayoutsFileName); }
    QVariantList quillLayoutValues() const { return layoutValuesForKey(QuillLayoutsFileName); }

    BRDElementPtr defaultLayoutForType(DefaultType type, const QString &key) const;
    BRDElementPtr defaultLayoutForKey(const QString &key) const { return defaultLayoutForType(DefaultLayoutIndex, key); }
    BRDElementPtr defaultDoubleLayoutForKey(const QString &key) const
    {
        return defaultLayoutForType(DefaultDoubleLayoutIndex, key);
    }
    std::shared_ptr<LazyArray> layoutsForKey(const QString &key) const;
    QVariantList layoutValuesForKey(const QString &key) const;
    // NoIndex for a missing key.
    quint32 defaultIndexForKey(DefaultType type, const QString &key) const;

    QStringList keys() const { return m_entries.keys(); }
    TypeEntry entryForKey(const QString &key) const { return m_entries.value(key); }
    qint32 version() const { return m_version; }

    // The chooser's description of each layout of a list, in list order.
    static QVariantList layoutValuesOfLayouts(LazyArray &layouts);

private:
    void compileResourcesAtPath(const QString &path);
    int loadLayoutsFromXMLFile(const QString &file, const QString &key);

    QHash<QString, TypeEntry> m_entries;
    qint32 m_version = CurrentVersion;
};
