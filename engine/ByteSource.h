// Where a check's bytes come from: a file, standard input, or memory. The
// system's calls for opening and reading files live behind this, one
// implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace verbalint {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    struct ReadResult {
        std::size_t bytes = 0;  // 0 with no error: the end of the input
        bool failed = false;    // the read failed; error says why
        std::string error;      // the system's reason, in UTF-8
    };

    // Reads up to n bytes into buf, retrying where the system asks to.
    virtual ReadResult Read(char* buf, std::size_t n) = 0;

    // The size of the input when it is a regular file, else 0.
    virtual std::uint64_t Size() const = 0;

    // Whether bytes already read can be read again: a regular file's, or
    // memory's.
    virtual bool CanReadAgain() const { return false; }

    // Reads again up to n bytes into buf, from `back` bytes before what has
    // been read; reading goes on where it was. Fewer bytes than asked for
    // means the input has shrunk since.
    virtual ReadResult ReadAgain(std::uint64_t /*back*/, char* /*buf*/, std::size_t /*n*/)
    {
        return {0, true, "cannot be read again"};
    }
};

// Opens the existing regular file at path (UTF-8) for reading only. Where the
// system has share modes, others may read it meanwhile but not write it.
// Throws ScanError of kind Open when that fails, when path names a folder,
// or when it is not a regular file (a FIFO, device or socket could block or
// never end).
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// The program's standard input, which is not closed.
std::unique_ptr<ByteSource> StandardInputSource();

// An open descriptor, which is not closed. Its size is known when it is a
// regular file.
std::unique_ptr<ByteSource> DescriptorByteSource(int fd);

// An open descriptor of a regular file of the given size, as the caller's
// fstat found it, which is not closed.
std::unique_ptr<ByteSource> RegularFileByteSource(int fd, std::uint64_t size);

// Bytes in memory, which must outlive the source.
std::unique_ptr<ByteSource> MemorySource(std::string_view bytes);

// A source that gives head's bytes and then the rest of rest, from which
// head was read: what was read to tell an input's kind or encoding is not
// lost. Reading again reaches back into rest.
std::unique_ptr<ByteSource> ReplaySource(std::string head, ByteSource& rest);

}  // namespace verbalint
