#pragma once

#include <QString>
#include <QVariant>

#include "helpers/LMAlertPresenter.h"

// Return values of LMRunAlertPanel.
enum LMAlertReturn : int { LMAlertDefaultReturn = 1, LMAlertAlternateReturn = 0, LMAlertOtherReturn = -1 };

// Shows a modal alert and answers which button ended it. Title and button
// titles are shown as given (an empty title: no such button). The message is
// looked up in the localized strings; its one "%@" takes the short list of
// details, no other "%" sequence is interpreted. Details is a list (up to
// three items go into the message, more into a table) or one text (a text
// area); an Error item shows its title and detail.
// From a worker thread the alert is queued to the main thread and the caller
// waits for the answer.
int LMRunAlertPanel(const QString &title, const QString &message, const QString &defaultButton,
                    const QString &alternateButton = {}, const QString &otherButton = {},
                    const QVariant &details = {});

// The alert LMRunAlertPanel shows for these arguments. Any thread.
LMAlert LMAlertForPanel(const QString &title, const QString &message, const QString &defaultButton,
                        const QString &alternateButton, const QString &otherButton, const QVariant &details);
