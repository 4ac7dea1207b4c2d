#pragma once

#include "model/product/LMPageModel.h"

#include <QDate>

#include <utility>

// A calendar's pages: the title page, then one page per month from the
// calendar's first month ("calmonth") and year ("calyear"). Main thread.
class LMCalendarPageModel : public LMPageModel
{
public:
    // "Title" for page 0; the month name for the others, with the year for January.
    QString titleForPage(int index) const override;
    // The first day of the month that page index (from 1) shows; today's
    // year stands in for a missing "calyear".
    QDate monthOfPage(int index) const;
    // The month and year a calendar product begins with, as the lab is told:
    // from the first product up whose "id" holds them joined by "-" (month
    // first), else from its "calmonth" and "calyear", as its month titles
    // read them. Both empty when neither is there.
    static std::pair<QString, QString> startOfCalendar(const BRProductPtr &product);
};
