// SPDX-License-Identifier: GPL-3.0-or-later
// What a trace's header says about where it was recorded, and its peak, for
// a readout that follows the pointer along a chart: the field record
// (FFID, trace header bytes 9-12), the channel (the trace number within
// the field record, 13-16), and the source X and Y (73-76, 77-80) as stored
// in the input, with their scalar (71-72) applied: a positive scalar
// multiplies, a negative one divides by its magnitude, 0 is 1. No
// navigation repair is applied: this is what the file holds.
//
// The reader keeps the file open between looks, so that a pointer moving
// along the line reads one trace each time; a file of traces of one length
// is read by position, any other walked in file order (forward from the
// last trace read, from the start when the pointer goes back).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CSegyFileIn;
class CSegyTrace;

namespace sondrel {

struct TraceFacts {
    int64_t index = 0;       // from 0, as the chart counts
    int32_t fieldRecord = 0; // bytes 9-12
    int32_t channel = 0;     // bytes 13-16
    int16_t scalar = 0;      // bytes 71-72
    int32_t sourceXStored = 0;
    int32_t sourceYStored = 0;
    double sourceX = 0.0; // with the scalar applied
    double sourceY = 0.0;
    double peak = 0.0; // the largest sample magnitude, as the run measures it
};

// A coordinate with its SEG-Y scalar applied.
double Scaled(int32_t stored, int16_t scalar);

class TraceFactsReader {
public:
    TraceFactsReader();
    ~TraceFactsReader();
    TraceFactsReader(const TraceFactsReader&) = delete;
    TraceFactsReader& operator=(const TraceFactsReader&) = delete;

    // Opens `input` as the run would; false with Error() when it cannot be.
    bool Open(const std::string& input);
    const std::string& Path() const { return path; }
    const std::string& Error() const { return error; }
    // Trace `index` (from 0); false, with Error(), past the last trace or on
    // a read error.
    bool Read(int64_t index, TraceFacts& facts);

private:
    std::unique_ptr<CSegyFileIn> in;
    std::unique_ptr<CSegyTrace> trace;
    std::string path;
    std::string error;
    int64_t next = 0; // the trace a read in file order gives next
};

} // namespace sondrel
