#pragma once

#include "documents/BRBookManagerDelegate.h"

class AppController;

// The application's answers to the book file manager's questions, registered
// for as long as the application controller lives. Main thread.
class AppBookQuestions : public BRBookManagerDelegate
{
public:
    explicit AppBookQuestions(AppController &app);
    ~AppBookQuestions() override;

    bool fontIsAvailableForTextElement(const QString &fontName, double fontSize) override;
    std::optional<QMap<QString, QFont>> fontsForUnavailablePhotobookFontNames(const QStringList &names) override;
    bool proceedToLoadPrintReadyPhotobook() override;

private:
    AppController &m_app;
};
