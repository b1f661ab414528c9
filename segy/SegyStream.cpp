#include "segy/SegyStream.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

bool SegyStream::Open(const char* path, const char* mode) {
    Close();
    failed = false;
    ioError = false;
    error.clear();
    errno = 0;
    FILE* f = std::fopen(path, mode);
    if (f == nullptr) {
        NoteOsError();
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        error = std::strerror(EISDIR);
        return false;
    }
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    file.reset(f);
    std::setvbuf(f, buffer.get(), _IOFBF, kBufferBytes);
    return true;
}

bool SegyStream::OpenRead(const char* path) { return Open(path, "rb"); }

bool SegyStream::OpenWrite(const char* path) { return Open(path, "wb"); }

bool SegyStream::Close() {
    if (!file) return true;
    FILE* f = file.release();
    errno = 0;
    const bool ok = std::fclose(f) == 0;
    if (!ok) NoteOsError();
    return ok;
}

void SegyStream::NoteOsError() { error = errno != 0 ? std::strerror(errno) : "unknown error"; }

size_t SegyStream::Read(void* buf, size_t n) {
    if (!file) {
        failed = true;
        ioError = true;
        error = "stream not open";
        return 0;
    }
    if (failed) return 0;
    errno = 0;
    const size_t got = std::fread(buf, 1, n, file.get());
    if (got < n) {
        failed = true;
        ioError = std::ferror(file.get()) != 0;
        if (ioError) NoteOsError();
    }
    return got;
}

bool SegyStream::Write(const void* buf, size_t n) {
    if (!file || failed) return false;
    errno = 0;
    if (std::fwrite(buf, 1, n, file.get()) != n) {
        failed = true;
        ioError = true;
        NoteOsError();
        return false;
    }
    return true;
}

bool SegyStream::Seek(int64_t offset, int whence) {
    if (!file || failed) return false;
    errno = 0;
    if (fseeko(file.get(), static_cast<off_t>(offset), whence) != 0) {
        failed = true;
        ioError = true;
        NoteOsError();
        return false;
    }
    return true;
}

int64_t SegyStream::Tell() const {
    if (!file || failed) return -1;
    return static_cast<int64_t>(ftello(file.get()));
}

void SegyStream::Clear() {
    failed = false;
    ioError = false;
    if (file) std::clearerr(file.get());
}
