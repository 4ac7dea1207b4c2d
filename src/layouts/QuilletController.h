#pragma once

#include "designer/BRDElement.h"

#include <QHash>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <variant>
#include <vector>

class BRImage;
class LazyArray;

// One entry of a picture list laid out automatically: an empty slot
// (std::monostate), a picture, a photo already on the page, or the
// dictionary of a dropped picture ("imagePath", "displayImageSize",
// "visibleRect", "zoom", "effectNames").
using QuilletPicture = std::variant<std::monostate, std::shared_ptr<BRImage>, BRDPhotoElementPtr, QVariantMap>;
using QuilletPictureList = QList<QuilletPicture>;

// The shape of one picture or frame (width over height) and its place in its list.
struct QuilletItemData
{
    float quotient = 0.0f;
    qint32 index = 0;
};
using QuilletItemDataList = QList<QuilletItemData>;

// The automatic layout chooser: for a list of pictures, the stored layout
// with as many frames whose shapes match the pictures' best (or the second,
// third ... best), with the pictures sorted so that each lands in the frame
// closest to its shape; and the choice applied last on each printed side.
// The layout values are read once when set, so a choice compares floats
// only and decodes just the layout it picks. Main thread.
class QuilletController
{
public:
    static constexpr float WrongCountDifference = 9999999.0f;
    static constexpr int MaximumPictureCount = 20;

    QuilletController();

    // The same list objects, not copies; forgets every applied choice.
    void setLayouts(const std::shared_ptr<LazyArray> &layouts, const QVariantList &layoutValues);
    std::shared_ptr<LazyArray> layouts() const { return m_layouts; }
    QVariantList layoutValues() const { return m_layoutValues; }
    static QVariantList layoutValuesOfLayouts(LazyArray &layouts);

    static QuilletItemData dataForPhotoElement(const BRDPhotoElementPtr &photo, qint32 index);
    static QuilletItemData dataForImage(const QuilletPicture &picture, qint32 index);
    static QuilletItemDataList dataForImages(const QuilletPictureList &pictures);

    static float differenceBetweenLayoutData(const QVariantMap &layoutValue, const QuilletItemDataList &imageData);
    static QuilletItemDataList reorderedLayoutData(const QVariantMap &layoutValue);
    static QuilletItemDataList reorderedImageData(const QuilletItemDataList &imageData);
    // nullopt (logged) when the three lists differ in length.
    static std::optional<QuilletPictureList> reorderedImages(const QuilletPictureList &images,
                                                             const QList<qint32> &layoutOrder,
                                                             const QList<qint32> &imageOrder);

    // The chosen layout as stored, shared and read-only: the caller copies
    // the one it places (a drag or a fill looks at many and keeps few).
    // nullptr when none fits (the list then stays as given). On success the
    // list is in frame order and may carry empty slots; the choice is
    // corrected (negative counts from the worst, past the worst wraps to the
    // best).
    std::shared_ptr<const BRDElement> bestLayoutForImages(QuilletPictureList &images, int &choice) const;

    // By the printed side's identity; an entry dies with its element.
    void saveAppliedLayout(int choice, const BRDElementPtr &target);
    void removeLayoutForTarget(const BRDElementPtr &target);
    int appliedLayoutForTarget(const BRDElementPtr &target) const;

private:
    // The layout values of one frame count as read once, side by side: each
    // candidate's frames' quotients sorted (stored frame by frame: the
    // smallest of every candidate, then the second smallest ...), their
    // indexes (candidate by candidate), and its layout once decoded.
    struct Candidates
    {
        int frames = 0;
        std::vector<int> layoutIndexes;
        std::vector<float> quotients;
        std::vector<qint32> indexes;
        mutable std::vector<std::shared_ptr<const BRDElement>> layouts;
        int count() const { return int(layoutIndexes.size()); }
    };
    struct Applied
    {
        std::weak_ptr<BRDElement> target;
        int choice = 0;
    };

    const Candidates *candidatesFor(qsizetype frames) const;
    std::shared_ptr<const BRDElement> chooseAmong(const Candidates &candidates, QuilletPictureList &images,
                                                  int &choice) const;
    std::shared_ptr<const BRDElement> storedLayout(const Candidates &candidates, int candidate) const;

    std::shared_ptr<LazyArray> m_layouts;
    QVariantList m_layoutValues;
    std::vector<Candidates> m_candidatesByCount; // by frame count
    QHash<const BRDElement *, Applied> m_appliedLayouts;
};
