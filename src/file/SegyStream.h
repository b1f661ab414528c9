// SPDX-License-Identifier: GPL-3.0-or-later
// A binary file stream for SEG-Y files: POSIX file I/O through one large
// buffer, 64-bit positions, and an error state that behaves like a C++
// stream's: a read that comes up short sets it, and while it is set seeks do
// nothing and reads deliver nothing, until Clear().
//
// Besides copying reads and writes it hands out views into its buffer, so a
// trace's sample block is decoded straight from the bytes read from the file
// and encoded straight into the bytes written to it.
//
// For a run that reads every byte of a large file, a read stream can also map
// the file into memory window by window (MapForReading): views then point
// into the page cache and nothing is copied; and a write stream can take
// ranges of an input file (WriteCopy) that the system copies file to file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "file/CopyAhead.h"
#include "file/FileHandle.h"
#include "file/MappedWindow.h"
#include "file/OutputSegments.h"
#include "file/WriteAhead.h"

class SegyStream {
public:
    SegyStream() = default;
    // A copy ahead still running is cut short, then the stream is closed.
    ~SegyStream();
    SegyStream(const SegyStream&) = delete;
    SegyStream& operator=(const SegyStream&) = delete;

    // Opens for reading, without locking the file. On failure Error() says why.
    bool OpenRead(const char* path);
    // Creates or truncates for writing.
    bool OpenWrite(const char* path);
    // Writes (truncating) the file open on `fd`, through a copy of the
    // descriptor (close-on-exec) that the stream owns; `fd` stays open and
    // the caller's. The copy shares the file position, so nobody else should
    // move it while the stream writes.
    bool OpenWriteDescriptor(int fd);
    // Closes, writing out what is buffered. False if that, the close, or the
    // unmapping of a mapped read's window failed.
    bool Close();
    bool IsOpen() const { return fd >= 0; }

    // Reads up to n bytes; returns the count read. A short read sets the
    // error state (end of file or a read error; IoError() tells them apart).
    size_t Read(void* buf, size_t n);
    // The next n bytes as a view into the buffer (or the mapped window),
    // valid until the next call on the stream; null (error state set) when
    // fewer than n bytes are left, or, reading through the buffer, when n is
    // larger than the buffer (an I/O error: then use Read). A mapped read
    // views any length.
    const unsigned char* ReadView(size_t n);

    // Read mode: reads through windows of the file mapped into memory (on) or
    // through the buffer (off), from the current position on. False, and
    // nothing changed, when the stream is not open for reading. False with
    // the error state set when the file cannot be positioned for buffered
    // reads (they stay mapped) or the window cannot be unmapped (they go on
    // buffered). A file that cannot be mapped goes on to be read through the
    // buffer.
    bool MapForReading(bool on);
    bool MappedForReading() const { return mapped; }
    // Mapped read mode: the reads that follow jump from place to place and
    // take a little at each (a trace here and there), so that a window
    // covers kScatteredBytes, not kWindowBytes, and nothing is read ahead
    // (on); or they go on in order (off, the default).
    void ScatteredReads(bool on) { windowSpan = on ? kScatteredBytes : kWindowBytes; }
    // Mapped read mode: the bytes from the read position to the end of the
    // mapped window, a window mapped from there when fewer than `least` are
    // held; `have` their count (fewer than `least` only at the end of the
    // file). Nothing is read and the position stays: a reader that walks
    // them under one Touch moves it with Seek. Null (have 0) when the stream
    // is not in mapped read mode or is in its error state, or the window
    // cannot be mapped (the error state set, or reads go on buffered).
    const unsigned char* MappedAhead(size_t least, size_t& have);
    // Read mode: the n bytes of a view at `from` are worked on; a mapped
    // read lets go of their whole pages (MappedWindow::Drop). Nothing for a
    // buffered read.
    void DoneWith(const unsigned char* from, size_t n) const {
        if (mapped) window.Drop(from, n);
    }
    // Runs f(), which reads views of this stream. A file that shrinks while
    // it is mapped has no pages past its new end, and reading one raises
    // SIGBUS: f() then ends there, and Touch returns false with the error
    // state set (an I/O error). f() must hold no resource that a cut-short
    // run would leave behind (plain loops over the bytes). Buffered views
    // cannot fault: f() simply runs.
    template <class F> bool Touch(F&& f) {
        auto call = [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); };
        return TouchWith(call, &f);
    }

    // Writes n bytes; false (and the error state set) if they cannot be written.
    bool Write(const void* buf, size_t n);
    // Writes n bytes of the file that `source` has open for reading, from its
    // offset `at`: the system copies them from file to file when this stream
    // next writes out (copy_file_range, or reads and writes where the files
    // do not allow it), and none passes through this process. The source's
    // file stays open for that even if `source` is closed first. A source
    // that ends before at + n is a write error of this stream.
    bool WriteCopy(const SegyStream& source, int64_t at, size_t n);
    // Write mode: copies [at, at + n) of the file that `source` has open for
    // reading into this file at the same offsets, on a thread of its own,
    // while the caller goes on. The stream's writes wait for it before they
    // reach the file, and a later WriteCopy of bytes that it has put in place
    // already costs nothing but a seek. When this stream is closed, a file
    // longer than what was written is cut to that length. False when a copy
    // ahead cannot be started (then nothing has changed). Where blocks may be
    // shared (ShareBlocks), the copy ahead clones every whole block of the
    // source from offset 0 on a file system that can (CopyAhead.h).
    bool CopyAhead(const SegyStream& source, int64_t at, size_t n);
    // Write mode: whether this file may share blocks with the files it
    // copies from (on by default). Off, every byte copied is a byte of its
    // own, even where copy_file_range would clone.
    void ShareBlocks(bool on) {
        share = on;
        segments.ShareBlocks(on);
    }
    // Write mode: the file is synced before it is named, so the writeback
    // of what the copy ahead and the write-ahead put in place is started as
    // each piece is done, on their threads: the pages go to the disk while
    // the run goes on, and the sync waits for less (off by default).
    void WriteBackEarly(bool on) { writeBack = on; }
    // Write mode, since the last open: bytes written into the file (by
    // writes, copies, the copy ahead and the write-ahead; passing over
    // bytes in place writes nothing), and bytes of it cloned from a source
    // (blocks shared; the writes may since have made some their own). Up to
    // date once the stream is closed.
    int64_t BytesStored() const { return bytesStored; }
    int64_t BytesCloned() const { return bytesCloned; }
    // Read mode: n bytes at offset `at` into buf, without moving the read
    // position; false when they cannot all be read.
    bool ReadAt(void* buf, size_t n, int64_t at) const;
    // Write mode: bytes made ahead of this stream's writes, from output
    // offset `at` on, that a thread of the stream's own writes at their
    // offsets while the caller goes on (WriteAhead). The stream's writes
    // wait for it before they reach the file; when the stream is closed, a
    // file longer than what was written is cut to that length. False when it
    // cannot be started (then nothing has changed).
    bool StartWriteAhead(int64_t at);
    // Room for the n bytes (at most WriteAhead::kBufferBytes) at output
    // offset `at`, following the last ones without a gap; null when the
    // write-ahead takes no more (see WriteAhead::Room).
    unsigned char* AheadRoom(int64_t at, size_t n) { return writeAhead.Room(at, n); }
    // Stops the write-ahead, and none of what it wrote counts as in place:
    // the stream writes those bytes anew.
    void DisownAhead();
    // The next n bytes of output, at the write position, are in the file as
    // the write-ahead wrote them (waiting for it first).
    bool Placed(size_t n);
    // The next n bytes of output, at the write position, are what the
    // write-ahead put in the file: the stream passes over them (a seek when
    // it writes out). False when they are not all in place there (waiting
    // for the write-ahead first), and then nothing has changed. A write-out
    // that fails on the way sets the error state.
    bool PassPlaced(size_t n);
    // Room for the next n bytes of output, to be filled before the next call
    // on the stream; null when the stream cannot take them (or n is larger
    // than the buffer: then use Write).
    unsigned char* WriteView(size_t n);

    // Absolute or relative (SEEK_SET / SEEK_CUR / SEEK_END) seek. Does nothing
    // and returns false while the error state is set or when closed.
    bool Seek(int64_t offset, int whence = SEEK_SET);
    // Current position; -1 when closed or in the error state.
    int64_t Tell() const;
    // Clears the error state.
    void Clear();

    // What identifies the open file's contents without reading them: its
    // device and inode, its length, and its modification and status-change
    // times in nanoseconds. A write that keeps the length and puts the
    // modification time back (touch -r) still moves the status-change time.
    // False when closed.
    struct Stamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modified = 0;
        int64_t changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    bool GetStamp(Stamp& stamp) const;
    // The same of the file open on `fd`.
    static bool StampOf(int fd, Stamp& stamp);
    // The file open for reading, for a holder that compares it with its
    // stamp after the stream is closed: the descriptor stays open as long
    // as anyone holds it. Null when not open for reading.
    std::shared_ptr<const segy::FileHandle> ReadHandle() const { return readHandle; }

    bool Failed() const { return failed; }
    // The last failure was an I/O error or a closed stream rather than the
    // end of the file.
    bool IoError() const { return ioError; }
    // The last write failure was reading a range of the file copied from
    // (WriteCopy's source), not writing this one.
    bool SourceFailed() const { return sourceFailed; }
    // Text of the last operating-system error seen (for messages).
    const std::string& Error() const { return error; }

    static constexpr size_t kBufferBytes = size_t{1} << 20;
    // Bytes mapped at once by a mapped read (the window is page-aligned and
    // at most this long, longer only for a view that crosses its end).
    static constexpr size_t kWindowBytes = segy::MappedWindow::kBytes;
    // Bytes a window covers for scattered reads (ScatteredReads).
    static constexpr size_t kScatteredBytes = size_t{64} << 10;

private:
    bool TouchWith(void (*fn)(void*), void* ctx);
    // Mapped read mode: maps [position, position + up to want) and returns
    // the bytes available there (fewer at the end of the file, 0 past it).
    // When the file cannot be mapped, leaves mapped read mode (0).
    size_t MapSpan(size_t want);
    const unsigned char* Here() const { return window.At(bufferStart); }
    bool Open(const char* path, bool forWriting);
    // Takes the open descriptor f (closing it on failure) as the stream's file.
    bool Adopt(int f, bool forWriting);
    void SetOsError(int err);
    void SetFailed(bool io, int err);
    // Read mode: keeps the unread bytes and reads more until at least n are
    // buffered or the file ends. Returns the bytes available.
    size_t Fill(size_t n);
    // Write mode: writes out the buffered bytes and the source ranges queued
    // among them.
    bool Flush();

    int fd = -1;
    bool writing = false;
    bool mapped = false;
    std::unique_ptr<unsigned char[]> buffer;
    // File offset of buffer[0]; in mapped read mode the read position.
    int64_t bufferStart = 0;
    std::shared_ptr<const segy::FileHandle> readHandle; // read mode: owns fd
    segy::MappedWindow window;                          // mapped read mode: the current window
    size_t windowSpan = kWindowBytes;                   // mapped read mode: what a new window covers
    segy::OutputSegments segments;                      // write mode: what the next write-out writes
    segy::CopyAhead ahead;                              // write mode: the copy ahead
    segy::WriteAhead writeAhead;                        // write mode: the write-ahead
    size_t pos = 0;                                     // read mode: next unread byte in the buffer
    size_t len = 0;                                     // bytes held in the buffer
    bool failed = false;
    bool ioError = false;
    bool sourceFailed = false;
    bool share = true;
    bool writeBack = false;
    int64_t bytesStored = 0, bytesCloned = 0;
    std::string error;
};
