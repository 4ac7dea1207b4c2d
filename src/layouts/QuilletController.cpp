#include "layouts/QuilletController.h"

#include "designer/BRDPhotoElement.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
const QString kQuotientKeyQuillet = QStringLiteral("quotient");
const QString kIndexKeyQuillet = QStringLiteral("index");
const QString kLayoutIndexKeyQuillet = QStringLiteral("layoutIndex");
const QString kPhotoElementCountKeyQuillet = QStringLiteral("photoElementCount");
const QString kPhotoElementsDataKeyQuillet = QStringLiteral("photoElementsData");
const QString kImagePathKeyQuillet = QStringLiteral("imagePath");

// Width over height; 0 for a picture whose size is unknown, so that it
// compares like an empty slot.
float quotientOfImageQuillet(const std::shared_ptr<BRImage> &image)
{
    if (!image)
        return 0.0f;
    const QSizeF size = image->imageData().pixelSize;
    if (!(size.height() > 0.0) || !(size.width() > 0.0))
        return 0.0f;
    const float quotient = float(size.width() / size.height());
    return std::isfinite(quotient) ? quotient : 0.0f;
}

// The layout value's frames, or nullopt when they do not match its frame
// count or a quotient is no number: such a value cannot be compared.
std::optional<QuilletItemDataList> frameDataQuillet(const QVariantMap &value)
{
    const QVariantList frames = value.value(kPhotoElementsDataKeyQuillet).toList();
    bool countRead = false;
    const int count = value.value(kPhotoElementCountKeyQuillet).toInt(&countRead);
    if (!countRead || count != frames.size())
        return std::nullopt;
    QuilletItemDataList data;
    for (const QVariant &frame : frames) {
        const QVariantMap map = frame.toMap();
        bool read = false;
        const float quotient = map.value(kQuotientKeyQuillet).toFloat(&read);
        if (!read || !std::isfinite(quotient))
            return std::nullopt;
        data.append({quotient, map.value(kIndexKeyQuillet).toInt()});
    }
    return data;
}

// Stable, so equal shapes keep their order.
QuilletItemDataList sortedByQuotientQuillet(QuilletItemDataList data)
{
    std::stable_sort(data.begin(), data.end(),
                     [](const QuilletItemData &a, const QuilletItemData &b) { return a.quotient < b.quotient; });
    return data;
}

QString imagePathOfQuillet(const QuilletPicture &picture)
{
    if (const auto *photo = std::get_if<BRDPhotoElementPtr>(&picture))
        return *photo ? (*photo)->imagePath() : QString();
    if (const auto *map = std::get_if<QVariantMap>(&picture))
        return map->value(kImagePathKeyQuillet).toString();
    return {};
}
} // namespace

QuilletController::QuilletController() = default;

void QuilletController::setLayouts(const std::shared_ptr<LazyArray> &layouts, const QVariantList &layoutValues)
{
    m_layouts = layouts;
    m_layoutValues = layoutValues;
    m_appliedLayouts.clear();
    m_candidatesByCount.clear();
    for (const QVariant &value : layoutValues) {
        const QVariantMap map = value.toMap();
        const std::optional<QuilletItemDataList> frames = frameDataQuillet(map);
        if (!frames) {
            LMLogWarn("layout value of layout %@ is skipped: its frame data do not match its frame count or are no numbers",
                      map.value(kLayoutIndexKeyQuillet).toString());
            continue;
        }
        Candidate candidate;
        candidate.layoutIndex = map.value(kLayoutIndexKeyQuillet).toInt();
        for (const QuilletItemData &frame : sortedByQuotientQuillet(*frames)) {
            candidate.quotients.push_back(frame.quotient);
            candidate.indexes.push_back(frame.index);
        }
        m_candidatesByCount[int(frames->size())].push_back(std::move(candidate));
    }
}

QVariantList QuilletController::layoutValuesOfLayouts(LazyArray &layouts)
{
    return LMResourceManager::layoutValuesOfLayouts(layouts);
}

QuilletItemData QuilletController::dataForPhotoElement(const BRDPhotoElementPtr &photo, qint32 index)
{
    const BRDElement *frame = photo ? photo->parent() : nullptr;
    const QSizeF size = frame ? frame->size() : QSizeF();
    const float quotient = size.height() > 0.0 ? float(size.width() / size.height()) : 0.0f;
    return {std::isfinite(quotient) ? quotient : 0.0f, index};
}

QuilletItemData QuilletController::dataForImage(const QuilletPicture &picture, qint32 index)
{
    if (std::holds_alternative<std::monostate>(picture))
        return {0.0f, index};
    if (const auto *image = std::get_if<std::shared_ptr<BRImage>>(&picture))
        return {quotientOfImageQuillet(*image), index};
    const QString path = imagePathOfQuillet(picture);
    return {path.isEmpty() ? 0.0f : quotientOfImageQuillet(BRImagePool::pool()->imageForPath(path)), index};
}

QuilletItemDataList QuilletController::dataForImages(const QuilletPictureList &pictures)
{
    QuilletItemDataList data;
    data.reserve(pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i)
        data.append(dataForImage(pictures.at(i), qint32(i)));
    return data;
}

float QuilletController::differenceBetweenLayoutData(const QVariantMap &layoutValue,
                                                     const QuilletItemDataList &imageData)
{
    const std::optional<QuilletItemDataList> frames = frameDataQuillet(layoutValue);
    if (!frames || frames->size() != imageData.size()) {
        LMLogWarn("Can not compare layout with a different photo elements count.");
        return WrongCountDifference;
    }
    const QuilletItemDataList sortedFrames = sortedByQuotientQuillet(*frames);
    const QuilletItemDataList sortedImages = sortedByQuotientQuillet(imageData);
    float sum = 0.0f;
    for (qsizetype i = 0; i < sortedImages.size(); ++i) {
        if (sortedImages.at(i).quotient != 0.0f)
            sum += std::fabs(sortedImages.at(i).quotient - sortedFrames.at(i).quotient);
    }
    return sum;
}

QuilletItemDataList QuilletController::reorderedLayoutData(const QVariantMap &layoutValue)
{
    return sortedByQuotientQuillet(frameDataQuillet(layoutValue).value_or(QuilletItemDataList()));
}

QuilletItemDataList QuilletController::reorderedImageData(const QuilletItemDataList &imageData)
{
    return sortedByQuotientQuillet(imageData);
}

std::optional<QuilletPictureList> QuilletController::reorderedImages(const QuilletPictureList &images,
                                                                     const QList<qint32> &layoutOrder,
                                                                     const QList<qint32> &imageOrder)
{
    if (images.size() != layoutOrder.size() || images.size() != imageOrder.size()) {
        LMLogWarn("Could not reorder => Different counts: images (%d) layoutOrder (%d) imageOrder (%d)",
                  int(images.size()), int(layoutOrder.size()), int(imageOrder.size()));
        return std::nullopt;
    }
    QuilletPictureList reordered = images;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const qint32 to = layoutOrder.at(i);
        const qint32 from = imageOrder.at(i);
        if (to < 0 || to >= images.size() || from < 0 || from >= images.size()) {
            LMLogWarn("Could not reorder => index out of the list");
            return std::nullopt;
        }
        reordered[to] = images.at(from);
    }
    return reordered;
}

BRDElementPtr QuilletController::bestLayoutForImages(QuilletPictureList &images, int &choice) const
{
    QuilletPictureList list = images;
    int wanted = choice;
    bool padded = false;
    for (;;) {
        const auto found = m_candidatesByCount.constFind(int(list.size()));
        if (found != m_candidatesByCount.cend() && !found->empty()) {
            std::vector<const Candidate *> candidates;
            candidates.reserve(found->size());
            for (const Candidate &candidate : *found)
                candidates.push_back(&candidate);
            const BRDElementPtr layout = chooseAmong(candidates, list, wanted);
            if (!layout)
                return nullptr;
            images = list;
            if (!padded)
                choice = wanted;
            return layout;
        }
        // Pictures without a layout of their own count try the next larger one with an empty frame.
        if (list.size() >= MaximumPictureCount)
            return nullptr;
        LMLogDebug("bestLayoutIndex(<20)");
        list.append(QuilletPicture());
        wanted = 1;
        padded = true;
    }
}

BRDElementPtr QuilletController::chooseAmong(const std::vector<const Candidate *> &candidates,
                                             QuilletPictureList &images, int &choice) const
{
    const auto copyOf = [this](int layoutIndex) -> BRDElementPtr {
        const BRDElementPtr layout = m_layouts ? m_layouts->at(layoutIndex) : nullptr;
        if (!layout)
            LMLogWarn("layout %d of the chooser could not be read", layoutIndex);
        return layout ? layout->copy() : nullptr;
    };
    const int count = int(candidates.size());
    if (count == 1) {
        LMLogDebug("bestLayoutIndex(ONLY1): %u", candidates.front()->layoutIndex);
        return copyOf(candidates.front()->layoutIndex);
    }
    // The pictures' shapes sorted once; each candidate's frames already are.
    const QuilletItemDataList pictures = sortedByQuotientQuillet(dataForImages(images));
    std::vector<float> differences(candidates.size(), 0.0f);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const std::vector<float> &frames = candidates[c]->quotients;
        float sum = 0.0f;
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            const float quotient = pictures.at(i).quotient;
            if (quotient != 0.0f)
                sum += std::fabs(quotient - frames[std::size_t(i)]);
        }
        differences[c] = sum;
    }
    std::vector<int> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    int x = choice < 0 ? choice + count : choice;
    if (x >= count)
        x = 0;
    choice = x;
    // Only the x-th smallest is wanted; ties keep the layout values' order.
    const auto byDifference = [&differences](int a, int b) {
        return differences[std::size_t(a)] < differences[std::size_t(b)]
            || (differences[std::size_t(a)] == differences[std::size_t(b)] && a < b);
    };
    if (x < 0) // a request below minus the candidate count
        x = 0;
    std::nth_element(order.begin(), order.begin() + x, order.end(), byDifference);
    const Candidate &chosen = *candidates[std::size_t(order[std::size_t(x)])];
    LMLogDebug("bestLayout: layoutIndex %u (#%d of %d candidates from %u layoutValues)", chosen.layoutIndex, x, count,
               int(m_layoutValues.size()));
    const BRDElementPtr layout = copyOf(chosen.layoutIndex);
    if (!layout)
        return nullptr;
    QList<qint32> imageOrder;
    for (const QuilletItemData &picture : pictures)
        imageOrder.append(picture.index);
    const QList<qint32> layoutOrder(chosen.indexes.begin(), chosen.indexes.end());
    if (const std::optional<QuilletPictureList> reordered = reorderedImages(images, layoutOrder, imageOrder))
        images = *reordered;
    return layout;
}

void QuilletController::saveAppliedLayout(int choice, const BRDElementPtr &target)
{
    if (!target)
        return;
    m_appliedLayouts.removeIf([](const auto &entry) { return entry.value().target.expired(); });
    m_appliedLayouts.insert(target.get(), {target, choice});
}

void QuilletController::removeLayoutForTarget(const BRDElementPtr &target)
{
    if (target)
        m_appliedLayouts.remove(target.get());
}

int QuilletController::appliedLayoutForTarget(const BRDElementPtr &target) const
{
    const auto found = target ? m_appliedLayouts.constFind(target.get()) : m_appliedLayouts.cend();
    // An element made where a gone one lived is another side.
    if (found == m_appliedLayouts.cend() || found->target.lock() != target)
        return 0;
    return found->choice;
}
