// What only Windows has: its code pages, UTF-16 file names, share modes and
// the named mutex. Run under wine with LC_ALL=zh_CN.UTF-8, which gives
// programs the ANSI code page 936.
#include "CodePage.h"
#include "DocumentFixtures.h"
#include "SingleInstance.h"
#include "SystemError.h"
#include "TestSupport.h"
#include "TextScan.h"
#include "Version.h"
#include "Unit1.h"
#include "WindowLayout.h"
#include "WindowTexts.h"
#include "WinText.h"
#include "WordList.h"
#include "platform/WordBreaks.h"
#include "ScanProcess.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using verbalint::MakeResultLine;
using verbalint::win32::Narrow;
using verbalint::win32::Widen;

// A scratch folder with a Chinese name, removed with everything in it. Each
// one has a name of its own: a child process's files may still be held for
// a moment after it has ended, so a folder whose removal failed must not be
// in the way of the next test.
class ScratchDir {
public:
    ScratchDir()
    {
        static int made = 0;
        path_ = fs::temp_directory_path() / fs::path(L"verbalint-测试-" + std::to_wstring(GetCurrentProcessId()) +
                                                     L"-" + std::to_wstring(++made));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path.string();
}

std::string Utf8Path(const fs::path& path) { return Narrow(path.wstring()); }

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Scan(const std::string& path, const std::string& codePage = {})
{
    verbalint::ScanOptions options;
    options.codePage = codePage;
    std::vector<std::string> results;
    verbalint::ScanTextFile(path, verbalint::BuiltInEntries(),
                            [&](std::string_view line) { results.emplace_back(line); }, options);
    return results;
}

// The list's entry for a word.
std::string Entry(const std::string& word)
{
    for (const std::string& entry : verbalint::BuiltInEntries()) {
        if (entry.rfind(word + "=", 0) == 0) return entry;
    }
    throw std::runtime_error("no entry for " + word);
}

// 采用最新技术 in GBK (code page 936).
const std::string kGbkLine = "\xB2\xC9\xD3\xC3\xD7\xEE\xD0\xC2\xBC\xBC\xCA\xF5";
const std::string kUtf8Line = "采用最新技术";

TEST(CodePages, SystemCodePageIsTheAnsiCodePage)
{
    ASSERT_EQ(GetACP(), 936u) << "run under a Chinese locale (LC_ALL=zh_CN.UTF-8)";
    EXPECT_EQ(verbalint::SystemCodePage(), "CP936");
}

TEST(CodePages, NamesOfTheCommonCodePages)
{
    for (const char* name : {"GBK", "gbk", "CP936", "936", "windows-936", "BIG5", "950", "SHIFT_JIS", "932",
                             "UTF-8", "utf8", "65001"}) {
        EXPECT_TRUE(verbalint::IsKnownCodePage(name)) << name;
    }
    for (const char* name : {"", "NO-SUCH-CODE-PAGE", "CP", "99999"}) {
        EXPECT_FALSE(verbalint::IsKnownCodePage(name)) << name;
    }
}

TEST(CodePages, GbkFileInTheSystemCodePage)
{
    ScratchDir dir;
    const fs::path file = dir.path() / "gbk.txt";
    // CR LF, CR and LF each end a line; a lone lead byte at the end is one
    // replacement character.
    WriteBytes(file, kGbkLine + "\r\n" + kGbkLine + "\r" + kGbkLine + "\n" + kGbkLine + "\xD7");
    const std::string mended = kUtf8Line + "\xEF\xBF\xBD";
    const std::vector<std::string> expected = {
        MakeResultLine(Entry("最新"), kUtf8Line), MakeResultLine(Entry("最新技术"), kUtf8Line),
        MakeResultLine(Entry("最新"), kUtf8Line), MakeResultLine(Entry("最新技术"), kUtf8Line),
        MakeResultLine(Entry("最新"), kUtf8Line), MakeResultLine(Entry("最新技术"), kUtf8Line),
        MakeResultLine(Entry("最新"), mended),    MakeResultLine(Entry("最新技术"), mended),
    };
    EXPECT_EQ(Scan(Utf8Path(file)), expected);
    EXPECT_EQ(Scan(Utf8Path(file), "GBK"), expected);
}

// The check's edge cases, each written as a file in code page 936 and read
// back through the system's file and code-page calls.
TEST(CodePages, EdgeCasesInCodePage936Files)
{
    struct Case {
        const char* text;  // UTF-8, stored as GBK
        std::vector<std::pair<std::string, std::string>> found;  // word, line
    };
    const Case cases[] = {
        {"国家级产品", {{"国家级", "国家级产品"}, {"国家级产品", "国家级产品"}}},
        // The list's order decides, not the length or place of the match.
        {"最高级", {{"最高级", "最高级"}, {"最高", "最高级"}}},
        {"生发止脱", {{"生发", "生发止脱"}, {"止脱", "生发止脱"}, {"生发止脱", "生发止脱"}}},
        // Case and width count.
        {"no1\ntop1\n１００%", {}},
        {"top1 Top1", {{"Top1", "top1 Top1"}}},
        {"NO.1", {{"NO.1", "NO.1"}}},
        // Breaks of every kind; no empty line after the last; none needed.
        {"\r\n\n\r", {}},
        {"", {}},
        {"a\r最新\n最新\r\n", {{"最新", "最新"}, {"最新", "最新"}}},
    };
    ScratchDir dir;
    const fs::path file = dir.path() / "case.txt";
    for (const Case& c : cases) {
        WriteBytes(file, verbalint::test::Convert(c.text, "UTF-8", "GBK"));
        std::vector<std::string> expected;
        for (const auto& [word, line] : c.found) expected.push_back(MakeResultLine(Entry(word), line));
        EXPECT_EQ(Scan(Utf8Path(file)), expected) << c.text;
    }
    // UTF-8 bytes are read as code page 936 like any others: not the words.
    WriteBytes(file, kUtf8Line + "\n");
    EXPECT_EQ(Scan(Utf8Path(file)), std::vector<std::string>{});
}

TEST(CodePages, WindowsOwnTableForPairsGlibcRejects)
{
    // AA A1 is in GBK's user-defined area: glibc's GBK rejects it, Windows'
    // code page 936 maps it to U+E000, a private-use character, and the line
    // comes out with that character.
    ScratchDir dir;
    const fs::path file = dir.path() / "pua.txt";
    WriteBytes(file, "\xAA\xA1" + kGbkLine + "\n");
    EXPECT_EQ(Scan(Utf8Path(file), "CP936"),
              (std::vector<std::string>{MakeResultLine(Entry("最新"), "\xEE\x80\x80" + kUtf8Line),
                                        MakeResultLine(Entry("最新技术"), "\xEE\x80\x80" + kUtf8Line)}));
}

TEST(CodePages, Gb18030WhereTheSystemHasIt)
{
    if (!IsValidCodePage(54936)) GTEST_SKIP() << "this system has no code page 54936 (wine has none)";
    ScratchDir dir;
    const fs::path file = dir.path() / "gb18030.txt";
    // U+20000 is four bytes in GB18030: 95 32 82 36.
    WriteBytes(file, "\x95\x32\x82\x36" + kGbkLine + "\n");
    EXPECT_EQ(Scan(Utf8Path(file), "GB18030"),
              (std::vector<std::string>{MakeResultLine(Entry("最新"), "\xF0\xA0\x80\x80" + kUtf8Line),
                                        MakeResultLine(Entry("最新技术"), "\xF0\xA0\x80\x80" + kUtf8Line)}));
}

TEST(Paths, ChineseFileAndFolderNames)
{
    ScratchDir dir;
    const fs::path folder = dir.path() / L"商品文案";
    fs::create_directories(folder);
    const fs::path file = folder / L"样本.txt";
    WriteBytes(file, kGbkLine + "\r\n");
    EXPECT_EQ(Scan(Utf8Path(file)).size(), 2u);
    // A relative path is taken from the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const auto relative = Scan("样本.txt");
    fs::current_path(before);
    EXPECT_EQ(relative.size(), 2u);
}

TEST(Paths, OpenFailuresCarryTheSystemsReason)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        fs::path path;
        std::string reason;
    };
    const Case cases[] = {
        {"missing file", dir.path() / L"不存在.txt", verbalint::win32::SystemErrorText(ERROR_FILE_NOT_FOUND)},
        {"missing folder", dir.path() / L"无此目录" / "a.txt",
         verbalint::win32::SystemErrorText(ERROR_PATH_NOT_FOUND)},
        {"folder", dir.path(), verbalint::SystemErrorText(EISDIR)},
    };
    for (const Case& c : cases) {
        try {
            Scan(Utf8Path(c.path));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const verbalint::ScanError& e) {
            EXPECT_EQ(e.kind(), verbalint::ScanError::Kind::Open) << c.what;
            EXPECT_EQ(e.path(), Utf8Path(c.path)) << c.what;
            EXPECT_EQ(e.reason(), c.reason) << c.what;
        }
    }
}

// Holds a file open the way another program would.
class OpenElsewhere {
public:
    OpenElsewhere(const fs::path& path, DWORD access, DWORD share)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~OpenElsewhere()
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(Sharing, FileOpenForWritingElsewhereIsRefused)
{
    ScratchDir dir;
    const fs::path file = dir.path() / L"正在编辑.txt";
    WriteBytes(file, kGbkLine + "\n");
    OpenElsewhere writer(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer.ok());
    try {
        Scan(Utf8Path(file));
        FAIL() << "a file open for writing was read";
    } catch (const verbalint::ScanError& e) {
        EXPECT_EQ(e.kind(), verbalint::ScanError::Kind::Open);
        EXPECT_EQ(e.reason(), verbalint::win32::SystemErrorText(ERROR_SHARING_VIOLATION));
    }
}

TEST(Sharing, FileOpenForReadingElsewhereIsChecked)
{
    ScratchDir dir;
    const fs::path file = dir.path() / L"只读.txt";
    WriteBytes(file, kGbkLine + "\n");
    OpenElsewhere reader(file, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(Scan(Utf8Path(file)).size(), 2u);
    // Two checks of one file at once share it the same way.
    OpenElsewhere second(file, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_TRUE(second.ok());
}

TEST(SingleInstance, OnlyTheFirstCopyGoesOn)
{
    using verbalint::win32::AcquireSingleInstance;
    using verbalint::win32::InstanceOutcome;
    const std::wstring name = L"Verbalint-test-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(AcquireSingleInstance(name.c_str()), InstanceOutcome::First);
    EXPECT_EQ(AcquireSingleInstance(name.c_str()), InstanceOutcome::AlreadyRunning);
    EXPECT_EQ(AcquireSingleInstance((name + L"-other").c_str()), InstanceOutcome::First);
    // A name the system refuses gives no handle.
    EXPECT_EQ(AcquireSingleInstance(L"NoSuchNamespace\\Verbalint"), InstanceOutcome::NoHandle);
}

// verbalint-scan.exe, run from the folder this test program is in.
struct ScanRun {
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Runs verbalint-scan.exe with the command line's arguments as written in
// folder. Its output goes to files in outputs, a new pair each run.
ScanRun RunScan(const std::wstring& arguments, const fs::path& folder, const fs::path& outputs)
{
    static int runs = 0;
    ++runs;
    const fs::path outFile = outputs / ("stdout-" + std::to_string(runs) + ".bin");
    const fs::path errFile = outputs / ("stderr-" + std::to_string(runs) + ".bin");
    ScanRun run;
    run.status = verbalint::test::RunScanProcess(arguments, folder, outFile, errFile);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    run.out = slurp(outFile);
    run.err = slurp(errFile);
    return run;
}

TEST(CommandLine, ChineseNamesWildcardsAndExitStatuses)
{
    ScratchDir scratch;
    const fs::path outputs = scratch.path() / "outputs";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(outputs);
    fs::create_directories(work);
    WriteBytes(work / L"样本.txt", kGbkLine + "\r\n");
    WriteBytes(work / L"b.txt", "nothing here\r\n");
    WriteBytes(work / L"c.log", kGbkLine + "\r\n");
    fs::create_directories(work / L"目录");
    WriteBytes(work / L"目录" / L"内页.txt", kGbkLine + "\r\n");
    const std::string found = MakeResultLine(Entry("最新"), kUtf8Line) + "\n" +
                              MakeResultLine(Entry("最新技术"), kUtf8Line) + "\n";
    auto prefixed = [&](const std::string& name) {
        return name + ":" + MakeResultLine(Entry("最新"), kUtf8Line) + "\n" + name + ":" +
               MakeResultLine(Entry("最新技术"), kUtf8Line) + "\n";
    };
    struct Case {
        const wchar_t* arguments;
        DWORD status;
        std::string out;
        const char* err = "";  // what standard error holds
    };
    const Case cases[] = {
        // A Chinese name arrives whole, through UTF-16.
        {L"样本.txt", 1, found},
        {L"b.txt", 0, ""},
        // The program expands wildcards itself, in name order.
        {L"*.txt", 1, prefixed("样本.txt")},
        {L"?.txt", 0, ""},
        // Quoted, a wildcard is meant literally: no such file.
        {L"\"*.txt\"", 2, ""},
        // A pattern that matches nothing is passed on as it is.
        {L"*.none", 2, ""},
        // A folder with a Chinese name is walked, its files' names whole.
        {L"目录", 1, prefixed("目录\\内页.txt")},
        // --include matches names without regard to case, as Windows does.
        {L"--include \"*.TXT\" 目录", 1, prefixed("目录\\内页.txt")},
        {L"--include \"内?.[st]xt\" 目录", 1, prefixed("目录\\内页.txt")},
        {L"--include \"*.log\" 目录", 0, ""},
        // An option's value is never expanded, unquoted or not, joined to
        // its option or not: cmd leaves wildcards alone, so people do not
        // quote them.
        {L"--include *.txt 目录", 1, prefixed("目录\\内页.txt")},
        {L"--incl *.TXT 目录", 1, prefixed("目录\\内页.txt")},
        {L"--include=*.txt 目录", 1, prefixed("目录\\内页.txt")},
        {L"-e * b.txt", 2, "", "unknown encoding: *\n"},
        {L"-e* b.txt", 2, "", "unknown encoding: *\n"},
        // The program's own reasons come in the user's language, as the
        // system's do.
        {L"NUL", 2, "", "NUL: 不是普通文件\n"},
        // After --, every argument is a FILE and is expanded.
        {L"--include *.log -- *.txt", 1, prefixed("样本.txt")},
    };
    for (const Case& c : cases) {
        const ScanRun run = RunScan(c.arguments, work, outputs);
        EXPECT_EQ(run.status, c.status) << Narrow(c.arguments) << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << Narrow(c.arguments);
        EXPECT_EQ(run.err.empty(), c.status != 2) << Narrow(c.arguments) << ": " << run.err;
        if (*c.err != '\0') {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "verbalint-scan: " + std::string(c.err));
        }
    }
}

// Wildcards expand in the order a folder walk takes a folder's entries: the
// byte order of the names in UTF-8, where B comes before a, and U+FF21 (Ａ)
// before U+1F600, which UTF-16 puts first, as a surrogate pair.
TEST(CommandLine, WildcardsExpandInTheOrderOfTheWalk)
{
    ScratchDir scratch;
    const fs::path outputs = scratch.path() / "outputs";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(outputs);
    fs::create_directories(work);
    for (const wchar_t* name : {L"\U0001F600.txt", L"\uFF21.txt", L"a.txt", L"B.txt"}) {
        WriteBytes(work / name, kGbkLine + "\r\n");
    }
    const ScanRun walked = RunScan(L"-c .", work, outputs);
    EXPECT_EQ(walked.out, ".\\B.txt:2\n.\\a.txt:2\n.\\\uFF21.txt:2\n.\\\U0001F600.txt:2\n");
    const ScanRun expanded = RunScan(L"-c .\\*.txt", work, outputs);
    EXPECT_EQ(expanded.out, walked.out);
}

// Symbolic links made for a test, removed with it. Windows lets only some
// users make one, and wine's CreateSymbolicLinkW makes none; under wine a
// Unix link made with ln, which wine shows as a reparse point, stands in for
// it. Wine can neither wait for a Unix program nor give its exit status, so
// each change is awaited in the folder's listing.
class SymbolicLinks {
public:
    ~SymbolicLinks()
    {
        for (const auto& [link, folder] : made_) {
            if (folder ? RemoveDirectoryW(link.c_str()) : DeleteFileW(link.c_str())) continue;
            const std::string unix = UnixName(link);
            if (!unix.empty() && RunUnix(L"Z:\\bin\\rm -f \"" + Widen(unix) + L"\"")) {
                AwaitListing(link, false);
            }
        }
    }

    // Makes link, pointing to target; false when it could not.
    bool Make(const fs::path& link, const std::wstring& target, bool folder)
    {
        if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
            GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
            made_.emplace_back(link, folder);
            return true;
        }
        const std::string unix = UnixName(link);
        if (unix.empty()) return false;
        std::wstring unixTarget = target;
        for (wchar_t& c : unixTarget) c = c == L'\\' ? L'/' : c;
        if (!RunUnix(L"Z:\\bin\\ln -s \"" + unixTarget + L"\" \"" + Widen(unix) + L"\"")) return false;
        made_.emplace_back(link, false);
        if (!AwaitListing(link, true)) return false;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(link.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

private:
    // The Unix name of a file under wine; empty elsewhere.
    static std::string UnixName(const fs::path& path)
    {
        using Function = char*(CDECL*)(LPCWSTR);
        const auto function = reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        char* name = function != nullptr ? function(path.c_str()) : nullptr;
        if (name == nullptr) return {};
        std::string result = name;
        HeapFree(GetProcessHeap(), 0, name);
        return result;
    }

    static bool RunUnix(std::wstring line)
    {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                            &pi)) {
            return false;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }

    // Waits up to 10 s for path to be listed in its folder, or to be gone.
    static bool AwaitListing(const fs::path& path, bool listed)
    {
        for (int tries = 0; tries < 200; ++tries) {
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW(path.c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) FindClose(search);
            if ((search != INVALID_HANDLE_VALUE) == listed) return true;
            Sleep(50);
        }
        return false;
    }

    std::vector<std::pair<fs::path, bool>> made_;
};

// Links inside a walked folder are not followed, so a link to a folder above
// cannot make the walk go round for ever; one named as an argument is. (Wine
// shows a Unix link to a folder as a reparse point, but one to a file as the
// file, so links to files are left to Windows itself.)
TEST(CommandLine, LinksInsideAWalkedFolderAreNotFollowed)
{
    ScratchDir scratch;
    const fs::path outputs = scratch.path() / "outputs";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(outputs);
    fs::create_directories(work / "one" / "sub");
    fs::create_directories(work / "other");
    WriteBytes(work / "one" / "a.txt", kGbkLine + "\r\n");
    WriteBytes(work / "other" / "b.txt", kGbkLine + "\r\n");
    SymbolicLinks links;  // removed before the scratch folder
    ASSERT_TRUE(links.Make(work / "one" / "sub" / "up", L"..", true));
    ASSERT_TRUE(links.Make(work / "one" / "sub" / "top", L"..\\..", true));
    ASSERT_TRUE(links.Make(work / "one" / "other", L"..\\other", true));
    const ScanRun walked = RunScan(L"-c one", work, outputs);
    EXPECT_EQ(walked.status, 1u) << walked.err;
    EXPECT_EQ(walked.out, "one\\a.txt:2\n");
    EXPECT_EQ(walked.err, "");
    const ScanRun named = RunScan(L"-c one\\other", work, outputs);
    EXPECT_EQ(named.out, "one\\other\\b.txt:2\n");
}

// --include is matched in time linear in the name for each star: a long name
// and many stars end at once rather than never.
TEST(CommandLine, IncludeWithManyStarsOnALongName)
{
    ScratchDir scratch;
    const fs::path outputs = scratch.path() / "outputs";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(outputs);
    fs::create_directories(work / "dir");
    WriteBytes(work / "dir" / (std::string(200, '-') + ".log"), kGbkLine + "\r\n");
    WriteBytes(work / "dir" / (std::string(200, '-') + ".txt"), kGbkLine + "\r\n");
    const ScanRun run = RunScan(L"-c --include=*-*-*-*-*-*-*-*-*-*-*.txt dir", work, outputs);
    EXPECT_EQ(run.status, 1u) << run.err;
    EXPECT_EQ(run.out, "dir\\" + std::string(200, '-') + ".txt:2\n");
}

// verbalint.exe's resources: the version record, the manifest and the icon.
TEST(Resources, VersionRecordManifestAndIcon)
{
    const std::wstring exe = (verbalint::test::ProgramFolder() / "verbalint.exe").wstring();
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
    ASSERT_NE(size, 0u);
    std::vector<BYTE> record(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, record.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // 1.0.20200101 as 1.0.2020.101: each number of the record is 16 bits.
    const DWORD high = VERBALINT_VERSION_MAJOR << 16 | VERBALINT_VERSION_MINOR;
    const DWORD low = VERBALINT_VERSION_YEAR << 16 | VERBALINT_VERSION_MONTH_DAY;
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(std::to_string(VERBALINT_VERSION_YEAR * 10000 + VERBALINT_VERSION_MONTH_DAY),
              std::string(VERBALINT_VERSION).substr(std::string(VERBALINT_VERSION).rfind('.') + 1));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
    for (const wchar_t* key :
         {L"\\StringFileInfo\\040904E4\\FileDescription", L"\\StringFileInfo\\040904E4\\ProductName"}) {
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(record.data(), key, reinterpret_cast<void**>(&value), &length)) << Narrow(key);
        EXPECT_EQ(std::wstring(value), L"Verbalint") << Narrow(key);
    }
    for (const wchar_t* key :
         {L"\\StringFileInfo\\040904E4\\FileVersion", L"\\StringFileInfo\\040904E4\\ProductVersion"}) {
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(record.data(), key, reinterpret_cast<void**>(&value), &length)) << Narrow(key);
        EXPECT_EQ(Narrow(value), VERBALINT_VERSION) << Narrow(key);
    }

    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    auto resource = [&](const wchar_t* name, const wchar_t* type) {
        HRSRC found = FindResourceW(image, name, type);
        if (found == nullptr) return std::string();
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
        return std::string(bytes, SizeofResource(image, found));
    };
    const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
    // Vista, 7, 8, 8.1 and 10.
    for (const char* id : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                           "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                           "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {
        EXPECT_NE(manifest.find(id), std::string::npos) << id;
    }
    // Aware of each monitor's DPI, v2 where the system has it, and of the
    // system's where it knows no more.
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    // The assembly's version is the program's, in the record's numbers.
    const std::string version = std::to_string(VERBALINT_VERSION_MAJOR) + "." +
                                std::to_string(VERBALINT_VERSION_MINOR) + "." +
                                std::to_string(VERBALINT_VERSION_YEAR) + "." +
                                std::to_string(VERBALINT_VERSION_MONTH_DAY);
    EXPECT_NE(manifest.find("name=\"Verbalint\" version=\"" + version + "\""), std::string::npos) << manifest;
    // MAINICON: one image, 128 x 128, 32 bits per pixel.
    const std::string group = resource(L"MAINICON", MAKEINTRESOURCEW(14));
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(static_cast<unsigned char>(group[4]), 1u);    // images
    EXPECT_EQ(static_cast<unsigned char>(group[6]), 128u);  // width
    EXPECT_EQ(static_cast<unsigned char>(group[7]), 128u);  // height
    EXPECT_EQ(static_cast<unsigned char>(group[12]), 32u);  // bits per pixel
    FreeLibrary(image);
}

// Runs the window's messages until done() holds; false after 30 s.
bool PumpUntil(TForm1& form, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MSG msg;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(1);
            continue;
        }
        if (form.PreTranslate(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

TEST(Window, RecordsReachTheListWithTheirMarksAndCounts)
{
    ScratchDir dir;
    const fs::path file = dir.path() / L"文案.txt";
    // UTF-8, with a character outside the BMP before the word.
    WriteBytes(file, "\xF0\x9F\x98\x80采用最新技术\r\n国家级产品\r\n");
    TForm1 form(GetModuleHandleW(nullptr));
    form.SetCodePage("UTF-8");
    SetWindowTextW(form.LabeledEdit1, file.wstring().c_str());
    form.Button4Click();
    ASSERT_TRUE(PumpUntil(form, [&] { return form.StatusText() == Widen("检测完成..."); }));

    const auto& rows = form.Presenter().Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(SendMessageW(form.Memo1, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(rows.LineNumber(0), 1u);
    EXPECT_EQ(rows.Entry(0), Entry("最新"));
    EXPECT_EQ(rows.LineNumber(3), 2u);
    // The list answers for its text as the edit box did: the result lines.
    const std::string line1 = "\xF0\x9F\x98\x80采用最新技术";
    const std::string all = MakeResultLine(Entry("最新"), line1) + "\r\n" + MakeResultLine(Entry("最新技术"), line1) +
                            "\r\n" + MakeResultLine(Entry("国家级"), "国家级产品") + "\r\n" +
                            MakeResultLine(Entry("国家级产品"), "国家级产品");
    const int length = GetWindowTextLengthW(form.Memo1);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(form.Memo1, text.data(), length + 1)));
    EXPECT_EQ(Narrow(text), all);
    // Each mark covers the word in the text the list draws.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::wstring shown = Widen(rows.ShownText(row));
        const std::wstring word = Widen(std::string(verbalint::WordOfEntry(rows.Entry(row))));
        const auto marks = rows.Marks(row);
        ASSERT_EQ(marks.size(), 1u) << row;
        EXPECT_EQ(shown.substr(marks[0].start, marks[0].length), word) << row;
    }
    // The counts stand beside the status.
    EXPECT_FALSE(form.InfoText().empty());
    EXPECT_NE(Narrow(form.InfoText()).find("严重"), std::string::npos);
}

TEST(Window, AFailureKeepsItsReasonWholeAndTheWholeTextAsATip)
{
    ScratchDir dir;
    const fs::path file = dir.path() /
                          L"二〇二四年春季新款连衣裙商品详情页文案（第三版，已按平台要求修改，修改版-最终稿，请勿外传）" /
                          L"商品文案（修改版-最终稿）.txt";
    TForm1 form(GetModuleHandleW(nullptr));
    SetWindowTextW(form.LabeledEdit1, file.wstring().c_str());
    form.Button4Click();
    const std::wstring failed = Widen("检测失败：");
    ASSERT_TRUE(PumpUntil(form, [&] { return form.StatusText().rfind(failed, 0) == 0; }));
    const std::string status = Narrow(form.StatusText());
    const std::string tip = Narrow(form.StatusTip());
    EXPECT_EQ(tip.rfind("检测失败：" + Utf8Path(file) + ": ", 0), 0u) << tip;
    const std::string reason = tip.substr(("检测失败：" + Utf8Path(file) + ": ").size());
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(status.find("…"), std::string::npos) << status;
    EXPECT_EQ(status.substr(status.size() - reason.size()), reason);
    EXPECT_TRUE(form.InfoText().empty());
}

std::wstring EditText(HWND edit)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Points %APPDATA%, where the window keeps its settings, at folder for a
// test, and puts it back after.
class ScopedAppData {
public:
    explicit ScopedAppData(const fs::path& folder)
    {
        const wchar_t* before = _wgetenv(L"APPDATA");
        saved_ = before != nullptr ? before : L"";
        _wputenv_s(L"APPDATA", folder.wstring().c_str());
    }
    ~ScopedAppData() { _wputenv_s(L"APPDATA", saved_.c_str()); }
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;

private:
    std::wstring saved_;
};

// The settings page: the lists and the switch are saved under %APPDATA%,
// read again by the next window, and used by its checks.
TEST(Window, SettingsAreSavedLoadedAgainAndUsedByTheCheck)
{
    ScratchDir dir;
    const ScopedAppData appData(dir.path());

    const fs::path folder = dir.path() / L"Verbalint";
    {
        TForm1 form(GetModuleHandleW(nullptr));
        form.SetCodePage("UTF-8");
        ASSERT_TRUE(PumpUntil(form, [&] { return !form.Settings().Loading(); }));
        EXPECT_EQ(SendMessageW(form.PageControl1, TCM_GETITEMCOUNT, 0, 0), 4);
        SetWindowTextW(form.Memo3, Widen("天花板=平台禁用词\r\n坏行\r\n").c_str());
        SetWindowTextW(form.Memo4, Widen("第一次").c_str());
        SendMessageW(form.CheckBox1, BM_CLICK, 0, 0);  // saves as it changes
        form.Button7Click();
        ASSERT_TRUE(PumpUntil(form, [&] { return !form.Settings().FindingProblems(); }));
        EXPECT_EQ(ReadBytes(folder / L"words.txt"), "天花板=平台禁用词\n坏行\n");
        EXPECT_EQ(ReadBytes(folder / L"allowed.txt"), "第一次\n");
        EXPECT_EQ(ReadBytes(folder / L"settings.ini"),
                  "variants=1\nencoding=auto\nsupplement=0\nlongest=0\nplatforms=\nimages=0\n");
        EXPECT_NE(Narrow(EditText(form.Label4)).find("自有词语 第 2 行：缺少“=”"), std::string::npos);

        const fs::path file = dir.path() / L"文案.txt";
        WriteBytes(file, "第一次使用，行业第一\r\n第一次\r\n天花板\r\n");
        SetWindowTextW(form.LabeledEdit1, file.wstring().c_str());
        form.Button4Click();
        ASSERT_TRUE(PumpUntil(form, [&] { return form.StatusText() == Widen("检测完成..."); }));
        const auto& rows = form.Presenter().Rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows.Entry(0), Entry("第一"));
        EXPECT_EQ(rows.Entry(1), "天花板=平台禁用词");

        form.ExportList(form.Memo4, Utf8Path(dir.path() / L"短语.txt"));
        EXPECT_EQ(ReadBytes(dir.path() / L"短语.txt"), "第一次\n");
        WriteBytes(dir.path() / L"客户.txt", "\xEF\xBB\xBF遥遥领先=客户禁用词\r\n");
        form.ImportList(form.Memo3, Utf8Path(dir.path() / L"客户.txt"));
        EXPECT_EQ(ReadBytes(folder / L"words.txt"), "遥遥领先=客户禁用词\n");
    }
    TForm1 again(GetModuleHandleW(nullptr));
    ASSERT_TRUE(PumpUntil(again, [&] { return !again.Settings().Loading(); }));
    EXPECT_EQ(SendMessageW(again.CheckBox1, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Narrow(EditText(again.Memo3)), "遥遥领先=客户禁用词\r\n");
    EXPECT_EQ(Narrow(EditText(again.Memo4)), "第一次\r\n");
}

// A document's result is named by its place there, as verbalint-scan -n
// names it: beside the status when selected, in the details and in the
// exported report.
TEST(Window, ADocumentsResultsAreNamedByTheirPlace)
{
    ScratchDir dir;
    TForm1 form(GetModuleHandleW(nullptr));
    form.SetCodePage("UTF-8");
    for (const verbalint::test::DocumentFixture& document : verbalint::test::DocumentFixtures()) {
        SCOPED_TRACE(document.name);
        form.Button5Click();
        const fs::path file = dir.path() / fs::path(Widen(document.name));
        WriteBytes(file, document.bytes);
        SetWindowTextW(form.LabeledEdit1, file.wstring().c_str());
        form.Button4Click();
        ASSERT_TRUE(PumpUntil(form, [&] { return form.StatusText() == Widen("检测完成..."); }));
        const auto& rows = form.Presenter().Rows();
        ASSERT_EQ(rows.size(), document.places.size());
        ASSERT_TRUE(PumpUntil(form, [&] {
            return SendMessageW(form.Memo1, LB_GETCOUNT, 0, 0) == static_cast<LRESULT>(rows.size());
        }));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string& place = document.places[r];
            SendMessageW(form.Memo1, LB_SETCARETINDEX, r, FALSE);
            SendMessageW(form.Form1, WM_COMMAND, MAKEWPARAM(TForm1::kMemo1, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(form.Memo1));
            const std::string info = Narrow(form.InfoText());
            EXPECT_EQ(info.rfind(place + " · ", 0), 0u) << info;
            const std::string details = form.Presenter().DetailsText(r);
            EXPECT_EQ(details.rfind(place + "：【", 0), 0u) << details;
        }
        const fs::path table = dir.path() / fs::path(Widen(document.name + ".csv"));
        ASSERT_EQ(form.Presenter().ExportReport(Utf8Path(table)), "");
        const std::string csv = ReadBytes(table);
        for (const std::string& place : document.places) {
            EXPECT_NE(csv.find("\n" + Utf8Path(file) + "," + place + ","), std::string::npos) << place << " in " << csv;
        }
    }
}

// The page's choice of encoding, its summary before and after a save, the
// first bad line of a box selected, and the About page.
TEST(Window, TheSettingsPageSaysWhatItDid)
{
    ScratchDir dir;
    const ScopedAppData appData(dir.path());
    const fs::path folder = dir.path() / L"Verbalint";
    const std::string shown = Utf8Path(folder);

    TForm1 form(GetModuleHandleW(nullptr));
    ASSERT_TRUE(PumpUntil(form, [&] { return !form.Settings().Loading(); }));
    EXPECT_EQ(Narrow(EditText(form.Label4)), "设置保存在 " + shown);
    ASSERT_EQ(SendMessageW(form.ComboBox1, CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(SendMessageW(form.ComboBox1, CB_GETCURSEL, 0, 0), 0);
    std::wstring caption(32, L'\0');
    caption.resize(static_cast<std::size_t>(SendMessageW(form.ComboBox1, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(caption.data()))));
    EXPECT_EQ(Narrow(caption), "GB18030");

    // Choosing an encoding saves it.
    SendMessageW(form.ComboBox1, CB_SETCURSEL, 3, 0);
    SendMessageW(form.TabSheet3, WM_COMMAND, MAKEWPARAM(TForm1::kComboBox1, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(form.ComboBox1));
    EXPECT_EQ(ReadBytes(folder / L"settings.ini"), "variants=0\nencoding=GBK\nsupplement=0\nlongest=0\nplatforms=\nimages=0\n");
    EXPECT_EQ(Narrow(EditText(form.Label4)), "已保存到 " + shown);

    // A bad line is named by its box and selected there.
    SetWindowTextW(form.Memo3, Widen("天花板=平台禁用词\r\n坏行\r\n").c_str());
    form.Button7Click();
    ASSERT_TRUE(PumpUntil(form, [&] { return !form.Settings().FindingProblems(); }));
    const std::string summary = Narrow(EditText(form.Label4));
    EXPECT_NE(summary.find("\r\n自有词语 第 2 行：缺少“=”"), std::string::npos) << summary;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(form.Memo3, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(EditText(form.Memo3).substr(start, end - start), L"坏行");

    const std::string about = Narrow(EditText(form.Label5));
    EXPECT_NE(about.find(VERBALINT_VERSION), std::string::npos) << about;
    EXPECT_NE(about.find("内置词表：312 条"), std::string::npos) << about;
    EXPECT_NE(about.find("设置保存在：" + shown), std::string::npos) << about;
}

// The boxes of the lists besides the built-in one and of longest only: as
// the shared page names them, saved as they change, applied to the check,
// read again by the next window; a hinted result's details lead with why
// it may stay; 导出词语 keeps each entry's risk and suggestion.
TEST(Window, TheListSwitchesChangeTheCheck)
{
    ScratchDir dir;
    const ScopedAppData appData(dir.path());
    const fs::path folder = dir.path() / L"Verbalint";
    const fs::path file = dir.path() / L"文案.txt";
    WriteBytes(file, "纯中药，根治脚臭\r\n全网销量第一\r\n加微信咨询\r\n第一次使用\r\n");
    const auto check = [&](TForm1& form) {
        form.Button5Click();
        SetWindowTextW(form.LabeledEdit1, file.wstring().c_str());
        form.Button4Click();
        EXPECT_TRUE(PumpUntil(form, [&] { return form.StatusText() == Widen("检测完成..."); }));
        std::vector<std::string> entries;
        const auto& rows = form.Presenter().Rows();
        for (std::size_t r = 0; r < rows.size(); ++r) entries.emplace_back(rows.Entry(r));
        return entries;
    };
    {
        TForm1 form(GetModuleHandleW(nullptr));
        form.SetCodePage("UTF-8");
        ASSERT_TRUE(PumpUntil(form, [&] { return !form.Settings().Loading(); }));
        const std::vector<HWND> boxes = form.Switches();
        const auto& designed = verbalint::window::SwitchBoxes();
        ASSERT_EQ(boxes.size(), designed.size());
        ASSERT_EQ(form.PlatformBoxes.size(), verbalint::PlatformLists().size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(Narrow(EditText(boxes[i])), designed[i].caption);
            EXPECT_EQ(SendMessageW(boxes[i], BM_GETCHECK, 0, 0), BST_UNCHECKED) << designed[i].caption;
        }
        EXPECT_EQ(check(form), (std::vector<std::string>{Entry("第一"), Entry("全网销量第一"), Entry("第一")}));
        // The hinted 第一 of 第一次使用: first that it may stay, then the rule.
        const std::string details = form.Presenter().DetailsText(2);
        EXPECT_NE(details.find("\n\n提示：可保留——"), std::string::npos) << details;
        EXPECT_LT(details.find("提示：可保留——"), details.find("风险：")) << details;

        for (HWND box : boxes) SendMessageW(box, BM_CLICK, 0, 0);  // each saves as it changes
        EXPECT_EQ(ReadBytes(folder / L"settings.ini"),
                  "variants=0\nencoding=auto\nsupplement=1\nlongest=1\nplatforms=xiaohongshu\nimages=1\n");
        EXPECT_EQ(check(form), (std::vector<std::string>{"根治=疾病与治疗宣称", Entry("全网销量第一"),
                                                          "加微信=小红书站外导流", Entry("第一")}));

        SetWindowTextW(form.Memo3, Widen("# 本店\r\n 神器 = 夸大 = 严重 = 删去\r\n坏行\r\n").c_str());
        form.ExportList(form.Memo3, Utf8Path(dir.path() / L"词语.txt"));
        EXPECT_EQ(ReadBytes(dir.path() / L"词语.txt"), "# 本店\n神器=夸大=严重=删去\n坏行\n");
    }
    TForm1 again(GetModuleHandleW(nullptr));
    ASSERT_TRUE(PumpUntil(again, [&] { return !again.Settings().Loading(); }));
    for (HWND box : again.Switches()) EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST(Text, Utf16AtTheSystemUtf8Inside)
{
    EXPECT_EQ(Narrow(Widen("样本.txt")), "样本.txt");
    EXPECT_EQ(Widen("样本"), L"样本");
    // A lone surrogate cannot be written in UTF-8: it becomes U+FFFD.
    EXPECT_EQ(Narrow(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Narrow(L""), "");
}

// Under code page 936 a file is read as what it is when no encoding is
// given: Notepad's UTF-8 (with a mark or without) and "Unicode", UTF-16LE
// without its mark, and GBK. Given, the code page is every file's.
TEST(CommandLine, FilesAreReadAsWhatTheyAreUnderCodePage936)
{
    ScratchDir scratch;
    const fs::path outputs = scratch.path() / "outputs";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(outputs);
    fs::create_directories(work);
    const std::string text = kUtf8Line + "\r\n";
    const std::string le = verbalint::test::Convert(text, "UTF-8", "UTF-16LE");
    WriteBytes(work / L"utf8.txt", text);
    WriteBytes(work / L"mark.txt", "\xEF\xBB\xBF" + text);
    WriteBytes(work / L"unicode.txt", "\xFF\xFE" + le);
    WriteBytes(work / L"nomark.txt", le);
    WriteBytes(work / L"gbk.txt", kGbkLine + "\r\n");
    WriteBytes(work / L"gbk.csv", verbalint::test::ToGbk("描述\r\n") + kGbkLine + "\r\n");
    const ScanRun all = RunScan(L"-c utf8.txt mark.txt unicode.txt nomark.txt gbk.txt gbk.csv", work, outputs);
    EXPECT_EQ(all.status, 1u) << all.err;
    EXPECT_EQ(all.out, "utf8.txt:2\nmark.txt:2\nunicode.txt:2\nnomark.txt:2\ngbk.txt:2\ngbk.csv:2\n");
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(RunScan(L"-c -e 936 utf8.txt", work, outputs).out, "0\n");
    EXPECT_EQ(RunScan(L"-c -e UTF-8 gbk.txt", work, outputs).out, "0\n");
    // Bytes that do not decode are said, with the encoding used.
    WriteBytes(work / L"bad.txt", "\xEF\xBB\xBF" + kUtf8Line + "\xFF\r\n");
    const ScanRun bad = RunScan(L"--json bad.txt", work, outputs);
    EXPECT_EQ(bad.status, 1u);
    EXPECT_NE(bad.err.find("bad.txt"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("UTF-8"), std::string::npos) << bad.err;
    EXPECT_NE(bad.out.find("{\"type\":\"file\",\"path\":\"bad.txt\",\"encoding\":\"UTF-8\",\"undecodable_bytes\":1}"),
              std::string::npos)
        << bad.out;
}

// Word boundaries come from the system's icu.dll (Windows 10 1903 and
// later). Where there is none, as under wine, the segmenter says so instead
// of failing, and the boundary hint is not given.
TEST(WordBreaks, SystemIcuWhereWindowsHasIt)
{
    const HMODULE icu = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    std::vector<std::size_t> boundaries;
    const bool answers = verbalint::platform::OpenWordBreaks()->Find("保护身体", boundaries);
    EXPECT_EQ(answers, icu != nullptr);
    if (answers) {
        EXPECT_EQ(boundaries, (std::vector<std::size_t>{0, 6, 12}));
    } else {
        EXPECT_TRUE(boundaries.empty());
    }
    if (icu != nullptr) FreeLibrary(icu);
}

// Each control under the window: its bounds relative to the client area and
// the cell height of its font (0 for the system's).
struct Placement {
    HWND hwnd;
    std::string name;
    RECT bounds;
    LONG font;
};

std::vector<Placement> LayoutOf(HWND form)
{
    struct Walk {
        HWND form;
        std::vector<Placement> found;
    } walk{form, {}};
    EnumChildWindows(
        form,
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* w = reinterpret_cast<Walk*>(param);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            RECT r{};
            GetWindowRect(hwnd, &r);
            MapWindowPoints(nullptr, w->form, reinterpret_cast<POINT*>(&r), 2);
            LOGFONTW font{};
            if (auto handle = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0))) {
                GetObjectW(handle, sizeof font, &font);
            }
            w->found.push_back({hwnd, Narrow(cls) + " " + std::to_string(GetDlgCtrlID(hwnd)), r, font.lfHeight});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.found;
}

// What the system does when the window moves to a monitor of another DPI:
// it asks the window for its size there, then suggests those bounds, which
// the window takes.
void MoveToDpi(HWND form, UINT dpi)
{
    RECT frame{};
    GetWindowRect(form, &frame);
    SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    SendMessageW(form, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size));
    RECT suggested{frame.left, frame.top, frame.left + size.cx, frame.top + size.cy};
    SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT taken{};
    GetWindowRect(form, &taken);
    EXPECT_TRUE(EqualRect(&taken, &suggested)) << dpi;
}

// Moved to a monitor at 120 DPI (125 %, where the window still fits the
// test's 1024 x 768 screen), each control takes 1.25 times its bounds and
// its font; back at 96 it is as it was made.
TEST(Window, ADpiChangeScalesTheLayoutAndFontsAndBack)
{
    TForm1 form(GetModuleHandleW(nullptr));
    const std::vector<Placement> designed = LayoutOf(form.Handle());
    ASSERT_GT(designed.size(), 20u);
    ASSERT_EQ(SendMessageW(form.Memo1, LB_GETITEMHEIGHT, 0, 0), 14);
    auto scaled = [](LONG v) { return static_cast<LONG>(MulDiv(v, 120, 96)); };

    MoveToDpi(form.Handle(), 120);
    const std::vector<Placement> large = LayoutOf(form.Handle());
    ASSERT_EQ(large.size(), designed.size());
    RECT client{};
    GetClientRect(form.Handle(), &client);
    for (std::size_t i = 0; i < designed.size(); ++i) {
        const Placement& d = designed[i];
        const Placement& l = large[i];
        ASSERT_EQ(l.hwnd, d.hwnd) << d.name;
        EXPECT_EQ(l.font, scaled(d.font)) << d.name;
        // The status bar and what it holds follow its font's height, along
        // the bottom of the window.
        if (l.hwnd == form.StatusBar1) {
            EXPECT_EQ(l.bounds.left, 0);
            EXPECT_EQ(l.bounds.right, client.right);
            EXPECT_EQ(l.bounds.bottom, client.bottom);
            continue;
        }
        if (GetParent(l.hwnd) == form.StatusBar1) continue;
        EXPECT_EQ(l.bounds.left, scaled(d.bounds.left)) << d.name;
        EXPECT_EQ(l.bounds.top, scaled(d.bounds.top)) << d.name;
        EXPECT_EQ(l.bounds.right, scaled(d.bounds.right)) << d.name;
        // A drop-down list is as tall as its font makes its closed box.
        if (d.name.rfind("ComboBox", 0) == 0) continue;
        EXPECT_EQ(l.bounds.bottom, scaled(d.bounds.bottom)) << d.name;
    }
    EXPECT_EQ(SendMessageW(form.Memo1, LB_GETITEMHEIGHT, 0, 0), 18);

    MoveToDpi(form.Handle(), 96);
    const std::vector<Placement> again = LayoutOf(form.Handle());
    ASSERT_EQ(again.size(), designed.size());
    for (std::size_t i = 0; i < designed.size(); ++i) {
        EXPECT_TRUE(EqualRect(&again[i].bounds, &designed[i].bounds)) << designed[i].name;
        EXPECT_EQ(again[i].font, designed[i].font) << designed[i].name;
    }
    EXPECT_EQ(SendMessageW(form.Memo1, LB_GETITEMHEIGHT, 0, 0), 14);
}

// The window is made from the designed layout: each control under its
// name, where the layout puts it at 96 DPI (a group box's controls where
// their frame puts them), with its caption and shown as designed.
TEST(Window, ControlsStandWhereTheLayoutPutsThem)
{
    TForm1 form(GetModuleHandleW(nullptr));
    using verbalint::window::ControlKind;
    // A row's place in its page, or in the client area: its own corner and
    // its frames'. A page is where the page control puts its page area.
    const auto designedAt = [&form](const verbalint::window::ControlRow& row, HWND& in) {
        POINT at{row.bounds.left, row.bounds.top};
        in = form.Handle();
        for (const auto* parent = verbalint::window::LayoutRow(row.parent); parent != nullptr;
             parent = verbalint::window::LayoutRow(parent->parent)) {
            if (parent->kind == ControlKind::Page) {
                in = form.Control(parent->name);
                break;
            }
            at.x += parent->bounds.left;
            at.y += parent->bounds.top;
        }
        return at;
    };
    for (const verbalint::window::ControlRow& row : verbalint::window::WindowLayout()) {
        SCOPED_TRACE(row.name);
        HWND hwnd = form.Control(row.name);
        ASSERT_NE(hwnd, nullptr);
        if (row.kind == ControlKind::Page || row.kind == ControlKind::StatusBar) continue;
        HWND in = nullptr;
        const POINT at = designedAt(row, in);
        RECT r{};
        GetWindowRect(hwnd, &r);
        MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, at.x);
        EXPECT_EQ(r.top, at.y);
        EXPECT_EQ(r.right - r.left, row.bounds.width);
        // A drop-down list is as tall as its font makes its closed box.
        if (row.kind != ControlKind::ComboBox) EXPECT_EQ(r.bottom - r.top, row.bounds.height);
        EXPECT_EQ((GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0, row.visible);
        EXPECT_EQ((GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0, row.tab != 0);
        if (!row.caption.empty()) EXPECT_EQ(Narrow(EditText(hwnd)), row.caption);
    }
}

// Tab and Shift+Tab go through the dialog manager, in the designed order:
// over the pages' tabs into the page shown, through its controls (the
// lists' boxes too, which hand Tab on), to the tools link and round.
TEST(Window, TabFollowsTheLayoutTablesOrderOnEveryPage)
{
    ScratchDir dir;
    const ScopedAppData appData(dir.path());
    TForm1 form(GetModuleHandleW(nullptr));
    ASSERT_TRUE(PumpUntil(form, [&] { return !form.Settings().Loading(); }));
    form.Show(SW_SHOWNORMAL);
    const auto key = [&](bool back) {
        // Shift as the dialog manager reads it, from the key state.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = back ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG msg{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
        if (!form.PreTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        PumpUntil(form, [] { MSG m; return !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE); });
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    };
    const auto nameOf = [&](HWND hwnd) {
        for (const verbalint::window::ControlRow& row : verbalint::window::WindowLayout()) {
            if (form.Control(row.name) == hwnd) return row.name;
        }
        return std::string("?");
    };
    // The stops of the page shown, in the designed order, and round.
    const auto expected = [&](const std::string& page) {
        std::vector<std::string> names;
        for (const std::string& name : verbalint::window::TabOrder()) {
            const auto* row = verbalint::window::LayoutRow(name);
            std::string parent = row->parent;
            while (verbalint::window::LayoutRow(parent) != nullptr &&
                   verbalint::window::LayoutRow(parent)->kind != verbalint::window::ControlKind::Page) {
                parent = verbalint::window::LayoutRow(parent)->parent;
            }
            if (parent == "Form1" || parent == page) names.push_back(name);
        }
        names.push_back(names.front());
        return names;
    };
    for (const auto& [page, index] : {std::pair<std::string, int>{"TabSheet1", 0}, {"TabSheet3", 2}}) {
        SCOPED_TRACE(page);
        SendMessageW(form.PageControl1, TCM_SETCURSEL, index, 0);
        NMHDR change{form.PageControl1, static_cast<UINT_PTR>(TForm1::kPageControl1), TCN_SELCHANGE};
        SendMessageW(form.Handle(), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
        const std::vector<std::string> order = expected(page);
        SetFocus(form.Button1);
        std::vector<std::string> seen{nameOf(GetFocus())};
        for (std::size_t i = 1; i < order.size(); ++i) {
            key(false);
            seen.push_back(nameOf(GetFocus()));
        }
        EXPECT_EQ(seen, order);
        key(true);
        EXPECT_EQ(nameOf(GetFocus()), order[order.size() - 2]);
    }
    // Tab in a list's box moves on and leaves its text alone.
    EXPECT_EQ(EditText(form.Memo3), L"");
    EXPECT_EQ(EditText(form.Memo4), L"");
}

}  // namespace

namespace {

// The files of the box's checks, in the order of their rows.
std::vector<std::string> FilesInBox(const TForm1& form)
{
    std::vector<std::string> files;
    const auto& p = form.Presenter();
    for (std::size_t row = 0; row < p.Rows().size(); ++row) {
        const std::string file = p.CheckFile(row);
        if (files.empty() || files.back() != file) files.push_back(file);
    }
    return files;
}

// A drop of paths, as the shell hands it to a window.
HDROP MakeDrop(const std::vector<fs::path>& paths)
{
    std::wstring list;
    for (const fs::path& path : paths) list += path.wstring() + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(drop + 1));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

}  // namespace

// Each row's place beside the list as verbalint-scan -n names it, with the
// file at each check's first row.
TEST(Window, TheMarginNamesEachRowsPlaceAndEachChecksFile)
{
    ScratchDir dir;
    TForm1 form(GetModuleHandleW(nullptr));
    form.SetCodePage("UTF-8");
    std::vector<verbalint::test::DocumentFixture> documents = verbalint::test::DocumentFixtures();
    documents.erase(documents.begin());
    documents.insert(documents.begin(), {"文案.txt", "好\r\n首选好物\r\n最佳\r\n", {"第 2 行", "第 3 行"}});
    std::vector<std::string> places;
    std::vector<std::string> names;
    for (const verbalint::test::DocumentFixture& document : documents) {
        const fs::path file = dir.path() / fs::path(Widen(document.name));
        WriteBytes(file, document.bytes);
        SetWindowTextW(form.LabeledEdit1, file.wstring().c_str());
        form.Button4Click();
        ASSERT_TRUE(PumpUntil(form, [&] { return !form.Presenter().Running(); }));
        for (std::size_t i = 0; i < document.places.size(); ++i) names.push_back(i == 0 ? document.name : "");
        places.insert(places.end(), document.places.begin(), document.places.end());
    }
    const auto& p = form.Presenter();
    ASSERT_EQ(p.Rows().size(), places.size());
    for (std::size_t r = 0; r < places.size(); ++r) {
        EXPECT_EQ(p.MarginPlace(r), places[r]) << r;
        EXPECT_EQ(p.MarginFile(r), names[r]) << r;
    }
    EXPECT_EQ(p.BoxCounts().total, places.size());
    // The list keeps its designed bounds with the margin inside them.
    RECT box{};
    GetClientRect(form.Memo1, &box);
    EXPECT_GT(box.right, 400);
}

// Several files dropped, a folder's files, and files handed over by later
// starts ("Open with", WM_COPYDATA) are checked in order; a message that is
// not one of ours is refused.
TEST(Window, DroppedAndHandedOverFilesAreCheckedInOrder)
{
    ScratchDir dir;
    TForm1 form(GetModuleHandleW(nullptr));
    form.SetCodePage("UTF-8");
    const fs::path b = dir.path() / L"乙.txt";
    const fs::path a = dir.path() / L"a.txt";
    fs::create_directories(dir.path() / L"folder" / L"inner");
    const fs::path inner = dir.path() / L"folder" / L"inner" / L"c.txt";
    const fs::path d = dir.path() / L"folder" / L"d.csv";
    for (const fs::path& file : {b, a, inner}) WriteBytes(file, "首选\r\n");
    WriteBytes(d, "名称\r\n首选\r\n");
    WriteBytes(dir.path() / L"folder" / L"e.pdf", "首选\r\n");

    SendMessageW(form.Form1, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({b, a, dir.path() / L"folder"})), 0);
    ASSERT_TRUE(PumpUntil(form, [&] { return !form.Presenter().Running() && form.Presenter().QueuedFiles() == 0; }));
    EXPECT_EQ(FilesInBox(form), (std::vector<std::string>{Utf8Path(b), Utf8Path(a), Utf8Path(d), Utf8Path(inner)}));

    // A report never takes a checked file's place.
    EXPECT_EQ(form.Presenter().ExportReport(Utf8Path(d)), verbalint::window::kReportIsInput);
    EXPECT_EQ(ReadBytes(d), "名称\r\n首选\r\n");

    form.Button5Click();
    const auto handOver = [&](const std::wstring& path, ULONG_PTR tag) {
        COPYDATASTRUCT data{};
        data.dwData = tag;
        data.cbData = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
        data.lpData = const_cast<wchar_t*>(path.c_str());
        return SendMessageW(form.Form1, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    EXPECT_EQ(handOver(a.wstring(), TForm1::kHandOverTag), TRUE);
    EXPECT_EQ(handOver(b.wstring(), TForm1::kHandOverTag), TRUE);
    EXPECT_EQ(handOver(inner.wstring(), 1), FALSE);
    EXPECT_EQ(handOver(std::wstring(L"x\0y", 3), TForm1::kHandOverTag), FALSE);
    ASSERT_TRUE(PumpUntil(form, [&] {
        return FilesInBox(form).size() == 2 && !form.Presenter().Running() && form.Presenter().QueuedFiles() == 0;
    }));
    EXPECT_EQ(FilesInBox(form), (std::vector<std::string>{Utf8Path(a), Utf8Path(b)}));
    // The field shows the file checked last.
    std::wstring field(1024, L'\0');
    field.resize(static_cast<std::size_t>(GetWindowTextW(form.LabeledEdit1, field.data(), 1024)));
    EXPECT_EQ(field, b.wstring());

}

namespace {

// --explain keeps what each entry's lines say as it writes them; its
// workers end cleanly once they have, on several files at once too.
TEST(CommandLine, ExplainWritesEveryResultAndEndsCleanly)
{
    ScratchDir scratch;
    const fs::path outputs = scratch.path() / "outputs";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(outputs);
    fs::create_directories(work);
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) WriteBytes(work / name, kUtf8Line + "\r\n第一次来\r\n");
    for (const wchar_t* arguments : {L"--explain a.txt", L"--explain -n a.txt b.txt c.txt"}) {
        const ScanRun run = RunScan(arguments, work, outputs);
        EXPECT_EQ(run.status, 1u) << Narrow(arguments) << "\n" << run.err;
        EXPECT_EQ(run.err, "") << Narrow(arguments);
        const std::string basis = "    \xE4\xBE\x9D\xE6\x8D\xAE\xEF\xBC\x9A";  // 依据：
        std::size_t explained = 0;
        for (std::size_t at = run.out.find(basis); at != std::string::npos; at = run.out.find(basis, at + 1)) ++explained;
        // 最新, 最新技术 and 第一 in each file.
        const std::size_t files = std::wstring(arguments).find(L"c.txt") != std::wstring::npos ? 3 : 1;
        EXPECT_EQ(explained, 3 * files) << Narrow(arguments) << "\n" << run.out;
    }
}

}  // namespace
