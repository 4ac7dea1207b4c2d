#pragma once

#include <QPointer>
#include <QVariantMap>

#include "preferences/LMPreferencePane.h"

class QComboBox;
class QMenu;

// The country and language of the program's interface, chosen from the
// edition's languages; a change takes effect with the next start.
class LMRegionPane : public LMPreferencePane
{
    Q_OBJECT
public:
    explicit LMRegionPane(QWidget *parent = nullptr);

    // Fills the country and language pop-ups and selects the current choice.
    void setupRegion();
    // Applies a changed choice; a change offers the restart.
    void checkSelectedRegion();
    void selectCountryAction(const QVariantMap &country);
    void selectLanguageAction(const QVariantMap &language);
    QComboBox *localeCountryMenu() const { return m_localeCountry; }
    QComboBox *localeLanguageMenu() const { return m_localeLanguage; }

private:
    void showMenuInPopUp(QComboBox *popUp, QPointer<QMenu> &current, QMenu *menu);
    QMenu *languagesMenu(const QVariantMap &country);

    QComboBox *m_localeCountry = nullptr;
    QComboBox *m_localeLanguage = nullptr;
    // The menus the pop-ups show; each belongs to its pop-up.
    QPointer<QMenu> m_countriesMenu;
    QPointer<QMenu> m_languagesMenu;
};
