#include "format/ByteOrder.h"

namespace segy {

namespace {

template <typename Word> void SwapWords(void* p, int n) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < n; ++i) {
        Word v;
        std::memcpy(&v, b + sizeof v * i, sizeof v);
        v = ByteSwap(v);
        std::memcpy(b + sizeof v * i, &v, sizeof v);
    }
}

} // namespace

void SwapWords16(void* p, int n) { SwapWords<uint16_t>(p, n); }

void SwapWords32(void* p, int n) { SwapWords<uint32_t>(p, n); }

void SwapTraceHeader(SegyHeaderType& h) {
    auto* b = reinterpret_cast<unsigned char*>(&h);
    SwapWords32(b + 0, 7);   // bytes 1-28
    SwapWords16(b + 28, 4);  // bytes 29-36
    SwapWords32(b + 36, 8);  // bytes 37-68
    SwapWords16(b + 68, 2);  // bytes 69-72
    SwapWords32(b + 72, 4);  // bytes 73-88
    SwapWords16(b + 88, 46); // bytes 89-180
    // SEG-Y revision 1 fields, each at its own width, so that a little-endian
    // file's CDP coordinates, inline and crossline reach a big-endian output
    // intact. A big-endian file is reversed the same way in and out.
    SwapWords32(b + 180, 5); // bytes 181-200: CDP X, CDP Y, inline, crossline, shotpoint
    SwapWords16(b + 200, 2); // bytes 201-204: shotpoint scalar, trace value unit
    SwapWords32(b + 204, 1); // bytes 205-208: transduction constant mantissa
    SwapWords16(b + 208, 5); // bytes 209-218: its exponent, transduction unit, device, time scalar, source type
    SwapWords32(b + 218, 1); // bytes 219-222: source energy direction mantissa
    SwapWords16(b + 222, 1); // bytes 223-224: its exponent
    SwapWords32(b + 224, 1); // bytes 225-228: source measurement mantissa
    SwapWords16(b + 228, 2); // bytes 229-232: its exponent, source measurement unit
    // bytes 233-240 stay as stored
}

void SwapBinaryHeader(SegyBinaryHeaderType& h) {
    auto* b = reinterpret_cast<unsigned char*>(&h);
    SwapWords32(b + 0, 3);    // bytes 3201-3212
    SwapWords16(b + 12, 194); // bytes 3213-3600
}

} // namespace segy
