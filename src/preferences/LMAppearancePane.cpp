#include "preferences/LMAppearancePane.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "core/BRPrefsKeys.h"

LMAppearancePane::LMAppearancePane(QWidget *parent) : LMPreferencePane(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *browser = new QGroupBox(LMLocalizedString(QStringLiteral("Picture browser")), this);
    auto *browserLayout = new QVBoxLayout(browser);
    const QList<QPair<const char *, QString>> boxes{
        {"Show captions", BRPrefsImageViewDisplaysCaptions},  {"Show dates", BRPrefsImageViewDisplaysDates},
        {"Show ratings", BRPrefsImageViewDisplaysRatings},    {"Show keywords", BRPrefsImageViewDisplaysKeywords},
        {"Draw shadows", BRPrefsImageViewDrawsShadows},       {"Draw borders", BRPrefsImageViewDrawsBorders},
        {"Group pictures", BRPrefsImageViewDrawsGroups},      {"White background", BRPrefsImageViewBackgroundColorWhite}};
    for (const auto &[title, key] : boxes) {
        auto *box = new QCheckBox(LMLocalizedString(QString::fromUtf8(title)), browser);
        bindCheckBox(box, key);
        browserLayout->addWidget(box);
    }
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
