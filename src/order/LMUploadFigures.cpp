#include "order/LMUploadFigures.h"

#include <algorithm>
#include <cmath>

#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"

std::optional<LMUploadFigures> LMUploadFigures::figures(double start, double now, qint64 bytes, double percent)
{
    const double elapsed = now - start;
    if (!(elapsed > 0) || !(percent > 0))
        return std::nullopt;
    LMUploadFigures figures;
    figures.elapsed = elapsed;
    figures.remaining = std::max(0.0, elapsed / std::min(percent, 100.0) * 100.0 - elapsed);
    figures.rate = qint64(std::floor(double(bytes) / elapsed));
    return figures;
}

namespace {
// Whole seconds, at least one: a fraction of one left reads "1 second",
// never "0 second" while the transfer still runs.
QString remainingDescription(double remaining)
{
    return extensions::timeDescription(std::max(1.0, std::round(remaining)));
}
} // namespace

QString LMUploadFigures::text() const
{
    // The rate and the time left apart: run together, the time's label read
    // as the end of the rate.
    return LMLocalizedString(QStringLiteral("%@/s – %@: %@"), extensions::byteDescription(double(rate)),
                             LMLocalizedString(QStringLiteral("remainingTime")), remainingDescription(remaining));
}

QString LMUploadFigures::logLine(qint64 bytes, double percent) const
{
    const QString figures = QStringLiteral("%1/s %2: %3")
                                .arg(extensions::byteDescription(double(rate)),
                                     LMLocalizedString(QStringLiteral("remainingTime")), remainingDescription(remaining));
    return QStringLiteral("%1% - %2 running, %3 transfered, %4")
        .arg(extensions::shortFloatFormatter().stringFromNumber(percent), extensions::timeDescription(elapsed),
             extensions::byteDescription(double(bytes)), figures);
}
