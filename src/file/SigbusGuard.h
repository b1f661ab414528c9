// SPDX-License-Identifier: GPL-3.0-or-later
// SIGBUS from a mapped window, turned into a plain false return.
//
// A file that shrinks while it is mapped loses the pages past its new end;
// reading one raises SIGBUS at that instruction. RunGuarded runs a function
// that reads mapped bytes with a guard over them, and a fault inside those
// bytes ends the function there instead of the process.
#pragma once

#include <cstddef>

namespace segy {

// Runs fn(ctx) with a SIGBUS at an address in [lo, lo + n) turned into a
// false return; true when fn returned. The jump back skips fn's own frames
// without unwinding them, so fn must hold nothing that such a cut-short run
// would leave behind (plain loops over the bytes). A SIGBUS anywhere else,
// or on a thread outside a guarded run, goes to the handler that was there
// before. An exception that fn throws passes through, the guard taken down.
bool RunGuarded(const unsigned char* lo, size_t n, void (*fn)(void*), void* ctx);

} // namespace segy
