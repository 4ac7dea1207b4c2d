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

namespace {
int yearOf(const BRProductPtr &calendar)
{
    const QString yearText = calendar ? calendar->attribute(kCalendarYearKey) : QString();
    return yearText.isEmpty() ? QDate::currentDate().year() : yearText.toInt();
}
} // namespace

std::pair<QString, QString> LMCalendarPageModel::startOfCalendar(const BRProductPtr &product)
{
    for (BRProductPtr node = product; node; node = node->parent()) {
        const QStringList parts = node->productID().split(u'-');
        if (parts.size() == 2)
            return {parts.at(0), parts.at(1)};
    }
    if (!product || product->attribute(kCalendarMonthKey).isEmpty())
        return {};
    return {QString::number(product->attribute(kCalendarMonthKey).toInt()), QString::number(yearOf(product))};
}

QDate LMCalendarPageModel::monthOfPage(int index) const
{
    const BRProductPtr calendar = product();
    const int firstMonth = calendar ? calendar->attribute(kCalendarMonthKey).toInt() : 0;
    // 2. Count the month from the first.
    const int k = index + firstMonth - 1;
    // 3. The non-negative remainder: a negative first month still names a month.
    int month = ((k % kMonths) + kMonths) % kMonths;
    if (month == 0)
        month = kMonths;
    // 4. Roll over into the next year.
    int year = yearOf(calendar);
    if (k > kMonths)
        ++year;
    // 5. Hand back the first of the month.
    return QDate(year, month, 1);
}

QString LMCalendarPageModel::titleForPage(int index) const
{
    // 1. The first page is the title.
    if (index == 0)
        return LMLocalizedString(kTitleKey);
    // 6. The month's own name ("Mai", not "Mais"), in the interface's
    // language: the system's locale may speak another (or none, under C).
    const QDate month = monthOfPage(index);
    const QLocale locale = LMLocale::sharedLocale()->interfaceLocale();
    const QString name = locale.standaloneMonthName(month.month(), QLocale::LongFormat);
    return month.month() == 1 ? QStringLiteral("%1 %2").arg(name).arg(month.year()) : name;
}
