#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class BRDPhotoElement;
class BRImage;
class QPainter;

// A print quality level as the badges need it: its warning colour (none
// when the quality suffices) and its tooltip text.
struct LMQualityBadgeLevel
{
    float minPercentage = 0.0f;
    std::optional<QColor> color;
    QString text;

    bool operator==(const LMQualityBadgeLevel &) const = default;
};

// Rates a picture for a print. The print model registers its quality levels
// at start-up; without a rating every question answers no level.
class LMQualityRating
{
public:
    virtual ~LMQualityRating() = default;
    // The level a picture of pixelSize reaches on a print of printSizeMM at
    // dotsPerMm; none when it reaches no level.
    virtual std::optional<LMQualityBadgeLevel> levelFor(QSizeF pixelSize, QSizeF printSizeMM, double dotsPerMm,
                                                        bool allowsRotation) const = 0;

    static void setShared(std::shared_ptr<LMQualityRating> rating);
    static std::shared_ptr<LMQualityRating> shared();
};

// Where a badge registers its tooltip: a view's tooltip rectangles.
class LMToolTipOwner
{
public:
    virtual ~LMToolTipOwner() = default;
    // The tooltip's tag, -1 when none was added.
    virtual int addToolTipRect(const QRectF &rect, const QString &text) { Q_UNUSED(rect) Q_UNUSED(text) return -1; }
};

// Rates pictures for print sizes and draws the warning badge and its
// tooltip, for the renderer, the image grid, product cells and cart rows.
// Any thread; the tooltip only on the main thread.
class LMQualityIndicator
{
public:
    static bool willDrawQualityIndicatorForLevel(const std::optional<LMQualityBadgeLevel> &level, bool evenIfGood);
    // "gra_warning" for a level with a colour, "goodquality" for one without when evenIfGood.
    static void drawQualityIndicatorForLevel(QPainter &painter, const std::optional<LMQualityBadgeLevel> &level,
                                             const QRectF &rect, bool evenIfGood);
    static int setTooltipForLevel(const std::optional<LMQualityBadgeLevel> &level, const QRectF &rect,
                                  LMToolTipOwner &view);
    static std::optional<LMQualityBadgeLevel> qualityOfImage(BRImage *image, QSizeF printSizeMM, float dotsPerMm,
                                                             bool allowsRotation = false);
    // None without a picture path; a resolution of 0 counts as 10 dots per millimetre.
    static std::optional<LMQualityBadgeLevel> qualityOfPhotoElement(const BRDPhotoElement &photo, float dotsPerMm);
};
