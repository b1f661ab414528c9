// SPDX-License-Identifier: GPL-3.0-or-later
// Every trace of a SEG-Y file as the library reads it: headers (host order)
// and samples, in file order.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "file/SegyFileIn.h"

namespace fixture {

struct TracesRead {
    std::vector<SegyHeaderType> headers;
    std::vector<std::vector<double>> samples;
    size_t size() const { return samples.size(); }
};

// Reads on from where `in` stands to the end of the data.
inline TracesRead ReadAllTraces(CSegyFileIn& in) {
    TracesRead r;
    CSegyTrace t(static_cast<int>(in.GetSamples()));
    for (int guard = 0; guard < 1000000; ++guard) {
        in.Read(t, -1);
        if (in.bEOF) break;
        r.headers.push_back(*t.header);
        r.samples.emplace_back(t.data.get(), t.data.get() + t.nSamples);
    }
    EXPECT_FALSE(in.bReadError) << in.LastError();
    return r;
}

inline TracesRead ReadAllTraces(const std::filesystem::path& path) {
    CSegyFileIn in;
    EXPECT_TRUE(in.Open(path.c_str())) << path << ": " << in.LastError();
    return ReadAllTraces(in);
}

} // namespace fixture
