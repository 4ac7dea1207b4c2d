/*
 * Passes the book manager's questions straight on to the application controller, which must
 * outlive this object because only a reference is kept.
 */
#include "app/AppBookQuestions.h"

#include "app/AppController.h"

AppBookQuestions::AppBookQuestions(AppController &app) : m_app(app)
{
    BRBookManagerDelegate::setShared(this);
}

AppBookQuestions::~AppBookQuestions()
{
    // Clears the registration only if it is still ours, so a later delegate keeps its place.
    if (BRBookManagerDelegate::shared() == this)
        BRBookManagerDelegate::setShared(nullptr);
}

bool AppBookQuestions::fontIsAvailableForTextElement(const QString &fontName, double fontSize)
{
    return m_app.fontIsAvailableForTextElement(fontName, fontSize);
}

std::optional<QMap<QString, QFont>> AppBookQuestions::fontsForUnavailablePhotobookFontNames(const QStringList &names)
{
    return m_app.fontsForUnavailablePhotobookFontNames(names);
}

bool AppBookQuestions::proceedToLoadPrintReadyPhotobook()
{
    return m_app.proceedToLoadPrintReadyPhotobook();
}
