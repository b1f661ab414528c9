// A binary file stream for SEG-Y files: POSIX file I/O through one large
// buffer, 64-bit positions, and an error state that behaves like a C++
// stream's: a read that comes up short sets it, and while it is set seeks do
// nothing and reads deliver nothing, until Clear().
//
// Besides copying reads and writes it hands out views into its buffer, so a
// trace's sample block is decoded straight from the bytes read from the file
// and encoded straight into the bytes written to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class SegyStream {
public:
    SegyStream() = default;
    ~SegyStream() { Close(); }
    SegyStream(const SegyStream&) = delete;
    SegyStream& operator=(const SegyStream&) = delete;

    // Opens for reading, without locking the file. On failure Error() says why.
    bool OpenRead(const char* path);
    // Creates or truncates for writing.
    bool OpenWrite(const char* path);
    // Closes, writing out what is buffered. False if that or the close failed.
    bool Close();
    bool IsOpen() const { return fd >= 0; }

    // Reads up to n bytes; returns the count read. A short read sets the
    // error state (end of file or a read error; IoError() tells them apart).
    size_t Read(void* buf, size_t n);
    // The next n bytes as a view into the buffer, valid until the next call on
    // the stream; null (error state set) when fewer than n bytes are left, or
    // when n is larger than the buffer (then use Read).
    const unsigned char* ReadView(size_t n);

    // Writes n bytes; false (and the error state set) if they cannot be written.
    bool Write(const void* buf, size_t n);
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

    bool Failed() const { return failed; }
    // The last failure was an I/O error or a closed stream rather than the
    // end of the file.
    bool IoError() const { return ioError; }
    // Text of the last operating-system error seen (for messages).
    const std::string& Error() const { return error; }

    static constexpr size_t kBufferBytes = size_t{1} << 20;

private:
    bool Open(const char* path, bool forWriting);
    void SetOsError(int err);
    void SetFailed(bool io, int err);
    // Read mode: keeps the unread bytes and reads more until at least n are
    // buffered or the file ends. Returns the bytes available.
    size_t Fill(size_t n);
    // Write mode: writes out the buffered bytes.
    bool Flush();

    int fd = -1;
    bool writing = false;
    std::unique_ptr<unsigned char[]> buffer;
    int64_t bufferStart = 0; // file offset of buffer[0]
    size_t pos = 0;          // read mode: next unread byte in the buffer
    size_t len = 0;          // bytes held in the buffer
    bool failed = false;
    bool ioError = false;
    std::string error;
};
