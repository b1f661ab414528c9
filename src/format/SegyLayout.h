// SPDX-License-Identifier: GPL-3.0-or-later
// On-disk SEG-Y records: the 3600-byte file header, the 240-byte trace header
// and revision 2's first trace header extension.
//
// Field order and widths follow the SEG-Y revision 0 field map with the
// revision 1 trace header fields (bytes 181-232) and the revision 2 binary
// header fields (bytes 3261-3300, 3501-3532) named. Every 64-bit field and
// double sits on an 8-byte boundary, every 32-bit field on a 4-byte boundary
// but one (trace header bytes 219-222, held as four bytes), every 16-bit field
// on a 2-byte boundary, so the plain structs below have no padding and their
// bytes are the file's bytes. In memory every multi-byte field is in host
// byte order once the record has been swapped (see ByteOrder.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Binary file header, file bytes 3201-3600.
struct SegyBinaryHeaderType {
    int32_t JobId;                // 3201-3204
    int32_t LineNumber;           // 3205-3208
    int32_t ReelNumber;           // 3209-3212
    int16_t TracesPerRecord;      // 3213-3214
    int16_t AuxTracesPerRecord;   // 3215-3216
    uint16_t ReelSampleInterval;  // 3217-3218, microseconds
    uint16_t FieldSampleInterval; // 3219-3220, microseconds
    uint16_t ReelSampleCount;     // 3221-3222
    uint16_t FieldSampleCount;    // 3223-3224
    int16_t FormatCode;           // 3225-3226: see SegyFormatCode
    int16_t EnsembleFold;         // 3227-3228
    int16_t SortingCode;          // 3229-3230
    int16_t VerticalSumCode;      // 3231-3232
    int16_t SweepFrequencyStart;  // 3233-3234
    int16_t SweepFrequencyEnd;    // 3235-3236
    int16_t SweepLength;          // 3237-3238
    int16_t SweepType;            // 3239-3240
    int16_t SweepChannel;         // 3241-3242
    int16_t SweepTaperStart;      // 3243-3244
    int16_t SweepTaperEnd;        // 3245-3246
    int16_t TaperType;            // 3247-3248
    int16_t CorrelatedTraces;     // 3249-3250
    int16_t BinaryGainRecovery;   // 3251-3252
    int16_t AmplitudeRecovery;    // 3253-3254
    int16_t MeasurementSystem;    // 3255-3256
    int16_t ImpulsePolarity;      // 3257-3258
    int16_t VibratoryPolarity;    // 3259-3260
    // SEG-Y revision 2 fields. In a revision 0 or 1 file bytes 3261-3500 are
    // unassigned and may hold anything; the revision 0/1 byte reversal treats
    // them as 16-bit words, as it always has.
    int32_t ExtendedTracesPerEnsemble;    // 3261-3264, overrides 3213-3214 when non-zero
    int32_t ExtendedAuxTracesPerEnsemble; // 3265-3268, overrides 3215-3216 when non-zero
    int32_t ExtendedSampleCount;          // 3269-3272, overrides 3221-3222 when non-zero
    // IEEE doubles in the units of the 16-bit fields they override when
    // non-zero (microseconds for time data).
    double ExtendedSampleInterval;      // 3273-3280, overrides 3217-3218
    double ExtendedFieldSampleInterval; // 3281-3288, overrides 3219-3220
    int32_t ExtendedFieldSampleCount;   // 3289-3292, overrides 3223-3224 when non-zero
    int32_t ExtendedEnsembleFold;       // 3293-3296, overrides 3227-3228 when non-zero
    // 3297-3300: the integer 16909060 (0x01020304) as the writer stored it,
    // so that its bytes read 01 02 03 04 in a big-endian file and 04 03 02 01
    // in a little-endian one (segy::StoredByteOrder reads them); in a file
    // written before revision 2, usually 0.
    uint32_t ByteOrderConstant;
    uint8_t BinaryUnassigned3301[200]; // 3301-3500, copied as stored by the revision 2 reversal
    // 3501-3502. Revision 1 stores one 16-bit word with the binary point
    // between its bytes (0x0100 for 1.0); revision 2 stores two bytes, the
    // major revision (3501) then the minor (3502), which a little-endian
    // writer leaves in that same order. The word is kept whole so that the
    // revision 0/1 reversal and the code that reads it as a word stay as they
    // are; MajorRevision() and MinorRevision() read the two bytes, and are
    // right for a header as stored or reversed by the revision 2 reversal
    // (which leaves both bytes where they are), not after the revision 0/1
    // one (which exchanges them). 0 in a revision 0 file, whose bytes here
    // may hold anything.
    uint16_t RevisionNumber;
    int16_t FixedLengthFlag; // 3503-3504: 1, every trace has the binary header's sample count
    // Extended 3200-byte text blocks after the binary header; -1: as many as
    // run up to the one holding the stanza ((SEG: EndText)).
    int16_t ExtendedTextHeaders; // 3505-3506
    // SEG-Y revision 2: the most 240-byte trace header extensions that follow
    // any trace header. Revision 2.1 stores it in 16 bits here with the survey
    // type after it; revision 2.0 in 32 bits over bytes 3507-3510, which
    // AdditionalTraceHeaders20() reads (after the revision 2.0 reversal, or
    // as stored on a host of the file's byte order).
    uint16_t AdditionalTraceHeaders; // 3507-3508 (revision 2.1)
    int16_t SurveyType;              // 3509-3510 (revision 2.1)
    int16_t TimeBasisCode;           // 3511-3512: 1 local, 2 GMT, 3 other, 4 UTC, 5 GPS
    uint64_t TraceCount;             // 3513-3520: traces in the file, 0 when not given
    // 3521-3528: byte offset of the first trace from the start of the file,
    // the 3600-byte file header and the extended text blocks included; when
    // non-zero it overrides the offset that bytes 3505-3506 imply.
    uint64_t FirstTraceOffset;
    // 3529-3532: 3200-byte data trailer stanzas after the last trace; -1: an
    // unknown number of them (none or more).
    int32_t TrailerStanzas;
    uint8_t BinaryUnassigned3533[68]; // 3533-3600, copied as stored by the revision 2 reversal

    // The accessors below read and write the file's bytes by their position
    // (1-based, less 3201), which the static_asserts further down pin.
    uint8_t MajorRevision() const { return Bytes()[3501 - 3201]; }
    uint8_t MinorRevision() const { return Bytes()[3502 - 3201]; }
    // Bytes 3501 and 3502 as revision 2 stores them, whatever the byte order.
    void SetRevision(uint8_t major, uint8_t minor) {
        Bytes()[3501 - 3201] = major;
        Bytes()[3502 - 3201] = minor;
    }
    // Revision 2.0's 32-bit count of trace header extensions, bytes 3507-3510.
    uint32_t AdditionalTraceHeaders20() const {
        uint32_t v;
        std::memcpy(&v, Bytes() + (3507 - 3201), 4);
        return v;
    }
    void SetAdditionalTraceHeaders20(uint32_t v) { std::memcpy(Bytes() + (3507 - 3201), &v, 4); }
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this); }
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
    // Revision 2 names the header here, "SEG00000" in ASCII; earlier
    // revisions leave the bytes unassigned. Characters, not a number: no
    // byte reversal ever touches them.
    uint8_t Unassigned233[8]; // 233-240
};

// SEG-Y revision 2 trace header extension 1, the first 240-byte header after
// a trace header when binary header bytes 3507-3508 (3507-3510 in revision
// 2.0) are non-zero, named "SEG00001" in its bytes 233-240. Byte positions are
// of the extension, 1-240. Its 64-bit integers and doubles widen the trace
// header's fields of the same meaning, which they override when non-zero;
// coordinates and elevations here are not scaled by trace header bytes 69-72.
struct SegyHeaderExtension1Type {
    int64_t TraceSequenceLine;       // 1-8, as trace header bytes 1-4
    int64_t TraceSequenceFile;       // 9-16, as 5-8
    int64_t FieldRecord;             // 17-24, as 9-12
    int64_t Ensemble;                // 25-32, as 21-24
    double ReceiverElevation;        // 33-40, as 41-44
    double ReceiverDepth;            // 41-48: receiver group depth below the surface
    double SourceElevation;          // 49-56, as 45-48
    double SourceDepth;              // 57-64, as 49-52
    double ReceiverDatum;            // 65-72, as 53-56
    double SourceDatum;              // 73-80, as 57-60
    double SourceWaterDepth;         // 81-88, as 61-64
    double ReceiverWaterDepth;       // 89-96, as 65-68
    double SourceX;                  // 97-104, as 73-76
    double SourceY;                  // 105-112, as 77-80
    double GroupX;                   // 113-120, as 81-84
    double GroupY;                   // 121-128, as 85-88
    double SourceReceiverOffset;     // 129-136, as 37-40
    uint32_t SampleCount;            // 137-140, as 115-116: overrides it when non-zero
    int32_t Nanoseconds;             // 141-144, added to trace header bytes 165-166
    double SampleInterval;           // 145-152, as 117-118
    int32_t CableNumber;             // 153-156: cable or recording device / sensor
    uint16_t AdditionalTraceHeaders; // 157-158: extensions after this trace's header, this one included
    int16_t LastTraceFlag;           // 159-160: 1 on the last trace of an ensemble
    double CdpX;                     // 161-168, as 181-184
    double CdpY;                     // 169-176, as 185-188
    uint8_t Unassigned177[56];       // 177-232, kept as stored
    uint8_t Name[8];                 // 233-240: "SEG00001" in ASCII, never reordered
};

// Compile-time proof that the records are the file's bytes: each field's
// offset equals its 1-based SEG-Y byte position minus one.
#define SONDREL_AT(T, field, firstByte) static_assert(offsetof(T, field) == (firstByte)-1, #field)

static_assert(sizeof(SegyBinaryHeaderType) == 400);
static_assert(sizeof(SegyTapeHeaderType) == 3600);
static_assert(sizeof(SegyHeaderType) == 240);
static_assert(sizeof(SegyHeaderExtension1Type) == 240);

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
SONDREL_BIN(ExtendedTracesPerEnsemble, 3261);
SONDREL_BIN(ExtendedAuxTracesPerEnsemble, 3265);
SONDREL_BIN(ExtendedSampleCount, 3269);
SONDREL_BIN(ExtendedSampleInterval, 3273);
SONDREL_BIN(ExtendedFieldSampleInterval, 3281);
SONDREL_BIN(ExtendedFieldSampleCount, 3289);
SONDREL_BIN(ExtendedEnsembleFold, 3293);
SONDREL_BIN(ByteOrderConstant, 3297);
SONDREL_BIN(BinaryUnassigned3301, 3301);
SONDREL_BIN(RevisionNumber, 3501);
SONDREL_BIN(FixedLengthFlag, 3503);
SONDREL_BIN(ExtendedTextHeaders, 3505);
SONDREL_BIN(AdditionalTraceHeaders, 3507);
SONDREL_BIN(SurveyType, 3509);
SONDREL_BIN(TimeBasisCode, 3511);
SONDREL_BIN(TraceCount, 3513);
SONDREL_BIN(FirstTraceOffset, 3521);
SONDREL_BIN(TrailerStanzas, 3529);
SONDREL_BIN(BinaryUnassigned3533, 3533);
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

#define SONDREL_EX(field, pos) SONDREL_AT(SegyHeaderExtension1Type, field, pos)
SONDREL_EX(TraceSequenceLine, 1);
SONDREL_EX(TraceSequenceFile, 9);
SONDREL_EX(FieldRecord, 17);
SONDREL_EX(Ensemble, 25);
SONDREL_EX(ReceiverElevation, 33);
SONDREL_EX(ReceiverDepth, 41);
SONDREL_EX(SourceElevation, 49);
SONDREL_EX(SourceDepth, 57);
SONDREL_EX(ReceiverDatum, 65);
SONDREL_EX(SourceDatum, 73);
SONDREL_EX(SourceWaterDepth, 81);
SONDREL_EX(ReceiverWaterDepth, 89);
SONDREL_EX(SourceX, 97);
SONDREL_EX(SourceY, 105);
SONDREL_EX(GroupX, 113);
SONDREL_EX(GroupY, 121);
SONDREL_EX(SourceReceiverOffset, 129);
SONDREL_EX(SampleCount, 137);
SONDREL_EX(Nanoseconds, 141);
SONDREL_EX(SampleInterval, 145);
SONDREL_EX(CableNumber, 153);
SONDREL_EX(AdditionalTraceHeaders, 157);
SONDREL_EX(LastTraceFlag, 159);
SONDREL_EX(CdpX, 161);
SONDREL_EX(CdpY, 169);
SONDREL_EX(Unassigned177, 177);
SONDREL_EX(Name, 233);
#undef SONDREL_EX
#undef SONDREL_AT

// Sample format codes (binary header bytes 3225-3226). Revision 1 defines
// 1-5 and 8 (4, IBM fixed point with gain, is not read); revision 2 adds the
// rest. Integers are two's complement when signed; every multi-byte sample is
// in the file's byte order, a 24-bit one too (big-endian: most significant
// byte first).
enum SegyFormatCode : int {
    kFormatIbmFloat = 1,   // IBM System/360 single, 4 bytes
    kFormatInt32 = 2,      // 4 bytes
    kFormatInt16 = 3,      // 2 bytes
    kFormatIeeeFloat = 5,  // IEEE 754 binary32, 4 bytes
    kFormatIeeeDouble = 6, // IEEE 754 binary64, 8 bytes
    kFormatInt24 = 7,      // 3 bytes
    kFormatInt8 = 8,       // 1 byte
    kFormatInt64 = 9,      // 8 bytes
    kFormatUInt32 = 10,    // 4 bytes
    kFormatUInt16 = 11,    // 2 bytes
    kFormatUInt64 = 12,    // 8 bytes
    kFormatUInt24 = 15,    // 3 bytes
    kFormatUInt8 = 16,     // 1 byte
};

// Bytes per stored sample of every format code the sample codecs and the
// stored-sample kernels take (every code above), 0 for any other code.
constexpr int SegyRev2SampleBytes(int format) {
    switch (format) {
    case kFormatIeeeDouble:
    case kFormatInt64:
    case kFormatUInt64: return 8;
    case kFormatIbmFloat:
    case kFormatInt32:
    case kFormatIeeeFloat:
    case kFormatUInt32: return 4;
    case kFormatInt24:
    case kFormatUInt24: return 3;
    case kFormatInt16:
    case kFormatUInt16: return 2;
    case kFormatInt8:
    case kFormatUInt8: return 1;
    default: return 0;
    }
}

// Bytes per stored sample of a format the files are opened and written in:
// every code of SEG-Y revisions 0 to 2.1, 0 for any other code (the file
// layer refuses those).
constexpr int SegySampleBytes(int format) { return SegyRev2SampleBytes(format); }

constexpr int kSegyTapeHeaderBytes = 3600;
constexpr int kSegyTraceHeaderBytes = 240;
constexpr int kSegyTraceHeaderExtensionBytes = 240;
