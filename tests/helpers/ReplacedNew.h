// SPDX-License-Identifier: GPL-3.0-or-later
// The global allocation functions of a test program, all through the one
// function the program defines, TestAllocate, which may count, refuse or
// pass on. Included by exactly one file of the program.
#pragma once

#include <cstddef>
#include <new>

void* TestAllocate(std::size_t n);

void* operator new(std::size_t n) { return TestAllocate(n); }
void* operator new[](std::size_t n) { return TestAllocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(n);
    } catch (...) {
        return nullptr;
    }
}
