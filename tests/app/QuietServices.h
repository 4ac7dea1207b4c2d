#pragma once

#include <functional>

#include "app/AppServices.h"

// The application's services with no picture work, no web browser (a test
// may stand in for it) and the agreement taken as accepted: for tests that
// only look at the windows.
class QuietServices : public AppServices
{
public:
    void setUseCountFilters(const QStringList &) override {}
    void clearPreviewQueue() override {}
    void openUrl(const QUrl &url) override
    {
        if (browser)
            browser(url);
    }
    bool runAgreement(QDialog *) override { return true; }

    std::function<void(const QUrl &)> browser;
};
