#pragma once

#include "preferences/LMPreferencePane.h"

// The picture browser's look and the start-up windows.
class LMAppearancePane : public LMPreferencePane
{
    Q_OBJECT
public:
    explicit LMAppearancePane(QWidget *parent = nullptr);
};
