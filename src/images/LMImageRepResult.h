#pragma once

#include <QImage>

// What a converter answers for one preview request.
struct LMImageRepResult
{
    QImage rep;              // null when nothing could be made
    bool retryLater = false; // the converter is still fetching: queue the request again
};
