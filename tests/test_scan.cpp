#include "ByteSource.h"
#include "Checker.h"
#include "CodePage.h"
#include "TestSupport.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace verbalint {
namespace {

using test::Result;
using Results = std::vector<std::string>;

const std::string kFffd = kReplacementUtf8;

// One expected result: its text, and where it was found: the line number,
// the line's byte offset in the input, and the columns of the word.
struct Expected {
    std::string text;
    std::uint64_t line;
    std::uint64_t offset;
    std::vector<std::uint32_t> columns;

    bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    out << e.text << " @" << e.line << "+" << e.offset << " columns";
    for (std::uint32_t c : e.columns) out << ' ' << c;
    return out;
}

// The entry with the given number (from 1) found in line number lineNumber,
// which starts offset bytes into the input, at the given columns.
Expected At(std::size_t number, const std::string& line, std::uint64_t lineNumber, std::uint64_t offset,
            std::vector<std::uint32_t> columns)
{
    return {Result(number, line), lineNumber, offset, std::move(columns)};
}

// Checks bytes and turns each record into what it says, checking on the way
// that its parts agree with its entry.
std::vector<Expected> Records(Checker& checker, const std::string& bytes, const CheckOptions& options = {})
{
    std::vector<Expected> out;
    checker.CheckBytes(
        bytes, "bytes",
        [&](const ScanResult& r) {
            const std::string& entry = checker.entries().at(r.entryIndex);
            EXPECT_EQ(r.entry, entry);
            EXPECT_EQ(r.word, WordOfEntry(entry));
            const bool split = entry.find('=') != std::string::npos;
            EXPECT_EQ(std::string(r.word) + (split ? "=" : "") + std::string(r.category), entry);
            out.push_back({MakeResultLine(r), r.lineNumber, r.lineOffset, {r.columns.begin(), r.columns.end()}});
        },
        options);
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    const char* codePage;
    std::vector<Expected> expected;

    Results Texts() const
    {
        Results texts;
        for (const Expected& e : expected) texts.push_back(e.text);
        return texts;
    }
};

// Read sizes that put the ends of reads everywhere, the original 4096-byte
// buffer among them.
const std::size_t kReadSizes[] = {1, 2, 3, 5, 4096, std::size_t{1} << 20};

std::vector<Case> Cases()
{
    const std::string gbkWord = test::ToGbk("最新");
    const std::string gbkOdd = test::Convert("\xEF\xBB", "GBK", "UTF-8");
    return {
        {"list order within a line", "国家级产品", "UTF-8",
         {At(1, "国家级产品", 1, 0, {1}), At(9, "国家级产品", 1, 0, {1})}},
        {"list order, not match position", "最高级", "UTF-8",
         {At(3, "最高级", 1, 0, {1}), At(38, "最高级", 1, 0, {1})}},
        {"prefixes are separate entries", "生发止脱", "UTF-8",
         {At(170, "生发止脱", 1, 0, {1}), At(196, "生发止脱", 1, 0, {3}), At(197, "生发止脱", 1, 0, {1})}},
        {"one result per entry however often", "最新最新，最新", "UTF-8", {At(13, "最新最新，最新", 1, 0, {1, 3, 6})}},
        {"example line", "采用最新技术", "UTF-8",
         {At(13, "采用最新技术", 1, 0, {3}), At(43, "采用最新技术", 1, 0, {3})}},
        {"case matters", "no1\ntop1\nNo1 TOP1\n", "UTF-8", {}},
        {"exact case matches once", "top1 Top1", "UTF-8", {At(29, "top1 Top1", 1, 0, {6})}},
        {"NO.1 is not NO1", "NO.1", "UTF-8", {At(28, "NO.1", 1, 0, {1})}},
        {"full-width digits are other text", "１００%", "UTF-8", {}},
        {"ASCII digits", "保证100%有效", "UTF-8", {At(65, "保证100%有效", 1, 0, {3})}},
        {"every kind of break", "最新\r\n最佳\r首选\n独家", "UTF-8",
         {At(13, "最新", 1, 0, {1}), At(45, "最佳", 2, 8, {1}), At(7, "首选", 3, 15, {1}), At(11, "独家", 4, 22, {1})}},
        {"final break adds no line", "最新\n", "UTF-8", {At(13, "最新", 1, 0, {1})}},
        {"CR CR is two breaks", "最新\r\r最佳", "UTF-8", {At(13, "最新", 1, 0, {1}), At(45, "最佳", 3, 8, {1})}},
        {"blank lines count", "\n\r\n\r\r\n\n 最新", "UTF-8", {At(13, " 最新", 6, 7, {2})}},
        {"empty file", "", "UTF-8", {}},
        {"blank lines only", "\n\r\n\r\n\n", "UTF-8", {}},
        {"no word", "很快，好吃，味道足，量大", "UTF-8", {}},
        {"line kept whole, blanks included", "  最新 款式  \t", "UTF-8", {At(13, "  最新 款式  \t", 1, 0, {3})}},
        {"BOM skipped at the start in UTF-8, and counted", "\xEF\xBB\xBF最新\nx最新", "UTF-8",
         {At(13, "最新", 1, 3, {1}), At(13, "x最新", 2, 10, {2})}},
        {"BOM alone", "\xEF\xBB\xBF", "UTF-8", {}},
        {"cut-off BOM kept", "\xEF\xBB", "UTF-8", {}},
        {"BOM later in the file stays", "最新\n\xEF\xBB\xBF最新", "UTF-8",
         {At(13, "最新", 1, 0, {1}), At(13, "\xEF\xBB\xBF最新", 2, 7, {2})}},
        {"invalid byte becomes U+FFFD", "最新\xFF", "UTF-8", {At(13, "最新" + kFffd, 1, 0, {1})}},
        {"truncated character is one U+FFFD", "\xE6\x9C最新", "UTF-8", {At(13, kFffd + "最新", 1, 0, {2})}},
        {"one U+FFFD per maximal subpart", "\xF0\x80\x80最新\xED\xA0\x80", "UTF-8",
         {At(13, kFffd + kFffd + kFffd + "最新" + kFffd + kFffd + kFffd, 1, 0, {4})}},
        {"U+FFFD between occurrences", "ab\n最新\xFF\xFE最新\xC3最新", "UTF-8",
         {At(13, "最新" + kFffd + kFffd + "最新" + kFffd + "最新", 2, 3, {1, 5, 8})}},
        {"truncated character at the end", "最新\xE6\x9C", "UTF-8", {At(13, "最新" + kFffd, 1, 0, {1})}},
        {"surrogate and overlong amid Chinese", "最新最新最新\xED\xA0\x80最新\xE0\x80\x80最新最新", "UTF-8",
         {At(13, "最新最新最新" + kFffd + kFffd + kFffd + "最新" + kFffd + kFffd + kFffd + "最新最新", 1, 0,
             {1, 3, 5, 10, 15, 17})}},
        {"GBK text", test::ToGbk("采用最新技术\r\n国家级产品\n"), "GBK",
         {At(13, "采用最新技术", 1, 0, {3}), At(43, "采用最新技术", 1, 0, {3}), At(1, "国家级产品", 2, 14, {1}),
          At(9, "国家级产品", 2, 14, {1})}},
        {"GBK: offsets count input bytes", test::ToGbk("最新\r\n\r\nx最新最新\rab最佳\n"), "GBK",
         {At(13, "最新", 1, 0, {1}), At(13, "x最新最新", 3, 8, {2, 4}), At(45, "ab最佳", 4, 18, {3})}},
        {"GBK: a BOM is ordinary bytes", "\xEF\xBB\xBF " + gbkWord, "GBK",
         {At(13, gbkOdd + kFffd + " 最新", 1, 0, {4})}},
        {"GBK: lead byte before a break", "\x81\n" + gbkWord, "GBK", {At(13, "最新", 2, 2, {1})}},
        {"GBK: bad pair is one U+FFFD and the rest", "\x81\x20" + gbkWord + "\xFF", "GBK",
         {At(13, kFffd + " 最新" + kFffd, 1, 0, {3})}},
        {"GBK: truncated at the end", gbkWord + "\x81", "GBK", {At(13, "最新" + kFffd, 1, 0, {1})}},
        {"GB18030 four-byte character", test::Convert("最新\xF0\x9F\x98\x80", "UTF-8", "GB18030"), "GB18030",
         {At(13, "最新\xF0\x9F\x98\x80", 1, 0, {1})}},
        {"UTF-16LE goes through iconv", test::Convert("最新\r\n最佳", "UTF-8", "UTF-16LE"), "UTF-16LE",
         {At(13, "最新", 1, 0, {1}), At(45, "最佳", 2, 8, {1})}},
        {"UTF-16LE: offsets count input bytes", test::Convert("\xF0\x9F\x98\x80最新\r\n\ra最新最新\n", "UTF-8", "UTF-16LE"),
         "UTF-16LE", {At(13, "\xF0\x9F\x98\x80最新", 1, 0, {2}), At(13, "a最新最新", 3, 14, {2, 4})}},
        {"UTF-16 with its byte-order mark", test::Convert("x\n最新", "UTF-8", "UTF-16"), "UTF-16",
         {At(13, "最新", 2, 6, {1})}},
        {"UTF-8 text read as GBK is not the words", "最新", "GBK", {}},
    };
}

TEST(ScanTextFile, EdgeCasesAtEveryReadSize)
{
    test::TempDir dir;
    const std::string path = dir / "case.txt";
    for (const Case& c : Cases()) {
        test::WriteFile(path, c.bytes);
        for (std::size_t readSize : kReadSizes) {
            ScanOptions options;
            options.codePage = c.codePage;
            options.readSize = readSize;
            EXPECT_EQ(test::ScanFile(path, options), c.Texts()) << c.name << ", reads of " << readSize;
        }
    }
}

// The record of each result against what the text says: one Checker per code
// page and read size checks every case in turn.
TEST(Checker, RecordsSayWhereAtEveryReadSize)
{
    std::map<std::pair<std::string, std::size_t>, Checker> checkers;
    for (const Case& c : Cases()) {
        for (std::size_t readSize : kReadSizes) {
            auto it = checkers.find({c.codePage, readSize});
            if (it == checkers.end()) {
                it = checkers.emplace(std::make_pair(c.codePage, readSize), Checker(BuiltInEntries(), c.codePage, readSize))
                         .first;
            }
            EXPECT_EQ(Records(it->second, c.bytes), c.expected) << c.name << ", reads of " << readSize;
        }
    }
}

TEST(ScanTextFile, CharacterAndCrLfAcrossTheReadBoundary)
{
    test::TempDir dir;
    const std::string path = dir / "boundary.txt";
    for (const char* codePage : {"UTF-8", "GBK"}) {
        const bool gbk = std::string(codePage) == "GBK";
        const auto enc = [&](const std::string& s) { return gbk ? test::ToGbk(s) : s; };
        for (std::size_t shift = 0; shift < 4; ++shift) {
            // "最新" starts 1 to 4 bytes before the 4096th byte, then a CR LF
            // lands on the boundary of the second read.
            const std::string head(4096 - shift - 1, 'a');
            std::string bytes = head + enc("最新");
            const std::size_t crAt = 8191;
            bytes += std::string(crAt - bytes.size(), 'b') + "\r\n" + enc("首选");
            test::WriteFile(path, bytes);
            ScanOptions options;
            options.codePage = codePage;
            options.readSize = 4096;
            const std::string line1 = head + "最新" + std::string(crAt - head.size() - enc("最新").size(), 'b');
            EXPECT_EQ(test::ScanFile(path, options), (Results{Result(13, line1), Result(7, "首选")}))
                << codePage << " shift " << shift;
        }
    }
}

TEST(ScanTextFile, EntriesComeFromTheCaller)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "abc\nxyz abc\n");
    // Entries without "=", empty ones, and two entries with one word.
    const std::vector<std::string> entries = {"abc", "", "=none", "b=1", "b=2", "x", "a=b=c"};
    EXPECT_EQ(test::ScanFile(path, {}, entries),
              (Results{MakeResultLine("abc", "abc"), MakeResultLine("b=1", "abc"), MakeResultLine("b=2", "abc"),
                       MakeResultLine("a=b=c", "abc"), MakeResultLine("abc", "xyz abc"),
                       MakeResultLine("b=1", "xyz abc"), MakeResultLine("b=2", "xyz abc"),
                       MakeResultLine("x", "xyz abc"), MakeResultLine("a=b=c", "xyz abc")}));
}

TEST(ScanTextFile, WordWithReplacementCharacterMatchesMendedText)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "a\xFF" "b\n");
    const std::vector<std::string> entries = {"a" + kFffd + "b=mended"};
    EXPECT_EQ(test::ScanFile(path, {}, entries), Results{MakeResultLine(entries[0], "a" + kFffd + "b")});
}

TEST(ScanTextFile, ReportsResultsAsTheyAreFoundAndProgress)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += "第" + std::to_string(i) + "行 最新\n";
    test::WriteFile(path, bytes);
    ScanOptions options;
    options.codePage = "UTF-8";
    options.readSize = 1000;
    std::vector<std::uint64_t> progress;
    options.progress = [&](std::uint64_t n, std::uint64_t size) {
        progress.push_back(n);
        EXPECT_EQ(size, bytes.size());
    };
    EXPECT_EQ(test::ScanFile(path, options).size(), 1000u);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), bytes.size());
}

TEST(ScanTextFile, CancelStopsQuietly)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, std::string(100000, 'a') + "最新\n");
    std::atomic<bool> cancel{true};
    ScanOptions options;
    options.cancel = &cancel;
    EXPECT_TRUE(test::ScanFile(path, options).empty());
}

TEST(ScanTextFile, SinkErrorsPassThrough)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "最新\n最新\n");
    int calls = 0;
    EXPECT_THROW(ScanTextFile(path, BuiltInEntries(),
                              [&](std::string_view) {
                                  ++calls;
                                  throw std::runtime_error("sink");
                              }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
}

// Opening errors come before any result, name the path and say why.
TEST(ScanTextFile, RefusesWhatItCannotRead)
{
    test::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir / "sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir / "missing.txt", std::strerror(ENOENT)},
        {dir.path(), std::strerror(EISDIR)},
        {fifo, "not a regular file"},
        {socketPath, std::strerror(ENXIO)},
        {"/dev/zero", "not a regular file"},
        {"", std::strerror(ENOENT)},
        {std::string("a\0b", 3), std::strerror(EINVAL)},
    };
    for (const auto& c : cases) {
        try {
            bool called = false;
            ScanTextFile(c.path, BuiltInEntries(), [&](std::string_view) { called = true; });
            ADD_FAILURE() << c.path << " was scanned";
        } catch (const ScanError& e) {
            EXPECT_EQ(e.kind(), ScanError::Kind::Open) << c.path;
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.reason(), c.reason) << c.path;
            if (c.path.find('\0') == std::string::npos) {
                EXPECT_EQ(std::string(e.what()), c.path + ": " + c.reason);
            }
        }
    }
    ::close(sock);
}

TEST(ScanTextFile, PermissionDenied)
{
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir / "secret.txt";
    test::WriteFile(path, "最新\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Root may read anything, so the check runs as nobody in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        try {
            test::ScanFile(path);
            ::_exit(1);
        } catch (const ScanError& e) {
            ::_exit(e.kind() == ScanError::Kind::Open && e.reason() == std::strerror(EACCES) ? 0 : 2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read it anyway, 2: wrong error, 3: could not drop root";
}

TEST(ScanTextFile, UnknownCodePage)
{
    test::TempDir dir;
    const std::string path = dir / "f.txt";
    test::WriteFile(path, "最新\n");
    ScanOptions options;
    options.codePage = "NO-SUCH-CODE-PAGE";
    EXPECT_FALSE(IsKnownCodePage(options.codePage));
    EXPECT_TRUE(IsKnownCodePage("GBK"));
    EXPECT_TRUE(IsKnownCodePage("utf8"));
    try {
        test::ScanFile(path, options);
        ADD_FAILURE() << "scanned in an unknown code page";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.kind(), ScanError::Kind::Encoding);
        EXPECT_EQ(e.path(), path);
    }
    try {
        Checker checker(BuiltInEntries(), options.codePage);
        ADD_FAILURE() << "compiled for an unknown code page";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.kind(), ScanError::Kind::Encoding);
    }
}

// A read that fails part way hands over what came before it, then says so
// instead of passing for the end of the file. Reading this process's own
// memory through /proc fails at the first page that is not mapped.
TEST(ScanFileDescriptor, ReadFailureAfterResultsIsAnError)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    auto* mem = static_cast<char*>(::mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    const std::string text = "最新\n国家级";
    std::memset(mem, 'a', static_cast<std::size_t>(page));
    std::memcpy(mem, text.data(), text.size());
    mem[text.size()] = '\n';
    ASSERT_EQ(::munmap(mem + page, static_cast<std::size_t>(page)), 0);

    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, reinterpret_cast<off_t>(mem), SEEK_SET), reinterpret_cast<off_t>(mem));
    Results results;
    ScanOptions options;
    options.codePage = "UTF-8";
    options.readSize = static_cast<std::size_t>(page);
    try {
        ScanFileDescriptor(fd, "memory", BuiltInEntries(), [&](std::string_view r) { results.emplace_back(r); },
                           options);
        ADD_FAILURE() << "the failed read passed for the end";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.kind(), ScanError::Kind::Read);
        EXPECT_NE(e.reason().find("read failed"), std::string::npos);
    }
    EXPECT_EQ(results, (Results{Result(13, "最新"), Result(1, "国家级")}));
    ::close(fd);
    ::munmap(mem, static_cast<std::size_t>(page));
}

// Overlapping occurrences each have a column, whichever way the matcher
// finds the word (one or two bytes, three to five, six and more).
TEST(Checker, OverlappingOccurrencesEachHaveAColumn)
{
    const std::vector<std::string> entries = {"aa=tiny", "aba=short", "哈哈=long", "a=b=c", "b"};
    const std::string line = "aaa ababa 哈哈哈";
    for (std::size_t readSize : kReadSizes) {
        Checker checker(entries, "UTF-8", readSize);
        EXPECT_EQ(Records(checker, "\r\n" + line),
                  (std::vector<Expected>{{MakeResultLine(entries[0], line), 2, 2, {1, 2}},
                                         {MakeResultLine(entries[1], line), 2, 2, {5, 7}},
                                         {MakeResultLine(entries[2], line), 2, 2, {11, 12}},
                                         {MakeResultLine(entries[3], line), 2, 2, {1, 2, 3, 5, 7, 9}},
                                         {MakeResultLine(entries[4], line), 2, 2, {6, 8}}}))
            << "reads of " << readSize;
    }
}

// Hands out its bytes, then fails, as a disk can part way through a file.
class FailingSource : public ByteSource {
public:
    FailingSource(std::string bytes, std::size_t failAt)
        : bytes_(std::move(bytes))
        , failAt_(failAt)
    {
    }
    ReadResult Read(char* buf, std::size_t n) override
    {
        ReadResult r;
        if (at_ >= failAt_) {
            r.failed = true;
            r.error = "Input/output error";
            return r;
        }
        r.bytes = std::min(n, failAt_ - at_);
        std::memcpy(buf, bytes_.data() + at_, r.bytes);
        at_ += r.bytes;
        return r;
    }
    std::uint64_t Size() const override { return bytes_.size(); }

private:
    std::string bytes_;
    std::size_t failAt_;
    std::size_t at_ = 0;
};

std::string Encode(const std::string& utf8, const std::string& codePage)
{
    return codePage == "UTF-8" ? utf8 : test::Convert(utf8, "UTF-8", codePage.c_str());
}

// One Checker over many inputs gives what a fresh one gives each, also after
// an input whose read failed inside a character, one whose sink threw while
// the helper thread was busy, and a file that could not be opened.
TEST(Checker, ReuseAfterFailuresGivesWhatAFreshOneGives)
{
    std::string lines;
    for (int i = 0; i < 30000; ++i) lines += "第" + std::to_string(i) + "行 最新最\n";
    for (const std::string codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        const std::string big = Encode(lines, codePage);
        for (std::size_t readSize : {std::size_t{3}, Checker::kDefaultReadSize}) {
            Checker checker(BuiltInEntries(), codePage, readSize);
            for (const Case& c : Cases()) {
                if (c.codePage != codePage) continue;

                // Inside the last character, before the last break.
                FailingSource failing(big, big.size() - Encode("\n", codePage).size() - 1);
                std::size_t found = 0;
                EXPECT_THROW(checker.CheckSource(failing, "failing", [&](const ScanResult&) { ++found; }), ScanError);
                EXPECT_EQ(found, 30000u) << codePage;

                int calls = 0;
                EXPECT_THROW(checker.CheckBytes(big, "throwing",
                                                [&](const ScanResult&) {
                                                    if (++calls == 20000) throw std::runtime_error("sink");
                                                }),
                             std::runtime_error);

                EXPECT_THROW(checker.CheckFile("/nonexistent/verbalint/file.txt", [](const ScanResult&) {}), ScanError);

                EXPECT_EQ(Records(checker, c.bytes), c.expected) << c.name << ", reads of " << readSize;
            }
        }
    }
}

// Clones share the compiled words and tables and check on two threads at
// once, each with its own buffers and helper thread.
TEST(Checker, ClonesCheckOnTwoThreadsAtOnce)
{
    std::string text;
    for (int i = 0; i < 6000; ++i) text += "第" + std::to_string(i) + "行，采用最新技术，国家级产品\r\n";
    for (const char* codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        const std::string bytes = Encode(text, codePage);
        Checker original(BuiltInEntries(), codePage);
        const std::vector<Expected> expected = Records(original, bytes);
        ASSERT_EQ(expected.size(), 24000u);
        std::vector<Expected> got[2];
        std::thread threads[2];
        for (int t = 0; t < 2; ++t) {
            threads[t] = std::thread([&, t] {
                Checker clone = original.Clone();
                for (int round = 0; round < 3; ++round) got[t] = Records(clone, bytes);
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(got[0], expected) << codePage;
        EXPECT_EQ(got[1], expected) << codePage;
    }
}

// Large pieces are searched in two parts, cut at a break near the middle,
// which may fall between the CR and the LF of a break. Every line and
// offset must come out as one part would give them.
TEST(Checker, LinesAndOffsetsAcrossTheCutBetweenThreads)
{
    for (const std::string codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        std::string bytes;
        std::vector<Expected> expected;
        for (int i = 0; i < 8000; ++i) {
            const std::string line = "第" + std::to_string(i) + "行 最新";
            const auto column = static_cast<std::uint32_t>(line.size() - 9);  // after 第, the digits, 行 and a blank
            expected.push_back(At(13, line, static_cast<std::uint64_t>(i) + 1, bytes.size(), {column}));
            bytes += Encode(line + (i % 3 == 0 ? "\n" : "\r\n"), codePage);
        }
        // Several runs of one Checker move the cut between the threads.
        Checker checker(BuiltInEntries(), codePage);
        for (int run = 0; run < 5; ++run) {
            EXPECT_EQ(Records(checker, bytes), expected) << codePage << ", run " << run;
        }
    }
}

// A line many reads long is held whole and reported once per entry, with
// the words found in its early part, across read boundaries and at its end.
TEST(Checker, LineLongerThanManyReads)
{
    std::string filler;
    for (int i = 0; i < 40000; ++i) filler += "很快a";
    const std::string line = "最新" + filler + "首选" + filler + "首选最新";
    const std::uint32_t fillerChars = 120000;
    const std::vector<std::uint32_t> newest = {1, 2 * fillerChars + 7};
    const std::vector<std::uint32_t> first = {fillerChars + 3, 2 * fillerChars + 5};
    for (const std::string codePage : {"UTF-8", "GBK", "UTF-16LE"}) {
        const std::string head = Encode("x\n", codePage);
        const std::string body = Encode(line, codePage);
        const std::string bytes = head + body + Encode("\n最佳", codePage);
        const std::uint64_t lastOffset = head.size() + body.size() + Encode("\n", codePage).size();
        // Reads of 64 KiB have the helper search the line while the next
        // read comes in.
        for (std::size_t readSize : {std::size_t{7}, std::size_t{4096}, std::size_t{65536}, Checker::kDefaultReadSize}) {
            Checker checker(BuiltInEntries(), codePage, readSize);
            EXPECT_EQ(Records(checker, bytes), (std::vector<Expected>{At(7, line, 2, head.size(), first),
                                                                      At(13, line, 2, head.size(), newest),
                                                                      At(45, "最佳", 3, lastOffset, {1})}))
                << codePage << ", reads of " << readSize;
        }
    }
}

// The system's error texts come in the locale's code set; the reason of an
// error is UTF-8 all the same. A GBK locale is built for the test, in a child
// process so that the locale change stays there.
TEST(ScanTextFile, ErrorReasonIsUtf8UnderAGbkLocale)
{
    test::TempDir dir;
    const std::string cmd = "localedef -i zh_CN -f GBK '" + dir.path() + "/zh_CN.GBK' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build a GBK locale here";
    const std::string missing = dir / "不存在.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("LOCPATH", dir.path().c_str(), 1);
        if (std::setlocale(LC_ALL, "zh_CN.GBK") == nullptr) ::_exit(3);
        const std::string local = std::strerror(ENOENT);
        std::string expected;
        try {
            expected = test::Convert(local, "GBK", "UTF-8");
        } catch (const std::exception&) {
            ::_exit(4);
        }
        try {
            ScanOptions options;
            options.codePage = "UTF-8";
            test::ScanFile(missing, options);
            ::_exit(1);
        } catch (const ScanError& e) {
            ::_exit(e.reason() == expected && IsValidUtf8(e.reason()) && e.path() == missing ? 0 : 2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the GBK locale could not be loaded";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: reason not the UTF-8 text, 4: text not GBK";
}

TEST(SystemCodePage, FollowsTheLocale)
{
    const char* saved = std::getenv("LC_ALL");
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(SystemCodePage(), "UTF-8");  // plain ASCII stands for UTF-8
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_TRUE(IsUtf8Name(SystemCodePage()));
    if (saved != nullptr) {
        ::setenv("LC_ALL", restore.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

TEST(Utf8, MendingFollowsMaximalSubparts)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"abc", "abc"},
        {"\xC0\xAF", kFffd + kFffd},                        // C0 is never a lead byte
        {"\xE0\x80\xAF", kFffd + kFffd + kFffd},            // overlong
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},            // surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\xE6\x9C", kFffd},                                 // cut short: one
        {"\xF0\x9F\x98", kFffd},
        {"\xE6\x9Cx", kFffd + "x"},
        {"\x80\xBF", kFffd + kFffd},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendSanitizedUtf8(out, c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out);
    }
}

}  // namespace
}  // namespace verbalint
