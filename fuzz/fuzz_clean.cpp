// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the whole cleaning run on an arbitrary byte string, with the
// output going to a fresh folder per input. Besides crashes it checks that no
// output is ever wrong in silence: a file either fails with a reason and
// leaves nothing behind, or is cleaned into an output that reads back with
// the same traces and the same sample counts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "format/SegyLayout.h"
#include "run/Cleaning.h"
#include "support/PlainClean.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;

// Counts the peaks the run hands over, and holds its progress to account:
// every record is of a pass that is under way, and never past the file.
class QuietObserver : public FileObserver {
public:
    void Progress(const FileProgress& p) override {
        fuzz::Check(p.pass == 1 || p.pass == 2, "progress is of one of the two passes");
        fuzz::Check(p.traces > 0 && p.traces % 100 == 0, "progress comes every 100 traces");
        fuzz::Check(0 < p.bytesDone && p.bytesDone <= p.bytesTotal, "progress is within the file");
    }
    void PeaksReady(std::shared_ptr<const PeakStore> peaks, double) override {
        ++peaksReady;
        points = peaks->size();
    }

    int peaksReady = 0;
    size_t points = 0;
};

std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Every trace the reader delivers, in file order: its sample count and the
// bytes of its headers (a trace may carry fewer additional trace headers
// than the most the binary header allows).
struct TraceShape {
    uint32_t samples = 0;
    int64_t headerBytes = 0;
    bool operator==(const TraceShape&) const = default;
};

std::vector<TraceShape> ReadCounts(CSegyFileIn& in, int64_t& consumed) {
    std::vector<TraceShape> shapes;
    CSegyTrace t(0); // Read sizes it to each trace; the binary header's count may be any 32-bit one
    consumed = in.dataOffset;
    while (!in.bEOF) {
        in.Read(t, -1);
        if (in.bEOF) break;
        const int64_t bytes = in.LastTraceBytes();
        shapes.push_back({in.traceSamples, bytes - int64_t{in.traceSamples} * in.sampleBytes});
        consumed += bytes;
    }
    fuzz::Check(!in.bReadError || in.Refused(), "a file in memory reads to its end");
    in.Rewind();
    return shapes;
}

// Opens a file framed as the cleaning run frames it: by the traces' own
// counts, or by one count when their walk does not end at the end of the file.
void OpenFramed(CSegyFileIn& in, const std::string& path) {
    in.mapReads = true; // as the run opens it: a trace of any length the fields allow
    fuzz::Check(in.Open(path.c_str()), "a cleaned file and its output open");
    int64_t consumed = 0;
    ReadCounts(in, consumed);
    if (consumed != in.dataEnd) in.FrameByConstantCount();
}

std::vector<TraceShape> TraceCounts(const std::string& path, int32_t* format) {
    CSegyFileIn in;
    OpenFramed(in, path);
    *format = in.format;
    int64_t consumed = 0;
    return ReadCounts(in, consumed);
}

// Samples as the output holds them against the input's: every trace whose
// peak is above the threshold is all zero, every other one keeps its values
// (exactly for the integer and IEEE formats; within the IBM grid for IBM
// floats, whose conversion to IEEE and back may drop a few low bits).
long CheckSamples(const std::string& input, const std::string& output, double threshold) {
    CSegyFileIn in, out;
    OpenFramed(in, input);
    OpenFramed(out, output);
    CSegyTrace a(0), b(0); // sized by Read to each trace
    long zeroed = 0;
    for (;;) {
        in.Read(a, -1);
        out.Read(b, -1);
        fuzz::Check(in.bEOF == out.bEOF, "input and output end together");
        if (in.bEOF) break;
        fuzz::Check(a.nSamples == b.nSamples, "same sample count");
        const bool zero = a.GetMaxValue() > threshold;
        zeroed += zero;
        for (uint32_t i = 0; i < a.nSamples; ++i) {
            const double x = a.data[i], y = b.data[i];
            if (zero) {
                fuzz::Check(y == 0.0, "a trace above the threshold is all zero");
            } else if (std::isnan(x)) {
                fuzz::Check(std::isnan(y), "a NaN sample stays NaN");
            } else if (in.format == kFormatIbmFloat) {
                fuzz::Check(std::fabs(y - x) <= std::fabs(x) * 1e-6 + 1e-37, "an IBM sample keeps its value");
            } else {
                fuzz::Check(y == x, "a sample below the threshold keeps its value");
            }
        }
    }
    return zeroed;
}

std::string Contents(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The output's bytes against the plain path's: every trace decoded to
// doubles, zeroed above the threshold, its navigation repaired when asked,
// and encoded again by the library's writer. The run works on the stored
// words instead (peaks, copies, block-wise conversion) and must write the
// very same bytes.
void CheckPlainBytes(const std::string& input, const fs::path& output, double threshold, bool navFix) {
    CSegyFileIn in;
    OpenFramed(in, input);
    const fs::path plain = output.parent_path() / "plain.sgy";
    fuzz::Check(fixture::WritePlainCleaned(in, plain, threshold, navFix), "the plain output is written");
    fuzz::Check(Contents(plain) == Contents(output), "the output is the plain path's, byte for byte");
    fs::remove(plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = fuzz::ScratchBase();
    std::string tmpl = base + "/sondrel-fuzz-XXXXXX";
    fuzz::Check(mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
    const fs::path dir = tmpl;
    const std::string input = (dir / "in.sgy").string();
    {
        std::ofstream f(input, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    PlanRequest request;
    request.inputs = {input};
    request.outputFolder = dir.string();
    const RunPlan plan = MakePlan(request);
    fuzz::Check(plan.files.size() == 1 && plan.files[0].clash.empty(), "one input, its output free");
    CleaningOptions options;
    options.navigationFix = size % 2 == 0;
    QuietObserver ui;
    const FileResult result = CleanFile(plan.files[0], options, ui);

    fuzz::Check(result.status == FileStatus::Cleaned || result.status == FileStatus::Failed,
                "every file ends cleaned or failed");
    const bool ok = result.status == FileStatus::Cleaned;
    if (!ok) fuzz::Check(!result.reason.empty(), "a failure has a reason");
    if (ok) fuzz::Check(ui.peaksReady == 1, "a cleaned file's peaks are handed over once");
    const CleanedFileSummary& summary = result.summary;
    const std::set<std::string> names = Entries(dir);
    if (!ok) {
        fuzz::Check(names == std::set<std::string>{"in.sgy"}, "a failed file leaves no output and no temporary file");
    } else {
        fuzz::Check(names == (std::set<std::string>{"in.sgy", "in_cln.sgy"}), "a cleaned file leaves its output only");
        fuzz::Check(summary.tracesRead == static_cast<long>(ui.points), "one peak per trace read");
        int32_t inFormat = 0, outFormat = 0;
        const std::vector<TraceShape> before = TraceCounts(input, &inFormat);
        const std::vector<TraceShape> after = TraceCounts((dir / "in_cln.sgy").string(), &outFormat);
        fuzz::Check(static_cast<long>(before.size()) == summary.tracesRead, "every trace of the input was read");
        fuzz::Check(after == before, "the output holds the input's traces with their sample counts and headers");
        fuzz::Check(outFormat == inFormat, "the output keeps the input's format");
        const int width = SegySampleBytes(inFormat);
        // The file header, the extended text blocks and the bytes before the
        // first trace copied, the traces with their additional headers, and
        // the data trailer copied.
        uintmax_t expected = kSegyTapeHeaderBytes;
        uintmax_t trailer = 0;
        bool plainPathHolds = true;
        {
            CSegyFileIn in;
            OpenFramed(in, input);
            expected += in.extendedText.size() + in.preTraceBytes.size();
            trailer = static_cast<uintmax_t>(in.trailerBytes);
            // The plain path (doubles, and a writer of the standard trace
            // header) holds neither additional headers, nor bytes around the
            // traces, nor 64-bit integers beyond 2^53: the run copies those
            // as stored, which the checks above and the samples check hold.
            // Nor does it restate a revision 2 trace count as the traces
            // written (the last one cut short, or a count that was wrong).
            const bool restated =
                in.statedTraceCount != 0 && in.statedTraceCount != static_cast<uint64_t>(summary.tracesRead);
            plainPathHolds = in.traceExtensions == 0 && in.preTraceBytes.empty() && in.trailerBytes == 0 &&
                             in.format != kFormatInt64 && in.format != kFormatUInt64 &&
                             !(in.binaryLayout != segy::BinaryLayout::Rev1 && (summary.trailingBytes > 0 || restated));
        }
        for (const TraceShape& t : after)
            expected += static_cast<uintmax_t>(t.headerBytes) + uintmax_t{t.samples} * static_cast<uintmax_t>(width);
        expected += trailer;
        fuzz::Check(fs::file_size(dir / "in_cln.sgy") == expected, "the output has exactly its traces' bytes");
        // What the output lacks of the input is reported, to the byte.
        fuzz::Check(summary.trailingBytes == static_cast<long long>(size - expected),
                    "the bytes after the last whole trace are reported");
        // A median of 0 (a dead majority) zeroes nothing.
        const double threshold = summary.medianPeak == 0.0 ? std::numeric_limits<double>::infinity()
                                                           : summary.medianPeak * options.thresholdFactor;
        const long zeroed = CheckSamples(input, (dir / "in_cln.sgy").string(), threshold);
        fuzz::Check(zeroed == summary.tracesZeroed, "the traces zeroed are the ones reported");
        if (plainPathHolds) CheckPlainBytes(input, dir / "in_cln.sgy", threshold, size % 2 == 0);
    }
    fs::remove_all(dir);
    return 0;
}
