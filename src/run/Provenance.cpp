// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Provenance.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "run/TemporaryOutput.h"
#include "run/UnnamedOutput.h"

namespace sondrel {

namespace {

// The first key of a record, whose value is the format version. Parse requires it, so a text
// without this key is never taken for a record.
constexpr const char* kMagic = "sondrel-provenance";

// Seconds are widened to 64 bits before scaling, so the product does not overflow a 32-bit time_t.
// For example, 2 s and 5 ns give 2000000005.
int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// With 17 significant digits, the text reads back as the same double; 0.1 prints as
// 0.10000000000000001. Text and WhyNotDone both use it, so factors are compared as the same text
// that is stored.
std::string Exact(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

} // namespace

// Parse reads every value as one word without spaces, which the bools (0/1), the numbers and both
// forms of medianRule satisfy.
std::string Provenance::Text() const {
    std::ostringstream t;
    t << kMagic << ' ' << formatVersion << '\n'
      << "input-inode " << inputInode << '\n'
      << "input-size " << inputSize << '\n'
      << "input-modified-ns " << inputModified << '\n'
      << "factor " << Exact(thresholdFactor) << '\n'
      << "median " << medianRule << '\n'
      << "navigation-fix " << (navigationFix ? 1 : 0) << '\n'
      << "synced " << (synced ? 1 : 0) << '\n'
      << "output-inode " << outputInode << '\n'
      << "output-size " << outputSize << '\n'
      << "output-modified-ns " << outputModified << '\n';
    return t.str();
}

std::optional<Provenance> Provenance::Parse(const std::string& text) {
    std::istringstream in(text);
    std::map<std::string, std::string> fields;
    // Pairs are split on any whitespace, so line breaks carry no meaning. A repeated key keeps its
    // last value, unknown keys are ignored, and a key with no value after it is dropped.
    std::string key, value;
    while (in >> key >> value) fields[key] = value;
    // All eleven keys must be present, or the text is not a record.
    const char* keys[] = {
        kMagic,           "input-inode",  "input-size",  "input-modified-ns", "factor", "median", "synced",
        "navigation-fix", "output-inode", "output-size", "output-modified-ns"};
    for (const char* k : keys) {
        if (!fields.contains(k)) return std::nullopt;
    }
    Provenance p;
    // stoi, stoull and stoll throw on text without digits or on overflow, and that becomes
    // nothing. Trailing characters after the digits are accepted.
    try {
        p.formatVersion = std::stoi(fields[kMagic]);
        p.inputInode = std::stoull(fields["input-inode"]);
        p.inputSize = std::stoll(fields["input-size"]);
        p.inputModified = std::stoll(fields["input-modified-ns"]);
        // strtod never throws. A factor it cannot read becomes 0.0, which then differs from any
        // nonzero expected factor.
        p.thresholdFactor = std::strtod(fields["factor"].c_str(), nullptr);
        p.medianRule = fields["median"];
        // Any value but "1" reads as false.
        p.navigationFix = fields["navigation-fix"] == "1";
        p.synced = fields["synced"] == "1";
        p.outputInode = std::stoull(fields["output-inode"]);
        p.outputSize = std::stoll(fields["output-size"]);
        p.outputModified = std::stoll(fields["output-modified-ns"]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return p;
}

std::optional<Provenance> Provenance::Read(const std::string& recordPath) {
    std::ifstream file(recordPath, std::ios::binary);
    if (!file) return std::nullopt;
    // At most 4096 bytes are read, and gcount trims the buffer to what was actually read. A longer
    // file is parsed from its first 4096 bytes only.
    std::string text(4096, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return Parse(text);
}

bool Provenance::Attach(const std::string& outputPath) const {
    const std::string text = Text();
    // Flags 0 create the attribute or replace an existing one. Any failure returns false.
    return ::lsetxattr(outputPath.c_str(), kAttribute, text.data(), text.size(), 0) == 0;
}

std::optional<Provenance> Provenance::ReadAttached(const std::string& outputPath) {
    std::string text(4096, '\0');
    // An attribute larger than the 4096-byte buffer makes lgetxattr fail, and that also gives
    // nothing.
    const ssize_t n = ::lgetxattr(outputPath.c_str(), kAttribute, text.data(), text.size());
    if (n < 0) return std::nullopt;
    text.resize(static_cast<size_t>(n));
    return Parse(text);
}

namespace {

// The device number is not kept, matching the record's fields.
OutputNow OfStat(const struct stat& st) { return {st.st_ino, st.st_size, Nanoseconds(st.st_mtim)}; }

} // namespace

std::optional<OutputNow> OutputNow::OfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return OfStat(st);
}

std::optional<OutputNow> OutputNow::OfPath(const std::string& path) {
    struct stat st {};
    // lstat describes a symbolic link itself, so a link standing under the output's name never
    // matches the inode of the file it points to.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return OfStat(st);
}

Provenance Provenance::For(uint64_t inode, int64_t size, int64_t modified, const CleaningOptions& options) {
    Provenance p;
    p.inputInode = inode;
    p.inputSize = size;
    p.inputModified = modified;
    p.thresholdFactor = options.thresholdFactor;
    // For example, runningMedian 5 gives "running-5", and 0 or less gives "whole-file".
    p.medianRule = options.runningMedian > 0 ? "running-" + std::to_string(options.runningMedian) : "whole-file";
    p.navigationFix = options.navigationFix;
    // Records whether the run was asked to sync; output figures stay 0 until SetOutput.
    p.synced = options.durable;
    return p;
}

std::optional<Provenance> Provenance::Expected(const std::string& input, const CleaningOptions& options) {
    struct stat st {};
    // Unlike OfPath, stat follows a link, so the input's figures are those of the file the link
    // points to.
    if (::stat(input.c_str(), &st) != 0) return std::nullopt;
    return For(st.st_ino, st.st_size, Nanoseconds(st.st_mtim), options);
}

void Provenance::SetOutput(const OutputNow& output) {
    outputInode = output.inode;
    outputSize = output.size;
    outputModified = output.modified;
}

std::string Provenance::Write(const PlannedPath& record, bool durable) const {
    std::string why;
    const std::unique_ptr<UnnamedOutput> file = Unnamed(record, durable, why);
    if (!file) return why;
    // Commit stores and names the record; its failure is read back from the file rather than from
    // Commit's result.
    file->Commit();
    return file->Failed() ? file->File().Error() : "";
}

std::unique_ptr<UnnamedOutput> Provenance::Unnamed(const PlannedPath& record, bool durable, std::string& why) const {
    auto file = std::make_unique<TemporaryOutput>(record.path, durable);
    if (!file->Created()) {
        why = file->Error();
        return nullptr;
    }
    if (!file->Write(Text())) {
        why = "write failed";
        return nullptr;
    }
    // The record replaces an existing file only when the plan allowed it, so a name that was free
    // when planned must still be free.
    const auto naming = record.MayReplace() ? TemporaryOutput::Naming::MayReplace : TemporaryOutput::Naming::MustBeFree;
    return std::make_unique<UnnamedOutput>(std::move(file), naming, record.path, nullptr);
}

// The checks run in a fixed order: version, options, input, sync, then output identity. Only the
// first mismatch is reported. Factors compare as Exact text, so two NaN factors match where ==
// would not. The output is checked against `output`, because `expected` leaves its output figures
// at 0.
std::string WhyNotDone(const Provenance& r, const Provenance& e, const OutputNow& output) {
    if (r.formatVersion != e.formatVersion) return "it was made by a release that may write other bytes";
    if (Exact(r.thresholdFactor) != Exact(e.thresholdFactor) || r.medianRule != e.medianRule ||
        r.navigationFix != e.navigationFix) {
        return "it was made with other options";
    }
    if (r.inputInode != e.inputInode || r.inputSize != e.inputSize || r.inputModified != e.inputModified) {
        return "its input has changed since, or it was made from another file of that name";
    }
    // Only the recorded flag counts; whether this run syncs is not compared.
    if (!r.synced) return "it was not synced to the disk when it was made";
    if (r.outputInode != output.inode || r.outputSize != output.size || r.outputModified != output.modified) {
        return "the file under its name is not the output its record describes";
    }
    return "";
}

} // namespace sondrel
