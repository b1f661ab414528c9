// SPDX-License-Identifier: GPL-3.0-or-later
// A program of another project that uses the median of Sondrel's run.
#include <cstdio>

#include "run/PeakMedian.h"

int main() {
    const auto peaks = sondrel::PeakStore::Of({3.0, 1.0, 2.0});
    std::printf("%g\n", sondrel::MedianPeak(*peaks));
    return 0;
}
