// SPDX-License-Identifier: GPL-3.0-or-later
// The trace layer's only way into GSL's FFT. GSL reports a failure by
// calling its error handler, whose default prints a message and aborts the
// process; each function here first switches that handler off (once for the
// process, StartFftLibrary), so GSL returns status codes instead, and passes
// them on. Status codes are those of <gsl/gsl_errno.h>.
#pragma once

#include <cstddef>

#include <gsl/gsl_errno.h>

#include "trace/SegyTrace.h"

namespace segy::detail {

// Switches GSL's error handler off for the whole process. Only the first
// call does it; later ones cost a check of a flag, and a handler the program
// sets afterwards is left alone.
void StartFftLibrary();

// Plans for transforms of n points. Null when GSL could not make the plan;
// GSL tells why only to its handler, and there are two reasons:
// PlanFailure(n) gives the status.
segy::RealWavetablePtr NewRealWavetable(size_t n);
segy::HalfcomplexWavetablePtr NewHalfcomplexWavetable(size_t n);
segy::RealWorkspacePtr NewRealWorkspace(size_t n);
// No plan exists for 0 points (GSL_EDOM); otherwise memory was short.
constexpr int PlanFailure(size_t n) { return n == 0 ? GSL_EDOM : GSL_ENOMEM; }

// In place on x[0] .. x[n-1]: the forward real transform (unscaled) to the
// half-complex layout, and its inverse (divided by n). GSL_SUCCESS, or the
// refusal: GSL_EFAULT for a missing array or plan, GSL_EDOM for n = 0,
// GSL_EINVAL for a plan of another length. Each refusal comes before x is
// touched.
int RealTransform(double* x, size_t n, const gsl_fft_real_wavetable* plan, gsl_fft_real_workspace* work);
int HalfcomplexInverse(double* x, size_t n, const gsl_fft_halfcomplex_wavetable* plan, gsl_fft_real_workspace* work);

} // namespace segy::detail
