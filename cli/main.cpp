// verbalint-scan: the check from the command line, for scripts and batches.
#include "CodePage.h"
#include "TextScan.h"
#include "WordList.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kProgram[] = "verbalint-scan";
constexpr char kVersion[] = "1.0.20200101";

constexpr int kExitNothingFound = 0;
constexpr int kExitFound = 1;
constexpr int kExitTrouble = 2;

const char kUsage[] =
    "Usage: verbalint-scan [--encoding NAME] FILE...\n"
    "       verbalint-scan --list\n"
    "Check text files for words that Chinese advertising rules forbid or restrict.\n"
    "\n"
    "Every line that holds a listed word is printed once per word, as\n"
    "  【word=category】  line\n"
    "in UTF-8, in file order and then in list order. With more than one FILE\n"
    "each result starts with the file's name and a colon. FILE - is standard input.\n"
    "A line ends at LF, CR or CR LF. Bytes that are not valid in the code page\n"
    "are shown as U+FFFD. A UTF-8 byte-order mark at the start of a file is\n"
    "skipped when the code page is UTF-8.\n"
    "\n"
    "  -e, --encoding NAME  code page of the files (any name iconv knows, such as\n"
    "                       GBK, GB18030, BIG5, UTF-8); the default is the code\n"
    "                       set of the current locale, or UTF-8 where that is ASCII\n"
    "  -l, --list           print the built-in list of words, one entry a line\n"
    "  -h, --help           print this help and exit\n"
    "  -V, --version        print the version and exit\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found, 2 a file could not be\n"
    "read or the options are wrong.\n";

// Standard output through one large buffer: results can run to millions of
// lines, and a write error must not go unnoticed.
class Output {
public:
    // The buffer is flushed only after a whole line is in, so it can pass kSize. The extra 4096
    // bytes let a line of that length be added without reallocating.
    Output() { buffer_.reserve(kSize + 4096); }

    // Lines are never split between calls, but they reach standard output only at kSize (262144
    // bytes) or on Flush. There is no flushing destructor, so the caller must flush before it
    // exits.
    void Write(std::string_view prefix, std::string_view text)
    {
        buffer_.append(prefix);
        buffer_.append(text);
        buffer_.push_back('\n');
        if (buffer_.size() >= kSize) Flush();
    }

    void Write(std::string_view text) { Write({}, text); }

    // Returns false and sets errno when standard output refused the data.
    bool Flush()
    {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            // write may take only part of the data, so the loop goes on from done until the buffer
            // is used up.
            const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
            if (n < 0) {
                // A signal that interrupted the write is no failure; the same bytes are tried
                // again.
                if (errno == EINTR) continue;
                failed_ = true;
                // Kept apart from errno, which later calls may change before main prints the
                // message.
                error_ = errno;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // Cleared after a failure too, so the rest is dropped and the buffer cannot grow. failed_
        // is never reset, so each later Flush also returns false.
        buffer_.clear();
        return !failed_;
    }

    bool failed() const { return failed_; }
    int error() const { return error_; }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 18;
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

// Returns the exit status so that main can report and leave in one statement.
int UsageError(const std::string& message)
{
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::fputs(kUsage, stderr);
    return kExitTrouble;
}

}  // namespace

int main(int argc, char** argv)
{
    // Messages from the system follow the user's language; the code page of
    // the files is taken from the locale too, unless --encoding names one.
    std::setlocale(LC_ALL, "");

    std::string encoding;
    bool list = false;
    static const option kOptions[] = {
        {"encoding", required_argument, nullptr, 'e'},
        {"list", no_argument, nullptr, 'l'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages. The leading colon in the option string makes a missing value
    // come back as ':' rather than '?', so the two cases get different wording.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":e:lhV", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        // The last --encoding wins. An empty value counts as not given and falls back to the
        // locale's code page.
        case 'e': encoding = optarg; break;
        case 'l': list = true; break;
        // Standard output may be buffered, so a write error can show up only at fflush; its result
        // decides the exit status.
        case 'h': std::fputs(kUsage, stdout); return std::fflush(stdout) == 0 ? 0 : kExitTrouble;
        case 'V': std::printf("%s\n", kVersion); return std::fflush(stdout) == 0 ? 0 : kExitTrouble;
        case ':': return UsageError(std::string("option needs a value: ") + argv[optind - 1]);
        default: return UsageError(std::string("unknown option: ") + argv[optind - 1]);
        }
    }
    // Once the options are used up, optind is the index of the first operand; with no operands the
    // vector is empty.
    const std::vector<std::string> files(argv + optind, argv + argc);

    Output out;
    if (list) {
        if (!files.empty()) return UsageError("--list takes no FILE");
        for (const std::string& entry : verbalint::BuiltInEntries()) out.Write(entry);
        if (!out.Flush()) {
            std::fprintf(stderr, "%s: standard output: %s\n", kProgram, std::strerror(out.error()));
            return kExitTrouble;
        }
        return 0;
    }
    if (files.empty()) return UsageError("no FILE given");

    verbalint::ScanOptions options;
    options.codePage = encoding.empty() ? verbalint::SystemCodePage() : encoding;
    // Checked before any file is opened, so a wrong name gives one usage error instead of one
    // error per file.
    if (!verbalint::IsKnownCodePage(options.codePage)) {
        return UsageError("unknown encoding: " + options.codePage);
    }

    // For "a.txt -" the prefixes are "a.txt:" and "(standard input):"; for a single file the
    // prefix is empty.
    const bool prefixed = files.size() > 1;
    bool found = false;
    bool trouble = false;
    for (const std::string& file : files) {
        const bool stdinput = file == "-";
        const std::string label = stdinput ? "(standard input)" : file;
        const std::string prefix = prefixed ? label + ":" : std::string();
        // Called back for each result during a scan; it refers to prefix and the two locals, so it
        // is made anew for each file.
        const verbalint::ResultSink sink = [&](std::string_view result) {
            found = true;
            out.Write(prefix, result);
        };
        // The try block stands inside the loop so that one file that fails does not keep the
        // others from being checked.
        try {
            if (stdinput) {
                verbalint::ScanFileDescriptor(STDIN_FILENO, label, verbalint::BuiltInEntries(), sink, options);
            } else {
                verbalint::ScanTextFile(file, verbalint::BuiltInEntries(), sink, options);
            }
        } catch (const verbalint::ScanError& e) {
            // Keep what was found so far in front of the message.
            out.Flush();
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            trouble = true;
        }
        // Once standard output has refused data, further results could not be shown, so the
        // remaining files are left out.
        if (out.failed()) break;
    }
    // Writes what is still below the flush limit. This must come before the status is chosen,
    // since lost results count as trouble even when words were found.
    if (!out.Flush() || out.failed()) {
        std::fprintf(stderr, "%s: standard output: %s\n", kProgram, std::strerror(out.error()));
        return kExitTrouble;
    }
    // Trouble outranks a find: one unreadable file among several gives 2, although results from
    // the others were printed.
    if (trouble) return kExitTrouble;
    return found ? kExitFound : kExitNothingFound;
}
