#pragma once

#include <functional>

#include "app/AppServices.h"

// The application's services with no picture work, no web browser (a test
// may stand in for it), the agreement taken as accepted and the open and save
// panels cancelled at once (their titles noted) unless a test gives their
// answers: for tests that only look at the windows. A real modal panel on the
// offscreen screen waits for a click that never comes, and the test would
// stall to its time limit unexplained.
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
    std::optional<QString> runOpenPanel(QWidget *, const QString &title, const QStringList &) override
    {
        if (openAnswer)
            return openAnswer;
        cancelledPanels << title;
        return std::nullopt;
    }
    std::optional<QString> runSavePanel(QWidget *, const QString &title, const QString &, int *) override
    {
        if (saveAnswer)
            return saveAnswer;
        cancelledPanels << title;
        return std::nullopt;
    }

    std::function<void(const QUrl &)> browser;
    QStringList cancelledPanels;
    // The paths a test has the panels answer with, as a customer picks them.
    std::optional<QString> openAnswer, saveAnswer;
};
