// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/SignalStop.h"

#include <atomic>
#include <csignal>
#include <iterator>
#include <pthread.h>

namespace sondrel {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler writes it");

// Index k matches kStopSignals[k]. The destructor restores only the signals whose `installed` flag
// is set.
struct sigaction previous[std::size(kStopSignals)];
bool installed[std::size(kStopSignals)] = {};

void OnStopSignal(int signal) {
    int none = 0;
    // Swapping in the signal only while the value is 0 keeps the first signal to arrive. Later
    // signals never overwrite it.
    caught.compare_exchange_strong(none, signal);
}

} // namespace

SignalStop::SignalStop() {
    for (size_t k = 0; k < std::size(kStopSignals); ++k) {
        struct sigaction now {};
        // A signal is left alone if it is ignored now, or if its action cannot be read.
        if (::sigaction(kStopSignals[k], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        installed[k] = ::sigaction(kStopSignals[k], &sa, &previous[k]) == 0;
    }
}

SignalStop::~SignalStop() {
    for (size_t k = 0; k < std::size(kStopSignals); ++k) {
        if (installed[k]) ::sigaction(kStopSignals[k], &previous[k], nullptr);
        installed[k] = false;
    }
}

int SignalStop::Caught() { return caught.load(); }

int SignalStop::DieBy(int signal) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // This line is reached only if raise did not end the process. SIGTERM (15) gives 143.
    return 128 + signal;
}

} // namespace sondrel
