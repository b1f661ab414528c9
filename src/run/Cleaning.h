// SPDX-License-Identifier: GPL-3.0-or-later
// What a front end needs of the run, and all it may use: a plan made once
// from the inputs and where their files go, the options taken once, then
// each file cleaned by one call (or a batch of them on several threads),
// watched through a narrow observer, with a result to present.
#pragma once

#include "run/BatchClean.h"
#include "run/CleanFile.h"
#include "run/CleaningOptions.h"
#include "run/EditPreview.h"
#include "run/FileObserver.h"
#include "run/FileResult.h"
#include "run/PeakReading.h"
#include "run/RunPlan.h"
#include "run/SectionReduction.h"
#include "run/SessionTable.h"
#include "run/TraceFacts.h"
#include "run/TraceThreshold.h"
