#pragma once

struct LMMediaFunctions;

namespace lmmedia {
// The camera and sound module, loaded on the first call and kept for the run;
// null (the failure logged once) when it cannot be loaded. Any thread.
const LMMediaFunctions *functions();
} // namespace lmmedia
