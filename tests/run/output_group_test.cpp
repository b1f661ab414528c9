// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs stored and named together: each member of a group fares as its
// own commit would have (a name taken meanwhile, an input that changed, an
// older output replaced), whatever the others do; and a cleaned file whose
// output is handed on unnamed has nothing under its name until its group
// names it, then the bytes CleanFile writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "helpers/RecordingFrontEnd.h"
#include "helpers/SpikeLines.h"
#include "run/Cleaning.h"
#include "run/OutputGroup.h"
#include "run/TemporaryOutput.h"
#include "run/UnnamedOutput.h"
#include "support/SegyFixture.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using fixture::ShortLine;
using fixture::TempDir;
using Naming = TemporaryOutput::Naming;
using Failure = TemporaryOutput::Failure;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One group of four, each member meeting something else between its
// creation and its naming; two spellings of one folder among them.
TEST(OutputGroup, EachMemberFaresAsItsOwnCommitWould) {
    struct Row {
        const char* what;
        const char* name;
        Naming naming;
        const char* before;   // what stands under the name when the member is made (nullptr: nothing)
        const char* meantime; // what another program puts there while it waits (nullptr: nothing)
        bool valid;           // what its last check says just before the name is taken
        Failure failure;
        const char* after; // what stands under the name in the end (nullptr: nothing)
    };
    const std::vector<Row> rows = {
        {"a free name", "out/a", Naming::MustBeFree, nullptr, nullptr, true, Failure::None, "new a"},
        {"an older output replaced", "./out/b", Naming::MayReplace, "old b", nullptr, true, Failure::None, "new b"},
        {"a name taken while it waited", "out/c", Naming::MustBeFree, nullptr, "theirs", true, Failure::NameTaken,
         "theirs"},
        {"an input that changed while it waited", "out/d", Naming::MustBeFree, nullptr, nullptr, false, Failure::None,
         nullptr},
    };
    TempDir dir;
    fs::create_directory(dir / "out");
    WorkingDirectory cd(dir.path());
    std::vector<std::unique_ptr<TemporaryOutput>> files;
    std::vector<GroupMember> members;
    for (const Row& row : rows) {
        if (row.before != nullptr) fixture::WriteFile(row.name, row.before);
        files.push_back(std::make_unique<TemporaryOutput>(row.name));
        ASSERT_TRUE(files.back()->Created()) << files.back()->Error();
        ASSERT_TRUE(files.back()->Write(std::string("new ") + fs::path(row.name).filename().string()));
        members.push_back({files.back().get(), row.naming, [valid = row.valid] { return valid; }});
    }
    for (const Row& row : rows) {
        if (row.meantime != nullptr) fixture::WriteFile(row.name, row.meantime);
    }
    std::vector<TemporaryOutput*> data;
    for (auto& f : files) data.push_back(f.get());
    EXPECT_EQ(StoreTogether(data), std::vector<bool>(rows.size(), true));
    const std::vector<bool> named = NameTogether(members);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(named[i], row.failure == Failure::None && row.valid);
        EXPECT_EQ(files[i]->LastFailure(), row.failure) << files[i]->Error();
        if (row.after == nullptr) {
            EXPECT_FALSE(fs::exists(row.name));
        } else {
            EXPECT_EQ(fixture::ReadFile(row.name), row.after);
        }
    }
    files.clear();
    EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"a", "b", "c"})); // no hidden file
}

// A batch's way with a file: cleaned with its output handed on unnamed,
// then named with other files' outputs. Until then nothing stands under
// the name; then the bytes CleanFile writes stand there. The input is
// compared with its stamp just before the name is taken, and a name that
// another program took since the plan was made is a clash found late: each
// fails its own file only, with the reason CleanFile gives.
TEST(OutputGroup, AnOutputHandedOnIsNamedOnlyWithItsGroup) {
    TempDir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "ref");
    const std::vector<std::string> inputs = {"kept.sgy", "grown.sgy", "taken.sgy"};
    for (size_t k = 0; k < inputs.size(); ++k) fixture::WriteFile(dir / inputs[k], ShortLine(static_cast<int>(k)));
    WorkingDirectory cd(dir.path());
    RecordingFrontEnd ref;
    ref.chosen = inputs;
    ASSERT_TRUE(ref.Run({}, "ref"));

    PlanRequest request;
    request.inputs = inputs;
    request.outputFolder = "out";
    const RunPlan plan = MakePlan(request);
    ASSERT_EQ(plan.files.size(), inputs.size());
    CleaningOptions options;
    options.navigationFix = true;
    RecordingFrontEnd observer;
    std::vector<FileResult> results;
    std::vector<std::unique_ptr<UnnamedOutput>> outputs;
    for (const PlannedFile& f : plan.files) {
        std::unique_ptr<UnnamedOutput> unnamed;
        results.push_back(CleanFile(f, options, observer, unnamed));
        EXPECT_EQ(results.back().status, FileStatus::Cleaned) << results.back().reason;
        ASSERT_TRUE(unnamed);
        outputs.push_back(std::move(unnamed));
    }
    EXPECT_EQ(Names("out"), std::vector<std::string>{}); // nothing named yet
    // While they wait: one input grows, and another program takes a name.
    std::ofstream("grown.sgy", std::ios::app) << "more";
    fixture::WriteFile("out/taken_cln.sgy", "theirs");

    std::vector<TemporaryOutput*> data;
    std::vector<GroupMember> members;
    for (auto& o : outputs) {
        data.push_back(&o->File());
        members.push_back(o->Member());
    }
    StoreTogether(data);
    NameTogether(members);
    for (size_t k = 0; k < outputs.size(); ++k) outputs[k]->Settle(results[k]);

    EXPECT_EQ(results[0].status, FileStatus::Cleaned);
    EXPECT_EQ(fixture::ReadFile("out/kept_cln.sgy"), fixture::ReadFile("ref/kept_cln.sgy"));
    EXPECT_EQ(results[1].status, FileStatus::Failed);
    EXPECT_EQ(results[1].failureKind, FailureKind::Changed);
    EXPECT_EQ(results[1].reason, "grown while it was read");
    EXPECT_EQ(results[2].status, FileStatus::Failed);
    EXPECT_EQ(results[2].failureKind, FailureKind::NameClash);
    EXPECT_EQ(results[2].reason, "its output out/taken_cln.sgy was taken by another file after the run was planned "
                                 "(a drive that folds case takes names that differ only in case as one)");
    EXPECT_EQ(fixture::ReadFile("out/taken_cln.sgy"), "theirs");
    outputs.clear();
    EXPECT_EQ(Names("out"), (std::vector<std::string>{"kept_cln.sgy", "taken_cln.sgy"}));

    // A dry run, and a file that fails, hand nothing on.
    options.dryRun = true;
    std::unique_ptr<UnnamedOutput> none;
    EXPECT_EQ(CleanFile(plan.files[0], options, observer, none).status, FileStatus::Cleaned);
    EXPECT_FALSE(none);
    options.dryRun = false;
    fixture::WriteFile("kept.sgy", "not SEG-Y at all");
    EXPECT_EQ(CleanFile(plan.files[0], options, observer, none).status, FileStatus::Failed);
    EXPECT_FALSE(none);
}

} // namespace
