// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace/Fft.h"

namespace segy::detail {

void StartFftLibrary() {
    // Thread-safe static initialisation runs this exactly once. It is a call
    // and not a static object of this library so that the linker cannot drop
    // it with an unreferenced object file.
    [[maybe_unused]] static const bool off = (gsl_set_error_handler_off(), true);
}

segy::RealWavetablePtr NewRealWavetable(size_t n) {
    StartFftLibrary();
    return segy::RealWavetablePtr(gsl_fft_real_wavetable_alloc(n));
}

segy::HalfcomplexWavetablePtr NewHalfcomplexWavetable(size_t n) {
    StartFftLibrary();
    return segy::HalfcomplexWavetablePtr(gsl_fft_halfcomplex_wavetable_alloc(n));
}

segy::RealWorkspacePtr NewRealWorkspace(size_t n) {
    StartFftLibrary();
    return segy::RealWorkspacePtr(gsl_fft_real_workspace_alloc(n));
}

int RealTransform(double* x, size_t n, const gsl_fft_real_wavetable* plan, gsl_fft_real_workspace* work) {
    StartFftLibrary();
    if (x == nullptr || plan == nullptr || work == nullptr) return GSL_EFAULT;
    return gsl_fft_real_transform(x, 1, n, plan, work);
}

int HalfcomplexInverse(double* x, size_t n, const gsl_fft_halfcomplex_wavetable* plan, gsl_fft_real_workspace* work) {
    StartFftLibrary();
    if (x == nullptr || plan == nullptr || work == nullptr) return GSL_EFAULT;
    return gsl_fft_halfcomplex_inverse(x, 1, n, plan, work);
}

} // namespace segy::detail
