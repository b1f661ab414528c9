// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and broken files through the command-line cleaner: each gets a clear
// message and its exit status, and nothing is lost: a file that fails leaves
// no output under its final name (an earlier output stays as it was) and no
// temporary file, and a file that is cleaned gives an output that reads back
// with every whole trace of the input.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file/SegyFileIn.h"
#include "helpers/CleanerProcess.h"
#include "helpers/ReadBack.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

constexpr const char* kEarlier = "an earlier output";

using Result = fixture::CleanerResult;

std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!fixture::IsOutputRecord(e.path().filename().string())) names.insert(e.path().filename().string());
    }
    return names;
}

Recipe Small(int traces = 5, int samples = 8) {
    Recipe s;
    s.traces = fixture::Ramp(traces, samples);
    return s;
}

std::string Built(const Recipe& s) { return fixture::Build(s); }

// The warning of a file of few traces of which a spike or two took a large
// share.
std::string ManyZeroed(const std::string& share) {
    return "sondrel-clean: in.sgy: warning: " + share +
           ": amplitude that varies along the line (a gather, a gain change) can put real signal over the "
           "threshold; the chart shows where; a threshold that follows the line may suit it: a running median "
           "over 51 traces (--running-median=51)\n";
}

// The size of one trace of `samples` IEEE (4-byte) samples in the file.
constexpr size_t TraceBytes(size_t samples) { return 240 + 4 * samples; }

struct Row {
    std::string what;
    // Puts the input "in.sgy" into the folder (a file, or something else).
    std::function<void(const fs::path&)> make;
    int status;
    std::string err;                          // standard error, exactly ("%" stands for the input's name)
    long traces = -1;                         // cleaned: whole traces in the output; -1: the file fails
    std::vector<std::string> args = {};       // before the input's name
    std::function<bool()> skipWhen = nullptr; // true: the row cannot be shown here (says why)
    std::string skipWhy = "";
    std::function<void(const fixture::TracesRead&)> checkOutput = nullptr;
    rlim_t fileSizeLimit = 0;
};

void WriteInput(const fs::path& dir, const std::string& bytes) { fixture::WriteFile(dir / "in.sgy", bytes); }

std::string Refused(const std::string& reason) { return "sondrel-clean: in.sgy: failed: " + reason + "\n"; }

bool Root() { return geteuid() == 0; }

std::vector<Row> Rows() {
    std::vector<Row> rows;
    const std::string tooShort = Refused("not a SEG-Y file (shorter than the 3600-byte file header)");
    rows.push_back({"empty file", [](const fs::path& d) { WriteInput(d, ""); }, 1, tooShort});
    rows.push_back({"1 byte", [](const fs::path& d) { WriteInput(d, "C"); }, 1, tooShort});
    rows.push_back(
        {"3599 bytes", [](const fs::path& d) { WriteInput(d, Built(Small()).substr(0, 3599)); }, 1, tooShort});
    rows.push_back({"file header only",
                    [](const fs::path& d) {
                        Recipe s = Small(0);
                        s.binarySamples = 8;
                        WriteInput(d, Built(s));
                    },
                    1, Refused("no traces")});
    rows.push_back({"a directory", [](const fs::path& d) { fs::create_directory(d / "in.sgy"); }, 1,
                    Refused("cannot be opened: Is a directory")});
    rows.push_back({"a named pipe with no writer",
                    [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "in.sgy").c_str(), 0600), 0); }, 1,
                    Refused("cannot be opened: not a regular file")});
    rows.push_back({"no read permission",
                    [](const fs::path& d) {
                        WriteInput(d, Built(Small()));
                        fs::permissions(d / "in.sgy", fs::perms::none);
                    },
                    1,
                    Refused("cannot be opened: Permission denied"),
                    -1,
                    {},
                    Root,
                    "running as root, which reads any file"});
    rows.push_back({"truncated last trace",
                    [](const fs::path& d) {
                        const std::string b = Built(Small(5, 8));
                        WriteInput(d, b.substr(0, b.size() - 10));
                    },
                    0,
                    "sondrel-clean: in.sgy: warning: the file ends inside trace 5; its " +
                        std::to_string(TraceBytes(8) - 10) + " bytes are not in the output\n",
                    4});
    rows.push_back({"sample count 0 in both headers",
                    [](const fs::path& d) {
                        Recipe s = Small();
                        s.editBinary = [](SegyBinaryHeaderType& b) { b.ReelSampleCount = b.FieldSampleCount = 0; };
                        s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 0; };
                        WriteInput(d, Built(s));
                    },
                    1, Refused("the sample count is 0 in the binary header and in the first trace header")});
    rows.push_back({"65535 samples per trace",
                    [](const fs::path& d) {
                        Recipe s = Small(3, 65535);
                        s.format = kFormatIbmFloat;
                        s.traces[1][65534] = 1e6; // a spike in the very last sample
                        WriteInput(d, Built(s));
                    },
                    0,
                    ManyZeroed("1 of 3 traces zeroed (33.3 %)"),
                    3,
                    {},
                    nullptr,
                    "",
                    [](const fixture::TracesRead& t) {
                        for (const auto& samples : t.samples) EXPECT_EQ(samples.size(), 65535u);
                        EXPECT_EQ(t.samples[0][65534], fixture::Ramp(3, 65535)[0][65534]);
                        EXPECT_EQ(t.samples[1][65534], 0.0); // zeroed
                    }});
    // Every code that SEG-Y does not assign (4 is revision 0's fixed-point
    // format, 13 and 14 are unassigned) and nonsense.
    for (int code : {0, 4, 13, 14, 17, -1, 32767, -32768}) {
        for (bool big : {true, false}) {
            // Little-endian codes outside 1-16 read as big-endian ones: one order is enough there.
            if (!big && (code < 4 || code > 16)) continue;
            rows.push_back({"format code " + std::to_string(code) + (big ? " big-endian" : " little-endian"),
                            [code, big](const fs::path& d) {
                                Recipe s = Small();
                                s.bigEndian = big;
                                s.editBinary = [code](SegyBinaryHeaderType& b) {
                                    b.FormatCode = static_cast<int16_t>(code);
                                };
                                WriteInput(d, Built(s));
                            },
                            1, Refused("sample format code " + std::to_string(code) + " is not supported")});
        }
    }
    // No SEG-Y at all: every count the binary header gives is implausible
    // (two bytes of text read the same in either order here), so the file is
    // refused as what it is, with the words it was judged by.
    rows.push_back({"a text file", [](const fs::path& d) { WriteInput(d, std::string(8000, 'x')); }, 1,
                    Refused("not a SEG-Y file (binary header: sample format code 30840 (bytes 3225-3226), sample "
                            "count 30840 (3221-3222), interval 30840 us (3217-3218), revision bytes 0x78 0x78 "
                            "(3501-3502))")});
    // One plausible count keeps the refusal technical: the revision here.
    rows.push_back({"text with a revision 1 word",
                    [](const fs::path& d) {
                        std::string text(8000, 'x');
                        text[3500] = 1;
                        text[3501] = 0;
                        WriteInput(d, text);
                    },
                    1,
                    Refused("the binary header counts 30840 extended text blocks (bytes 3505-3506), but the file "
                            "ends inside them")});
    rows.push_back({"traces of mixed lengths",
                    [](const fs::path& d) {
                        Recipe s;
                        for (int n : {8, 20, 3, 0, 20, 1}) s.traces.push_back(fixture::Ramp(1, n)[0]);
                        s.binarySamples = 8;
                        s.editHeader = [](int k, SegyHeaderType& h) {
                            if (k == 3) h.SampleCount = 0; // takes the binary header's 8...
                        };
                        s.traces[3] = fixture::Ramp(1, 8)[0]; // ...and the file holds 8
                        WriteInput(d, Built(s));
                    },
                    0,
                    "sondrel-clean: in.sgy: note: trace headers repaired: 1 sample count\n",
                    6,
                    {},
                    nullptr,
                    "",
                    [](const fixture::TracesRead& t) {
                        const std::vector<size_t> counts = {8, 20, 3, 8, 20, 1};
                        for (size_t k = 0; k < t.size(); ++k) {
                            EXPECT_EQ(t.samples[k].size(), counts[k]) << k;
                            EXPECT_EQ(t.samples[k], fixture::Ramp(1, static_cast<int>(counts[k]))[0]) << k;
                        }
                    }});
    rows.push_back({"a trace header claiming more samples than the file holds",
                    [](const fs::path& d) {
                        Recipe s = Small(5, 8);
                        s.editHeader = [](int k, SegyHeaderType& h) {
                            if (k == 2) h.SampleCount = 65535;
                        };
                        WriteInput(d, Built(s));
                    },
                    // The binary header's count explains the file's length: one
                    // bad header does not shift the traces after it.
                    0,
                    "sondrel-clean: in.sgy: warning: the trace headers' sample counts do not add up to the file's "
                    "length; read as 5 traces of 8 samples, the binary header's count\n"
                    "sondrel-clean: in.sgy: note: trace headers repaired: 1 sample count\n",
                    5});
    rows.push_back({"the first trace header claiming more samples than the file holds",
                    [](const fs::path& d) {
                        Recipe s = Small(2, 8);
                        s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 65535; };
                        WriteInput(d, Built(s));
                    },
                    0,
                    "sondrel-clean: in.sgy: warning: the trace headers' sample counts do not add up to the file's "
                    "length; read as 2 traces of 8 samples, the binary header's count\n"
                    "sondrel-clean: in.sgy: note: trace headers repaired: 2 sample counts\n",
                    2});
    rows.push_back({"every trace header claiming more samples than the file holds, and no count that fits",
                    [](const fs::path& d) {
                        Recipe s = Small(2, 8);
                        s.binarySamples = 9; // no count tiles the data
                        s.editHeader = [](int, SegyHeaderType& h) { h.SampleCount = 65535; };
                        WriteInput(d, Built(s));
                    },
                    1, Refused("no whole trace (the file ends inside the first trace)")});
    rows.push_back({"NaN and infinite samples",
                    [](const fs::path& d) {
                        const double nan = std::numeric_limits<double>::quiet_NaN();
                        const double inf = std::numeric_limits<double>::infinity();
                        Recipe s = Small(6, 4);
                        s.traces[1] = {nan, nan, nan, nan}; // peak 0: kept
                        s.traces[2] = {1, nan, -3, 2};      // peak 3: kept, NaN and all
                        s.traces[3] = {inf, 0, 0, 1};       // peak infinity: zeroed
                        s.traces[4] = {0, -inf, 0, 1};      // zeroed
                        WriteInput(d, Built(s));
                    },
                    0,
                    ManyZeroed("2 of 6 traces zeroed (33.3 %)"),
                    6,
                    {},
                    nullptr,
                    "",
                    [](const fixture::TracesRead& t) {
                        for (double v : t.samples[1]) EXPECT_TRUE(std::isnan(v));
                        EXPECT_EQ(t.samples[2][0], 1.0);
                        EXPECT_TRUE(std::isnan(t.samples[2][1]));
                        EXPECT_EQ(t.samples[3], std::vector<double>(4, 0.0));
                        EXPECT_EQ(t.samples[4], std::vector<double>(4, 0.0));
                        EXPECT_EQ(t.samples[5], fixture::Ramp(6, 4)[5]);
                    }});
    rows.push_back({"output folder without write permission",
                    [](const fs::path& d) {
                        WriteInput(d, Built(Small()));
                        fs::create_directory(d / "ro");
                        fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                    },
                    1,
                    "sondrel-clean: in.sgy: failed: output ro/in_cln.sgy cannot be created: Permission denied\n",
                    -1,
                    {"-o", "ro"},
                    Root,
                    "running as root, which writes into any folder"});
    // A disk that fills up while the output is written (a cap on the file
    // size fails the writes as a full disk does, with another errno). The
    // input is larger than the writer's 1 MiB buffer, so the writes fail
    // during the run, not only when the output is closed.
    rows.push_back({"full disk",
                    [](const fs::path& d) { WriteInput(d, Built(Small(2000, 200))); },
                    1,
                    "sondrel-clean: in.sgy: failed: output in_cln.sgy cannot be written: File too large\n",
                    -1,
                    {},
                    nullptr,
                    "",
                    nullptr,
                    256 * 1024});
    return rows;
}

TEST(HostileFiles, EachGetsAClearMessageAndNothingIsLost) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        if (row.skipWhen && row.skipWhen()) {
            // Not gtest's own skip marker: the other rows did run.
            std::printf("row \"%s\" left out: %s\n", row.what.c_str(), row.skipWhy.c_str());
            continue;
        }
        TempDir dir;
        row.make(dir.path());
        const bool intoFolder = !row.args.empty();
        const fs::path output = intoFolder ? dir / row.args.back() / "in_cln.sgy" : dir / "in_cln.sgy";
        if (!intoFolder) fixture::WriteFile(output, kEarlier);
        const std::set<std::string> before = Entries(output.parent_path());

        std::vector<std::string> args = row.args;
        args.push_back("in.sgy");
        const Result r = fixture::RunCleaner(dir.path(), {args, "", row.fileSizeLimit});
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(r.err, row.err);

        if (row.traces < 0) {
            EXPECT_EQ(r.out, "");
            // Nothing new beside the input, not even a temporary file, and an
            // earlier output is untouched.
            EXPECT_EQ(Entries(output.parent_path()), before);
            if (!intoFolder) {
                EXPECT_EQ(fixture::ReadFile(output), kEarlier);
            }
            continue;
        }
        EXPECT_NE(r.out.find("in.sgy: " + std::to_string(row.traces) + " traces read"), std::string::npos) << r.out;
        EXPECT_EQ(Entries(output.parent_path()), before); // replaced in place, no temporary file left
        const fixture::TracesRead traces = fixture::ReadAllTraces(output);
        ASSERT_EQ(static_cast<long>(traces.size()), row.traces);
        for (size_t k = 0; k < traces.size(); ++k) {
            EXPECT_EQ(traces.headers[k].TraceSequenceFile, static_cast<int32_t>(k + 1)) << "trace order";
        }
        if (row.checkOutput) row.checkOutput(traces);
    }
}

} // namespace
