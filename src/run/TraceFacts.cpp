// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TraceFacts.h"

#include <limits>

#include "file/SegyFileIn.h"
#include "trace/SegyTrace.h"

namespace sondrel {

// A positive scalar multiplies, a negative one divides by its magnitude, and zero leaves the value
// as stored. For example, stored 123456 with scalar -100 gives 1234.56, and with scalar 10 gives
// 1234560.
double Scaled(int32_t stored, int16_t scalar) {
    if (scalar > 0) return static_cast<double>(stored) * scalar;
    if (scalar < 0) return static_cast<double>(stored) / -static_cast<double>(scalar);
    return static_cast<double>(stored);
}

TraceFactsReader::TraceFactsReader() = default;
TraceFactsReader::~TraceFactsReader() = default;

// Opening resets the error and the sequential position. On failure `in` is released, so a later
// Read keeps reporting this open error.
bool TraceFactsReader::Open(const std::string& input) {
    path = input;
    error.clear();
    next = 0;
    in = std::make_unique<CSegyFileIn>();
    if (!in->Open(input.c_str())) {
        error = in->LastError();
        in.reset();
        return false;
    }
    // A single trace buffer, sized to the file's sample count, is reused by every Read.
    trace = std::make_unique<CSegyTrace>(static_cast<int>(in->GetSamples()));
    return true;
}

bool TraceFactsReader::Read(int64_t index, TraceFacts& facts) {
    // The reader takes int32 trace numbers, so larger indexes count as "no such trace". When
    // nothing is open, the open's error is left as it was.
    if (in == nullptr || index < 0 || index > std::numeric_limits<int32_t>::max()) {
        error = in == nullptr ? error : "no such trace";
        return false;
    }
    // Constant-length files are read directly by index. Otherwise traces are read in turn from
    // `next`, rewinding only to go back: after reading trace 5, asking for 3 rewinds and reads 0
    // to 3, while asking for 8 reads 6, 7 and 8.
    if (in->bConstantLength) {
        in->Read(*trace, static_cast<int32_t>(index));
        next = index + 1;
    } else {
        if (index < next) {
            in->Rewind();
            next = 0;
        }
        for (; next <= index && !in->bEOF; ++next) in->Read(*trace, -1);
    }
    // A next that is not index + 1 means the end of the file came before the trace.
    if (in->bEOF || in->bReadError || next != index + 1) {
        error = in->bReadError ? in->LastError() : "no such trace";
        // Read again from the start next time.
        in->Rewind();
        next = 0;
        return false;
    }
    // Coordinates are kept both as stored and as scaled.
    const SegyHeaderType& h = *trace->header;
    facts.index = index;
    facts.fieldRecord = h.FieldRecord;
    facts.channel = h.FieldTrace;
    facts.scalar = h.CoordinateScalar;
    facts.sourceXStored = h.SourceX;
    facts.sourceYStored = h.SourceY;
    facts.sourceX = Scaled(h.SourceX, h.CoordinateScalar);
    facts.sourceY = Scaled(h.SourceY, h.CoordinateScalar);
    facts.peak = trace->GetMaxValue();
    return true;
}

} // namespace sondrel
