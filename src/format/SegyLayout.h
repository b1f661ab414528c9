// On-disk SEG-Y records: the 3600-byte file header and the 240-byte trace header.
//
// Field order and widths follow the SEG-Y revision 0 field map with the
// revision 1 trace header fields (bytes 181-232) and binary header words
// (bytes 3501-3506) named. Every 32-bit field sits on a 4-byte boundary but
// one (bytes 219-222, held as four bytes), every 16-bit field on a 2-byte
// boundary, so the plain structs below have no padding and their bytes are
// the file's bytes. In memory every multi-byte field is in host byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Binary file header, file bytes 3201-3600.
struct SegyBinaryHeaderType {
    int32_t JobId;                  // 3201-3204
    int32_t LineNumber;             // 3205-3208
    int32_t ReelNumber;             // 3209-3212
    int16_t TracesPerRecord;        // 3213-3214
    int16_t AuxTracesPerRecord;     // 3215-3216
    uint16_t ReelSampleInterval;    // 3217-3218, microseconds
    uint16_t FieldSampleInterval;   // 3219-3220, microseconds
    uint16_t ReelSampleCount;       // 3221-3222
    uint16_t FieldSampleCount;      // 3223-3224
    int16_t FormatCode;             // 3225-3226: 1 IBM, 2 int32, 3 int16, 5 IEEE, 8 int8
    int16_t EnsembleFold;           // 3227-3228
    int16_t SortingCode;            // 3229-3230
    int16_t VerticalSumCode;        // 3231-3232
    int16_t SweepFrequencyStart;    // 3233-3234
    int16_t SweepFrequencyEnd;      // 3235-3236
    int16_t SweepLength;            // 3237-3238
    int16_t SweepType;              // 3239-3240
    int16_t SweepChannel;           // 3241-3242
    int16_t SweepTaperStart;        // 3243-3244
    int16_t SweepTaperEnd;          // 3245-3246
    int16_t TaperType;              // 3247-3248
    int16_t CorrelatedTraces;       // 3249-3250
    int16_t BinaryGainRecovery;     // 3251-3252
    int16_t AmplitudeRecovery;      // 3253-3254
    int16_t MeasurementSystem;      // 3255-3256
    int16_t ImpulsePolarity;        // 3257-3258
    int16_t VibratoryPolarity;      // 3259-3260
    uint16_t BinaryUnassigned[120]; // 3261-3500, reversed as 16-bit words
    // SEG-Y revision 1 and later: 0x0100 for rev 1, 0x0200 for rev 2, 0 for
    // a rev 0 file (whose bytes here may hold anything).
    uint16_t RevisionNumber; // 3501-3502
    int16_t FixedLengthFlag; // 3503-3504
    // Extended 3200-byte text blocks after the binary header; -1: as many as
    // run up to the one holding the stanza ((SEG: EndText)).
    int16_t ExtendedTextHeaders; // 3505-3506
    // SEG-Y revision 2: 240-byte trace header extensions after each trace header.
    uint16_t AdditionalTraceHeaders;   // 3507-3508
    uint16_t BinaryUnassigned3509[46]; // 3509-3600, reversed as 16-bit words
};

// The whole file header, file bytes 1-3600.
struct SegyTapeHeaderType {
    char TextHeader[3200];             // 1-3200: 40 lines of 80 characters
    SegyBinaryHeaderType BinaryHeader; // 3201-3600
};

// A 32-bit field that SEG-Y revision 1 puts on a 2-byte boundary (trace
// header bytes 219-222). Held as its four bytes so that the record keeps the
// file's layout without padding; Get and Set work in host order.
struct SegyUnalignedInt32 {
    unsigned char bytes[4];
    int32_t Get() const {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    void Set(int32_t v) { std::memcpy(bytes, &v, 4); }
};
static_assert(sizeof(SegyUnalignedInt32) == 4 && alignof(SegyUnalignedInt32) == 1);

// Trace header, trace bytes 1-240.
struct SegyHeaderType {
    int32_t TraceSequenceLine;     // 1-4
    int32_t TraceSequenceFile;     // 5-8
    int32_t FieldRecord;           // 9-12
    int32_t FieldTrace;            // 13-16
    int32_t EnergySourcePoint;     // 17-20
    int32_t Ensemble;              // 21-24
    int32_t EnsembleTrace;         // 25-28
    int16_t TraceIdCode;           // 29-30
    int16_t VerticalSum;           // 31-32
    int16_t HorizontalStack;       // 33-34
    int16_t DataUse;               // 35-36
    int32_t SourceReceiverOffset;  // 37-40
    int32_t ReceiverElevation;     // 41-44
    int32_t SourceElevation;       // 45-48
    int32_t SourceDepth;           // 49-52
    int32_t ReceiverDatum;         // 53-56
    int32_t SourceDatum;           // 57-60
    int32_t SourceWaterDepth;      // 61-64
    int32_t ReceiverWaterDepth;    // 65-68
    int16_t ElevationScalar;       // 69-70
    int16_t CoordinateScalar;      // 71-72
    int32_t SourceX;               // 73-76
    int32_t SourceY;               // 77-80
    int32_t GroupX;                // 81-84
    int32_t GroupY;                // 85-88
    int16_t CoordinateUnits;       // 89-90
    int16_t WeatheringVelocity;    // 91-92
    int16_t SubweatheringVelocity; // 93-94
    int16_t SourceUpholeTime;      // 95-96
    int16_t GroupUpholeTime;       // 97-98
    int16_t SourceStatic;          // 99-100
    int16_t GroupStatic;           // 101-102
    int16_t TotalStatic;           // 103-104
    int16_t LagTimeA;              // 105-106
    int16_t LagTimeB;              // 107-108
    int16_t DelayRecordingTime;    // 109-110, milliseconds
    int16_t MuteTimeStart;         // 111-112
    int16_t MuteTimeEnd;           // 113-114
    uint16_t SampleCount;          // 115-116
    int16_t SampleInterval;        // 117-118, microseconds
    int16_t GainType;              // 119-120
    int16_t GainConstant;          // 121-122
    int16_t InitialGain;           // 123-124
    int16_t Correlated;            // 125-126
    int16_t SweepFrequencyStart;   // 127-128
    int16_t SweepFrequencyEnd;     // 129-130
    int16_t SweepLength;           // 131-132
    int16_t SweepType;             // 133-134
    int16_t SweepTaperStart;       // 135-136
    int16_t SweepTaperEnd;         // 137-138
    int16_t TaperType;             // 139-140
    int16_t AliasFilterFrequency;  // 141-142
    int16_t AliasFilterSlope;      // 143-144
    int16_t NotchFilterFrequency;  // 145-146
    int16_t NotchFilterSlope;      // 147-148
    int16_t LowCutFrequency;       // 149-150
    int16_t HighCutFrequency;      // 151-152
    int16_t LowCutSlope;           // 153-154
    int16_t HighCutSlope;          // 155-156
    int16_t Year;                  // 157-158
    int16_t DayOfYear;             // 159-160
    int16_t Hour;                  // 161-162
    int16_t Minute;                // 163-164
    int16_t Second;                // 165-166
    int16_t TimeBasisCode;         // 167-168
    int16_t TraceWeightingFactor;  // 169-170
    int16_t GroupNumberRollSwitch; // 171-172
    int16_t GroupNumberFirstTrace; // 173-174
    int16_t GroupNumberLastTrace;  // 175-176
    int16_t GapSize;               // 177-178
    int16_t OverTravel;            // 179-180
    // SEG-Y revision 1 fields.
    int32_t CdpX;                                     // 181-184, scaled by bytes 71-72
    int32_t CdpY;                                     // 185-188
    int32_t Inline;                                   // 189-192
    int32_t Crossline;                                // 193-196
    int32_t ShotPoint;                                // 197-200
    int16_t ShotPointScalar;                          // 201-202
    int16_t TraceValueUnit;                           // 203-204
    int32_t TransductionMantissa;                     // 205-208
    int16_t TransductionExponent;                     // 209-210, power of ten
    int16_t TransductionUnit;                         // 211-212
    int16_t DeviceId;                                 // 213-214
    int16_t TimeScalar;                               // 215-216
    int16_t SourceType;                               // 217-218
    SegyUnalignedInt32 SourceEnergyDirectionMantissa; // 219-222
    int16_t SourceEnergyDirectionExponent;            // 223-224
    int32_t SourceMeasurementMantissa;                // 225-228
    int16_t SourceMeasurementExponent;                // 229-230
    int16_t SourceMeasurementUnit;                    // 231-232
    uint8_t Unassigned233[8];                         // 233-240, never reordered
};

// Compile-time proof that the records are the file's bytes: each field's
// offset equals its 1-based SEG-Y byte position minus one.
#define SONDREL_AT(T, field, firstByte) static_assert(offsetof(T, field) == (firstByte)-1, #field)

static_assert(sizeof(SegyBinaryHeaderType) == 400);
static_assert(sizeof(SegyTapeHeaderType) == 3600);
static_assert(sizeof(SegyHeaderType) == 240);

SONDREL_AT(SegyTapeHeaderType, TextHeader, 1);
SONDREL_AT(SegyTapeHeaderType, BinaryHeader, 3201);
#define SONDREL_BIN(field, pos) SONDREL_AT(SegyBinaryHeaderType, field, (pos)-3200)
SONDREL_BIN(JobId, 3201);
SONDREL_BIN(LineNumber, 3205);
SONDREL_BIN(ReelNumber, 3209);
SONDREL_BIN(TracesPerRecord, 3213);
SONDREL_BIN(AuxTracesPerRecord, 3215);
SONDREL_BIN(ReelSampleInterval, 3217);
SONDREL_BIN(FieldSampleInterval, 3219);
SONDREL_BIN(ReelSampleCount, 3221);
SONDREL_BIN(FieldSampleCount, 3223);
SONDREL_BIN(FormatCode, 3225);
SONDREL_BIN(EnsembleFold, 3227);
SONDREL_BIN(SortingCode, 3229);
SONDREL_BIN(VerticalSumCode, 3231);
SONDREL_BIN(SweepFrequencyStart, 3233);
SONDREL_BIN(SweepFrequencyEnd, 3235);
SONDREL_BIN(SweepLength, 3237);
SONDREL_BIN(SweepType, 3239);
SONDREL_BIN(SweepChannel, 3241);
SONDREL_BIN(SweepTaperStart, 3243);
SONDREL_BIN(SweepTaperEnd, 3245);
SONDREL_BIN(TaperType, 3247);
SONDREL_BIN(CorrelatedTraces, 3249);
SONDREL_BIN(BinaryGainRecovery, 3251);
SONDREL_BIN(AmplitudeRecovery, 3253);
SONDREL_BIN(MeasurementSystem, 3255);
SONDREL_BIN(ImpulsePolarity, 3257);
SONDREL_BIN(VibratoryPolarity, 3259);
SONDREL_BIN(BinaryUnassigned, 3261);
SONDREL_BIN(RevisionNumber, 3501);
SONDREL_BIN(FixedLengthFlag, 3503);
SONDREL_BIN(ExtendedTextHeaders, 3505);
SONDREL_BIN(AdditionalTraceHeaders, 3507);
SONDREL_BIN(BinaryUnassigned3509, 3509);
#undef SONDREL_BIN

#define SONDREL_TR(field, pos) SONDREL_AT(SegyHeaderType, field, pos)
SONDREL_TR(TraceSequenceLine, 1);
SONDREL_TR(TraceSequenceFile, 5);
SONDREL_TR(FieldRecord, 9);
SONDREL_TR(FieldTrace, 13);
SONDREL_TR(EnergySourcePoint, 17);
SONDREL_TR(Ensemble, 21);
SONDREL_TR(EnsembleTrace, 25);
SONDREL_TR(TraceIdCode, 29);
SONDREL_TR(VerticalSum, 31);
SONDREL_TR(HorizontalStack, 33);
SONDREL_TR(DataUse, 35);
SONDREL_TR(SourceReceiverOffset, 37);
SONDREL_TR(ReceiverElevation, 41);
SONDREL_TR(SourceElevation, 45);
SONDREL_TR(SourceDepth, 49);
SONDREL_TR(ReceiverDatum, 53);
SONDREL_TR(SourceDatum, 57);
SONDREL_TR(SourceWaterDepth, 61);
SONDREL_TR(ReceiverWaterDepth, 65);
SONDREL_TR(ElevationScalar, 69);
SONDREL_TR(CoordinateScalar, 71);
SONDREL_TR(SourceX, 73);
SONDREL_TR(SourceY, 77);
SONDREL_TR(GroupX, 81);
SONDREL_TR(GroupY, 85);
SONDREL_TR(CoordinateUnits, 89);
SONDREL_TR(WeatheringVelocity, 91);
SONDREL_TR(SubweatheringVelocity, 93);
SONDREL_TR(SourceUpholeTime, 95);
SONDREL_TR(GroupUpholeTime, 97);
SONDREL_TR(SourceStatic, 99);
SONDREL_TR(GroupStatic, 101);
SONDREL_TR(TotalStatic, 103);
SONDREL_TR(LagTimeA, 105);
SONDREL_TR(LagTimeB, 107);
SONDREL_TR(DelayRecordingTime, 109);
SONDREL_TR(MuteTimeStart, 111);
SONDREL_TR(MuteTimeEnd, 113);
SONDREL_TR(SampleCount, 115);
SONDREL_TR(SampleInterval, 117);
SONDREL_TR(GainType, 119);
SONDREL_TR(GainConstant, 121);
SONDREL_TR(InitialGain, 123);
SONDREL_TR(Correlated, 125);
SONDREL_TR(SweepFrequencyStart, 127);
SONDREL_TR(SweepFrequencyEnd, 129);
SONDREL_TR(SweepLength, 131);
SONDREL_TR(SweepType, 133);
SONDREL_TR(SweepTaperStart, 135);
SONDREL_TR(SweepTaperEnd, 137);
SONDREL_TR(TaperType, 139);
SONDREL_TR(AliasFilterFrequency, 141);
SONDREL_TR(AliasFilterSlope, 143);
SONDREL_TR(NotchFilterFrequency, 145);
SONDREL_TR(NotchFilterSlope, 147);
SONDREL_TR(LowCutFrequency, 149);
SONDREL_TR(HighCutFrequency, 151);
SONDREL_TR(LowCutSlope, 153);
SONDREL_TR(HighCutSlope, 155);
SONDREL_TR(Year, 157);
SONDREL_TR(DayOfYear, 159);
SONDREL_TR(Hour, 161);
SONDREL_TR(Minute, 163);
SONDREL_TR(Second, 165);
SONDREL_TR(TimeBasisCode, 167);
SONDREL_TR(TraceWeightingFactor, 169);
SONDREL_TR(GroupNumberRollSwitch, 171);
SONDREL_TR(GroupNumberFirstTrace, 173);
SONDREL_TR(GroupNumberLastTrace, 175);
SONDREL_TR(GapSize, 177);
SONDREL_TR(OverTravel, 179);
SONDREL_TR(CdpX, 181);
SONDREL_TR(CdpY, 185);
SONDREL_TR(Inline, 189);
SONDREL_TR(Crossline, 193);
SONDREL_TR(ShotPoint, 197);
SONDREL_TR(ShotPointScalar, 201);
SONDREL_TR(TraceValueUnit, 203);
SONDREL_TR(TransductionMantissa, 205);
SONDREL_TR(TransductionExponent, 209);
SONDREL_TR(TransductionUnit, 211);
SONDREL_TR(DeviceId, 213);
SONDREL_TR(TimeScalar, 215);
SONDREL_TR(SourceType, 217);
SONDREL_TR(SourceEnergyDirectionMantissa, 219);
SONDREL_TR(SourceEnergyDirectionExponent, 223);
SONDREL_TR(SourceMeasurementMantissa, 225);
SONDREL_TR(SourceMeasurementExponent, 229);
SONDREL_TR(SourceMeasurementUnit, 231);
SONDREL_TR(Unassigned233, 233);
#undef SONDREL_TR
#undef SONDREL_AT

// Sample format codes (binary header bytes 3225-3226).
enum SegyFormatCode : int {
    kFormatIbmFloat = 1,
    kFormatInt32 = 2,
    kFormatInt16 = 3,
    kFormatIeeeFloat = 5,
    kFormatInt8 = 8,
};

// Bytes per stored sample of a format the library reads and writes, 0 for
// any other code.
constexpr int SegySampleBytes(int format) {
    switch (format) {
    case kFormatIbmFloat:
    case kFormatInt32:
    case kFormatIeeeFloat: return 4;
    case kFormatInt16: return 2;
    case kFormatInt8: return 1;
    default: return 0;
    }
}

constexpr int kSegyTapeHeaderBytes = 3600;
constexpr int kSegyTraceHeaderBytes = 240;
