#pragma once

#include "preferences/LMPreferencePane.h"

class LMButtonsView;
class LMProvidersArrayController;

// The picture sources the browser shows, one check box each.
class LMSourcesPane : public LMPreferencePane
{
    Q_OBJECT
public:
    explicit LMSourcesPane(QWidget *parent = nullptr);

    // Fills the check boxes from the stored sources; a click stores them again.
    void bindProviders();
    LMProvidersArrayController *providersController() const { return m_providersController; }
    LMButtonsView *providersView() const { return m_providersView; }

private:
    void providersSelectionEnabledChanged();

    LMProvidersArrayController *m_providersController = nullptr;
    LMButtonsView *m_providersView = nullptr;
};
