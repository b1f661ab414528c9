// SPDX-License-Identifier: GPL-3.0-or-later
// Discrete convolution of sampled series with arbitrary first indices, and a
// 61-point time-domain Hilbert transformer built on it.
#pragma once

// z = x * y (full convolution) cut to the window ifz .. ifz + lz - 1.
// x holds lx values, x(j) at x[j - ifx]; y holds ly values, y(m) at
// y[m - ify]; z receives lz values, z(i) at z[i - ifz]. Values outside the
// stored ranges count as 0. z must not overlap x or y. lz < 1 writes nothing.
void conv(int lx, int ifx, const double* x, int ly, int ify, const double* y, int lz, int ifz, double* z);

// y = Hilbert transform of the n samples x, centred (no delay), n outputs,
// input beyond either end taken as 0. Hamming-windowed antisymmetric filter
// of half-length 30. Sign: cos in gives about -sin out. y must not overlap x.
void hilbert(int n, const double* x, double* y);
