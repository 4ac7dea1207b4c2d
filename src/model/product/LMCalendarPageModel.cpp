#include "model/product/LMCalendarPageModel.h"

#include <QLocale>

#include "core/LMLocale.h"
#include "helpers/LMLocalizedString.h"
#include "model/product/BRProduct.h"

namespace {
const QString kCalendarYearKey = QStringLiteral("calyear");
const QString kCalendarMonthKey = QStringLiteral("calmonth");
const QString kTitleKey = QStringLiteral("Title");
constexpr int kMonths = 12;
} // namespace

QDate LMCalendarPageModel::monthOfPage(int index) const
{
    const BRProductPtr calendar = product();
    const QString yearText = calendar ? calendar->attribute(kCalendarYearKey) : QString();
    const int firstMonth = calendar ? calendar->attribute(kCalendarMonthKey).toInt() : 0;
    // 2.
    const int k = index + firstMonth - 1;
    // 3. The non-negative remainder: a negative first month still names a month.
    int month = ((k % kMonths) + kMonths) % kMonths;
    if (month == 0)
        month = kMonths;
    // 4.
    int year = yearText.isEmpty() ? QDate::currentDate().year() : yearText.toInt();
    if (k > kMonths)
        ++year;
    // 5.
    return QDate(year, month, 1);
}

QString LMCalendarPageModel::titleForPage(int index) const
{
    // 1.
    if (index == 0)
        return LMLocalizedString(kTitleKey);
    // 6. The month's own name ("Mai", not "Mais"), in the interface's
    // language: the system's locale may speak another (or none, under C).
    const QDate month = monthOfPage(index);
    const QLocale locale = LMLocale::sharedLocale()->interfaceLocale();
    const QString name = locale.standaloneMonthName(month.month(), QLocale::LongFormat);
    return month.month() == 1 ? QStringLiteral("%1 %2").arg(name).arg(month.year()) : name;
}
