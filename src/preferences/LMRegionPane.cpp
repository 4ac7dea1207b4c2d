#include "preferences/LMRegionPane.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "core/LMLocale.h"
#include "core/LMRestart.h"

namespace {
// The first item whose entry matches; -1 for none.
int indexOfItem(const QComboBox *popUp, const std::function<bool(const QVariantMap &)> &matches)
{
    for (int index = 0; index < popUp->count(); ++index)
        if (matches(popUp->itemData(index).toMap()))
            return index;
    return -1;
}
} // namespace

LMRegionPane::LMRegionPane(QWidget *parent)
    : LMPreferencePane(parent), m_localeCountry(new QComboBox(this)), m_localeLanguage(new QComboBox(this))
{
    // setupRegion() fills the pop-ups from the edition's languages.
    m_localeCountry->setObjectName(QStringLiteral("localeCountry"));
    m_localeLanguage->setObjectName(QStringLiteral("localeLanguage"));
    for (QComboBox *popUp : {m_localeCountry, m_localeLanguage}) {
        popUp->setMinimumWidth(240);
        popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    // A pop-up item runs the action of the menu item it shows.
    const auto runItem = [](const QPointer<QMenu> &menu, int index) {
        if (QAction *item = menu ? menu->actions().value(index) : nullptr)
            item->trigger();
    };
    connect(m_localeCountry, &QComboBox::activated, this,
            [this, runItem](int index) { runItem(m_countriesMenu, index); });
    connect(m_localeLanguage, &QComboBox::activated, this,
            [this, runItem](int index) { runItem(m_languagesMenu, index); });
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(LMLocalizedString(QStringLiteral("Country:")), m_localeCountry);
    form->addRow(LMLocalizedString(QStringLiteral("Language:")), m_localeLanguage);
    auto *layout = new QVBoxLayout(this);
    const QString text =
        QStringLiteral("The country and language of the program. A change takes effect when the program starts again.");
    layout->addWidget(note(LMLocalizedString(text)));
    layout->addSpacing(4);
    layout->addLayout(form);
    layout->addStretch();
}

QMenu *LMRegionPane::languagesMenu(const QVariantMap &country)
{
    return LMLocale::sharedLocale()->languageMenuForCountry(
        country, this, [this](const QVariantMap &language) { selectLanguageAction(language); }, m_localeLanguage);
}

void LMRegionPane::setupRegion()
{
    // 1. Fill the country menu.
    showMenuInPopUp(m_localeCountry, m_countriesMenu,
                    LMLocale::sharedLocale()->countriesMenu(
                        this, [this](const QVariantMap &country) { selectCountryAction(country); }, m_localeCountry));
    // 2. Find the current country and language.
    const QLocale current = LMLocale::sharedLocale()->currentLocale();
    LMLogDebug("current country: %@ language: %@", current.nativeTerritoryName(), current.nativeLanguageName());
    // 3. Matched by code: a country has a name in each of its languages, its item shows one of them.
    const QString countryCode = QLocale::territoryToCode(current.territory());
    const int country = indexOfItem(m_localeCountry, [&](const QVariantMap &entry) {
        return entry.value(LMLocale::CountryCodeKey).toString() == countryCode;
    });
    m_localeCountry->setCurrentIndex(std::max(country, 0));
    // 4. The chosen entry itself, else the locale's language.
    const QVariantMap selectedCountry = m_localeCountry->currentData().toMap();
    showMenuInPopUp(m_localeLanguage, m_languagesMenu, languagesMenu(selectedCountry));
    int language = indexOfItem(m_localeLanguage, [&](const QVariantMap &item) {
        return item.value(LMLocale::UserInfoKey).toMap().value(LMLocale::LocaleIDKey).toString() == current.name();
    });
    if (language < 0) {
        const QString languageCode = QLocale::languageToCode(current.language());
        language = indexOfItem(m_localeLanguage, [&](const QVariantMap &item) {
            return item.value(LMLocale::LanguageCodeKey).toString() == languageCode;
        });
    }
    m_localeLanguage->setCurrentIndex(std::max(language, 0));
}

void LMRegionPane::showMenuInPopUp(QComboBox *popUp, QPointer<QMenu> &current, QMenu *menu)
{
    // The old menu may be the one whose item is being handled.
    if (current)
        current->deleteLater();
    current = menu;
    popUp->clear();
    for (QAction *item : menu->actions())
        popUp->addItem(item->text(), item->data());
    popUp->setCurrentIndex(popUp->count() > 0 ? 0 : -1);
}

void LMRegionPane::selectCountryAction(const QVariantMap &country)
{
    LMLogDebug("selectCountryAction: %@", QVariant(country));
    showMenuInPopUp(m_localeLanguage, m_languagesMenu, languagesMenu(country));
}

void LMRegionPane::selectLanguageAction(const QVariantMap &language)
{
    LMLogDebug("selectLanguageAction: %@", QVariant(language));
}

void LMRegionPane::checkSelectedRegion()
{
    // 1. One language gives no choice.
    if (LMLocale::sharedLocale()->bundleLocaleInfo().size() < 2)
        return;
    // 2. Switch to the chosen language and say so.
    const QVariantMap language = m_localeLanguage->currentData().toMap();
    if (language.isEmpty() || !LMLocale::sharedLocale()->configureLanguage(language))
        return;
    LMRunAlertPanel(LMLocalizedString(QStringLiteral("Selected country and language changed.")),
                    QStringLiteral("In order to take effect the program has to be restarted."),
                    LMLocalizedString(QStringLiteral("Restart")), QString());
    // The program ends through its event loop, and joins the exchange that
    // closes the lab session before it does.
    LMRestart::restartClient();
}
