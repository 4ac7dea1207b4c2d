#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <optional>

class QPainter;
class QRectF;
class QSizeF;

// Counts how often each picture path is used in each product, so that the
// image browser can badge pictures already placed in the current category.
// A count is keyed "product://path", or by the bare path for no product.
// Products are named by their catalogue ID path ("PhotoBooks.A4.hard"),
// whose first component names the product here. Book loading changes counts
// on its worker while the browser reads them to paint, so every count and the
// filters are guarded by one lock; each change posts
// "LMUseCountChangedNotification" from the changing thread, which reaches
// main-thread observers queued.
class LMImageUseTracker
{
public:
    static constexpr int NotFound = 0x7FFFFFFF;
    static const QString UseCountChangedNotification; // "LMUseCountChangedNotification"
    static const QString KeyKey;                      // "Key"
    static const QString CountKey;                    // "Count"

    static LMImageUseTracker *sharedTracker();
    // Forgets every count and filter (tests only).
    static void resetForTests();

    // The stored count under the key's product, or NotFound.
    int useCountForKey(const QString &key) const;
    // A count of NotFound is refused.
    void setUseCount(int count, const QString &key);
    void useForKey(const QString &key);
    // Lowers a count of at least 1; a count of 0 or none stays.
    void unuseForKey(const QString &key);
    void clearUseCountForKey(const QString &key);
    // The sum over the products of the key's path, only the filtered ones when filters are set.
    int allUseCountForKey(const QString &key) const;
    void setFilters(const std::optional<QStringList> &productNames);
    std::optional<QStringList> filters() const;
    // Path -> {product name (or "_Count") -> count}.
    QVariantMap dictionary() const;

    // Keys
    static QString productNameForProduct(const QString &productIDPath);
    static QString keyForProduct(const QString &productIDPath, const QString &path);
    static QString pathForKey(const QString &key);
    static QString productNameForKey(const QString &key);

    // Lowers the count of each listed path (a text, or a dictionary with
    // "imagePath" or else "path") for the product; without a list clears
    // every count the product has.
    void removeImages(const std::optional<QVariantList> &images, const QString &productIDPath);

    // The count badge of a thumbnail at the right edge of rect, in points.
    static void drawBadgeWithCount(QPainter &painter, int count, const QRectF &rect);
    static QSizeF badgeSizeForCount(int count);

private:
    LMImageUseTracker() = default;
    static QString storageNameForKey(const QString &key);
    int useCountForKeyLocked(const QString &key) const;
    // Stores the count; answers whether it changed, for the caller to post outside the lock.
    bool storeUseCountLocked(int count, const QString &key);
    void postChange(const QString &key, int count);

    mutable std::mutex m_mutex;

    QMap<QString, QMap<QString, int>> m_useDict;
    std::optional<QStringList> m_filters;
};
