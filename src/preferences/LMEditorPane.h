#pragma once

#include "preferences/LMPreferencePane.h"

// Automatic saving of photo books (shown when the catalogue has them).
class LMEditorPane : public LMPreferencePane
{
    Q_OBJECT
public:
    explicit LMEditorPane(QWidget *parent = nullptr);
};
