#pragma once

#include <QString>
#include <QVariantList>

// One alert as it will be shown: texts final, details classified.
struct LMAlert
{
    enum class Details { None, Table, Text };

    QString title;
    QString message; // shown as plain text, short list already in place
    QString defaultButton;
    QString alternateButton; // empty: no such button
    QString otherButton;     // empty: no such button
    Details details = Details::None;
    QVariantList tableItems; // Details::Table: one row each
    QString detailText;      // Details::Text
};

enum class LMAlertButton { Default, Alternate, Other };

// Shows alerts modally. The application uses LMAlertPanelPresenter; tests
// register a scripted one. Main thread only.
class LMAlertPresenter
{
public:
    virtual ~LMAlertPresenter() = default;

    static LMAlertPresenter *shared();
    // Registers the presenter used from now on; null restores the dialog. Not owned.
    static void setShared(LMAlertPresenter *presenter);

    // Runs the alert until a button ends it.
    virtual LMAlertButton run(const LMAlert &alert) = 0;
};

// The real presenter: runs an LMAlertPanel modally over the active window.
class LMAlertPanelPresenter : public LMAlertPresenter
{
public:
    LMAlertButton run(const LMAlert &alert) override;
};
