// Every one of the 2^32 stored words of formats 1 (IBM) and 5 (IEEE), in
// blocks of 64 Ki consecutive words: the output bytes of EncodeStored (both
// paths) against the plain path, DecodeSamples then EncodeSamples, and the
// peak of StoredScan against the decoded block's GetMaxValue. Too long for
// the test suite (a minute or two): run it after changing the conversions.
//
//   build/bin/round_trip_sweep [ibm|ieee]...
//
// Prints the words that differ and exits with 1 when any does.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format/SampleDecode.h"
#include "format/SampleEncode.h"
#include "format/SegyLayout.h"
#include "format/StoredSamples.h"
#include "trace/SegyTrace.h"

namespace {

constexpr uint32_t kBlock = 1u << 16;

long Sweep(int format) {
    long bad = 0;
    std::vector<unsigned char> raw(4 * kBlock), plain(4 * kBlock), stored(4 * kBlock);
    CSegyTrace t(static_cast<int>(kBlock));
    for (uint64_t base = 0; base < (uint64_t{1} << 32); base += kBlock) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            const uint32_t w = __builtin_bswap32(static_cast<uint32_t>(base + i)); // stored big-endian
            std::memcpy(raw.data() + 4 * size_t{i}, &w, 4);
        }
        segy::DecodeSamples(format, raw.data(), kBlock, true, t.data.get(), kBlock);
        segy::EncodeSamples(format, t.data.get(), kBlock, kBlock, true, plain.data());
        for (segy::StoredPath path : {segy::StoredPath::Vector, segy::StoredPath::Scalar}) {
            segy::EncodeStored(format, raw.data(), kBlock, true, true, stored.data(), path);
            if (stored != plain) {
                for (uint32_t i = 0; i < kBlock && bad < 20; ++i) {
                    if (std::memcmp(stored.data() + 4 * size_t{i}, plain.data() + 4 * size_t{i}, 4) != 0) {
                        std::printf("format %d word %08llx: output differs (%s path)\n", format,
                                    static_cast<unsigned long long>(base + i),
                                    path == segy::StoredPath::Vector ? "vector" : "scalar");
                        ++bad;
                    }
                }
                ++bad;
            }
            const double peak = segy::StoredScan(format, raw.data(), kBlock, true, path).peak;
            if (peak != t.GetMaxValue()) {
                std::printf("format %d block %08llx: peak %g, plain %g\n", format,
                            static_cast<unsigned long long>(base), peak, t.GetMaxValue());
                ++bad;
            }
        }
    }
    return bad;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> formats;
    for (int i = 1; i < argc; ++i)
        formats.push_back(std::string(argv[i]) == "ieee" ? kFormatIeeeFloat : kFormatIbmFloat);
    if (formats.empty()) formats = {kFormatIbmFloat, kFormatIeeeFloat};
    long bad = 0;
    for (int format : formats) {
        const auto start = std::chrono::steady_clock::now();
        const long b = Sweep(format);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("format %d: all 2^32 words, %ld differences (%.0f s)\n", format, b, s);
        bad += b;
    }
    return bad == 0 ? 0 : 1;
}
