#pragma once

#include "preferences/LMPreferencePane.h"

class QCheckBox;
class QComboBox;

// Whether and how often the program looks for a newer version.
class LMUpdatePane : public LMPreferencePane
{
    Q_OBJECT
public:
    // The update interval tag that means never.
    static constexpr int UpdateIntervalNever = 3;

    explicit LMUpdatePane(QWidget *parent = nullptr);

    // Shows the stored interval.
    void loadInterval();
    // Stores the interval the controls show.
    void updateIntervalChanged();
    QCheckBox *checkForUpdatesBox() const { return m_checkForUpdates; }
    QComboBox *updateIntervalMenu() const { return m_updateInterval; }

private:
    QCheckBox *m_checkForUpdates = nullptr;
    QComboBox *m_updateInterval = nullptr;
};
