// SPDX-License-Identifier: GPL-3.0-or-later
// Stops a batch cleanly on SIGINT, SIGTERM, SIGHUP and SIGPIPE: the handler
// only notes the signal, the files in work are abandoned at their next pump
// point (leaving no temporary file and no output), and the program then dies
// by that same signal, as a shell loop or make expects (status 128 + N).
// A signal that was ignored when the program started (a background job's
// SIGINT, a nohup's SIGHUP) stays ignored; with SIGPIPE ignored, a write to
// a closed pipe fails with EPIPE instead, and the cleaner says so.
#pragma once

namespace sondrel {

class SignalStop {
public:
    // Installs the handler for each of the signals not ignored now. Calls
    // interrupted by it are restarted, so the workers' I/O goes on until
    // they see the stop.
    SignalStop();
    // Puts back the actions that were there before.
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // The first of the signals that arrived, 0 while none has.
    static int Caught();
    // Dies by `signal`: its default action restored, the signal unblocked
    // and raised. Returns (128 + signal, the status a shell would show)
    // only if the process somehow survives it.
    static int DieBy(int signal);
};

} // namespace sondrel
