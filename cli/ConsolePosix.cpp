// The console on POSIX systems: plain descriptors, isatty, the locale's code
// set through iconv, and fnmatch.
#include "Console.h"

#include "Utf8.h"
#include "Walk.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fnmatch.h>
#include <iconv.h>
#include <langinfo.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace verbalint::cli {
namespace {

std::string ErrnoText(int err)
{
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not be buf.
    return std::string(strerror_r(err, buf, sizeof buf));
}

// The most one write hands the system. A very long line goes out in pieces:
// copied into a file's cache in one call, hundreds of megabytes take two to
// three times as long as in pieces of this size.
constexpr std::size_t kMostPerWrite = std::size_t{256} << 10;

bool WriteAll(int fd, std::string_view data, int& err)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), std::min(data.size(), kMostPerWrite));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

class PosixConsole : public Console {
public:
    bool WriteOut(std::string_view data, std::string& error) override
    {
        int err = 0;
        if (WriteAll(STDOUT_FILENO, data, err)) return true;
        error = ErrnoText(err);
        return false;
    }

    void WriteError(std::string_view message) override
    {
        int err = 0;
        WriteAll(STDERR_FILENO, message, err);
    }

    std::string FromUtf8(std::string_view utf8) override
    {
        const std::string codeSet = nl_langinfo(CODESET);
        // UTF-8 needs nothing, and neither does ASCII text in an ASCII locale
        // (the C locale's messages are English). Text that is not UTF-8 at
        // all came from somewhere that already used the locale: leave it.
        if (codeSet == "UTF-8" || !IsValidUtf8(utf8)) return std::string(utf8);
        bool ascii = true;
        for (unsigned char c : utf8) ascii = ascii && c < 0x80;
        if (ascii) return std::string(utf8);

        iconv_t cd = iconv_open((codeSet + "//TRANSLIT").c_str(), "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
        std::string out(utf8.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1)) break;
            if (errno != EILSEQ || outLeft == 0) break;
            // A character the code set cannot show even approximately.
            const std::size_t skip = std::max<std::size_t>(
                1, [&] {
                    std::size_t subpart = 1;
                    const auto* p = reinterpret_cast<const unsigned char*>(in);
                    const std::size_t len = Utf8SequenceAt(p, p + inLeft, &subpart);
                    return len != 0 ? len : subpart;
                }());
            in += skip;
            inLeft -= std::min(skip, inLeft);
            *o++ = '?';
            --outLeft;
        }
        iconv_close(cd);
        out.resize(out.size() - outLeft);
        return out;
    }

    std::string NameToUtf8(std::string_view name) override
    {
        const std::string codeSet = nl_langinfo(CODESET);
        bool ascii = true;
        for (unsigned char c : name) ascii = ascii && c < 0x80;
        if (ascii || codeSet == "UTF-8" || codeSet == "ANSI_X3.4-1968") return std::string(name);
        iconv_t cd = iconv_open("UTF-8", codeSet.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(name);
        std::string out;
        char* in = const_cast<char*>(name.data());
        std::size_t inLeft = name.size();
        char buffer[256];
        while (inLeft > 0) {
            char* o = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t done = iconv(cd, &in, &inLeft, &o, &outLeft);
            out.append(buffer, static_cast<std::size_t>(o - buffer));
            if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // A byte that does not decode goes on as it is.
            out += *in++;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
        return out;
    }

    std::string ErrorText(const std::error_code& error) override
    {
        // The C library's text already follows the locale; the program's
        // own is in UTF-8.
        if (error.category() == OwnMessageCategory()) return FromUtf8(error.message());
        return error.message();
    }

    bool OutputIsColourTerminal() override
    {
        if (::isatty(STDOUT_FILENO) != 1) return false;
        const char* term = std::getenv("TERM");
        return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    }
};

}  // namespace

std::unique_ptr<Console> MakeSystemConsole()
{
    return std::make_unique<PosixConsole>();
}

unsigned ProcessorsAvailable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

bool GlobMatches(const std::string& glob, const std::string& name)
{
    return ::fnmatch(glob.c_str(), name.c_str(), 0) == 0;
}

}  // namespace verbalint::cli
