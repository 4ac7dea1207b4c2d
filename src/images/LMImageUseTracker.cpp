/*
 * Keeps use counts in a map from picture path to product name to number, and draws such a number
 * as a badge. A key is split at its first "://" into the product name and the path that address
 * the two map levels. The calls that change a count take the lock, store the number, release the
 * lock and then post a notification if the number differs from before. Totals, the snapshot and
 * the filters are read under the same lock, while the key and drawing helpers use no shared state.
 */
#include "images/LMImageUseTracker.h"
#include "platform/BackgroundWork.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <memory>

#include "helpers/LMLog.h"
#include "platform/NotificationCenter.h"

const QString LMImageUseTracker::UseCountChangedNotification = QStringLiteral("LMUseCountChangedNotification");
const QString LMImageUseTracker::KeyKey = QStringLiteral("Key");
const QString LMImageUseTracker::CountKey = QStringLiteral("Count");

namespace {

const QString kNoProductName = QStringLiteral("_Count");
const QString kSeparator = QStringLiteral("://");

std::unique_ptr<LMImageUseTracker> &sharedSlot()
{
    static std::unique_ptr<LMImageUseTracker> tracker;
    return tracker;
}

// Measuring and drawing both take the font from here, so that they work with the same text width.
QFont badgeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(9.0);
    font.setBold(true);
    return font;
}

} // namespace

LMImageUseTracker *LMImageUseTracker::sharedTracker()
{
    std::unique_ptr<LMImageUseTracker> &slot = sharedSlot();
    if (!slot)
        slot.reset(new LMImageUseTracker());
    return slot.get();
}

void LMImageUseTracker::resetForTests()
{
    // This call comes first because the tracker is destroyed next, which leaves pointers from
    // earlier sharedTracker() calls invalid.
    backgroundwork::stopAllBeforeReset("LMImageUseTracker");
    sharedSlot().reset();
}

// ---- Keys

QString LMImageUseTracker::productNameForProduct(const QString &productIDPath)
{
    return productIDPath.section(QLatin1Char('.'), 0, 0);
}

QString LMImageUseTracker::keyForProduct(const QString &productIDPath, const QString &path)
{
    const QString name = productNameForProduct(productIDPath);
    return name.isEmpty() ? path : name + kSeparator + path;
}

QString LMImageUseTracker::pathForKey(const QString &key)
{
    const qsizetype at = key.indexOf(kSeparator);
    return at < 0 ? key : key.mid(at + kSeparator.size());
}

QString LMImageUseTracker::productNameForKey(const QString &key)
{
    const qsizetype at = key.indexOf(kSeparator);
    return at < 0 ? QString() : key.left(at);
}

QString LMImageUseTracker::storageNameForKey(const QString &key)
{
    // Counts without a product need a name in the inner map too; this one stays internal to the
    // map and is not part of the key.
    const QString name = productNameForKey(key);
    return name.isEmpty() ? kNoProductName : name;
}

// ---- Counting

int LMImageUseTracker::useCountForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return useCountForKeyLocked(key);
}

// The caller must hold m_mutex; it is not recursive, so locking it again here would block.
int LMImageUseTracker::useCountForKeyLocked(const QString &key) const
{
    const auto entry = m_useDict.constFind(pathForKey(key));
    if (entry == m_useDict.constEnd())
        return NotFound;
    // A path known only under other products gives NotFound as well, whereas a cleared count gives
    // 0.
    return entry->value(storageNameForKey(key), NotFound);
}

bool LMImageUseTracker::storeUseCountLocked(int count, const QString &key)
{
    // 2. Find the path and name.
    const QString path = pathForKey(key);
    const QString name = storageNameForKey(key);
    // 3. An unchanged count needs no work.
    const int stored = m_useDict.value(path).value(name, 0);
    // An absent count compares as 0, so setting 0 for an unknown key makes no entry and posts
    // nothing. Going from 2 to 0 stores the 0 and keeps the entry.
    if (stored == count)
        return false;
    // 4. Store the count.
    m_useDict[path].insert(name, count);
    return true;
}

void LMImageUseTracker::postChange(const QString &key, int count)
{
    // 5. Outside the lock: an observer on this thread may read the counts at once.
    NotificationCenter::defaultCenter()->post(UseCountChangedNotification, this, {{KeyKey, key}, {CountKey, count}});
}

void LMImageUseTracker::setUseCount(int count, const QString &key)
{
    // 1. Refuse the not-found marker as a count.
    if (count == NotFound) {
        // Once stored, this value would look like a missing entry to readers of useCountForKey.
        LMLogError("counter can't be NSNotFound for key: %@", key);
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        changed = storeUseCountLocked(count, key);
    }
    if (changed)
        postChange(key, count);
}

void LMImageUseTracker::useForKey(const QString &key)
{
    int count = 0;
    bool changed = false;
    {
        // Read and write under one lock: two threads counting the same picture both count.
        std::lock_guard lock(m_mutex);
        const int stored = useCountForKeyLocked(key);
        // NotFound is the largest 32-bit int, so it needs its own case: adding 1 would overflow.
        count = stored == NotFound ? 1 : stored + 1;
        changed = storeUseCountLocked(count, key);
    }
    if (changed)
        postChange(key, count);
}

void LMImageUseTracker::unuseForKey(const QString &key)
{
    int count = 0;
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        const int stored = useCountForKeyLocked(key);
        if (stored == NotFound || stored < 1)
            return;
        count = stored - 1;
        changed = storeUseCountLocked(count, key);
    }
    if (changed)
        postChange(key, count);
}

void LMImageUseTracker::clearUseCountForKey(const QString &key)
{
    setUseCount(0, key);
}

// With counts of 2 for PhotoBooks and 3 for Cards on one path, the sum is 5 without filters, 2
// with the filter "PhotoBooks" and 0 with an empty filter list. The product in the key plays no
// part, and counts without a product pass the filters only under "_Count".
int LMImageUseTracker::allUseCountForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_useDict.constFind(pathForKey(key));
    if (entry == m_useDict.constEnd())
        return 0;
    int sum = 0;
    for (auto count = entry->constBegin(); count != entry->constEnd(); ++count) {
        if (!m_filters || m_filters->contains(count.key()))
            sum += count.value();
    }
    return sum;
}

// Posts no notification, so totals already shown have to be read again by whoever changes the
// filters.
void LMImageUseTracker::setFilters(const std::optional<QStringList> &productNames)
{
    {
        std::lock_guard lock(m_mutex);
        m_filters = productNames;
    }
    LMLogDebug("LMImageUseTracker setFilters: %@", productNames ? QVariant(*productNames) : QVariant());
}

std::optional<QStringList> LMImageUseTracker::filters() const
{
    std::lock_guard lock(m_mutex);
    return m_filters;
}

QVariantMap LMImageUseTracker::dictionary() const
{
    // The nested maps are copied under the lock, giving a snapshot that later counting does not
    // touch. Cleared counts appear in it as 0.
    std::lock_guard lock(m_mutex);
    QVariantMap result;
    for (auto entry = m_useDict.constBegin(); entry != m_useDict.constEnd(); ++entry) {
        QVariantMap counts;
        for (auto count = entry->constBegin(); count != entry->constEnd(); ++count)
            counts.insert(count.key(), count.value());
        result.insert(entry.key(), counts);
    }
    return result;
}

// ---- Products

void LMImageUseTracker::removeImages(const std::optional<QVariantList> &images, const QString &productIDPath)
{
    if (!images) {
        const QString name = productNameForProduct(productIDPath);
        const QString storedName = name.isEmpty() ? kNoProductName : name;
        // The paths are gathered first and cleared after the lock is released, since
        // clearUseCountForKey takes the same lock and would block inside the loop.
        QStringList paths;
        {
            std::lock_guard lock(m_mutex);
            for (auto entry = m_useDict.constBegin(); entry != m_useDict.constEnd(); ++entry) {
                if (entry->contains(storedName))
                    paths << entry.key();
            }
        }
        for (const QString &path : std::as_const(paths))
            clearUseCountForKey(keyForProduct(productIDPath, path));
        return;
    }
    // A path listed twice is lowered twice; entries of other types are skipped.
    for (const QVariant &image : *images) {
        QString path;
        if (image.typeId() == QMetaType::QString) {
            path = image.toString();
        } else if (image.typeId() == QMetaType::QVariantMap) {
            const QVariantMap record = image.toMap();
            // The presence of "imagePath" decides, not its content: if it is empty, "path" is not
            // tried and the entry is skipped.
            path = record.contains(QStringLiteral("imagePath")) ? record.value(QStringLiteral("imagePath")).toString()
                                                                 : record.value(QStringLiteral("path")).toString();
        }
        if (!path.isEmpty())
            unuseForKey(keyForProduct(productIDPath, path));
    }
}

// ---- Drawing

QSizeF LMImageUseTracker::badgeSizeForCount(int count)
{
    const QFontMetricsF metrics(badgeFont());
    const QString text = QString::number(count);
    const double textWidth = metrics.horizontalAdvance(text);
    // A text 6 wide would give 14 and is raised to 18; one 14 wide gives 22.
    return QSizeF(std::max(textWidth + 8.0, 18.0), metrics.height() + 4.0);
}

void LMImageUseTracker::drawBadgeWithCount(QPainter &painter, int count, const QRectF &rect)
{
    // 1. and 2. Measure the count's text and the badge.
    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    const QString text = QString::number(count);
    const double textWidth = metrics.horizontalAdvance(text);
    const double textHeight = metrics.height();
    const QSizeF badge = badgeSizeForCount(count);
    const double h = badge.height();
    const double w = badge.width();
    const double right = rect.x() + rect.width();
    const double y0 = rect.y();
    // 3. Rounded on the left, square on the right.
    QPainterPath outline;
    outline.moveTo(right, y0);
    outline.lineTo(right - w + h / 2.0, y0);
    // The arc runs counter-clockwise from the top of a circle of diameter h down its left side to
    // the bottom. With right = 100, w = 18 and h = 16, the top edge ends at x = 90 and the arc
    // reaches out to x = 82.
    outline.arcTo(QRectF(right - w, y0, h, h), 90.0, 180.0);
    outline.lineTo(right, y0 + h);
    outline.closeSubpath();
    // 4. The badge red, darkened by a quarter.
    const QColor fill = QColor::fromRgbF(0.457f * 0.75f, 0.180f * 0.75f, 0.148f * 0.75f, 0.75f);
    // The hint, font and pen set below belong to the caller's painter and are undone by restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, fill);
    // 5. Write the count.
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QPointF origin(right - (textWidth + 16.0) / 2.0, y0 + h / 2.0 - textHeight / 2.0);
    painter.drawText(QRectF(origin, QSizeF(textWidth, textHeight)), Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}
