// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunPlan.h"

#include <filesystem>
#include <sys/stat.h>

#include "run/TemporaryOutput.h"

namespace sondrel {

namespace {

std::string StemOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The path made absolute and lexically normal: what stands for a folder
// that cannot be looked at.
std::string Lexical(const PlannedPath& p) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(p.folder.empty() ? "." : p.folder, ec);
    return (folder / p.name).lexically_normal().string();
}

// The files a run makes or reads, each with what it is, so that a clash
// can say what it would replace.
struct Claim {
    const PlannedPath* path;
    std::string what; // "an input of this run", "the output of x.sgy", ...
};

// "its output d/x_cln.sgy would replace d/x_cln.sgy, an input of this run"
std::string Replacing(const std::string& subject, const Claim& c) {
    return subject + " would replace " + c.path->path + ", " + c.what;
}

} // namespace

bool SameFile(const PlannedPath& a, const PlannedPath& b) {
    if (a.identityKnown && b.identityKnown && a.device == b.device && a.inode == b.inode) return true;
    if (a.name != b.name) return false;
    if (a.folderKnown && b.folderKnown) return a.folderDevice == b.folderDevice && a.folderInode == b.folderInode;
    return Lexical(a) == Lexical(b);
}

PlannedPath PlanPath(const std::string& folder, const std::string& name) {
    PlannedPath p;
    p.folder = folder;
    p.name = name;
    p.path = Joined(folder, name);
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) == 0) {
        p.folderKnown = true;
        p.folderDevice = st.st_dev;
        p.folderInode = st.st_ino;
    }
    if (::lstat(p.path.c_str(), &st) == 0) {
        p.found = S_ISREG(st.st_mode) ? PlannedPath::Found::RegularFile : PlannedPath::Found::Other;
        if (::stat(p.path.c_str(), &st) == 0) {
            p.identityKnown = true;
            p.device = st.st_dev;
            p.inode = st.st_ino;
        }
    }
    return p;
}

PlannedPath PlanPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    PlannedPath p =
        PlanPath(TemporaryOutput::FolderOf(path), slash == std::string::npos ? path : path.substr(slash + 1));
    p.path = path; // shown as given
    return p;
}

std::string OutputName(const std::string& input) { return StemOf(input) + "_cln.sgy"; }

std::string ChartName(const std::string& input) { return StemOf(input) + "_peaks.png"; }

std::string SectionName(const std::string& input) { return StemOf(input) + "_section.png"; }

std::string RecordName(const std::string& outputName) { return "." + outputName + ".sondrel"; }

namespace {

// Every clash of a plan, found once: each planned name against the files of
// the run it must not take.
class Clashes {
public:
    explicit Clashes(RunPlan& plan) : plan(plan) {
        for (const PlannedFile& f : plan.files) {
            inputs.push_back({&f.source, "an input of this run"});
            outputs.push_back({&f.output, "the output of " + f.input});
            if (f.chart) charts.push_back({&*f.chart, "the chart of " + f.input});
            if (f.section) charts.push_back({&*f.section, "the section of " + f.input});
        }
        for (const PlannedPath& l : plan.lists) lists.push_back({&l, "a list of inputs of this run"});
    }

    void Find() {
        size_t charted = 0;
        for (size_t i = 0; i < plan.files.size(); ++i) {
            PlannedFile& f = plan.files[i];
            f.clash = OfOutput(f, i);
            // The pictures of a file, in the order `charts` holds them.
            using Picture = std::pair<const std::optional<PlannedPath>*, const char*>;
            for (const auto& [picture, what] : {Picture{&f.chart, "chart"}, Picture{&f.section, "section"}}) {
                if (!*picture) continue;
                const std::string clash = OfChart(f, **picture, what, charted++);
                if (f.clash.empty()) f.clash = clash;
            }
        }
        if (plan.report) OfRunFile(*plan.report, "report");
        if (plan.summary) {
            OfRunFile(*plan.summary, "summary");
            if (plan.report && SameFile(*plan.summary, *plan.report))
                Usage("summary " + plan.summary->path + " is the report " + plan.report->path);
        }
    }

private:
    // The first of `claims[0, end)` that is the file `p`.
    static const Claim* First(const PlannedPath& p, const std::vector<Claim>& claims, size_t end) {
        for (size_t k = 0; k < end && k < claims.size(); ++k) {
            if (SameFile(p, *claims[k].path)) return &claims[k];
        }
        return nullptr;
    }
    static const Claim* First(const PlannedPath& p, const std::vector<Claim>& claims) {
        return First(p, claims, claims.size());
    }
    // The report or a list would be lost: the run must not start.
    void Usage(const std::string& why) {
        if (plan.usageClash.empty()) plan.usageClash = why;
    }

    // The output of the i-th file (and the record beside it).
    std::string OfOutput(const PlannedFile& f, size_t i) {
        if (const Claim* l = First(f.output, lists))
            Usage(Replacing("the output " + f.output.path + " of " + f.input, *l));
        const std::string its = "its output " + f.output.path;
        if (const Claim* c = First(f.output, inputs)) return Replacing(its, *c);
        if (f.output.found == PlannedPath::Found::Other) return its + " exists and is not a regular file";
        if (const Claim* earlier = First(f.output, outputs, i)) {
            return its + " is " + earlier->what + ", an earlier input of this run";
        }
        const std::string record = "its output's record " + f.record.path;
        if (const Claim* c = First(f.record, inputs)) return Replacing(record, *c);
        if (f.record.found == PlannedPath::Found::Other) return record + " exists and is not a regular file";
        return "";
    }
    // A picture of a file (its chart or its section), the n-th picture of
    // the run.
    std::string OfChart(const PlannedFile& f, const PlannedPath& chart, const std::string& what, size_t n) {
        if (const Claim* l = First(chart, lists))
            Usage(Replacing("the " + what + " " + chart.path + " of " + f.input, *l));
        const std::string its = "its " + what + " " + chart.path;
        if (const Claim* c = First(chart, inputs)) return Replacing(its, *c);
        if (const Claim* o = First(chart, outputs)) return Replacing(its, *o);
        if (chart.found == PlannedPath::Found::Other) return its + " exists and is not a regular file";
        if (const Claim* earlier = First(chart, charts, n)) {
            return its + " is " + earlier->what + ", an earlier input of this run";
        }
        return "";
    }
    // A file the run writes once for the whole run (the report, the summary).
    void OfRunFile(const PlannedPath& r, const std::string& what) {
        for (const auto* claims : {&inputs, &outputs, &charts, &lists}) {
            if (const Claim* c = First(r, *claims)) Usage(Replacing(what + " " + r.path, *c));
        }
        if (r.found == PlannedPath::Found::Other) Usage(what + " " + r.path + " exists and is not a regular file");
    }

    RunPlan& plan;
    std::vector<Claim> inputs, outputs, charts, lists;
};

// The folders a plan writes into (outputs, charts, report), each once
// however it is spelled, as given.
std::vector<std::string> FoldersWrittenInto(const RunPlan& plan) {
    std::vector<std::string> folders;
    std::vector<PlannedPath> seen;
    auto add = [&](const PlannedPath& p) {
        PlannedPath folder = PlanPath(p.folder, ".");
        folder.identityKnown = false; // the folder itself, by its identity and "."
        for (const PlannedPath& s : seen) {
            if (SameFile(s, folder)) return;
        }
        seen.push_back(folder);
        folders.push_back(p.folder);
    };
    for (const PlannedFile& f : plan.files) {
        add(f.output);
        if (f.chart) add(*f.chart);
        if (f.section) add(*f.section);
    }
    if (plan.report) add(*plan.report);
    if (plan.summary) add(*plan.summary);
    return folders;
}

} // namespace

RunPlan MakePlan(const PlanRequest& request) {
    RunPlan plan;
    plan.files.reserve(request.inputs.size());
    for (const std::string& input : request.inputs) {
        PlannedFile f;
        f.input = input;
        f.source = PlanPath(input);
        f.output =
            PlanPath(request.besideInput ? TemporaryOutput::FolderOf(input) : request.outputFolder, OutputName(input));
        f.record = PlanPath(f.output.folder, RecordName(f.output.name));
        if (request.chartFolder) {
            f.chart = PlanPath(*request.chartFolder, ChartName(input));
            f.section = PlanPath(*request.chartFolder, SectionName(input));
        }
        plan.files.push_back(std::move(f));
    }
    for (const std::string& list : request.lists) plan.lists.push_back(PlanPath(list));
    if (request.report) plan.report = PlanPath(*request.report);
    if (request.summary) plan.summary = PlanPath(*request.summary);

    Clashes(plan).Find();
    plan.folders = FoldersWrittenInto(plan);
    return plan;
}

std::vector<std::string> LeftoversOfEarlierRuns(const RunPlan& plan) {
    std::vector<std::string> found;
    for (const std::string& folder : plan.folders) {
        for (std::string& f : TemporaryOutput::Leftovers(folder)) found.push_back(std::move(f));
    }
    return found;
}

} // namespace sondrel
