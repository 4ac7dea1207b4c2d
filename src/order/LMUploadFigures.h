#pragma once

#include <QString>

#include <optional>

// The figures shown under the upload's progress bar: how long it has run,
// how long it still needs and how fast it goes, from two progress reports.
class LMUploadFigures
{
public:
    double elapsed = 0;   // seconds
    double remaining = 0; // seconds
    qint64 rate = 0;      // bytes a second

    // start and now in seconds; bytes sent so far, percent 0 to 100. None
    // while nothing can be said: no time has passed, or no percent yet (a
    // rate over zero seconds or a time left from 0 % would be nonsense).
    static std::optional<LMUploadFigures> figures(double start, double now, qint64 bytes, double percent);

    // "1 MB/s – Time remaining: 1 second", localized: the page's line.
    QString text() const;
    // The log line: percent, elapsed time, amount, rate and time left.
    QString logLine(qint64 bytes, double percent) const;
};
