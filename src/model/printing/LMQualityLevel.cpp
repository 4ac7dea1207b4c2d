/*
 * Rates how well a picture's pixels suit a print and picks the matching level from an XML table.
 * loadLevelsFromFile decodes and parses the table, and createLevelsFromXML turns its elements into
 * levels; currentQualityLevels keeps that result behind a mutex shared by all threads.
 * qualityForImageSize joins the two halves: it takes the caller's levels or the kept ones, asks
 * qualityPercentage for the figure and returns the level with the highest minimum reached.
 */
#include "model/printing/LMQualityLevel.h"

#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"

#include <mutex>

namespace {

const QString kTableElement = QStringLiteral("qualitytable");
const QString kTooltipAttribute = QStringLiteral("tooltip");
const QString kColorAttribute = QStringLiteral("color");

// An unknown or empty name ends in an invalid colour, which a level treats as having none. Orange
// is given by its components because Qt has no global colour for it.
QColor colorForName(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("red"))
        return QColor(Qt::red);
    if (lower == QLatin1String("orange"))
        return QColor(255, 128, 0);
    if (lower == QLatin1String("yellow"))
        return QColor(Qt::yellow);
    if (lower == QLatin1String("green"))
        return QColor(Qt::green);
    return {};
}

struct SharedLevels
{
    std::mutex mutex;
    std::optional<QList<LMQualityLevel>> levels;
};

SharedLevels &sharedLevels()
{
    static SharedLevels shared;
    return shared;
}

} // namespace

LMQualityLevel::LMQualityLevel(float minPercentage, const QColor &color, const QString &text)
    : m_minPercentage(minPercentage), m_color(color), m_text(text)
{
}

QList<LMQualityLevel> LMQualityLevel::currentQualityLevels()
{
    SharedLevels &shared = sharedLevels();
    // Held through the file read, so threads arriving together cause one read while the others
    // wait. The mutex is not recursive: nothing called below may ask for the current levels again.
    std::lock_guard lock(shared.mutex);
    if (!shared.levels) {
        // A failed read is stored as an empty list, which still counts as loaded, so the file is
        // not tried again until resetForTests.
        shared.levels = loadLevelsFromFile(LMFileFormats::qualityLevelsFilePath()).value_or(QList<LMQualityLevel>());
        if (shared.levels->isEmpty())
            LMLogWarn("No print quality levels: every quality question answers none");
    }
    return *shared.levels;
}

void LMQualityLevel::resetForTests()
{
    SharedLevels &shared = sharedLevels();
    std::lock_guard lock(shared.mutex);
    shared.levels.reset();
}

// The weaker axis decides. A 2000 × 3000 picture on a 150 × 100 mm print at 10 dots per millimetre
// gives min(13.3, 30) and so about 133 %; with rotation allowed the print becomes 100 × 150, both
// axes give 20 and the result is 200 %.
std::optional<float> LMQualityLevel::qualityPercentage(const QSizeF &imageSize, const QSizeF &printSizeInMillimeter,
                                                      float printResolution, bool allowsRotation)
{
    // A format whose lab data have not come yet has no size or resolution:
    // dividing by it would rate every picture as perfect.
    if (printSizeInMillimeter.width() <= 0 || printSizeInMillimeter.height() <= 0 || printResolution <= 0)
        return std::nullopt;
    // 2. Turn the print to fit the picture where allowed.
    QSizeF print = printSizeInMillimeter;
    // Both comparisons are strict, so a square print is neither landscape nor portrait and is left
    // unturned, as is the print for a square picture.
    const bool printLandscape = print.width() > print.height();
    const bool printPortrait = print.height() > print.width();
    if (allowsRotation
        && ((printLandscape && imageSize.height() > imageSize.width())
            || (printPortrait && imageSize.width() > imageSize.height())))
        print.transpose();
    // 3. Compare the resolution with the one asked for.
    const float perMillimeter = std::min(float(imageSize.width()) / float(print.width()),
                                         float(imageSize.height()) / float(print.height()));
    return perMillimeter / printResolution * 100.0f;
}

std::optional<LMQualityLevel> LMQualityLevel::qualityForImageSize(const QSizeF &imageSize,
                                                                  const QSizeF &printSizeInMillimeter,
                                                                  float printResolution,
                                                                  const std::optional<QList<LMQualityLevel>> &levels,
                                                                  bool allowsRotation)
{
    // 1. Work out the percentage.
    const QList<LMQualityLevel> candidates = levels ? *levels : currentQualityLevels();
    const std::optional<float> percentage =
        qualityPercentage(imageSize, printSizeInMillimeter, printResolution, allowsRotation);
    if (!percentage)
        return std::nullopt;
    // 4. The first of equal minimums wins.
    std::optional<LMQualityLevel> best;
    // The list may be in any order, since the highest minimum reached is kept: with minimums 0, 50
    // and 100, a picture at 80 % gets the level of 50.
    for (const LMQualityLevel &level : candidates) {
        if (level.minPercentage() <= *percentage && (!best || level.minPercentage() > best->minPercentage()))
            best = level;
    }
    return best;
}

std::optional<QList<LMQualityLevel>> LMQualityLevel::loadLevelsFromFile(const QString &path)
{
    const QByteArray data = cryptography::dataWithContentsOfEncryptedPrivateFile(path);
    const XMLTreePtr document = data.isEmpty() ? nullptr : XMLTree::treeWithData(data);
    const XMLTreePtr table = document ? document->childNamed(kTableElement) : nullptr;
    if (!table) {
        LMLogError("Could not read the quality levels file %@", path);
        return std::nullopt;
    }
    return createLevelsFromXML(*table);
}

QList<LMQualityLevel> LMQualityLevel::createLevelsFromXML(const XMLTree &table)
{
    QList<LMQualityLevel> levels;
    for (const XMLTreePtr &child : table.children()) {
        // Skips nodes that are not elements, such as the text between them, which would otherwise
        // become levels with a minimum of 0.
        if (child->type() != XMLTree::Element)
            continue;
        // The minimum is the element's text; toFloat answers 0 for text that is not a number.
        levels.append(LMQualityLevel(child->description().trimmed().toFloat(),
                                     colorForName(child->attributeNamed(kColorAttribute)),
                                     child->attributeNamed(kTooltipAttribute)));
    }
    return levels;
}
