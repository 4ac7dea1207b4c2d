/*
 * Stands in for the picture grid's surroundings, so that grid, layout and loading code can run
 * without real pictures or a real view. The source answers questions about cells and groups from
 * one list of counts, and hands out records whose paths end in the cell's number. The converter
 * reads that number back from the path and paints it, so a preview can be matched to its cell. The
 * layout host returns plain fields that a test sets directly.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <numeric>
#include <vector>

#include <QColor>
#include <QDate>
#include <QImage>
#include <QPainter>

#include "browser/BRImageViewDataSource.h"
#include "browser/BRImageViewLayouter.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMImageConverter.h"
#include "images/LMImageConverterFactory.h"

// A data source of groups with the given cell counts; cell i's record names
// the path "<folder>/<i>.jpg".
class FakeGridSource : public BRImageViewDataSource
{
public:
    explicit FakeGridSource(std::vector<unsigned> counts = {}, QString folder = QStringLiteral("ica://grid"))
        : m_counts(std::move(counts)), m_folder(std::move(folder))
    {
    }

    // Changes only the counts and tells no view. A cell's path depends on its index alone, so cell
    // 5 keeps its path however the groups are cut.
    void setCounts(std::vector<unsigned> counts) { m_counts = std::move(counts); }

    unsigned numberOfCellsInImageView(BRImageView *) override
    {
        return std::accumulate(m_counts.begin(), m_counts.end(), 0u);
    }
    // The index is not checked against the counts. Index 7 gives the date 8 May 2026, rating 1
    // and, as 7 % 4 is 3, no caption.
    QVariantMap imageViewNeedsImageAtIndex(BRImageView *, int index) override
    {
        // Every fourth picture has no caption, so its date moves up.
        QVariantMap record{{QStringLiteral("ImagePath"), pathAt(index)},
                           {QStringLiteral("Date"), QDate(2026, 5, 1).addDays(index)},
                           {QStringLiteral("Rating"), index % 6},
                           {QStringLiteral("Keywords"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}};
        if (index % 4 != 3)
            record.insert(QStringLiteral("Caption"), QStringLiteral("Picture %1").arg(index));
        return record;
    }
    unsigned numberOfGoupsInImageView(BRImageView *) override { return unsigned(m_counts.size()); }
    unsigned numberOfCellsGroupNumber(unsigned group, BRImageView *) override
    {
        return group < m_counts.size() ? m_counts[group] : 0;
    }
    unsigned indexOfGroupNumber(unsigned group, BRImageView *) override
    {
        // The group is clamped so that the iterator cannot pass the end: with counts {3, 0, 2},
        // group 2 starts at cell 3, and group 9 gives the total, 5.
        return std::accumulate(m_counts.begin(), m_counts.begin() + std::min<std::size_t>(group, m_counts.size()), 0u);
    }
    unsigned numberOfGroupAtIndex(unsigned index, BRImageView *) override
    {
        // Adds up the counts until the running end passes the index. With counts {3, 0, 2}, index
        // 3 is not below 3 after group 0 or the empty group 1, but is below 5, so the answer is
        // group 2.
        unsigned start = 0;
        for (unsigned g = 0; g < m_counts.size(); ++g) {
            start += m_counts[g];
            if (index < start)
                return g;
        }
        // An index past the last cell, or a source without groups, falls back to group 0.
        return 0;
    }
    unsigned numberOfCellsInGroupAtIndex(unsigned index, BRImageView *view) override
    {
        return numberOfCellsGroupNumber(numberOfGroupAtIndex(index, view), view);
    }
    // The index is that of a cell, not of a group; names count from 1. With counts {3, 0, 2}, cell
    // 3 gives "Group 3" with a count of 2.
    QVariantMap imageViewNeedsGroupAtIndex(BRImageView *view, unsigned index) override
    {
        const unsigned group = numberOfGroupAtIndex(index, view);
        return {{QStringLiteral("name"), QStringLiteral("Group %1").arg(group + 1)},
                {QStringLiteral("count"), numberOfCellsGroupNumber(group, view)}};
    }
    void prepareImagesForView(BRImageView *) override { ++prepareCount; }

    QString pathAt(int index) const { return m_folder + QStringLiteral("/%1.jpg").arg(index); }

    int prepareCount = 0;

private:
    std::vector<unsigned> m_counts;
    QString m_folder;
};

// Draws previews in memory for the camera paths of FakeGridSource: a landscape
// picture in a hue of its own, with its number written on it. Registered as
// the camera converter while it lives. Any thread.
class PreviewConverter : public LMImageConverter
{
public:
    PreviewConverter() { LMImageConverterFactory::setCameraConverter(this); }
    // The loader's workers may still be converting with this converter: they
    // are stopped before it goes, or one would call into a destroyed object.
    ~PreviewConverter() override
    {
        BRImageLoadingSystem::sharedLoadingSystem()->stopWorkers(std::chrono::seconds(60));
        LMImageConverterFactory::setCameraConverter(nullptr);
    }

    bool canLoadImage(const BRImage &, int) override { return true; }
    LMImageRepResult imageRepForImage(BRImage &image, int size) override
    {
        ++served;
        const int number = numberOf(image);
        QImage preview(size, size * 3 / 4, QImage::Format_RGB32);
        // Steps of 37 share no factor with 360, so hues repeat only after 360 pictures; picture 10
        // gets 370 % 360 = 10.
        preview.fill(QColor::fromHsv((number * 37) % 360, 140, 220));
        QPainter painter(&preview);
        QFont font;
        font.setPixelSize(size / 4);
        painter.setFont(font);
        painter.drawText(preview.rect(), Qt::AlignCenter, QString::number(number));
        return {preview, false};
    }
    QString localPathForImage(const BRImage &image) override { return image.path(); }
    // The same 4:3 shape as the previews drawn above.
    BRImageData dataForImage(const BRImage &) override { return {QSizeF(4000, 3000), 2000000}; }

    static int numberOf(const BRImage &image)
    {
        return image.path().section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
    }

    // Atomic because several loader threads may convert at once.
    std::atomic<int> served{0};
};

// The grid's side of a layout, as plain values.
struct FakeLayoutHost : BRImageViewLayoutHost
{
    BRImageView *imageView() override { return nullptr; }
    BRImageViewDataSource *dataSource() const override { return source; }
    bool isMaxSize() const override { return maxSize; }
    float imageSize() const override { return thumbnail; }
    // The lines build on each other: a value of 2 shows captions and dates, 4 shows ratings and
    // keywords too.
    bool displaysImageCaptions() const override { return lines > 0; }
    bool displaysImageDates() const override { return lines > 1; }
    bool displaysImageRatings() const override { return lines > 2; }
    bool displaysImageKeywords() const override { return lines > 3; }
    float captionHeight() const override { return caption; }
    QRectF visibleRect() const override { return visible; }
    float frameHeight() const override { return frame; }
    float scrollerWidth() const override { return scroller; }

    // Not owned; it must outlive its use here, and stays null until a test sets it.
    BRImageViewDataSource *source = nullptr;
    bool maxSize = false;
    float thumbnail = 55;
    int lines = 0;
    float caption = 15.5f;
    QRectF visible{0, 0, 800, 600};
    float frame = 600;
    float scroller = 15;
};
