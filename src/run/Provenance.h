// SPDX-License-Identifier: GPL-3.0-or-later
// What made an output: a small hidden file beside it (".<output>.sondrel"),
// which a batch writes and syncs like an output right after the output took
// its name, and only for an output that succeeded. It lets a resumed run tell an
// output of this input, made with these options and stored, from anything
// else of that name: an output of other options, of an input since changed,
// of another survey's line of the same name, of a run that did not sync, or
// one whose folder could not be synced.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "run/CleaningOptions.h"
#include "run/RunPlan.h"

namespace sondrel {

class UnnamedOutput;

// An output file as it stands: what tells it from another file under its
// name.
struct OutputNow {
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified = 0; // ns since the epoch

    // The file open on `fd`, or under `path` (not following a link);
    // nothing when it cannot be looked at.
    static std::optional<OutputNow> OfDescriptor(int fd);
    static std::optional<OutputNow> OfPath(const std::string& path);
};

struct Provenance {
    // Changes whenever a release may write other bytes for the same input
    // and options: a record of another version never matches. 2: kept
    // traces written as their stored words (an unnormalised IBM word, a
    // signalling NaN), integer samples compared exactly, revision 2 files
    // framed by every count they give.
    static constexpr int kFormatVersion = 2;

    int formatVersion = kFormatVersion;
    // The input as it was cleaned. No device number: it differs between the
    // clients of one network file system.
    uint64_t inputInode = 0;
    int64_t inputSize = 0;
    int64_t inputModified = 0; // ns since the epoch
    // The options that change the bytes written.
    double thresholdFactor = 0.0;
    std::string medianRule = "whole-file"; // or "running-N" (a running median over N traces)
    bool navigationFix = false;
    // Whether the output and its folder were synced before it was reported.
    bool synced = false;
    // The output as it was written: a different file under the name (a
    // later output whose record was never written, even of the same bytes
    // and within one tick of a coarse clock) does not match.
    uint64_t outputInode = 0;
    int64_t outputSize = 0;
    int64_t outputModified = 0; // ns since the epoch

    // The record's text: one "key value" line each, factor exact.
    std::string Text() const;
    // The record from its text; nothing when the text is not one.
    static std::optional<Provenance> Parse(const std::string& text);
    // The record at `recordPath`, or nothing when there is none that reads.
    static std::optional<Provenance> Read(const std::string& recordPath);

    // A copy of the record in the output's extended attribute
    // "user.sondrel.provenance", where the file system keeps one: it goes
    // with the output where the hidden record does not (an output moved to
    // another folder), and is never the only record, since NFS before 4.2,
    // tmpfs on older kernels, cp and rsync without their options keep none.
    static constexpr const char* kAttribute = "user.sondrel.provenance";
    // Sets the attribute on the output (not following a link). False when
    // the file system keeps none or it cannot be set; nothing is lost then
    // but the copy. Not synced: the record beside the output is the one
    // that is, and a copy lost in a crash only leaves that one to be read.
    bool Attach(const std::string& outputPath) const;
    // The record in the output's attribute, or nothing when there is none
    // that reads.
    static std::optional<Provenance> ReadAttached(const std::string& outputPath);
    // What a run with `options` records for an input of that inode, size
    // and modification time (ns), the output's figures left at 0.
    static Provenance For(uint64_t inode, int64_t size, int64_t modified, const CleaningOptions& options);
    // The same for the input as it is now; nothing when it cannot be looked
    // at.
    static std::optional<Provenance> Expected(const std::string& input, const CleaningOptions& options);
    void SetOutput(const OutputNow& output);

    // Writes the record under its planned name (replacing only what stood
    // there when the run was planned), synced first when `durable`. Empty
    // when it is stored; otherwise why not.
    std::string Write(const PlannedPath& record, bool durable) const;
    // The record written into a new file that does not have its name yet,
    // to be stored and named with its output's group (named only once the
    // output stands stored under its own name); null, with `why`, when it
    // cannot be written.
    std::unique_ptr<UnnamedOutput> Unnamed(const PlannedPath& record, bool durable, std::string& why) const;
};

// Why an output whose record is `recorded` is not one this run would have
// made, in words for a note ("it was made with other options"); empty when
// it is. `expected` is Provenance::Expected; `output` what stands under the
// output's name now.
std::string WhyNotDone(const Provenance& recorded, const Provenance& expected, const OutputNow& output);

} // namespace sondrel
