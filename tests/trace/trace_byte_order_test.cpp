// SPDX-License-Identifier: GPL-3.0-or-later
// The trace record's byte-order methods are names for the format layer's one
// reversal: the same bytes, whichever face is called.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "format/ByteOrder.h"
#include "trace/SegyTrace.h"

namespace {

TEST(TraceSwap, ScalarsReverseExactly) {
    EXPECT_EQ(CSegyTrace::Swap(int16_t(-2)), int16_t(0xFEFF)); // FF FE -> FE FF, no sign spread
    EXPECT_EQ(CSegyTrace::Swap(uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(CSegyTrace::Swap(int32_t(0x01020304)), 0x04030201);
    EXPECT_EQ(CSegyTrace::Swap(uint32_t(0xA1B2C3D4u)), 0xD4C3B2A1u);
}

TEST(TraceSwap, ArraysAndNonPositiveCounts) {
    int16_t s[] = {1, -2};
    CSegyTrace::SwapN(s, 2);
    EXPECT_EQ(s[0], 0x0100);
    EXPECT_EQ(s[1], int16_t(0xFEFF));
    float f[] = {1.0f};
    CSegyTrace::SwapN(f, 1);
    std::array<unsigned char, 4> bytes;
    std::memcpy(bytes.data(), &f[0], 4);
    EXPECT_EQ(bytes, (std::array<unsigned char, 4>{0x3F, 0x80, 0, 0}));
    int32_t i[] = {7};
    CSegyTrace::SwapN(i, -1);
    CSegyTrace::SwapN(i, 0);
    EXPECT_EQ(i[0], 7);
}

TEST(TraceSwap, HeaderAsTheFormatLayerSwapsIt) {
    SegyHeaderType a;
    auto* b = reinterpret_cast<unsigned char*>(&a);
    for (int i = 0; i < 240; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
    SegyHeaderType expected = a;
    segy::SwapTraceHeader(expected);
    CSegyTrace(&a).SwapHeader();
    EXPECT_EQ(0, std::memcmp(&a, &expected, sizeof a));
}

} // namespace
