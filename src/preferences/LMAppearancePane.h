#pragma once

#include "preferences/LMPreferencePane.h"

class QComboBox;
class QSlider;

// The picture browser's look and the start-up windows.
class LMAppearancePane : public LMPreferencePane
{
    Q_OBJECT
public:
    explicit LMAppearancePane(QWidget *parent = nullptr);
    void refresh() override;

private:
    void showBrowserSettings();

    QComboBox *m_grouping = nullptr;
    QSlider *m_background = nullptr;
};
