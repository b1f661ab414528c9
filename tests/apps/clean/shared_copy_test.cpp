// SPDX-License-Identifier: GPL-3.0-or-later
// A cleaned copy on a file system that shares blocks between files (XFS with
// reflink, btrfs), where a user meets it: the output is byte for byte what a
// full copy holds, and shares every block of the input but those that hold
// a zeroed trace's samples, a changed file header or the last, partial
// block; --no-share shares none; an input on another file system, or a
// clone the file system refuses, gives the same output by a full copy; and
// the output's data is stored before it takes its name.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "helpers/SharingMount.h"
#include "helpers/WatchedCleaner.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Ending;
using fixture::Recipe;
using fixture::SharingFs;
using fixture::SharingMount;
using fixture::TempDir;

constexpr int64_t kBlock = 4096; // both file systems' block, as mkfs makes them here
constexpr int kSamples = 250;    // IBM words: 1240 bytes a trace
constexpr int64_t kTraceBytes = 240 + 4 * kSamples;
constexpr int64_t kFirstTrace = 3600;
// Trace 11's samples lie inside one block (bytes 17480-18479 of block 4);
// trace 300's straddle the boundary of blocks 91 and 92 (at 376832).
const std::vector<int> kSpikes = {11, 300};

// A file system that cannot be mounted is skipped only where the test is
// not root; as root (CI) it is a failure: the machine should give it.
#define REQUIRE_MOUNTED(mount)                                                                                         \
    if (!(mount).Why().empty()) {                                                                                      \
        if (geteuid() != 0) GTEST_SKIP() << (mount).Why();                                                             \
        FAIL() << (mount).Why();                                                                                       \
    }

std::string Line(bool ebcdic) {
    Recipe s;
    s.format = kFormatIbmFloat;
    s.ebcdicText = ebcdic;
    s.traces = fixture::Ramp(600, kSamples);
    for (const int k : kSpikes) s.traces[static_cast<size_t>(k)][7] = 1e6;
    return fixture::Build(s);
}

// The blocks that hold a byte of [from, to).
std::set<int64_t> BlocksOf(int64_t from, int64_t to) {
    std::set<int64_t> b;
    for (int64_t i = from / kBlock; i <= (to - 1) / kBlock; ++i) b.insert(i);
    return b;
}

// Cleans `input` into `folder` (made here), with `more` options first.
Ending Clean(const fs::path& folder, const fs::path& input, std::vector<std::string> more = {},
             std::vector<std::string> under = {}) {
    fs::create_directories(folder);
    more.push_back("--json");
    more.push_back(input.string());
    return fixture::RunWatched(folder, {more, under});
}

nlohmann::json JsonOf(const Ending& e) { return nlohmann::json::parse(e.out); }

// The output of the plain path: input and output on ext4 (or whatever holds
// the temporary folder), a full copy.
std::string Reference(const std::string& input) {
    TempDir dir;
    fixture::WriteFile(dir / "line.sgy", input);
    const Ending e = Clean(dir / "out", dir / "line.sgy", {"--no-share"});
    EXPECT_EQ(e.status, 0) << e.err;
    return fixture::ReadFile(dir / "out/line_cln.sgy");
}

TEST(SharedCopy, SharesEveryBlockButThoseThatDiffer) {
    for (const SharingFs kind : {SharingFs::Xfs, SharingFs::Btrfs}) {
        SharingMount mount(kind);
        REQUIRE_MOUNTED(mount)
        for (const bool ebcdic : {false, true}) {
            SCOPED_TRACE(std::string(fixture::NameOf(kind)) + (ebcdic ? ", EBCDIC text header" : ", ASCII text"));
            const std::string input = Line(ebcdic);
            fixture::WriteFile(mount / "line.sgy", input);
            const std::string reference = Reference(input);

            const Ending shared = Clean(mount / "shared", mount / "line.sgy");
            const Ending full = Clean(mount / "full", mount / "line.sgy", {"--no-share"});
            ASSERT_EQ(shared.status, 0) << shared.err;
            ASSERT_EQ(full.status, 0) << full.err;
            const fs::path sharedOut = mount / "shared/line_cln.sgy", fullOut = mount / "full/line_cln.sgy";
            const std::string bytes = fixture::ReadFile(sharedOut);
            EXPECT_TRUE(bytes == reference) << "the shared copy's bytes differ from a full copy's";
            EXPECT_TRUE(fixture::ReadFile(fullOut) == reference);
            EXPECT_EQ(JsonOf(shared)["zeroed"], kSpikes.size());

            // Its own blocks: the zeroed traces', the file header's where
            // the reader changed it (an EBCDIC text made ASCII), and perhaps
            // the last, partial block, which is copied (btrfs clones it then,
            // XFS does not).
            std::set<int64_t> expected;
            for (const int k : kSpikes) {
                const int64_t at = kFirstTrace + k * kTraceBytes;
                const std::set<int64_t> b = BlocksOf(at, at + kTraceBytes);
                expected.insert(b.begin(), b.end());
            }
            ASSERT_EQ(BlocksOf(kFirstTrace + 11 * kTraceBytes, kFirstTrace + 12 * kTraceBytes).size(), 1u);
            ASSERT_EQ(BlocksOf(kFirstTrace + 300 * kTraceBytes, kFirstTrace + 301 * kTraceBytes).size(), 2u);
            const bool headerChanged = bytes.compare(0, 3600, input, 0, 3600) != 0;
            EXPECT_EQ(headerChanged, ebcdic);
            if (headerChanged) expected.insert(0);
            const auto size = static_cast<int64_t>(bytes.size());
            ASSERT_NE(size % kBlock, 0);
            std::set<int64_t> own = fixture::OwnBlocks(sharedOut, kBlock);
            own.erase(size / kBlock);
            EXPECT_EQ(own, expected);

            // A full copy shares nothing.
            EXPECT_EQ(static_cast<int64_t>(fixture::OwnBlocks(fullOut, kBlock).size()), (size + kBlock - 1) / kBlock);

            // What each cost, as --json says: the shared copy wrote the
            // zeroed traces, the tail and a changed header, and cloned the
            // rest.
            const int64_t written = JsonOf(shared)["bytes_written"], cloned = JsonOf(shared)["bytes_cloned"];
            EXPECT_EQ(cloned, size - size % kBlock);
            EXPECT_EQ(written,
                      static_cast<int64_t>(kSpikes.size()) * kTraceBytes + size % kBlock + (headerChanged ? 3600 : 0));
            EXPECT_EQ(JsonOf(full)["bytes_cloned"], 0);
            EXPECT_GE(JsonOf(full)["bytes_written"], size);
            fs::remove_all(mount / "shared");
            fs::remove_all(mount / "full");
        }
    }
}

// A first trace that starts a block (a revision 2 file whose first trace
// offset is 4096): copy_file_range from there would clone whole blocks by
// itself. --no-share still writes every block of its own; the default
// shares them, the header's too, which the reader leaves as stored.
TEST(SharedCopy, NoShareSharesNoBlockWhereTheTracesStartABlock) {
    for (const SharingFs kind : {SharingFs::Xfs, SharingFs::Btrfs}) {
        SCOPED_TRACE(fixture::NameOf(kind));
        SharingMount mount(kind);
        REQUIRE_MOUNTED(mount)
        Recipe s;
        s.format = kFormatIbmFloat;
        s.rev2 = 20;
        s.preTrace = std::string(4096 - 3600, 'x');
        s.traces = fixture::Ramp(600, kSamples);
        s.traces[11][7] = 1e6;
        fixture::WriteFile(mount / "line.sgy", fixture::Build(s));
        const Ending full = Clean(mount / "full", mount / "line.sgy", {"--no-share"});
        const Ending shared = Clean(mount / "shared", mount / "line.sgy");
        ASSERT_EQ(full.status, 0) << full.err;
        ASSERT_EQ(shared.status, 0) << shared.err;
        const fs::path out = mount / "full/line_cln.sgy";
        EXPECT_TRUE(fixture::ReadFile(out) == fixture::ReadFile(mount / "shared/line_cln.sgy"));
        const auto size = static_cast<int64_t>(fs::file_size(out));
        EXPECT_EQ(static_cast<int64_t>(fixture::OwnBlocks(out, kBlock).size()), (size + kBlock - 1) / kBlock);
        EXPECT_LE(fixture::OwnBlocks(mount / "shared/line_cln.sgy", kBlock).size(), 3u);
    }
}

// An input on another file system than the output's folder: the clone is
// refused (EXDEV), and the output is the full copy's.
TEST(SharedCopy, AnInputOnAnotherFileSystemIsCopiedWhole) {
    SharingMount xfs(SharingFs::Xfs);
    REQUIRE_MOUNTED(xfs)
    SharingMount btrfs(SharingFs::Btrfs);
    REQUIRE_MOUNTED(btrfs)
    TempDir plain;
    const std::string input = Line(false);
    const std::string reference = Reference(input);
    struct Row {
        const char* what;
        fs::path input, output;
    } rows[] = {
        {"btrfs to XFS", btrfs / "line.sgy", xfs / "out"},
        {"XFS to the temporary folder's file system", xfs / "line.sgy", plain / "out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fixture::WriteFile(row.input, input);
        const Ending e = Clean(row.output, row.input);
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_TRUE(fixture::ReadFile(row.output / "line_cln.sgy") == reference);
        EXPECT_EQ(JsonOf(e)["bytes_cloned"], 0);
        fs::remove_all(row.output);
    }
}

// A clone that the file system refuses, whatever it says, leaves the work
// to the full copy: the same output, nothing shared, nothing reported.
TEST(SharedCopy, ARefusedCloneFallsBackToAFullCopy) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    SharingMount mount(SharingFs::Xfs);
    REQUIRE_MOUNTED(mount)
    const std::string input = Line(false);
    const std::string reference = Reference(input);
    fixture::WriteFile(mount / "line.sgy", input);
    for (const char* err : {"EOPNOTSUPP", "EINVAL", "EXDEV", "EIO", "ENOSPC"}) {
        SCOPED_TRACE(err);
        const Ending e =
            Clean(mount / "out", mount / "line.sgy", {}, fixture::UnderStrace({std::string("ioctl:error=") + err}));
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.err, "");
        const fs::path out = mount / "out/line_cln.sgy";
        EXPECT_TRUE(fixture::ReadFile(out) == reference);
        EXPECT_EQ(JsonOf(e)["bytes_cloned"], 0);
        const auto size = static_cast<int64_t>(fs::file_size(out));
        EXPECT_EQ(static_cast<int64_t>(fixture::OwnBlocks(out, kBlock).size()), (size + kBlock - 1) / kBlock);
        fs::remove_all(mount / "out");
    }
}

// Durable as a full copy: the clone, then the data synced, and only then
// the name.
// Requests the kernel has completed reading from a block device
// ("/dev/loop3"): the first field of /sys/block/loop3/stat.
long ReadsOf(const std::string& device) {
    std::istringstream stat(fixture::ReadFile("/sys/block/" + fs::path(device).filename().string() + "/stat"));
    long reads = -1;
    stat >> reads;
    return reads;
}

// The cloned blocks of the output are on the disk only, not in its page
// cache. A zeroed trace's bytes begin and end inside blocks; written as they
// are, each such block would be read from the disk first. They go out with
// the rest of their blocks (the input's bytes, read from its page cache),
// and the disk is not read at all.
TEST(SharedCopy, AZeroedTraceIsWrittenAsWholeBlocksNotReadFromTheDisk) {
    Recipe s;
    s.format = kFormatIbmFloat;
    s.traces = fixture::Ramp(600, kSamples);
    constexpr int kEvery = 10; // 60 zeroed traces, inside blocks and across their boundaries
    for (size_t k = 5; k < s.traces.size(); k += kEvery) s.traces[k][7] = 1e6;
    const std::string input = fixture::Build(s);
    const std::string reference = Reference(input);
    for (const SharingFs kind : {SharingFs::Xfs, SharingFs::Btrfs}) {
        SCOPED_TRACE(fixture::NameOf(kind));
        SharingMount mount(kind);
        REQUIRE_MOUNTED(mount)
        fixture::WriteFile(mount / "line.sgy", input);
        ::sync();
        EXPECT_EQ(fixture::ReadFile(mount / "line.sgy"), input); // in the page cache
        const long before = ReadsOf(mount.Device());
        const Ending e = Clean(mount / "out", mount / "line.sgy");
        const long reads = ReadsOf(mount.Device()) - before;
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(fixture::ReadFile(mount / "out/line_cln.sgy"), reference);
        EXPECT_GT(JsonOf(e)["bytes_cloned"], 0);
        EXPECT_GE(before, 0);
        EXPECT_LT(reads, 600 / kEvery) << "blocks read from the disk to write zeroed traces into them";
    }
}

TEST(SharedCopy, TheClonedDataIsStoredBeforeTheOutputTakesItsName) {
    if (const std::string why = fixture::WhyNoStrace(); !why.empty()) GTEST_SKIP() << why;
    SharingMount mount(SharingFs::Btrfs);
    REQUIRE_MOUNTED(mount)
    TempDir dir;
    fixture::WriteFile(mount / "line.sgy", Line(false));
    const std::string log = (dir / "calls").string();
    const Ending e = Clean(mount / "out", mount / "line.sgy", {},
                           {"strace", "-f", "-qq", "-o", log, "-e", "trace=ioctl,fdatasync,linkat"});
    ASSERT_EQ(e.status, 0) << e.err;
    // The output's own calls, in order: the clone (through a writer's copy
    // of its descriptor), then the sync and the name of the descriptor that
    // takes the name. (Its record is stored in the same group and named
    // after it.)
    const std::string text = fixture::ReadFile(log);
    const size_t named = text.find(", \"line_cln.sgy\", AT_EMPTY_PATH) = 0");
    ASSERT_NE(named, std::string::npos) << text;
    const size_t call = text.rfind("linkat(", named);
    const std::string fd = text.substr(call + 7, text.find(',', call) - call - 7);
    std::istringstream calls(text);
    std::vector<std::string> order;
    for (std::string line; std::getline(calls, line);) {
        const bool ok = line.size() > 3 && line.compare(line.size() - 3, 3, "= 0") == 0;
        if (ok && line.find("CLONE_RANGE") != std::string::npos) {
            order.emplace_back("clone");
        } else if (ok && line.find("fdatasync(" + fd + ")") != std::string::npos) {
            order.emplace_back("sync");
        } else if (ok && line.find("linkat(" + fd + ",") != std::string::npos &&
                   line.find("\"line_cln.sgy\"") != std::string::npos) {
            order.emplace_back("name");
        }
    }
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"clone", "sync", "name"}));
    EXPECT_GT(JsonOf(e)["bytes_cloned"], 0);
}

} // namespace
