#pragma once

#include <fstream>
#include <string>

// The benchmarks' memory figures, read from /proc.
namespace peakmemory {

// Peak resident memory in kB, reset by resetPeakRSS().
inline long peakRSSkB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

inline void resetPeakRSS()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

} // namespace peakmemory
