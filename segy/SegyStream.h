// A binary file stream for SEG-Y files: a C stdio FILE with a large buffer,
// 64-bit positions, and an error state that behaves like a C++ stream's: a
// read that comes up short sets it, and while it is set seeks do nothing and
// reads deliver nothing, until Clear().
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

    // Opens for reading, without locking the file. On failure `Error()` says why.
    bool OpenRead(const char* path);
    // Creates or truncates for writing.
    bool OpenWrite(const char* path);
    // Closes (flushing a written file). Returns false if the flush or close failed.
    bool Close();
    bool IsOpen() const { return file != nullptr; }

    // Reads up to n bytes; returns the count read. A short read sets the
    // error state (end of file or a read error; IoError() tells them apart).
    size_t Read(void* buf, size_t n);
    // Writes n bytes; false (and the error state set) if not all were written.
    bool Write(const void* buf, size_t n);
    // Absolute or relative (whence SEEK_SET / SEEK_CUR / SEEK_END) seek. Does
    // nothing and returns false while the error state is set or when closed.
    bool Seek(int64_t offset, int whence = SEEK_SET);
    // Current position; -1 when closed or in the error state.
    int64_t Tell() const;
    // Clears the error state (not a sticky I/O error of the device).
    void Clear();

    bool Failed() const { return failed; }
    // The last short read or failed write or seek was an I/O error or a
    // closed stream rather than the end of the file.
    bool IoError() const { return ioError; }
    // Text of the last operating-system error seen (for messages).
    const std::string& Error() const { return error; }

    static constexpr size_t kBufferBytes = size_t{1} << 20;

private:
    bool Open(const char* path, const char* mode);
    void NoteOsError();

    struct FileClose {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    // The buffer must outlive the FILE that uses it: declared first, destroyed last.
    std::unique_ptr<char[]> buffer;
    std::unique_ptr<FILE, FileClose> file;
    bool failed = false;
    bool ioError = false;
    std::string error;
};
