/*
 * Builds the picture browser's settings and ties each control to a stored preference. Check boxes
 * go through bindCheckBox(), while the grouping list and the background slider write to
 * BRPreferences from their own handlers. showBrowserSettings() carries the other direction, from
 * the store to those two controls, and runs once during construction and again on each refresh().
 * It must not set off a write, or showing a value would change it.
 */
#include "preferences/LMAppearancePane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <QGroupBox>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"

namespace {
// The browser's groupings by their codes; pictures of no grouping show in one group.
constexpr int kAllInOneGroup = 4;
// The code travels as item data, so rows can be reordered or retitled without changing what is
// stored.
const std::pair<const char *, int> kGroupings[] = {{"One Group", 4}, {"Source", 3}, {"Day", 1}, {"Rating", 5}};
// The registered default of the background's percentage of white.
constexpr double kDefaultBackgroundPercent = 16.5;
} // namespace

LMAppearancePane::LMAppearancePane(QWidget *parent) : LMPreferencePane(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *browser = new QGroupBox(LMLocalizedString(QStringLiteral("Picture browser")), this);
    auto *browserLayout = new QVBoxLayout(browser);
    const QList<QPair<const char *, QString>> boxes{
        {"Show captions", BRPrefsImageViewDisplaysCaptions},  {"Show dates", BRPrefsImageViewDisplaysDates},
        {"Show ratings", BRPrefsImageViewDisplaysRatings},    {"Show keywords", BRPrefsImageViewDisplaysKeywords},
        {"Draw shadows", BRPrefsImageViewDrawsShadows},       {"Draw borders", BRPrefsImageViewDrawsBorders},
    };
    for (const auto &[title, key] : boxes) {
        auto *box = new QCheckBox(LMLocalizedString(QString::fromUtf8(title)), browser);
        bindCheckBox(box, key);
        browserLayout->addWidget(box);
    }
    // The grouping is a code and the background a percentage of white: each its own control.
    auto *form = new QFormLayout;
    m_grouping = new QComboBox(browser);
    m_grouping->setObjectName(QStringLiteral("grouping"));
    for (const auto &[title, code] : kGroupings)
        m_grouping->addItem(LMLocalizedString(QString::fromUtf8(title)), code);
    // activated fires on the user's choice and not on setCurrentIndex(), so showBrowserSettings()
    // can select a row without storing it.
    connect(m_grouping, &QComboBox::activated, this, [this](int index) {
        BRPreferences::preferences()->setValue(m_grouping->itemData(index).toInt(), BRPrefsImageViewDrawsGroups);
    });
    form->addRow(LMLocalizedString(QStringLiteral("Group pictures by")), m_grouping);
    m_background = new QSlider(Qt::Horizontal, browser);
    m_background->setObjectName(QStringLiteral("background"));
    // QSlider's own maximum is 99, so without this full white could not be chosen.
    m_background->setRange(0, 100);
    // Unlike the list's activated, valueChanged also fires when code moves the slider; that is why
    // showBrowserSettings() blocks signals.
    connect(m_background, &QSlider::valueChanged, this, [](int percent) {
        BRPreferences::preferences()->setValue(double(percent), BRPrefsImageViewBackgroundColorWhite);
    });
    form->addRow(LMLocalizedString(QStringLiteral("Background brightness")), m_background);
    browserLayout->addLayout(form);
    // Both controls must exist by now, as this call uses them unchecked.
    showBrowserSettings();
    layout->addWidget(browser);
    for (const auto &[title, key] : QList<QPair<const char *, QString>>{
             {"Show the information window at start", BRPrefsShowInfoWindowAtStart},
             {"Warn when a photo library is missing", BRPrefsWarnMissingLibrary}}) {
        auto *box = new QCheckBox(LMLocalizedString(QString::fromUtf8(title)), this);
        bindCheckBox(box, key);
        layout->addWidget(box);
    }
    layout->addStretch();
}

void LMAppearancePane::refresh()
{
    LMPreferencePane::refresh();
    showBrowserSettings();
}

void LMAppearancePane::showBrowserSettings()
{
    // Older Preferences windows stored switches under both keys: they read as the defaults.
    const QVariant grouping = BRPreferences::preferences()->keyValue(BRPrefsImageViewDrawsGroups);
    // A stored true would read as 1 and select Day, so a switch is sorted out by its type first. A
    // missing value reads as 0, which no row carries, and also falls to One Group.
    const int index = grouping.typeId() == QMetaType::Bool ? -1 : m_grouping->findData(grouping.toInt());
    m_grouping->setCurrentIndex(index < 0 ? m_grouping->findData(kAllInOneGroup) : index);
    const QVariant background = BRPreferences::preferences()->keyValue(BRPrefsImageViewBackgroundColorWhite);
    bool ok = false;
    const double percent = background.typeId() == QMetaType::Bool ? kDefaultBackgroundPercent : background.toDouble(&ok);
    // Without the blocker, showing the default 16.5 would put the slider at 17 and write 17 back
    // over the finer value.
    const QSignalBlocker blocker(m_background);
    m_background->setValue(int(std::lround(ok || background.typeId() == QMetaType::Bool ? percent : kDefaultBackgroundPercent)));
}
