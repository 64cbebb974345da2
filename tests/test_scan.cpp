#include "CodePage.h"
#include "TestSupport.h"
#include "Utf8.h"

#include <gtest/gtest.h>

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

struct Case {
    const char* name;
    std::string bytes;
    const char* codePage;
    Results expected;
};

// Read sizes that put the ends of reads everywhere, the original 4096-byte
// buffer among them.
const std::size_t kReadSizes[] = {1, 2, 3, 5, 4096, std::size_t{1} << 20};

std::vector<Case> Cases()
{
    const std::string gbkWord = test::ToGbk("最新");
    return {
        {"list order within a line", "国家级产品", "UTF-8",
         {Result(1, "国家级产品"), Result(9, "国家级产品")}},
        {"list order, not match position", "最高级", "UTF-8", {Result(3, "最高级"), Result(38, "最高级")}},
        {"prefixes are separate entries", "生发止脱", "UTF-8",
         {Result(170, "生发止脱"), Result(196, "生发止脱"), Result(197, "生发止脱")}},
        {"one result per entry however often", "最新最新，最新", "UTF-8", {Result(13, "最新最新，最新")}},
        {"example line", "采用最新技术", "UTF-8", {Result(13, "采用最新技术"), Result(43, "采用最新技术")}},
        {"case matters", "no1\ntop1\nNo1 TOP1\n", "UTF-8", {}},
        {"exact case matches once", "top1 Top1", "UTF-8", {Result(29, "top1 Top1")}},
        {"NO.1 is not NO1", "NO.1", "UTF-8", {Result(28, "NO.1")}},
        {"full-width digits are other text", "１００%", "UTF-8", {}},
        {"ASCII digits", "保证100%有效", "UTF-8", {Result(65, "保证100%有效")}},
        {"every kind of break", "最新\r\n最佳\r首选\n独家", "UTF-8",
         {Result(13, "最新"), Result(45, "最佳"), Result(7, "首选"), Result(11, "独家")}},
        {"final break adds no line", "最新\n", "UTF-8", {Result(13, "最新")}},
        {"CR CR is two breaks", "最新\r\r最佳", "UTF-8", {Result(13, "最新"), Result(45, "最佳")}},
        {"empty file", "", "UTF-8", {}},
        {"blank lines only", "\n\r\n\r\n\n", "UTF-8", {}},
        {"no word", "很快，好吃，味道足，量大", "UTF-8", {}},
        {"line kept whole, blanks included", "  最新 款式  \t", "UTF-8", {Result(13, "  最新 款式  \t")}},
        {"BOM skipped at the start in UTF-8", "\xEF\xBB\xBF最新", "UTF-8", {Result(13, "最新")}},
        {"BOM alone", "\xEF\xBB\xBF", "UTF-8", {}},
        {"cut-off BOM kept", "\xEF\xBB", "UTF-8", {}},
        {"BOM later in the file stays", "最新\n\xEF\xBB\xBF最新", "UTF-8",
         {Result(13, "最新"), Result(13, "\xEF\xBB\xBF最新")}},
        {"invalid byte becomes U+FFFD", "最新\xFF", "UTF-8", {Result(13, "最新" + kFffd)}},
        {"truncated character is one U+FFFD", "\xE6\x9C最新", "UTF-8", {Result(13, kFffd + "最新")}},
        {"one U+FFFD per maximal subpart", "\xF0\x80\x80最新\xED\xA0\x80", "UTF-8",
         {Result(13, kFffd + kFffd + kFffd + "最新" + kFffd + kFffd + kFffd)}},
        {"truncated character at the end", "最新\xE6\x9C", "UTF-8", {Result(13, "最新" + kFffd)}},
        {"GBK text", test::ToGbk("采用最新技术\r\n国家级产品\n"), "GBK",
         {Result(13, "采用最新技术"), Result(43, "采用最新技术"), Result(1, "国家级产品"), Result(9, "国家级产品")}},
        {"GBK: a BOM is ordinary bytes", "\xEF\xBB\xBF " + gbkWord, "GBK",
         {Result(13, test::Convert("\xEF\xBB", "GBK", "UTF-8") + kFffd + " 最新")}},
        {"GBK: lead byte before a break", "\x81\n" + gbkWord, "GBK", {Result(13, "最新")}},
        {"GBK: bad pair is one U+FFFD and the rest", "\x81\x20" + gbkWord + "\xFF", "GBK",
         {Result(13, kFffd + " 最新" + kFffd)}},
        {"GBK: truncated at the end", gbkWord + "\x81", "GBK", {Result(13, "最新" + kFffd)}},
        {"GB18030 four-byte character", test::Convert("最新\xF0\x9F\x98\x80", "UTF-8", "GB18030"), "GB18030",
         {Result(13, "最新\xF0\x9F\x98\x80")}},
        {"UTF-16LE goes through iconv", test::Convert("最新\r\n最佳", "UTF-8", "UTF-16LE"), "UTF-16LE",
         {Result(13, "最新"), Result(45, "最佳")}},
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
            EXPECT_EQ(test::ScanFile(path, options), c.expected) << c.name << ", reads of " << readSize;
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
