#pragma once

#include "app/AppServices.h"

// The application's services with no picture work, no web browser and the
// agreement taken as accepted: for tests that only look at the windows.
class QuietServices : public AppServices
{
public:
    void setUseCountFilters(const QStringList &) override {}
    void clearPreviewQueue() override {}
    void openUrl(const QUrl &) override {}
    bool runAgreement(QDialog *) override { return true; }
};
