#pragma once

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class XMLTree;

// One print quality level: the lowest percentage of the print resolution a
// picture must reach for it, with the badge colour and tooltip the prints
// screen shows. Kept apart from the cutter and the views so that any layer
// above can rate pictures cheaply. Any thread.
class LMQualityLevel
{
public:
    LMQualityLevel() = default;
    // An invalid colour means the level has none.
    LMQualityLevel(float minPercentage, const QColor &color, const QString &text);

    float minPercentage() const { return m_minPercentage; }
    QColor color() const { return m_color; }
    QString text() const { return m_text; }
    bool operator==(const LMQualityLevel &other) const = default;

    // The levels of the edition's "quality.xml", read on first use and kept
    // for the run; empty when the file cannot be read.
    static QList<LMQualityLevel> currentQualityLevels();
    // The level a picture of imageSize pixels reaches on a print of
    // printSizeInMillimeter at printResolution dots per millimetre; levels
    // empty means currentQualityLevels(). None when no level's minimum is
    // reached, and none for a print without size or resolution.
    static std::optional<LMQualityLevel> qualityForImageSize(const QSizeF &imageSize, const QSizeF &printSizeInMillimeter,
                                                             float printResolution,
                                                             const std::optional<QList<LMQualityLevel>> &levels = std::nullopt,
                                                             bool allowsRotation = false);
    // The percentage of the print resolution the picture reaches (100: exactly
    // the resolution); none for a print without size or resolution.
    static std::optional<float> qualityPercentage(const QSizeF &imageSize, const QSizeF &printSizeInMillimeter,
                                                  float printResolution, bool allowsRotation);

    // The reader: the levels of a "quality.xml" file (scrambled or plain);
    // none when it cannot be read or parsed.
    static std::optional<QList<LMQualityLevel>> loadLevelsFromFile(const QString &path);
    // One level per child element of a "qualitytable" element, in file order.
    static QList<LMQualityLevel> createLevelsFromXML(const XMLTree &table);
    // Tests switch editions: the next currentQualityLevels() reads again.
    static void resetForTests();

private:
    float m_minPercentage = 0;
    QColor m_color;
    QString m_text;
};
