#include "layouts/QuilletController.h"

#include "designer/BRDPhotoElement.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

#include <QVarLengthArray>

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

// Whether the frames' indexes name each place of the list once.
bool isPermutationQuillet(const QuilletItemDataList &frames)
{
    std::vector<bool> seen(std::size_t(frames.size()), false);
    for (const QuilletItemData &frame : frames) {
        if (frame.index < 0 || frame.index >= frames.size() || seen[std::size_t(frame.index)])
            return false;
        seen[std::size_t(frame.index)] = true;
    }
    return true;
}

// Stable, so equal shapes keep their order. An insertion sort: a page has a
// few dozen frames at most, and a choice must not allocate.
template <typename Iterator>
void sortByQuotientQuillet(Iterator first, Iterator last)
{
    for (Iterator next = first; next != last; ++next) {
        const QuilletItemData item = *next;
        Iterator hole = next;
        for (; hole != first && item.quotient < (hole - 1)->quotient; --hole)
            *hole = *(hole - 1);
        *hole = item;
    }
}

QuilletItemDataList sortedByQuotientQuillet(QuilletItemDataList data)
{
    sortByQuotientQuillet(data.begin(), data.end());
    return data;
}

// A stored package holds a few dozen layouts of one frame count; more than
// this many take their differences from the heap.
constexpr int kUsualCandidatesQuillet = 512;

// The candidates' quotients frame by frame: the i-th frames of all of them
// side by side.
std::vector<float> frameMajorQuillet(const std::vector<float> &byCandidate, int frames)
{
    if (frames <= 0)
        return byCandidate;
    const std::size_t count = byCandidate.size() / std::size_t(frames);
    std::vector<float> byFrame(byCandidate.size());
    for (std::size_t c = 0; c < count; ++c) {
        for (std::size_t i = 0; i < std::size_t(frames); ++i)
            byFrame[i * count + c] = byCandidate[c * std::size_t(frames) + i];
    }
    return byFrame;
}

// Each candidate's difference to the sorted shapes [first, n): the distances
// of its frames to them, added in frame order as a loop over its frames adds
// them, but for all candidates at once, so that no candidate's sum waits for
// the one before and the additions go side by side.
void differencesQuillet(const float *byFrame, qsizetype count, const float *shapes, qsizetype first, qsizetype n,
                        float *differences)
{
    std::fill_n(differences, count, 0.0f);
    for (qsizetype i = first; i < n; ++i) {
        const float shape = shapes[i];
        const float *frames = byFrame + i * count;
        for (qsizetype c = 0; c < count; ++c)
            differences[c] += std::fabs(shape - frames[c]);
    }
}

// The pictures in frame order: the i-th smallest picture goes where the
// i-th smallest frame lies (the frame indexes are a permutation).
template <typename SortedPictures>
void placeInFrameOrderQuillet(QuilletPictureList &images, const SortedPictures &sorted, const qint32 *frameIndexes)
{
    const qsizetype count = images.size();
    QVarLengthArray<qint32, QuilletController::MaximumPictureCount> source(count);
    bool inOrder = true;
    for (qsizetype i = 0; i < count; ++i) {
        source[frameIndexes[i]] = sorted[i].index;
        inOrder = inOrder && frameIndexes[i] == sorted[i].index;
    }
    if (inOrder)
        return;
    // A list shared with the caller's copies would be copied whole before
    // the first move: it is built once in its new order instead.
    if (!images.isDetached()) {
        QuilletPictureList ordered;
        ordered.reserve(count);
        for (qsizetype to = 0; to < count; ++to)
            ordered.append(std::as_const(images)[source[to]]);
        images = std::move(ordered);
        return;
    }
    // In place, one cycle of the permutation after the other: one move a picture.
    QuilletPicture *pictures = images.data();
    QVarLengthArray<bool, QuilletController::MaximumPictureCount> placed(count, false);
    for (qsizetype start = 0; start < count; ++start) {
        if (placed[start] || source[start] == start)
            continue;
        QuilletPicture held = std::move(pictures[start]);
        qsizetype to = start;
        for (qsizetype from = source[to]; from != start; from = source[to]) {
            pictures[to] = std::move(pictures[from]);
            placed[to] = true;
            to = from;
        }
        pictures[to] = std::move(held);
        placed[to] = true;
    }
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
        if (!frames || !isPermutationQuillet(*frames)) {
            LMLogWarn("layout value of layout %@ is skipped: its frame data do not match its frame count or are no numbers",
                      map.value(kLayoutIndexKeyQuillet).toString());
            continue;
        }
        const std::size_t count = std::size_t(frames->size());
        if (m_candidatesByCount.size() <= count)
            m_candidatesByCount.resize(count + 1);
        Candidates &candidates = m_candidatesByCount[count];
        candidates.frames = int(count);
        candidates.layoutIndexes.push_back(map.value(kLayoutIndexKeyQuillet).toInt());
        candidates.layouts.emplace_back();
        for (const QuilletItemData &frame : sortedByQuotientQuillet(*frames)) {
            candidates.quotients.push_back(frame.quotient);
            candidates.indexes.push_back(frame.index);
        }
    }
    for (Candidates &candidates : m_candidatesByCount)
        candidates.quotients = frameMajorQuillet(candidates.quotients, candidates.frames);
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

const QuilletController::Candidates *QuilletController::candidatesFor(qsizetype frames) const
{
    if (frames < 0 || std::size_t(frames) >= m_candidatesByCount.size())
        return nullptr;
    const Candidates &candidates = m_candidatesByCount[std::size_t(frames)];
    return candidates.count() > 0 ? &candidates : nullptr;
}

std::shared_ptr<const BRDElement> QuilletController::bestLayoutForImages(QuilletPictureList &images, int &choice) const
{
    // Pictures without a layout of their own count try the next larger one with empty frames.
    qsizetype count = images.size();
    const Candidates *found = candidatesFor(count);
    while (!found && count < MaximumPictureCount) {
        LMLogDebug("bestLayoutIndex(<20)");
        found = candidatesFor(++count);
    }
    if (!found)
        return nullptr;
    if (count == images.size())
        return chooseAmong(*found, images, choice);
    QuilletPictureList padded = images;
    padded.resize(count);
    int second = 1;
    const std::shared_ptr<const BRDElement> layout = chooseAmong(*found, padded, second);
    if (layout)
        images = std::move(padded);
    return layout;
}

std::shared_ptr<const BRDElement> QuilletController::storedLayout(const Candidates &candidates, int candidate) const
{
    std::shared_ptr<const BRDElement> &layout = candidates.layouts[std::size_t(candidate)];
    if (!layout) {
        const int layoutIndex = candidates.layoutIndexes[std::size_t(candidate)];
        layout = m_layouts ? m_layouts->at(layoutIndex) : nullptr;
        if (!layout)
            LMLogWarn("layout %d of the chooser could not be read", layoutIndex);
    }
    return layout;
}

std::shared_ptr<const BRDElement> QuilletController::chooseAmong(const Candidates &candidates,
                                                                 QuilletPictureList &images, int &choice) const
{
    const int count = candidates.count();
    if (count == 1) {
        LMLogDebug("bestLayoutIndex(ONLY1): %u", candidates.layoutIndexes.front());
        return storedLayout(candidates, 0);
    }
    // The pictures' shapes sorted once; each candidate's frames already are.
    // A page's pictures are few: they stay on the stack.
    const qsizetype n = images.size();
    QVarLengthArray<QuilletItemData, MaximumPictureCount> pictures;
    for (qsizetype i = 0; i < n; ++i)
        pictures.append(dataForImage(images.at(i), qint32(i)));
    sortByQuotientQuillet(pictures.begin(), pictures.end());
    // Empty slots and unreadable pictures (quotient 0) sort first and count
    // nothing: only the pictures after them are compared.
    QVarLengthArray<float, MaximumPictureCount> shapes;
    for (const QuilletItemData &picture : pictures)
        shapes.append(picture.quotient);
    qsizetype first = 0;
    while (first < n && shapes[first] == 0.0f)
        ++first;
    int x = choice < 0 ? choice + count : choice;
    if (x >= count)
        x = 0;
    choice = x;
    if (x < 0) // a request below minus the candidate count
        x = 0;
    QVarLengthArray<float, kUsualCandidatesQuillet> differences(count);
    differencesQuillet(candidates.quotients.data(), count, shapes.constData(), first, n, differences.data());
    // Ties keep the layout values' order.
    int chosen = 0;
    if (x == 0) {
        chosen = int(std::min_element(differences.cbegin(), differences.cend()) - differences.cbegin());
    } else {
        QVarLengthArray<int, kUsualCandidatesQuillet> order(count);
        std::iota(order.begin(), order.end(), 0);
        std::nth_element(order.begin(), order.begin() + x, order.end(), [&differences](int a, int b) {
            return differences[a] < differences[b] || (differences[a] == differences[b] && a < b);
        });
        chosen = order[x];
    }
    LMLogDebug("bestLayout: layoutIndex %u (#%d of %d candidates from %u layoutValues)",
               candidates.layoutIndexes[std::size_t(chosen)], x, count, int(m_layoutValues.size()));
    std::shared_ptr<const BRDElement> layout = storedLayout(candidates, chosen);
    if (layout)
        placeInFrameOrderQuillet(images, pictures, candidates.indexes.data() + std::size_t(chosen) * std::size_t(n));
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
