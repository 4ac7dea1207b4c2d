/*
 * Builds a modal alert from a title, a message key and optional details, runs it and turns the
 * clicked button into an integer. LMAlertForPanel only assembles the value, while LMRunAlertPanel
 * passes that value to the shared presenter on the main thread. Details take one of three routes:
 * a few items go into the message, a longer list goes into a table, and a single text gets an area
 * of its own.
 */
#include "helpers/LMRunAlertPanel.h"

#include <QStringList>

#include "helpers/LMConfiguration.h"
#include "helpers/LMErrorTableController.h"
#include "platform/MainThread.h"

namespace {
constexpr qsizetype MaxItemsInMessage = 3;
const QString Placeholder = QStringLiteral("%@");

bool isText(const QVariant &details)
{
    return details.metaType() == QMetaType::fromType<QString>();
}

QVariantList itemsOf(const QVariant &details)
{
    // Unset details and plain text give no items, so neither can reach the list or table route.
    if (!details.isValid() || isText(details) || !details.canConvert<QVariantList>())
        return {};
    return details.toList();
}

// Only the first "%@" is filled: the texts are shown as they are.
QString fillPlaceholder(QString message, const QString &filling)
{
    const qsizetype at = message.indexOf(Placeholder);
    // A message without the placeholder comes back unchanged, so the items of a short list show
    // only where the message has a "%@".
    if (at >= 0)
        message.replace(at, Placeholder.size(), filling);
    return message;
}

QString shortListText(const QVariantList &items)
{
    QString text;
    // Every item brings its own leading line break: "A" and "B" give "\n- A\n- B", and an empty
    // list gives an empty text.
    for (const QVariant &item : items)
        text += QStringLiteral("\n- ") + LMErrorTableController::textForItem(item);
    return text;
}

int returnValue(LMAlertButton button)
{
    switch (button) {
    case LMAlertButton::Default:
        return LMAlertDefaultReturn;
    case LMAlertButton::Alternate:
        return LMAlertAlternateReturn;
    case LMAlertButton::Other:
        return LMAlertOtherReturn;
    }
    // Reached only by a value outside the three enumerators.
    return LMAlertDefaultReturn;
}
} // namespace

LMAlert LMAlertForPanel(const QString &title, const QString &message, const QString &defaultButton,
                        const QString &alternateButton, const QString &otherButton, const QVariant &details)
{
    LMAlert alert;
    alert.title = title;
    alert.defaultButton = defaultButton;
    alert.alternateButton = alternateButton;
    alert.otherButton = otherButton;
    const QString localized = message.isEmpty() ? QString() : LMConfiguration::shared()->localizedString(message);

    // 1. Classify the details.
    const QVariantList items = itemsOf(details);
    // An empty text counts as no details and leaves the kind at None.
    if (isText(details) && !details.toString().isEmpty()) {
        alert.details = LMAlert::Details::Text;
        alert.detailText = details.toString();
    } else if (items.size() > MaxItemsInMessage) {
        alert.details = LMAlert::Details::Table;
        alert.tableItems = items;
    }

    // 2. A short list goes where the message's "%@" stands; 3. otherwise
    // the "%@" disappears and the detail area shows the details.
    if (alert.details == LMAlert::Details::None) {
        // Also runs without details: the list text is then empty and the "%@" just vanishes.
        QString text = fillPlaceholder(localized, shortListText(items));
        // A list that opens the message needs no empty line above it.
        if (localized.startsWith(Placeholder) && text.startsWith(u'\n'))
            text.remove(0, 1);
        alert.message = text;
    } else {
        alert.message = fillPlaceholder(localized, QString());
    }
    return alert;
}

int LMRunAlertPanel(const QString &title, const QString &message, const QString &defaultButton,
                    const QString &alternateButton, const QString &otherButton, const QVariant &details)
{
    const LMAlert alert = LMAlertForPanel(title, message, defaultButton, alternateButton, otherButton, details);
    // 4. Run the alert until a button ends it, on the main thread.
    LMAlertButton clicked = LMAlertButton::Default;
    // The lambda borrows two locals, which works only because the call waits until it has run.
    platform::runOnMainThread([&alert, &clicked] { clicked = LMAlertPresenter::shared()->run(alert); },
                              true);
    return returnValue(clicked);
}
