// SPDX-License-Identifier: GPL-3.0-or-later
// A large format-1 big-endian survey for the reading benchmarks: sixteen
// traces of noise repeated up to the size asked for, written once per
// process to the temporary folder and removed at exit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "file/SegyFileIn.h"
#include "support/SegyFixture.h"

namespace fixture {

struct BenchSurvey {
    static constexpr int kSamples = 2000;
    static constexpr int64_t kTraceBytes = 240 + 4 * kSamples;

    // `name` keeps the files of different benchmarks apart; `editHeader`
    // shapes the sixteen trace headers.
    BenchSurvey(const std::string& name, int mib, std::function<void(int, SegyHeaderType&)> editHeader = {})
        : traces((int64_t{mib} << 20) / kTraceBytes + 1),
          path((std::filesystem::temp_directory_path() / ("sondrel-" + name + "-" + std::to_string(getpid()) + ".sgy"))
                   .string()) {
        Recipe s;
        s.format = kFormatIbmFloat;
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0.0, 50.0);
        s.traces.assign(16, std::vector<double>(kSamples));
        for (auto& t : s.traces)
            for (double& v : t) v = noise(rng);
        s.editHeader = std::move(editHeader);
        const std::string sixteen = Build(s);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(sixteen.data(), 3600);
        for (int64_t k = 0; k < traces; ++k) f.write(sixteen.data() + 3600 + (k % 16) * kTraceBytes, kTraceBytes);
    }
    ~BenchSurvey() { std::filesystem::remove(path); }
    BenchSurvey(const BenchSurvey&) = delete;
    BenchSurvey& operator=(const BenchSurvey&) = delete;

    const int64_t traces;
    const std::string path;
};

// The baseline of the reading benchmarks: every trace of the file read into
// one trace record, nothing else. Returns the number of traces read.
inline int64_t ReadEveryTrace(const std::string& path) {
    CSegyFileIn in;
    in.Open(path.c_str());
    CSegyTrace t(static_cast<int>(in.GetSamples()));
    int64_t traces = 0;
    double sum = 0;
    for (;;) {
        in.Read(t, -1);
        if (in.bEOF) break;
        sum += t[17]; // touch the samples so the decoding cannot be skipped
        ++traces;
    }
    volatile double sink = sum;
    (void)sink;
    return traces;
}

} // namespace fixture
