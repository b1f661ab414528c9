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

RunPlan MakePlan(const PlanRequest& request) {
    RunPlan plan;
    plan.files.reserve(request.inputs.size());
    for (const std::string& input : request.inputs) {
        PlannedFile f;
        f.input = input;
        f.source = PlanPath(input);
        f.output =
            PlanPath(request.besideInput ? TemporaryOutput::FolderOf(input) : request.outputFolder, OutputName(input));
        if (request.chartFolder) f.chart = PlanPath(*request.chartFolder, ChartName(input));
        plan.files.push_back(std::move(f));
    }
    for (const std::string& list : request.lists) plan.lists.push_back(PlanPath(list));
    if (request.report) plan.report = PlanPath(*request.report);

    // Everything the run reads or makes, each with what it is.
    std::vector<Claim> inputs, outputs, charts, lists;
    for (const PlannedFile& f : plan.files) {
        inputs.push_back({&f.source, "an input of this run"});
        outputs.push_back({&f.output, "the output of " + f.input});
        if (f.chart) charts.push_back({&*f.chart, "the chart of " + f.input});
    }
    for (const PlannedPath& l : plan.lists) lists.push_back({&l, "a list of inputs of this run"});
    auto first = [](const PlannedPath& p, const std::vector<Claim>& claims, size_t end) -> const Claim* {
        for (size_t k = 0; k < end && k < claims.size(); ++k) {
            if (SameFile(p, *claims[k].path)) return &claims[k];
        }
        return nullptr;
    };
    auto usage = [&plan](const std::string& why) {
        if (plan.usageClash.empty()) plan.usageClash = why;
    };

    size_t chartIndex = 0;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        PlannedFile& f = plan.files[i];
        const std::string output = "its output " + f.output.path;
        if (const Claim* c = first(f.output, inputs, inputs.size())) {
            f.clash = Replacing(output, *c);
        } else if (f.output.found == PlannedPath::Found::Other) {
            f.clash = output + " exists and is not a regular file";
        } else if (const Claim* earlier = first(f.output, outputs, i)) {
            f.clash = output + " is " + earlier->what + ", an earlier input of this run";
        }
        if (const Claim* l = first(f.output, lists, lists.size())) {
            usage(Replacing("the output " + f.output.path + " of " + f.input, *l));
        }
        if (!f.chart) continue;
        const PlannedPath& chart = *f.chart;
        const std::string its = "its chart " + chart.path;
        std::string why;
        if (const Claim* c = first(chart, inputs, inputs.size())) {
            why = Replacing(its, *c);
        } else if (const Claim* o = first(chart, outputs, outputs.size())) {
            why = Replacing(its, *o);
        } else if (chart.found == PlannedPath::Found::Other) {
            why = its + " exists and is not a regular file";
        } else if (const Claim* earlier = first(chart, charts, chartIndex)) {
            why = its + " is " + earlier->what + ", an earlier input of this run";
        }
        if (f.clash.empty()) f.clash = why;
        if (const Claim* l = first(chart, lists, lists.size())) {
            usage(Replacing("the chart " + chart.path + " of " + f.input, *l));
        }
        ++chartIndex;
    }
    if (plan.report) {
        const PlannedPath& r = *plan.report;
        for (const auto* claims : {&inputs, &outputs, &charts, &lists}) {
            if (const Claim* c = first(r, *claims, claims->size())) usage(Replacing("report " + r.path, *c));
        }
        if (r.found == PlannedPath::Found::Other) usage("report " + r.path + " exists and is not a regular file");
    }

    // The folders written into, each once.
    std::vector<PlannedPath> seen;
    auto folder = [&](const PlannedPath& p) {
        PlannedPath f = PlanPath(p.folder, ".");
        f.identityKnown = false;
        for (const PlannedPath& s : seen) {
            if (SameFile(s, f)) return;
        }
        seen.push_back(f);
        plan.folders.push_back(p.folder);
    };
    for (const PlannedFile& f : plan.files) {
        folder(f.output);
        if (f.chart) folder(*f.chart);
    }
    if (plan.report) folder(*plan.report);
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
