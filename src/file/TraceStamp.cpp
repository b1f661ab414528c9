// The time stamp the pre-scan keeps for the first and last traces.
#include "file/SegyFileIn.h"

double CSegyFileIn::TraceStamp(const SegyHeaderType& h) {
    // Year*1e9 + DayOfYear*1e6 + Hour*1e4 + Minute*100 + Second (bytes
    // 157-166). Each field is a signed 16-bit number; the sum is exact in a
    // double (year 32767 gives about 3.3e13, far below 2^53).
    return static_cast<double>(h.Year) * 1000000000.0 + static_cast<double>(h.DayOfYear) * 1000000.0 +
           static_cast<double>(h.Hour) * 10000.0 + static_cast<double>(h.Minute) * 100.0 +
           static_cast<double>(h.Second);
}
