#pragma once

#include "preferences/LMPreferencePane.h"

// The log level and the log file (shown with the debug setting).
class LMDebugPane : public LMPreferencePane
{
    Q_OBJECT
public:
    explicit LMDebugPane(QWidget *parent = nullptr);
};
