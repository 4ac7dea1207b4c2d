#pragma once

#include <QFont>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The questions the book file manager asks the application while a book
// loads: whether a label's font is there, which fonts replace missing ones,
// whether a book reduced for ordering may be opened. The application
// registers the answers at start-up; the manager hands each question to the
// main thread and waits there. An operation left as it is answers as if the
// application did not know it: every font is there, nothing replaces a
// missing font, a print-ready book is opened.
class BRBookManagerDelegate
{
public:
    virtual ~BRBookManagerDelegate() = default;

    static BRBookManagerDelegate *shared();
    // Registers the delegate used from now on; null unregisters. Not owned.
    static void setShared(BRBookManagerDelegate *delegate);

    virtual bool fontIsAvailableForTextElement(const QString &fontName, double fontSize);
    // Font name -> its replacement; nothing when the user gave none.
    virtual std::optional<QMap<QString, QFont>> fontsForUnavailablePhotobookFontNames(const QStringList &names);
    virtual bool proceedToLoadPrintReadyPhotobook();
};
