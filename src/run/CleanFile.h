// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning one SEG-Y file: the per-trace peaks, their median, and a
// big-endian copy in which every trace whose peak exceeds factor x median is
// zeroed (and, when the options say so, the Parasound navigation repaired).
// The file's plan entry says where its output goes and whether the name may
// be replaced; the options are the run's; the observer sees the progress
// and may stop the file. Everything else comes back in the result.
#pragma once

#include <memory>

#include "run/CleaningOptions.h"
#include "run/FileObserver.h"
#include "run/FileResult.h"
#include "run/RunPlan.h"
#include "run/UnnamedOutput.h"

namespace sondrel {

// Cleaned (the output complete and stored under its name, or, in a dry
// run, everything found but nothing written), failed with its kind and
// reason (a clash the plan found included), or stopped at a pump point
// (nothing left of the output).
FileResult CleanFile(const PlannedFile& file, const CleaningOptions& options, FileObserver& observer);

// The same, but a cleaned file's output is left complete and without its
// name in `unnamed`, for the caller to store and name (with other files'
// outputs: OutputGroup), and then to settle the result with it
// (UnnamedOutput::Settle): until then the result is that of a cleaned file
// whose output is not yet there. The input is compared with its stamp just
// before the name is taken, as here, but the observer is not told of that
// stage (CleaningStage::Storing): it may be gone by then. A file that
// failed or stopped, or a dry run, leaves `unnamed` empty.
FileResult CleanFile(const PlannedFile& file, const CleaningOptions& options, FileObserver& observer,
                     std::unique_ptr<UnnamedOutput>& unnamed);

} // namespace sondrel
