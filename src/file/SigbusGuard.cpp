// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/SigbusGuard.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

namespace segy {

namespace {

// A thread that reads a window inside RunGuarded leaves a guard here: the
// handler jumps back to RunGuarded when the fault lies in the guarded bytes,
// and passes every other SIGBUS on to the handler that was there before (by
// default the process ends, as it would have). The guard is per thread, so
// each thread's stream is guarded on its own; the handler is installed once
// per process, as signal dispositions are the process's.
struct FaultGuard {
    sigjmp_buf env;
    const unsigned char* lo;
    const unsigned char* hi;
};

thread_local FaultGuard* tGuard = nullptr;

struct PreviousAction {
    struct sigaction action {};
};

PreviousAction& Previous() {
    static PreviousAction previous; // written once, under the once flag, before the handler can run
    return previous;
}

void OnSigbus(int sig, siginfo_t* info, void* context) {
    // Only a fault the kernel raised at a guarded address is the file's
    // shrinking (si_code > 0: BUS_ADRERR and its kin). A SIGBUS sent with
    // kill or raise (si_code <= 0) carries no address, whatever si_addr
    // happens to read.
    FaultGuard* g = tGuard;
    const bool fault = info != nullptr && info->si_code > 0;
    const auto* at = fault ? static_cast<const unsigned char*>(info->si_addr) : nullptr;
    if (fault && g != nullptr && at >= g->lo && at < g->hi) siglongjmp(g->env, 1);
    const struct sigaction& old = Previous().action;
    if ((old.sa_flags & SA_SIGINFO) != 0 && old.sa_sigaction != nullptr) {
        old.sa_sigaction(sig, info, context);
        return;
    }
    if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler != nullptr) {
        old.sa_handler(sig);
        return;
    }
    // A sent signal that the process ignored before stays ignored.
    if (old.sa_handler == SIG_IGN && !fault) return;
    // The default action, which ends the process: a fault comes back when
    // the handler returns and the access runs again; a sent signal is sent
    // again, never swallowed.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
    if (!fault) ::raise(SIGBUS);
}

void InstallSigbusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = OnSigbus;
        // SA_NODEFER: SIGBUS stays unblocked in the handler, so the jump back
        // (which does not restore the signal mask) leaves it unblocked.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &Previous().action);
    });
}

} // namespace

bool RunGuarded(const unsigned char* lo, size_t n, void (*fn)(void*), void* ctx) {
    InstallSigbusHandler();
    FaultGuard guard;
    guard.lo = lo;
    guard.hi = lo + n;
    FaultGuard* const outer = tGuard;
    if (sigsetjmp(guard.env, 0) != 0) {
        tGuard = outer;
        return false;
    }
    tGuard = &guard;
    // A run may allocate as it goes (a store that grows): an exception it
    // throws leaves the guard as it found it.
    try {
        fn(ctx);
    } catch (...) {
        tGuard = outer;
        throw;
    }
    tGuard = outer;
    return true;
}

} // namespace segy
