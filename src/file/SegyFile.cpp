// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/SegyFile.h"

#include "format/ByteOrder.h"

CSegyFile::CSegyFile() : ownedTapeHeader(std::make_unique<SegyTapeHeaderType>()) {
    tapeHeader = ownedTapeHeader.get(); // zero-filled
}

CSegyFile::~CSegyFile() = default; // the stream closes itself; an owned record is released

SegyFileLayout CSegyFile::Layout() const {
    return {binaryLayout,  format,     samplesPerTrace, nTraces,     extendedText,
            preTraceBytes, dataOffset, traceExtensions, trailerBytes};
}

void CSegyFile::SetSampleInterval(int16_t value) {
    sampleInterval = value;
    tapeHeader->BinaryHeader.ReelSampleInterval = static_cast<uint16_t>(value);
    tapeHeader->BinaryHeader.FieldSampleInterval = static_cast<uint16_t>(value);
}

void CSegyFile::SetFormat(int32_t value) {
    format = value;
    // The one table of bytes per sample; 4 for a code it does not know (an
    // 8-bit file must not be measured as 4 bytes a sample).
    const int bytes = SegySampleBytes(value);
    sampleBytes = bytes != 0 ? bytes : 4;
}

void CSegyFile::Delete() {
    tapeHeader = nullptr;
    ownedTapeHeader.reset();
}

void CSegyFile::SwapFileHeader() { segy::SwapBinaryHeader(tapeHeader->BinaryHeader, binaryLayout); }

bool CSegyFile::StoredSwapped(const SegyBinaryHeaderType& stored) {
    switch (segy::StoredByteOrder(stored)) {
    case segy::StoredOrder::Big: return segy::kHostLittleEndian;
    case segy::StoredOrder::Little: return !segy::kHostLittleEndian;
    case segy::StoredOrder::Unknown: break;
    }
    // Every code of revision 2 (1-16): a little-endian file in formats 9-16
    // without the constant must not be taken for a big-endian one.
    return !(stored.FormatCode >= 1 && stored.FormatCode <= 16);
}

segy::BinaryLayout CSegyFile::LayoutOf(const SegyBinaryHeaderType& stored) {
    if (stored.MajorRevision() != 2) return segy::BinaryLayout::Rev1;
    return stored.MinorRevision() == 0 ? segy::BinaryLayout::Rev20 : segy::BinaryLayout::Rev21;
}
