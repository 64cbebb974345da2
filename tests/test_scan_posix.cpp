// The scan against what only a POSIX system has: special files, file
// permissions, failing reads through /proc, locales built with localedef.
#include "ByteSource.h"
#include "Checker.h"
#include "formats/Readers.h"
#include "CodePage.h"
#include "TestSupport.h"
#include "Utf8.h"
#include "platform/WordBreaks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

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

// A long line read again from its file, from a descriptor that was already
// part way into the file, reads as from memory; a file cut short before the
// line is read again makes the check say so rather than report a line that
// is not there.
TEST(Checker, LongLineIsReadAgainFromADescriptorOrNotAtAll)
{
    std::string filler;
    for (int i = 0; i < 20000; ++i) filler += "很快a";
    const std::string late = filler + filler + "最新";
    const std::string bytes = "x\n" + late + filler + "\n最佳\n";
    test::TempDir dir;
    const std::string path = dir / "long.txt";
    test::WriteFile(path, bytes);
    Checker whole(BuiltInEntries(), "UTF-8");
    Checker small(BuiltInEntries(), "UTF-8", 4096);

    // Offsets count from where the descriptor was.
    test::Collected tail;
    whole.CheckBytes(bytes.substr(2), "bytes", tail.Sink());
    ASSERT_EQ(tail.records.size(), 2u);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    test::Collected fromFd;
    const std::unique_ptr<ByteSource> source = DescriptorByteSource(fd);
    verbalint::CheckStream(small, *source, "fd", fromFd.Sink());
    EXPECT_EQ(fromFd.records, tail.records);
    ::close(fd);

    // Cut short once the word is read, before the line's start is read again.
    CheckOptions options;
    bool cut = false;
    options.progress = [&](std::uint64_t read, std::uint64_t) {
        if (!cut && read >= 2 + late.size()) cut = ::truncate(path.c_str(), 2) == 0;
    };
    test::Collected shrunk;
    try {
        verbalint::CheckFile(small, path, shrunk.Sink(), options);
        ADD_FAILURE() << "a file cut short passed";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.kind(), ScanError::Kind::Read);
        EXPECT_NE(e.reason().find("the file was cut short while it was read"), std::string::npos) << e.reason();
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(shrunk.records.empty());

    // Cut short before a result's head is read again: the head says so, and
    // the check ends with the read error, not quietly, whatever the sink
    // says; nothing after that line is reported.
    test::WriteFile(path, bytes);
    options = {};
    options.lineHeads = true;
    std::vector<bool> headsRead;
    try {
        verbalint::CheckFile(small, 
            path,
            [&](const ScanResult& r) {
                if (r.head == nullptr) return SinkAction::Continue;
                EXPECT_EQ(::truncate(path.c_str(), 2), 0);
                headsRead.push_back(r.head->Read([](std::string_view) {}));
                return SinkAction::Stop;
            },
            options);
        ADD_FAILURE() << "a file cut short passed";
    } catch (const ScanError& e) {
        EXPECT_EQ(e.kind(), ScanError::Kind::Read);
        EXPECT_NE(e.reason().find("the file was cut short while it was read"), std::string::npos) << e.reason();
    }
    EXPECT_EQ(headsRead, std::vector<bool>{false});
}

// The system's error texts come in the locale's code set; the reason of an
// error is UTF-8 all the same. A GBK locale is built for the test, in a child
// process so that the locale change stays there.
TEST(ScanTextFile, ErrorReasonIsUtf8UnderAGbkLocale)
{
    test::TempDir dir;
    ASSERT_TRUE(test::MakeChineseLocales(dir.path())) << "localedef failed: is the locales package there?";
    const std::string missing = dir / "不存在.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("LOCPATH", dir.path().c_str(), 1);
        if (std::setlocale(LC_ALL, "zh_CN.GBK") == nullptr) ::_exit(3);
        const std::string local = std::strerror(ENOENT);
        // English text would pass without any conversion.
        if (IsValidUtf8(local)) ::_exit(5);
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
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: reason not the UTF-8 text, 3: no GBK locale, "
                                         "4: text not GBK, 5: no Chinese messages in the C library";
}

// Every name the system has for UTF-8 reads as "UTF-8" does: a byte-order
// mark at the start is dropped, so that columns and offsets agree, and bad
// bytes are mended alike.
TEST(CodePages, EveryNameOfUtf8ReadsAlike)
{
    const std::string bytes = "\xEF\xBB\xBF采用最新技术\n\xFF最新\xE4\xB8\n";
    const auto records = [&bytes](const std::string& codePage) {
        Results out;
        Checker checker({"最新=时间", "技术=其他"}, codePage);
        checker.CheckBytes(bytes, "bytes", [&out](const ScanResult& r) {
            std::string s = MakeResultLine(r);
            s += " @";
            s += std::to_string(r.lineNumber);
            s += '+';
            s += std::to_string(r.lineOffset);
            for (std::uint32_t c : r.columns) (s += ' ') += std::to_string(c);
            out.push_back(s);
        });
        return out;
    };
    const Results utf8 = records("UTF-8");
    ASSERT_EQ(utf8, (Results{"【最新=时间】  采用最新技术 @1+3 3", "【技术=其他】  采用最新技术 @1+3 5",
                             "【最新=时间】  \xEF\xBF\xBD最新\xEF\xBF\xBD @2+22 2"}));
    for (const char* name : {"utf8", "UTF-8//IGNORE", "UTF8//TRANSLIT", "ISO-10646/UTF8/", "ISO-10646/UTF-8/",
                             "ISO-IR-193", "OSF05010001"}) {
        EXPECT_TRUE(IsUtf8Name(name)) << name;
        EXPECT_EQ(records(name), utf8) << name;
    }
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

    // A GBK locale makes GBK the default, in a child so that its environment
    // stays there.
    test::TempDir dir;
    ASSERT_TRUE(test::MakeChineseLocales(dir.path()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("LOCPATH", dir.path().c_str(), 1);
        ::setenv("LC_ALL", "zh_CN.GBK", 1);
        ::_exit(SystemCodePage() == "GBK" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not GBK under zh_CN.GBK";
}

// The hints' word boundaries come from ICU, linked in: it must answer here,
// and split the text into the words a reader sees.
TEST(WordBreaks, IcuSegmentsChineseIntoWords)
{
    std::vector<std::size_t> boundaries;
    const auto breaks = platform::OpenWordBreaks();
    ASSERT_TRUE(breaks->Find("保护身体", boundaries));
    EXPECT_EQ(boundaries, (std::vector<std::size_t>{0, 6, 12}));
    ASSERT_TRUE(breaks->Find("", boundaries));
    EXPECT_EQ(boundaries, (std::vector<std::size_t>{0}));
}

// A regular file's reads stop at its end without asking again, but not at the
// size it had when it was opened: what was written before a read came is
// read, whichever source holds the file.
TEST(FileSource, ReadsAGrowingFileToItsEndAndNoFurther)
{
    test::TempDir dir;
    const std::string path = dir / "growing.txt";
    test::WriteFile(path, "0123456789");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Sources {
        const char* name;
        std::unique_ptr<ByteSource> source;
    };
    Sources sources[] = {{"by path", OpenFileSource(path)}, {"by descriptor", RegularFileByteSource(fd, 10)}};
    // Written after both were opened, and more than one read takes.
    const std::string more(40000, 'x');
    {
        const int w = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(w, 0);
        ASSERT_EQ(::write(w, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        ::close(w);
    }
    for (Sources& s : sources) {
        std::string all;
        char buf[16384];
        for (;;) {
            const ByteSource::ReadResult r = s.source->Read(buf, sizeof buf);
            ASSERT_FALSE(r.failed) << s.name;
            if (r.bytes == 0) break;
            all.append(buf, r.bytes);
        }
        EXPECT_EQ(all, "0123456789" + more) << s.name;
        // Asked again after its end, as a reader replaying a head does.
        EXPECT_EQ(s.source->Read(buf, sizeof buf).bytes, 0u) << s.name;
    }
    ::close(fd);
}

}  // namespace
}  // namespace verbalint
