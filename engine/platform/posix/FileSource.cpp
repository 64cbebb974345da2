// Files, descriptors and the system's error texts on POSIX systems. Every
// system call the check makes on files is here.
#include "ByteSource.h"
#include "OwnMessages.h"
#include "ScanError.h"
#include "SystemError.h"
#include "Utf8.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verbalint {
namespace {

// The text in the C locale, which is English and plain ASCII.
std::string EnglishErrorText(int err)
{
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c == static_cast<locale_t>(0)) return "error " + std::to_string(err);
    std::string text = strerror_l(err, c);
    freelocale(c);
    return text;
}

// Converts text from the code set of the current locale to UTF-8; false when
// that cannot be done.
bool LocaleTextToUtf8(const std::string& text, std::string& utf8)
{
    const char* codeSet = nl_langinfo(CODESET);
    if (codeSet == nullptr || *codeSet == '\0') return false;
    const iconv_t cd = iconv_open("UTF-8", codeSet);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    out.resize(out.size() - outLeft);
    utf8 = std::move(out);
    return IsValidUtf8(utf8);
}

class DescriptorSource final : public ByteSource {
public:
    DescriptorSource(int fd, bool owned, bool regular, std::uint64_t size)
        : fd_(fd)
        , owned_(owned)
        , regular_(regular)
        , size_(size)
    {
    }
    ~DescriptorSource() override
    {
        if (owned_) ::close(fd_);
    }
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;

    ReadResult Read(char* buf, std::size_t n) override
    {
        ReadResult result;
        if (ended_ || n == 0) return result;
        for (;;) {
            const ssize_t got = ::read(fd_, buf, n);
            if (got >= 0) {
                result.bytes = static_cast<std::size_t>(got);
                read_ += result.bytes;
                // Once a read gave nothing the end is reached, and a reader
                // that asks again (after the replay of a head, say) is told
                // so without another call. A regular file that gives fewer
                // bytes than asked for, having given all it held when it was
                // opened, was at its end at that moment: a read that
                // followed could only see what was written since, as one
                // made after the check would.
                if (got == 0 || (regular_ && result.bytes < n && read_ >= size_)) ended_ = true;
                return result;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A descriptor handed over in non-blocking mode: wait for
                // bytes instead of taking the pause for a failure.
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
            }
            result.failed = true;
            result.error = SystemErrorText(errno);
            return result;
        }
    }

    std::uint64_t Size() const override { return size_; }

    bool CanReadAgain() const override { return regular_; }

    ReadResult ReadAgain(std::uint64_t back, char* buf, std::size_t n) override
    {
        ReadResult result;
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at < 0 || static_cast<std::uint64_t>(at) < back) {
            result.failed = true;
            result.error = SystemErrorText(at < 0 ? errno : EINVAL);
            return result;
        }
        off_t from = at - static_cast<off_t>(back);
        while (result.bytes < n) {
            const ssize_t got = ::pread(fd_, buf + result.bytes, n - result.bytes, from);
            if (got < 0) {
                if (errno == EINTR) continue;
                result.failed = true;
                result.error = SystemErrorText(errno);
                return result;
            }
            if (got == 0) break;
            result.bytes += static_cast<std::size_t>(got);
            from += got;
        }
        return result;
    }

private:
    int fd_;
    bool owned_;
    bool regular_;
    std::uint64_t size_;
    std::uint64_t read_ = 0;  // by Read, from where the descriptor stood
    bool ended_ = false;
};

std::unique_ptr<ByteSource> SourceOfDescriptor(int fd)
{
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return std::make_unique<DescriptorSource>(fd, false, regular, regular ? static_cast<std::uint64_t>(st.st_size) : 0);
}

}  // namespace

std::string SystemErrorText(int err)
{
    const int saved = errno;
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not be buf. It
    // comes in the locale's code set and language.
    const std::string text = strerror_r(err, buf, sizeof buf);
    std::string utf8;
    if (!LocaleTextToUtf8(text, utf8)) utf8 = EnglishErrorText(err);
    errno = saved;
    return utf8;
}

std::string SystemTextToUtf8(std::string_view text)
{
    if (IsValidUtf8(text)) return std::string(text);
    std::string utf8;
    if (LocaleTextToUtf8(std::string(text), utf8)) return utf8;
    utf8.clear();
    AppendSanitizedUtf8(utf8, text);
    return utf8;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path)
{
    if (path.find('\0') != std::string::npos) {
        throw ScanError(ScanError::Kind::Open, path, SystemErrorText(EINVAL));
    }
    // Non-blocking, so that opening a FIFO with no writer cannot hang; it is
    // refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throw ScanError(ScanError::Kind::Open, path, SystemErrorText(errno));
    }
    auto fail = [&](std::string reason) {
        ::close(fd);
        throw ScanError(ScanError::Kind::Open, path, std::move(reason));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(SystemErrorText(errno));
    if (S_ISDIR(st.st_mode)) fail(SystemErrorText(EISDIR));
    if (!S_ISREG(st.st_mode)) fail(OwnMessageText(OwnMessage::NotRegularFile));
    // O_NONBLOCK, set for the open alone, does not change how a regular
    // file reads (and Read waits if it ever did), so it is left set rather
    // than cleared by one more call.
    // Read-ahead matters for files of more than a read or two; for the many
    // small files of a batch the call would cost more than it saves.
    if (st.st_size > (std::int64_t{1} << 20)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<DescriptorSource>(fd, true, true, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<ByteSource> StandardInputSource()
{
    return SourceOfDescriptor(STDIN_FILENO);
}

std::unique_ptr<ByteSource> DescriptorByteSource(int fd)
{
    return SourceOfDescriptor(fd);
}

std::unique_ptr<ByteSource> RegularFileByteSource(int fd, std::uint64_t size)
{
    return std::make_unique<DescriptorSource>(fd, false, true, size);
}

}  // namespace verbalint
