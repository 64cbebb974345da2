// The command-line scanner, run as a program.
#include "Knowledge.h"
#include "TestSupport.h"
#include "Version.h"
#include "WordList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace verbalint {
namespace {

// Each test fills a scratch folder with small files, runs the scanner there through the shell and
// compares its exit status, standard output and standard error with text worked out by hand. Scan
// gathers those three into an Outcome. Tests that need their own environment, a terminal or a bash
// script build the command themselves and keep its output in the second scratch folder. The files
// go in before the run, since the scanner sees nothing but the folder, its arguments and its
// standard input. Throughout, status 0 means nothing found, 1 something found, and 2 trouble or
// wrong use, which outweighs anything found.
struct Outcome {
    // The scanner's exit status as the shell passes it on, or -1 if the shell did not exit
    // normally. No test expects -1, so such a run fails the comparison.
    int status;
    std::string out;
    std::string err;
};

class Cli : public ::testing::Test {
protected:
    // Runs verbalint-scan with the arguments (already quoted for the shell),
    // in the scratch folder; as nobody when asked and when running as root.
    Outcome Scan(const std::string& args, const std::string& stdinFile = "/dev/null", bool asNobody = false)
    {
        // Output goes to files rather than a pipe, so results of many megabytes cannot block the
        // run, and the two streams stay apart for separate comparison.
        const std::string out = outDir_ / "stdout";
        const std::string err = outDir_ / "stderr";
        // Root passes permission checks whatever a file's mode is, so a test that expects
        // "permission denied" has to give up root first. An ordinary user is refused already and
        // needs no prefix.
        const std::string user =
            asNobody && ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        // The cd comes first so that the names in args, and those in the scanner's output, are
        // relative to the scratch folder. args is left unquoted here: the shell expands its
        // wildcards and strips its quotes, which several tests rely on. The shell opens the
        // redirected files itself, before setpriv drops root, so outDir_ needs no wider
        // permissions.
        const std::string cmd = "cd '" + dir_.path() + "' && " + user + "'" VERBALINT_SCAN_BINARY "' " + args +
                                " <'" + stdinFile + "' >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(out), test::ReadFile(err)};
    }

    // Puts a file into the scratch folder and returns its full path, which can be passed to Scan
    // as stdinFile. The bytes are written as given, so callers choose encoding, line ends and a
    // missing last line break.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        test::WriteFile(dir_ / name, bytes);
        return dir_ / name;
    }

    // The folder each run starts in. Tests that look at names expect exactly the files they put
    // here.
    test::TempDir dir_;
    test::TempDir outDir_;  // apart, so that walks of dir_ do not meet the output
};

// One line can give several results: 采用最新技术 holds the words of entries 13 and 43, and the whole
// line is written once for each, in the order of the list. The number given to test::Result counts
// from 1, one more than the entry_index in JSON.
TEST_F(Cli, ExitStatusSaysWhatWasFound)
{
    Write("clean.txt", "很快，好吃\n");
    Write("dirty.txt", "采用最新技术\n");
    EXPECT_EQ(Scan("clean.txt").status, 0);
    const Outcome dirty = Scan("dirty.txt");
    EXPECT_EQ(dirty.status, 1);
    EXPECT_EQ(dirty.out, test::Result(13, "采用最新技术") + "\n" + test::Result(43, "采用最新技术") + "\n");
    EXPECT_EQ(dirty.err, "");
}

// The missing file stands between two good ones, which shows that the scan goes on after it and
// that status 2 wins over the 1 that the results alone would give. The CRLF in b.txt must not
// reach the output, and its last line counts though no line break ends it.
TEST_F(Cli, SeveralFilesArePrefixedAndTroubleIsReported)
{
    Write("a.txt", "最新\n");
    Write("b.txt", "首选\r\n最佳");
    const Outcome run = Scan("a.txt missing.txt b.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "a.txt:" + test::Result(13, "最新") + "\nb.txt:" + test::Result(7, "首选") + "\nb.txt:" +
                           test::Result(45, "最佳") + "\n");
    EXPECT_EQ(run.err, "verbalint-scan: missing.txt: " + std::string(std::strerror(ENOENT)) + "\n");
}

// Names sort by their bytes, with files and folders mixed: A.txt (0x41), B (0x42), b.txt (0x62),
// then the name starting with 0xE6. A case-blind or locale order would put b.txt elsewhere.
TEST_F(Cli, FoldersAreWalkedInNameOrder)
{
    Write("a.txt", "最新\n");
    ASSERT_EQ(::mkdir((dir_ / "d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "d/B").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "d/empty").c_str(), 0755), 0);
    Write("d/b.txt", "首选\n");
    Write("d/B/z.md", "最佳\n");
    Write("d/A.txt", "最新\n");
    Write("d/\xe6\x9c\x80.txt", "最新\n");  // a name past ASCII sorts last
    Write("d/clean.txt", "很好\n");
    // A link's target is read relative to the folder that holds the link, so ../a.txt is the file
    // at the top. If the walk followed these links, the results of a.txt and z.md would turn up a
    // second time, under d/link.txt and d/linkdir/z.md.
    ASSERT_EQ(::symlink("../a.txt", (dir_ / "d/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("B", (dir_ / "d/linkdir").c_str()), 0);
    ASSERT_EQ(::symlink("d", (dir_ / "dlink").c_str()), 0);

    const std::string newest = test::Result(13, "最新");
    // Neither clean.txt nor the empty folder leaves a trace here: a file without results writes
    // nothing.
    const std::string all = "d/A.txt:" + newest + "\nd/B/z.md:" + test::Result(45, "最佳") + "\nd/b.txt:" +
                            test::Result(7, "首选") + "\nd/\xe6\x9c\x80.txt:" + newest + "\n";
    struct Case {
        const char* args;
        std::string out;
    };
    // A walked folder puts the name before its results even when a single file has some, while
    // d/link.txt named alone gets no prefix. The *.md pattern still reaches d/B/z.md although B
    // does not match it, so --include chooses files and does not keep the walk out of folders. A
    // trailing slash, as in d/, is not doubled in the names.
    const Case cases[] = {
        // Links inside the folder are left alone.
        {"d", all},
        {"d/", all},
        // A link named on the command line is followed.
        {"dlink", "dlink/A.txt:" + newest + "\n" + "dlink/B/z.md:" + test::Result(45, "最佳") + "\n" +
                      "dlink/b.txt:" + test::Result(7, "首选") + "\ndlink/\xe6\x9c\x80.txt:" + newest + "\n"},
        {"d/link.txt", newest + "\n"},
        {"--include '*.md' d", "d/B/z.md:" + test::Result(45, "最佳") + "\n"},
        {"--include 'A*' --include=b.txt d", "d/A.txt:" + newest + "\nd/b.txt:" + test::Result(7, "首选") + "\n"},
        // A file named directly is checked whatever --include says.
        {"--include '*.md' a.txt d/empty", "a.txt:" + newest + "\n"},
        {"d/empty", ""},
    };
    for (const Case& c : cases) {
        const Outcome run = Scan(c.args);
        EXPECT_EQ(run.out, c.out) << c.args;
        EXPECT_EQ(run.err, "") << c.args;
        // None of these cases has trouble, so the status follows from the expected text: 0 when it
        // is empty, 1 otherwise.
        EXPECT_EQ(run.status, c.out.empty() ? 0 : 1) << c.args;
    }
}

// Four kinds of trouble or success lie side by side in one folder: readable files, a file and a
// folder without permissions, and a FIFO. The results on both sides of the trouble, a.txt and
// z.txt, prove that the walk carries on.
TEST_F(Cli, TroubleInsideAFolderIsReportedAndTheRestChecked)
{
    // The run may be as nobody, who must be able to enter the scratch folder; otherwise it would
    // fail at the top and say nothing about what lies inside.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "d/closed").c_str(), 0755), 0);
    Write("d/a.txt", "最新\n");
    Write("d/closed/hidden.txt", "最新\n");
    Write("d/secret.txt", "最新\n");
    Write("d/z.txt", "最佳\n");
    ASSERT_EQ(::mkfifo((dir_ / "d/pipe").c_str(), 0644), 0);
    // Permissions are taken away last. Before this the test itself still has to write secret.txt
    // and hidden.txt, which it could not do as an ordinary user afterwards.
    ASSERT_EQ(::chmod((dir_ / "d/secret.txt").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir_ / "d/closed").c_str(), 0), 0);

    const Outcome run = Scan("d", "/dev/null", true);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "d/a.txt:" + test::Result(13, "最新") + "\nd/z.txt:" + test::Result(45, "最佳") + "\n");
    const std::string denied = std::strerror(EACCES);
    // The messages are looked for one by one, so their order is left open; the count of three
    // lines below makes sure that there is nothing else, such as a message about hidden.txt inside
    // the closed folder.
    EXPECT_NE(run.err.find("verbalint-scan: d/closed: " + denied + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("verbalint-scan: d/secret.txt: " + denied + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("verbalint-scan: d/pipe: "), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
}

// Opening a FIFO has an effect on whoever waits at its other end, so refusing it after the open
// would be too late. The file "released" is the witness: it appears once the writer has got
// through.
TEST_F(Cli, WalkTellsFifosByTheirTypeWithoutOpeningThem)
{
    ASSERT_EQ(::mkdir((dir_ / "d").c_str(), 0755), 0);
    Write("d/a.txt", "最新\n");
    ASSERT_EQ(::mkfifo((dir_ / "d/pipe").c_str(), 0644), 0);
    // A writer waits for a reader; opening the FIFO would let it write into
    // nothing and tell it that it succeeded.
    const std::string released = outDir_ / "released";
    // The shell blocks while opening the FIFO for printf, and touch runs after printf has
    // finished. The final & puts both in the background, so that std::system returns at once
    // instead of waiting for a reader.
    const std::string writer = "(printf 最新 >'" + (dir_ / "d/pipe") + "'; touch '" + released + "') &";
    ASSERT_EQ(std::system(writer.c_str()), 0);
    ::usleep(200000);  // the writer now waits in open()
    const Outcome run = Scan("d");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "d/a.txt:" + test::Result(13, "最新") + "\n");
    EXPECT_EQ(run.err, "verbalint-scan: d/pipe: not a regular file\n");
    ::usleep(200000);
    // The pause before this gives a writer that was wrongly let through time to run touch;
    // checking at once could miss it.
    EXPECT_FALSE(std::filesystem::exists(released)) << "the walk opened the FIFO";
    // Let the writer go; its data is all there. Read without waiting, in
    // case it is gone already.
    const int fd = ::open((dir_ / "d/pipe").c_str(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK, opening for reading succeeds whether or not a writer is there. The open
    // also lets a waiting writer go on.
    ASSERT_GE(fd, 0);
    std::string data;
    // At most 100 rounds of 20 ms, about two seconds, so a lost writer fails the test rather than
    // hanging it.
    for (int tries = 0; tries < 100; ++tries) {
        char buf[64];
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got > 0) data.append(buf, static_cast<std::size_t>(got));
        // A read of 0 just says that no writer has the FIFO open, which is also so before the
        // writer has woken up. Together with "released" it means that the writer has come and
        // gone. A negative result, no data yet, simply leads to another round.
        if (got == 0 && std::filesystem::exists(released)) break;
        ::usleep(20000);
    }
    ::close(fd);
    EXPECT_EQ(data, "最新");
}

TEST_F(Cli, PipesNamedOnTheCommandLineAreRead)
{
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    const std::string script = outDir_ / "pipes.sh";
    test::WriteFile(script, "cd '" + dir_.path() + "' && (printf '最佳\\n' >fifo &) && printf '最新\\n' | '" VERBALINT_SCAN_BINARY
                            "' -c fifo /dev/stdin <(printf '首选\\n首选\\n') /dev/zero >'" + (outDir_ / "out") +
                                "' 2>'" + (outDir_ / "err") + "'\n");
    const int raw = std::system(("bash '" + script + "'").c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    const std::vector<std::string> lines = SplitLines(test::ReadFile(outDir_ / "out"));
    ASSERT_EQ(lines.size(), 3u) << test::ReadFile(outDir_ / "err");
    EXPECT_EQ(lines[0], "fifo:1");
    EXPECT_EQ(lines[1], "/dev/stdin:1");
    EXPECT_EQ(lines[2].substr(0, 8), "/dev/fd/");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), ":2");
    // Devices other than terminals stay refused.
    EXPECT_EQ(test::ReadFile(outDir_ / "err"), "verbalint-scan: /dev/zero: not a regular file\n");
}

// Deeper than PATH_MAX: made, walked and removed with paths no longer than
// two levels.
TEST_F(Cli, FolderDeeperThanAPathCanNameIsWalkedWhole)
{
    // 250 bytes stay below Linux's limit of 255 for one name. With its slash a level takes 251
    // bytes, so 24 levels make 24 * 251 = 6,024 bytes, past the 4,096 of PATH_MAX.
    const std::string level(250, 'L');
    const int levels = 24;  // about 6,000 bytes of path
    int fd = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        // Each step works from the descriptor of the folder just made, so the system is given one
        // name at a time and the depth does not matter.
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        ::close(fd);
        fd = next;
        // The files lie at 2, 13, 18 and 24 levels. Sixteen levels take 4,016 bytes and seventeen
        // 4,267, so two files are within reach of an ordinary path and two are beyond it.
        if (i == 1 || i == 12 || i == 17 || i == levels - 1) {
            const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            // Seven bytes: three for each of the two characters in UTF-8 and one for the line
            // break.
            ASSERT_EQ(::write(file, "最新\n", 7), 7);
            ::close(file);
        }
    }
    ::close(fd);

    const Outcome run = Scan("-c " + level);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_GT(lines.front().size(), 6000u);  // the deepest first: 'L' sorts before 'f'

    // The last eight characters are "/f.txt:1", one result in each of the four files.
    for (const std::string& line : lines) EXPECT_EQ(line.substr(line.size() - 8), "/f.txt:1");

    // The scratch folder's removal takes paths: lift each level to the top.
    const int top = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    // Two levels, 501 bytes, the longest folder path used here.
    const std::string inner = level + "/" + level;
    // Each round removes the outermost folder: its file goes if it has one, the folder inside
    // moves out to "next", the emptied one is removed, and "next" takes over its name. The detour
    // is needed because the name at the top is still taken by a folder that is not empty. After 24
    // rounds nothing is left, and only the last finds no folder inside.
    for (int i = 0; i < levels; ++i) {
        ::unlinkat(top, (level + "/f.txt").c_str(), 0);
        const bool deeper = ::renameat(top, inner.c_str(), top, "next") == 0;
        ASSERT_EQ(::unlinkat(top, level.c_str(), AT_REMOVEDIR), 0);
        if (deeper) {
            ASSERT_EQ(::renameat(top, "next", top, level.c_str()), 0);
        }
    }
    ::close(top);
}

// The expected text is not written out but put together from runs on single files, so the test
// holds whatever the results are, as long as the order of the names and of the lines within each
// file is kept.
TEST_F(Cli, ParallelOutputEqualsOneByOne)
{
    // Files of very different sizes, so that workers finish out of order; the
    // large one makes more output than is ever held ahead of the writer. Two
    // hold a matching line far longer than the output buffer and than all the
    // output held ahead, which is written straight from the check in its turn.
    std::string longLine;
    while (longLine.size() < (std::size_t{5} << 20)) longLine += "很好，味道足，量大";
    std::vector<std::string> names;
    std::string args;
    for (int i = 0; i < 30; ++i) {
        std::string text;
        // File 7 has 60,000 lines; the others have between 0 and 299, spread by the
        // multiplication: file 1 has 37, file 8 has 296 and file 9 has 33.
        const int lines = i == 7 ? 60000 : (i * 37) % 300;
        // The third kind of line has no line break, so it runs into the next 采用最新技术 and makes one
        // line with more words. All three kinds of ending occur: LF, CRLF and, at the end of some
        // files, none.
        for (int k = 0; k < lines; ++k) text += k % 3 == 0 ? "采用最新技术\n" : (k % 3 == 1 ? "很好\r\n" : "国家级产品 首选");
        // Every fifth file is empty, so files without any output have to be passed over in their
        // turn as well.
        if (i % 5 == 0) text.clear();
        // Two copies of longLine make this line more than 10 MiB. Half the size is a byte position
        // and may fall inside a character; that does no harm, since both runs read the same bytes.
        if (i == 11 || i == 24) text.insert(text.size() / 2, "\n最新" + longLine + "首选" + longLine + "\n");
        std::string name = "f";
        name += std::to_string(i);
        name += ".txt";
        Write(name, text);
        names.push_back(name);
        args += " " + name;
    }
    // With -n the single runs already write the line number, so adding the name and a colon in
    // front gives the same "name:line:" as the run on all files.
    for (const char* options : {"", "-n "}) {
        std::string expected;
        for (const std::string& name : names) {
            const Outcome one = Scan(options + name);
            for (const std::string& line : SplitLines(one.out)) expected += name + ":" + line + "\n";
        }
        const Outcome all = Scan(options + args);
        EXPECT_EQ(all.status, 1);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, which are many
        // megabytes long, when they differ.
        EXPECT_TRUE(all.out == expected) << options << "output differs from the one-by-one run";
    }
}

TEST_F(Cli, LineNumbersCountsAndNames)
{
    Write("a.txt", "很好\r\n采用最新技术\r最佳\n");
    Write("b.txt", "很好\n");
    Write("c.txt", "首选");
    struct Case {
        const char* args;
        std::string out;
        int status;
    };
    // -c counts results, not lines: a.txt has two lines with words but three results. A file with
    // none is still listed with 0, while a missing file gets no count at all. -l wins over -n, and
    // a run that merely counts or lists still says by its status whether anything was found.
    const Case cases[] = {
        {"-n a.txt", "2:" + test::Result(13, "采用最新技术") + "\n2:" + test::Result(43, "采用最新技术") + "\n3:" +
                         test::Result(45, "最佳") + "\n",
         1},
        {"--line-number c.txt b.txt", "c.txt:1:" + test::Result(7, "首选") + "\n", 1},
        {"-c a.txt", "3\n", 1},
        {"--count a.txt b.txt c.txt", "a.txt:3\nb.txt:0\nc.txt:1\n", 1},
        {"-c b.txt", "0\n", 0},
        {"-l a.txt b.txt c.txt", "a.txt\nc.txt\n", 1},
        {"--files-with-matches b.txt", "", 0},
        {"-nl a.txt", "a.txt\n", 1},
        {"-c missing.txt a.txt", "a.txt:3\n", 2},
    };
    for (const Case& c : cases) {
        const Outcome run = Scan(c.args);
        EXPECT_EQ(run.out, c.out) << c.args;
        EXPECT_EQ(run.status, c.status) << c.args;
    }
}

// Lines longer than many reads, with words early and late: each result is
// written with its whole line, though the line is never held whole.
TEST_F(Cli, VeryLongLinesAreWrittenWhole)
{
    std::string filler;
    // Each round adds 7 bytes, so the filler is 5.6 million bytes and the second line about twice
    // that.
    for (int i = 0; i < 800000; ++i) filler += "很快a";
    // The words stand at the very start and the very end of this line, so the result for 首选 needs
    // text that comes millions of bytes after the word, and the one for 最佳 text long gone by. The
    // second line has its word in the middle and no line break at the end.
    const std::string first = "首选" + filler + "最佳";
    const std::string second = filler + "首选" + filler;
    Write("long.txt", "短\n" + first + "\r\n" + second);
    const std::string lines = test::Result(7, first) + "\n" + test::Result(45, first) + "\n" + test::Result(7, second) + "\n";
    const std::string numbered = "2:" + test::Result(7, first) + "\n2:" + test::Result(45, first) + "\n3:" +
                                 test::Result(7, second) + "\n";
    const struct {
        const char* args;
        std::string out;
    } cases[] = {
        {"long.txt", lines},
        {"-n long.txt", numbered},
        {"-c long.txt", "3\n"},
        {"-l long.txt", "long.txt\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = Scan(c.args);
        // A failure reports the sizes alone; the texts themselves run to tens of megabytes.
        EXPECT_TRUE(run.out == c.out) << c.args << ": " << run.out.size() << " bytes, not " << c.out.size();
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.err, "") << c.args;
    }
}

// -H names the file even when it is the only one; -Z ends the name with a
// NUL, so that a name holding ":30:" cannot pass for a name and a line number,
// and writes it as it is, since the NUL already says where it ends.
TEST_F(Cli, WithFileNameAndNullAfterTheName)
{
    Write("\xe4\xbc\x9a 10:30:00.txt", "很好\n采用最新技术\n");
    Write("b.txt", "很好\n");
    Write("line\nbreak.txt", "首选\n");
    const std::string meeting = "\xe4\xbc\x9a 10:30:00.txt";
    const std::string newest = test::Result(13, "采用最新技术") + "\n" + test::Result(43, "采用最新技术") + "\n";
    // Built by count because a string made from a literal ends at the first NUL and would be
    // empty.
    const std::string nul(1, '\0');
    struct Case {
        const char* args;
        std::string out;
    };
    // The NUL replaces the colon after the name, while the colon after a line number stays. With
    // -lZ it also replaces the line break, so the names follow each other directly. Colour ends
    // before the NUL, which leaves the separator itself unmarked. The last case also gives -c
    // after the names, so options may follow files.
    const Case cases[] = {
        {"-H b.txt", ""},
        {"-H '\xe4\xbc\x9a 10:30:00.txt'", meeting + ":" + test::Result(13, "采用最新技术") + "\n" + meeting + ":" +
                                               test::Result(43, "采用最新技术") + "\n"},
        {"-HnZ '\xe4\xbc\x9a 10:30:00.txt'", meeting + nul + "2:" + test::Result(13, "采用最新技术") + "\n" + meeting +
                                                 nul + "2:" + test::Result(43, "采用最新技术") + "\n"},
        {"--null -n '\xe4\xbc\x9a 10:30:00.txt' b.txt",
         meeting + nul + "2:" + test::Result(13, "采用最新技术") + "\n" + meeting + nul + "2:" +
             test::Result(43, "采用最新技术") + "\n"},
        // Without -H one file has no name in front, NUL or not.
        {"-Z '\xe4\xbc\x9a 10:30:00.txt'", newest},
        {"-cZ '\xe4\xbc\x9a 10:30:00.txt' b.txt", meeting + nul + "2\n" + "b.txt" + nul + "0\n"},
        {"-cH b.txt", "b.txt:0\n"},
        {"-c --with-filename b.txt", "b.txt:0\n"},
        {"-lZ b.txt '\xe4\xbc\x9a 10:30:00.txt' 'line\nbreak.txt'",
         meeting + nul + "line\nbreak.txt" + nul},
        {"-l b.txt 'line\nbreak.txt'", "\"line\\nbreak.txt\"\n"},
        {"-Z 'line\nbreak.txt' b.txt", "line\nbreak.txt" + nul + test::Result(7, "首选") + "\n"},
        {"-H 'line\nbreak.txt'", "\"line\\nbreak.txt\":" + test::Result(7, "首选") + "\n"},
        {"-HZ --color=always b.txt '\xe4\xbc\x9a 10:30:00.txt' -c",
         "\x1b[35m\x1b[Kb.txt\x1b[m\x1b[K" + nul + "0\n\x1b[35m\x1b[K" + meeting + "\x1b[m\x1b[K" + nul + "2\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = Scan(c.args);
        EXPECT_EQ(run.out, c.out) << c.args;
        EXPECT_EQ(run.err, "") << c.args;
    }
}

// Occurrences that touch share one mark: 最新最新 is coloured as a single piece, and the 最新 after the
// y gets its own.
TEST_F(Cli, ColourMarksTheEntryAndEachOccurrence)
{
    Write("a.txt", "x最新最新y最新\n");
    const std::string mark = "\x1b[01;31m\x1b[K";
    const std::string end = "\x1b[m\x1b[K";
    // Index 12 is the entry that test::Result counts as 13, the one 最新 belongs to.
    const std::string entry = BuiltInEntries()[12];
    const std::string line = "【" + mark + entry + end + "】  x" + mark + "最新最新" + end + "y" + mark + "最新" + end + "\n";
    EXPECT_EQ(Scan("--color=always a.txt").out, line);
    // The same file is named twice because a second name brings out the prefix. Name, colon and
    // line number then each carry their own colour, and an end mark closes each.
    EXPECT_EQ(Scan("--colour=always -n a.txt a.txt").out,
              "\x1b[35m\x1b[Ka.txt" + end + "\x1b[36m\x1b[K:" + end +
                  "\x1b[32m\x1b[K1" + end + "\x1b[36m\x1b[K:" + end + line + "\x1b[35m\x1b[Ka.txt" + end +
                  "\x1b[36m\x1b[K:" + end + "\x1b[32m\x1b[K1" + end + "\x1b[36m\x1b[K:" + end + line);
    // Output to a file is no terminal, and NO_COLOR turns auto off anyway.
    const std::string plain = test::Result(13, "x最新最新y最新") + "\n";
    for (const char* args : {"--color a.txt", "--color=auto a.txt", "--color=never a.txt", "a.txt"}) {
        EXPECT_EQ(Scan(args).out, plain) << args;
    }
    // JSON stays free of escape sequences even when colour is asked for outright; they would make
    // the records unreadable to a parser.
    EXPECT_EQ(Scan("--color=always --json a.txt").out.find('\x1b'), std::string::npos);

    // On a terminal (script gives the run one) auto colours unless NO_COLOR says no.
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) to make a terminal";
    // Just the empty setting expects colour. The variable comes after TERM=xterm in the command,
    // so TERM=dumb replaces it.
    for (const char* env : {"", "NO_COLOR=1 ", "TERM=dumb "}) {
        const std::string out = outDir_ / "tty";
        // script runs the scanner on a terminal of its own and, with -e, hands on its exit status;
        // its record of the session goes to /dev/null.
        const std::string cmd = "cd '" + dir_.path() + "' && TERM=xterm " + env + "script -qec \"'" VERBALINT_SCAN_BINARY
                                "' --color=auto a.txt\" /dev/null >'" + out + "' 2>&1 </dev/null";
        ASSERT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1) << env;
        // Looking for the mark alone is enough, and keeps clear of what a terminal does to line
        // ends.
        EXPECT_EQ(test::ReadFile(out).find(mark) != std::string::npos, *env == '\0') << env;
    }
}

// A line break in a name could fake an output line about another file: printed as it is,
// "y.txt\nx.txt" would seem to report x.txt, which is clean. Such names are put in double quotes
// with escapes.
TEST_F(Cli, FileNamesThatCouldLieAreEscaped)
{
    Write("x.txt", "很好\n");
    Write("y.txt\nx.txt", "采用最新技术\n");
    Write("tab\there\\.txt", "最新\n");
    Write("plain\\name.txt", "最新\n");
    // The shell's ? matches the line break and the tab, so the names reach the scanner with their
    // real bytes. Those in the last argument are quoted, which keeps the backslash.
    const Outcome run = Scan("x.txt y.txt?x.txt tab?here*.txt 'plain\\name.txt'");
    // A backslash alone does not cause quoting, so plain\name.txt stays as it is. In a name that
    // is quoted for its tab the backslash is doubled, to tell it from an escape.
    EXPECT_EQ(run.out, "\"y.txt\\nx.txt\":" + test::Result(13, "采用最新技术") + "\n\"y.txt\\nx.txt\":" +
                           test::Result(43, "采用最新技术") + "\n\"tab\\there\\\\.txt\":" + test::Result(13, "最新") +
                           "\nplain\\name.txt:" + test::Result(13, "最新") + "\n");
    for (const std::string& line : SplitLines(run.out)) EXPECT_NE(line.substr(0, 5), "x.txt") << line;
    EXPECT_EQ(Scan("-l x.txt y.txt?x.txt").out, "\"y.txt\\nx.txt\"\n");
    EXPECT_EQ(Scan("-c y.txt?x.txt x.txt").out, "\"y.txt\\nx.txt\":2\nx.txt:0\n");
    // --json carries the exact name.
    const auto record = nlohmann::json::parse(SplitLines(Scan("--json y.txt?x.txt").out).at(0));
    // JSON has its own escapes, so the parsed name is the real one with its line break and without
    // added quotes.
    EXPECT_EQ(record.at("path"), "y.txt\nx.txt");
}

TEST_F(Cli, JsonLinesParseBack)
{
    // Quotes, backslashes, control characters and an invalid byte (U+FFFD).
    Write("a.txt", "很好\n\"最新\" \\ \x01\t\x1b[31m \xff最新\n");
    Write("\xff.txt", "最佳");
    const Outcome run = Scan("--json a.txt missing.txt '\xff.txt' -");
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    std::vector<nlohmann::json> records;
    for (const std::string& line : lines) records.push_back(nlohmann::json::parse(line));

    const std::string decoded = "\"最新\" \\ \x01\t\x1b[31m \xEF\xBF\xBD最新";
    const nlohmann::json& first = records[0];
    EXPECT_EQ(first.at("type"), "result");
    EXPECT_EQ(first.at("path"), "a.txt");
    EXPECT_FALSE(first.contains("path_bytes"));
    EXPECT_EQ(first.at("line_number"), 2);
    EXPECT_EQ(first.at("line_offset"), 7);
    EXPECT_EQ(first.at("columns"), nlohmann::json::array({2, 17}));
    EXPECT_EQ(first.at("entry_index"), 12);
    EXPECT_EQ(first.at("entry"), BuiltInEntries()[12]);
    EXPECT_EQ(first.at("word"), "最新");
    EXPECT_EQ(first.at("category"), "绝对化用语");
    EXPECT_EQ(first.at("line"), decoded);
    // The invalid byte is said after the file's results.
    EXPECT_EQ(records[1], nlohmann::json::parse(R"({"type":"file","path":"a.txt","encoding":"UTF-8",)"
                                                R"("undecodable_bytes":1})"));

    const nlohmann::json& second = records[2];
    EXPECT_EQ(second.at("path"), "\xEF\xBF\xBD.txt");
    EXPECT_EQ(second.at("path_bytes"), nlohmann::json::array({255, '.', 't', 'x', 't'}));
    EXPECT_EQ(second.at("entry_index"), 44);

    const nlohmann::json& summary = records[3];
    EXPECT_EQ(summary.at("type"), "summary");
    EXPECT_EQ(summary.at("files_checked"), 3);
    EXPECT_EQ(summary.at("files_with_results"), 2);
    EXPECT_EQ(summary.at("results"), 2);
    EXPECT_EQ(summary.at("errors"), 1);
    EXPECT_EQ(summary.at("results_per_category"),
              nlohmann::json({{"绝对化用语", 1}, {"虚假或无法判断真伪的夸张性表述词语", 1}}));
}

// A word that is in two lists gives a result for each: 第一 is reported by the built-in entry 4 and
// again by b.txt, with a warning. The byte order mark at the start of b.txt must not become part
// of its first word, nor the # line an entry.
TEST_F(Cli, OwnWordsAreCheckedAfterTheBuiltInList)
{
    Write("a.txt", "# 平台的词\n天花板=平台禁用词\nyyds=平台禁用词\n");
    Write("b.txt", "\xEF\xBB\xBF第一=客户禁用词\n");
    Write("gbk.txt", test::ToGbk("遥遥领先=平台禁用词\n"));
    Write("in.txt", "行业第一，天花板级别 yyds\n");
    const Outcome text = Scan("--words a.txt --words b.txt in.txt");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, test::Result(4, "行业第一，天花板级别 yyds") + "\n【天花板=平台禁用词】  行业第一，天花板级别 yyds\n"
                        "【yyds=平台禁用词】  行业第一，天花板级别 yyds\n【第一=客户禁用词】  行业第一，天花板级别 yyds\n");
    // The message's Chinese follows the locale's code set, here ASCII.
    EXPECT_EQ(text.err, "verbalint-scan: warning: b.txt:1: the word \"??\" is also in the built-in list as "
                        "\"?\?=????????\"\n");

    struct Case {
        std::string args;
        // The expected entry_index of each result, in order, with the list it came from.
        std::vector<std::pair<int, std::string>> indexAndList;  // "" for the built-in list
    };
    // Own entries go on counting where the built-in list ends, here from 312, and start at 0 with
    // --no-builtin. The GBK case has to stay last: it rewrites a.txt in GBK, and a UTF-8 case
    // after it would read the wrong bytes.
    const Case cases[] = {
        {"--words a.txt", {{3, ""}, {312, "a.txt"}, {313, "a.txt"}}},
        {"--no-builtin --words a.txt --words b.txt", {{0, "a.txt"}, {1, "a.txt"}, {2, "b.txt"}}},
        {"--no-builtin --words a.txt -e GBK --words gbk.txt", {{0, "a.txt"}, {1, "a.txt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // With -e GBK every list is read as GBK.
        const bool gbk = c.args.find("GBK") != std::string::npos;
        if (gbk) Write("a.txt", test::ToGbk("# 平台的词\n天花板=平台禁用词\nyyds=平台禁用词\n"));
        Write("in.txt", gbk ? test::ToGbk("行业第一，天花板级别 yyds\n遥遥领先") : "行业第一，天花板级别 yyds\n");
        const Outcome run = Scan("--json " + c.args + " in.txt");
        EXPECT_EQ(run.status, 1) << run.err;
        std::vector<std::pair<int, std::string>> got;
        for (const std::string& line : SplitLines(run.out)) {
            const nlohmann::json record = nlohmann::json::parse(line);
            if (record.at("type") != "result") continue;
            // A result from the built-in list has no "list" field, which becomes the empty string
            // used in the table.
            got.emplace_back(record.at("entry_index"), record.value("list", ""));
        }
        std::vector<std::pair<int, std::string>> want = c.indexAndList;
        // The GBK input has a second line with 遥遥领先, found by the third entry, index 2, after the
        // two from a.txt.
        if (gbk) want.emplace_back(2, "gbk.txt");
        EXPECT_EQ(got, want);
    }
}

TEST_F(Cli, BadListLinesStopTheCheckWithFileAndLine)
{
    Write("in.txt", "最新\n");
    struct Case {
        std::string list;
        std::string error;
    };
    const Case cases[] = {
        {"天花板=x\n天花板\n", "w.txt:2: no \"=\": write an entry as word=category"},
        {"\n=x\n", "w.txt:2: the word before \"=\" is empty"},
        {std::string(65, 'a') + "=x\n", "w.txt:1: the word is 65 characters long; at most 64 are allowed"},
    };
    for (const Case& c : cases) {
        Write("w.txt", c.list);
        const Outcome run = Scan("--words w.txt in.txt");
        EXPECT_EQ(run.status, 2) << c.list;
        EXPECT_EQ(run.out, "") << c.list;
        EXPECT_EQ(run.err, "verbalint-scan: " + c.error + "\n");
    }
    EXPECT_EQ(Scan("--words missing.txt in.txt").err,
              "verbalint-scan: missing.txt: " + std::string(std::strerror(ENOENT)) + "\n");
    // With the built-in list off and no list given there is nothing to look for; this has to be an
    // error, since status 0 would read as "nothing found".
    const Outcome none = Scan("--no-builtin in.txt");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("--no-builtin leaves no words"), std::string::npos);
}

// An allowed phrase covers just the word inside it: in 第一次使用，行业第一 the first 第一 is passed over and
// the second is still reported.
TEST_F(Cli, AllowedPhrasesAndTheirCounts)
{
    Write("allow.txt", "第一次\n三黄片\n");
    Write("in.txt", "第一次使用，行业第一\n第一次来\n");
    const Outcome text = Scan("--allow allow.txt in.txt");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, test::Result(4, "第一次使用，行业第一") + "\n");
    const Outcome json = Scan("--json --allow allow.txt in.txt");
    const std::vector<std::string> lines = SplitLines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    // The covered 第一 at column 1 is gone; the one left is the ninth character of the line,
    // counting the comma.
    EXPECT_EQ(nlohmann::json::parse(lines[0]).at("columns"), nlohmann::json::array({9}));
    // Searched in the raw text, since parsing would lose the order of the fields. 第一次 was used
    // once on each line, and a phrase that was not used is listed with 0.
    EXPECT_NE(lines[1].find(R"("allowed":{"第一次":2,"三黄片":0},"errors":0})"), std::string::npos) << lines[1];
    // Without --allow the summary is as it always was.
    EXPECT_FALSE(nlohmann::json::parse(SplitLines(Scan("--json in.txt").out).back()).contains("allowed"));
    Write("in2.txt", "第一次\n");
    // When every occurrence is allowed, the file counts as clean.
    EXPECT_EQ(Scan("--allow allow.txt in2.txt").status, 0);
    // A table's cells count alike.
    Write("in.csv", "标题,描述\n第一次使用,三黄片\n");
    const Outcome table = Scan("--json --allow allow.txt in.csv");
    EXPECT_NE(SplitLines(table.out).back().find(R"("allowed":{"第一次":1,"三黄片":0})"), std::string::npos)
        << table.out;
}

// --variants: the line as written in the text output, each occurrence as
// written in "matched", and "variant" on a result a plain search misses.
TEST_F(Cli, VariantsAreReportedAsWritten)
{
    Write("a.txt", "頂級工藝\n最好，最 好\n质量最。好评\n");
    EXPECT_EQ(Scan("-n a.txt").out, "2:" + test::Result(47, "最好，最 好") + "\n");
    const Outcome text = Scan("-n --variants a.txt");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "1:" + test::Result(8, "頂級工藝") + "\n1:" + test::Result(24, "頂級工藝") + "\n2:" +
                            test::Result(47, "最好，最 好") + "\n");
    std::vector<nlohmann::json> records;
    for (const std::string& line : SplitLines(Scan("--json --variants a.txt").out)) {
        records.push_back(nlohmann::json::parse(line));
    }
    // Three results and the summary.
    ASSERT_EQ(records.size(), 4u);
    // word is the entry's own spelling in simplified characters, while matched below quotes the
    // file.
    EXPECT_EQ(records[1].at("word"), "顶级工艺");
    EXPECT_EQ(records[1].at("columns"), nlohmann::json::array({1}));
    EXPECT_EQ(records[1].at("matched"), nlohmann::json::array({"頂級工藝"}));
    EXPECT_EQ(records[1].at("variant"), true);
    EXPECT_EQ(records[2].at("columns"), nlohmann::json::array({1, 4}));
    EXPECT_EQ(records[2].at("matched"), nlohmann::json::array({"最好", "最 好"}));
    EXPECT_EQ(records[2].at("variant"), false);
    EXPECT_FALSE(nlohmann::json::parse(SplitLines(Scan("--json a.txt").out).at(0)).contains("matched"));
}

TEST_F(Cli, ExplainWritesTheAdviceUnderEachResult)
{
    Write("a.txt", "第一次使用请先充电\n全网销量第一\n");
    const Outcome run = Scan("-n --explain a.txt");
    EXPECT_EQ(run.status, 1);
    const Advice first = AdviceFor(BuiltInEntries()[3]);
    const Advice ranking = AdviceFor(BuiltInEntries()[18]);
    const auto lines = [](const Advice& a) {
        return "    依据：" + std::string(a.basis) + "；处罚：" + std::string(a.penalty) + "\n    风险：" +
               std::string(SeverityLabel(a.severity)) + "\n    建议：" + std::string(a.suggestion) +
               (a.allowedWhen.empty() ? "" : "；可用：" + std::string(a.allowedWhen)) + "\n";
    };
    // A hinted result says first that the use may stay, then the rule.
    EXPECT_EQ(run.out, "1:" + test::Result(4, "第一次使用请先充电") + "\n" +
                           "    提示：可保留——序数词\"第一次\"，非排名用语；如用作宣传说法，适用以下规定\n" + lines(first) +
                           "2:" + test::Result(4, "全网销量第一") + "\n" +
                           lines(first) + "2:" + test::Result(19, "全网销量第一") + "\n" + lines(ranking));
    EXPECT_EQ(Scan("--explain --json a.txt").status, 2);
    EXPECT_EQ(Scan("--explain -c a.txt").status, 2);
}

// The hint is present on every result here, as null where there is none, so a reader need not test
// for the field.
TEST_F(Cli, JsonCarriesTheAdviceAndTheHint)
{
    Write("a.txt", "第一次使用请先充电\n全网销量第一\n");
    std::vector<nlohmann::json> records;
    for (const std::string& line : SplitLines(Scan("--json a.txt").out)) records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 4u);
    const Advice first = AdviceFor(BuiltInEntries()[3]);
    EXPECT_EQ(records[0].at("severity"), "high");
    EXPECT_EQ(records[0].at("basis"), std::string(first.basis));
    EXPECT_EQ(records[0].at("penalty"), std::string(first.penalty));
    EXPECT_EQ(records[0].at("suggestion"), std::string(first.suggestion));
    EXPECT_EQ(records[0].at("hint"), nlohmann::json({{"rule", "ordinal"}, {"reason", "序数词\"第一次\"，非排名用语"}}));
    EXPECT_TRUE(records[1].at("hint").is_null());
    EXPECT_TRUE(records[2].at("hint").is_null());
    // A hinted result is still a result: the three include the one counted under hinted.
    EXPECT_EQ(records[3].at("results"), 3);
    EXPECT_EQ(records[3].at("hinted"), 1);
    EXPECT_EQ(records[3].at("hidden_hinted"), 0);
}

// Two results are hinted, 第一次 in a.txt and 第一步 in b.txt. The note about them goes to standard
// error, so that standard output holds results alone.
TEST_F(Cli, HideHintedLeavesOutHintedResultsAndCountsThem)
{
    Write("a.txt", "第一次使用请先充电\n全网销量第一\n");
    Write("b.txt", "第一步：取出主机\n");
    const Outcome text = Scan("--hide-hinted a.txt b.txt");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "a.txt:" + test::Result(4, "全网销量第一") + "\na.txt:" + test::Result(19, "全网销量第一") + "\n");
    EXPECT_EQ(text.err, "verbalint-scan: 2 hinted results left out (--hide-hinted)\n");
    // Only hinted results: nothing found, as far as -c, -l and the status go.
    const Outcome onlyHinted = Scan("--hide-hinted -c b.txt");
    EXPECT_EQ(onlyHinted.status, 0);
    EXPECT_EQ(onlyHinted.out, "0\n");
    EXPECT_EQ(Scan("--hide-hinted -l a.txt b.txt").out, "a.txt\n");
    const auto lines = SplitLines(Scan("--hide-hinted --json a.txt b.txt").out);
    ASSERT_EQ(lines.size(), 3u);
    const auto summary = nlohmann::json::parse(lines.back());
    // Results left out are counted apart and not among the results: two remain and two are hidden.
    EXPECT_EQ(summary.at("results"), 2);
    EXPECT_EQ(summary.at("hidden_hinted"), 2);
    // Without the option the output is what it always was.
    EXPECT_EQ(Scan("a.txt b.txt").out, "a.txt:" + test::Result(4, "第一次使用请先充电") + "\na.txt:" +
                                           test::Result(4, "全网销量第一") + "\na.txt:" +
                                           test::Result(19, "全网销量第一") + "\nb.txt:" +
                                           test::Result(4, "第一步：取出主机") + "\n");
}

// The entries must come in the order of BuiltInEntries() with entry_index counting from 0, because
// readers use that number to match results to entries.
TEST_F(Cli, ListJsonIsTheWholeTable)
{
    const Outcome run = Scan("--list --json");
    EXPECT_EQ(run.status, 0);
    std::size_t categories = 0;
    std::size_t entries = 0;
    for (const std::string& line : SplitLines(run.out)) {
        const auto record = nlohmann::json::parse(line);
        for (const char* key : {"severity", "basis", "penalty", "rule"}) {
            EXPECT_FALSE(record.at(key).get<std::string>().empty()) << line;
        }
        if (record.at("type") == "category") {
            // The entry count is still 0 as long as no entry has been seen, so a category after an
            // entry fails here.
            EXPECT_EQ(entries, 0u) << "categories come first";
            ++categories;
        } else {
            ASSERT_EQ(record.at("type"), "entry");
            EXPECT_EQ(record.at("entry_index"), entries);
            EXPECT_EQ(record.at("entry"), BuiltInEntries()[entries]);
            EXPECT_FALSE(record.at("suggestion").get<std::string>().empty());
            EXPECT_TRUE(record.contains("allowed_when"));
            ++entries;
        }
    }
    EXPECT_EQ(categories, 11u);
    EXPECT_EQ(entries, BuiltInEntries().size());
    EXPECT_EQ(Scan("--list").out, BuiltInListText());
}

TEST_F(Cli, BrokenOutputStopsTheScanEvenWithSigpipeIgnored)
{
    // Endless input: only the failed write can end the run.
    const std::string script = outDir_ / "pipe.sh";
    // An ignored signal stays ignored in the programs a shell starts, so the scanner is not killed
    // when head leaves after one line; its write fails instead. PIPESTATUS[1] is the status of the
    // second command, timeout, which passes on the scanner's, or gives 124 when the 60 seconds run
    // out.
    test::WriteFile(script, "trap '' PIPE\nyes 最新 | timeout 60 '" VERBALINT_SCAN_BINARY "' - 2>'" + (outDir_ / "err") +
                                "' | head -1 >/dev/null\nexit ${PIPESTATUS[1]}\n");
    const int raw = std::system(("bash '" + script + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2) << "124 means it never stopped";
    EXPECT_EQ(test::ReadFile(outDir_ / "err"), "verbalint-scan: standard output: " + std::string(std::strerror(EPIPE)) + "\n");
}

TEST_F(Cli, MessagesFollowTheLocalesCodeSet)
{
    // Locales of our own, so that the system's locales stay as they are.
    const std::string locales = outDir_ / "locales";
    ASSERT_EQ(::mkdir(locales.c_str(), 0755), 0);
    ASSERT_TRUE(test::MakeChineseLocales(locales)) << "localedef failed: is the locales package there?";
    // What the scanner writes to standard error under env, given args; each
    // run here is a failure, with exit status 2.
    const auto errorsOf = [&](const std::string& env, const std::string& args) {
        const std::string err = outDir_ / "err";
        const std::string cmd = "cd '" + dir_.path() + "' && " + env + " '" VERBALINT_SCAN_BINARY "' " + args +
                                " >/dev/null 2>'" + err + "'";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2) << env << ' ' << args;
        return test::ReadFile(err);
    };
    const auto messageIn = [&](const std::string& env) { return errorsOf(env, "missing.txt"); };
    const std::string utf8 = messageIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.UTF-8");
    // 没有那个文件或目录: without the C library's Chinese messages, the
    // English text would pass the comparison below unconverted.
    ASSERT_TRUE(utf8.find("\xE6") != std::string::npos || utf8.find("\xE7") != std::string::npos) << utf8;
    EXPECT_EQ(messageIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.GBK"), test::ToGbk(utf8));

    // The program's own reasons stand in the same language as the system's.
    ASSERT_EQ(::mkdir((dir_ / "d").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir_ / "d/pipe").c_str(), 0644), 0);
    const auto ownIn = [&](const std::string& env) { return errorsOf(env, "d /dev/zero"); };
    const std::string own = "verbalint-scan: d/pipe: 不是普通文件\nverbalint-scan: /dev/zero: 不是普通文件\n";
    EXPECT_EQ(ownIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.UTF-8"), own);
    EXPECT_EQ(ownIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.GBK"), test::ToGbk(own));
    EXPECT_EQ(ownIn("LC_ALL=C"),
              "verbalint-scan: d/pipe: not a regular file\nverbalint-scan: /dev/zero: not a regular file\n");

    // And so do a list's bad lines.
    Write("w.txt", "天花板\n");
    const auto listIn = [&](const std::string& env) { return errorsOf(env, "--words w.txt /dev/null"); };
    EXPECT_EQ(listIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.UTF-8"), "verbalint-scan: w.txt:1: 缺少“=”：每行写作 词=类别\n");
    EXPECT_EQ(listIn("LC_ALL=C"), "verbalint-scan: w.txt:1: no \"=\": write an entry as word=category\n");
}

// Under a GBK locale a file's name is GBK: text output decodes it, so that
// the line is UTF-8 throughout, and JSON's path is the name in UTF-8, with
// its exact bytes beside it. A byte that GBK cannot decode is written as it
// is in text and as U+FFFD in path.
TEST_F(Cli, NamesAreDecodedFromTheLocalesCodeSet)
{
    const std::string locales = outDir_ / "locales";
    ASSERT_EQ(::mkdir(locales.c_str(), 0755), 0);
    ASSERT_TRUE(test::MakeChineseLocales(locales));
    const std::string gbkName = test::ToGbk("样本") + ".txt";
    // The content is GBK as well, since the locale also sets the default for reading files.
    Write(gbkName, test::ToGbk("采用最新技术\n"));
    Write("\xff.txt", test::ToGbk("最佳\n"));
    const std::string gbk = "LOCPATH='" + locales + "' LC_ALL=zh_CN.GBK ";
    const auto run = [&](const std::string& env, const std::string& args) {
        const std::string out = outDir_ / "out";
        const std::string cmd =
            "cd '" + dir_.path() + "' && " + env + "'" VERBALINT_SCAN_BINARY "' " + args + " >'" + out + "'";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1) << args;
        return test::ReadFile(out);
    };
    const std::string newest = test::Result(13, "采用最新技术");
    EXPECT_EQ(run(gbk, "-H '" + gbkName + "'"), "样本.txt:" + newest + "\n" + "样本.txt:" +
                                                   test::Result(43, "采用最新技术") + "\n");
    // 0xFF begins no character in GBK, so the name cannot be decoded and keeps its byte.
    EXPECT_EQ(run(gbk, "-c '" + gbkName + "' '\xff.txt'"), "样本.txt:2\n\xff.txt:1\n");
    EXPECT_EQ(run(gbk, "-l . "), "./样本.txt\n./\xff.txt\n");
    const std::vector<std::string> lines = SplitLines(run(gbk, "--json '" + gbkName + "' '\xff.txt'"));
    // Two results for the first file, one for the second, and the summary, so the record of the
    // undecodable name is at index 2.
    ASSERT_EQ(lines.size(), 4u);
    const nlohmann::json first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first.at("path"), "样本.txt");
    nlohmann::json bytes = nlohmann::json::array();
    // Taken as unsigned char, since bytes above 127 would be negative numbers in a signed char and
    // not match.
    for (unsigned char c : gbkName) bytes.push_back(c);
    EXPECT_EQ(first.at("path_bytes"), bytes);
    const nlohmann::json bad = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(bad.at("path"), "\xEF\xBF\xBD.txt");
    EXPECT_EQ(bad.at("path_bytes"), nlohmann::json::array({0xFF, '.', 't', 'x', 't'}));
    // Under a UTF-8 locale the bytes are taken as UTF-8.
    EXPECT_EQ(run("LC_ALL=C.UTF-8 ", "-c -e GBK '" + gbkName + "'"), "2\n");
    // The name is not decoded here, and -e GBK changes how the content is read but not the name,
    // so its bytes come out unchanged.
    EXPECT_EQ(run("LC_ALL=C.UTF-8 ", "-cH -e GBK '" + gbkName + "'"), gbkName + ":2\n");
}

TEST_F(Cli, EncodingAndStandardInput)
{
    const std::string gbk = Write("gbk.txt", test::ToGbk("国家级产品\n"));
    // A single - gets no prefix, like a single file.
    const Outcome run = Scan("--encoding GBK -", gbk);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, test::Result(1, "国家级产品") + "\n" + test::Result(9, "国家级产品") + "\n");
    // Read as UTF-8, the GBK bytes hold no listed word; status 0 shows that the encoding really
    // decides what is found.
    EXPECT_EQ(Scan("-e UTF-8 gbk.txt").status, 0);
    const Outcome prefixed = Scan("--encoding=GBK - gbk.txt", gbk);
    EXPECT_EQ(prefixed.out.substr(0, 17), "(standard input):");
}

// A document piped in cannot be read as one (a ZIP archive is read out of
// order) and must not pass for text that holds nothing: it is refused, as
// are other files that are not text, and the rest is still checked.
TEST_F(Cli, StandardInputThatIsNotTextIsRefused)
{
    Write("a.txt", "首选\n");
    const struct {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "deflated", "a ZIP archive"},
        {"\x89PNG\r\n\x1A\n rest", "a picture, such as PNG"},
        {"%PDF-1.7\n首选\n", "not text but a PDF file"},
    };
    for (const auto& c : cases) {
        const std::string input = Write("in.bin", c.bytes);
        const Outcome run = Scan("-c - a.txt", input);
        EXPECT_EQ(run.status, 2) << c.reason;
        EXPECT_EQ(run.out, "a.txt:1\n") << c.reason;
        EXPECT_NE(run.err.find("verbalint-scan: (standard input): " + c.reason), std::string::npos) << run.err;
    }
}

TEST_F(Cli, StandardInputNamedTwiceIsReadOnceInOrder)
{
    // Large enough to be checked on two threads and to span many reads: the
    // first - takes all of it, the second finds it used up, as with grep.
    std::string text;
    // Every other line gives three results, entries 7, 13 and 43, so 20,000 such lines make the
    // 60,000 expected below.
    for (int i = 0; i < 40000; ++i) text += i % 2 == 0 ? "采用最新技术，首选\n" : "很好\n";
    const std::string input = Write("in.txt", text);
    const Outcome counts = Scan("-c - a.txt -", input);
    EXPECT_EQ(counts.out, "(standard input):60000\n(standard input):0\n");
    EXPECT_EQ(counts.err, "verbalint-scan: a.txt: " + std::string(std::strerror(ENOENT)) + "\n");
    const Outcome results = Scan("-n - -", input);
    const std::vector<std::string> lines = SplitLines(results.out);
    ASSERT_EQ(lines.size(), 60000u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].substr(0, lines[i].find(':', 17) + 1),
                  "(standard input):" + std::to_string(i / 3 * 2 + 1) + ":")
            << i;
    }
}

TEST_F(Cli, DefaultCodePageComesFromTheLocale)
{
    Write("u.txt", "最新\n");
    Write("g.txt", test::ToGbk("最新\n"));
    const std::string locales = outDir_ / "locales";
    ASSERT_EQ(::mkdir(locales.c_str(), 0755), 0);
    ASSERT_TRUE(test::MakeChineseLocales(locales));
    const auto resultsIn = [&](const std::string& env, const char* file) {
        const std::string out = outDir_ / "out";
        const std::string cmd = "cd '" + dir_.path() + "' && env -u LANGUAGE " + env + " '" VERBALINT_SCAN_BINARY
                                "' " + file + " >'" + out + "' 2>/dev/null";
        EXPECT_LE(WEXITSTATUS(std::system(cmd.c_str())), 1) << env << " " << file;
        return test::ReadFile(out);
    };
    const std::string newest = test::Result(13, "最新") + "\n";
    // The C locale stands for UTF-8; a GBK locale makes GBK the default.
    // Without --encoding each file is read as what it is whatever the locale.
    EXPECT_EQ(resultsIn("LC_ALL=C", "u.txt"), newest);
    EXPECT_EQ(resultsIn("LC_ALL=C", "-e UTF-8 g.txt"), "");
    EXPECT_EQ(resultsIn("LC_ALL=C", "g.txt"), newest);
    EXPECT_EQ(resultsIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.GBK", "g.txt"), newest);
    EXPECT_EQ(resultsIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.GBK", "-e GBK u.txt"), "");
    EXPECT_EQ(resultsIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.GBK", "u.txt"), newest);
    EXPECT_EQ(resultsIn("LOCPATH='" + locales + "' LC_ALL=zh_CN.UTF-8", "u.txt"), newest);
}

TEST_F(Cli, ListVersionAndHelp)
{
    const Outcome list = Scan("--list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(SplitLines(list.out), BuiltInEntries());
    const Outcome version = Scan("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, VERBALINT_VERSION "\n");
    const Outcome help = Scan("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: verbalint-scan"), std::string::npos);
}

TEST_F(Cli, HelpAndManualPageAgree)
{
    const std::string help = Scan("--help").out;
    // The manual page writes a minus sign as \-.
    std::string manual;
    for (char c : verbalint::test::ReadFile(VERBALINT_MAN_PAGE)) {
        if (c == '-' && !manual.empty() && manual.back() == '\\') manual.pop_back();
        manual += c;
    }
    ASSERT_FALSE(manual.empty());
    for (const char* word :
         {"--encoding", "-e,", "--list", "--help", "-h,", "--version", "-V,", "--include", "--line-number", "-n,",
          "--count", "-c,", "--files-with-matches", "-l,", "--with-filename", "-H,", "--null", "-Z,", "--json", "--color", "--colour", "NO_COLOR", "GBK", "GB18030",
          "BIG5", "standard input", "colon", "FOLDER", "symbolic links", "double quotes", "path_bytes", "line_offset",
          "entry_index", "results_per_category", "files_with_results", "\"type\":\"summary\"", "--explain",
          "--hide-hinted", "hidden_hinted", "suggestion", "allowed_when", "--words", "--allow",
          "--no-builtin", "--variants", "\"matched\"", "\"variant\"", "--settings", "--title", "-q,", "--quiet",
          "--fail-on", "results_per_severity", "results_failing", "/dev/null", "XDG_CONFIG_HOME",
          "--supplement", "--longest", "--platform"}) {
        const std::string w = word;
        const std::string bare = w.back() == ',' ? w.substr(0, w.size() - 1) : w;
        EXPECT_NE(help.find(w), std::string::npos) << word << " missing from --help";
        EXPECT_NE(manual.find(bare), std::string::npos) << word << " missing from the manual page";
    }
    for (const char* status : {"0 nothing found", "1 something found", "2 a file could not be"}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
    }
}

TEST_F(Cli, WrongUseIsStatusTwoWithOneLine)
{
    for (const char* args : {"", "--bogus a.txt", "--encoding", "--encoding NO-SUCH a.txt", "--list a.txt",
                             "--encoding '' a.txt", "-e '' a.txt", "--encoding= a.txt", "--json -c a.txt",
                             "--json -l a.txt", "--color=sometimes a.txt", "--include a.txt", "--li a.txt",
                             "--co a.txt", "-x a.txt", "--json=yes a.txt", "--words", "--words= a.txt", "--allow '' a.txt",
                             "--fail-on=low a.txt", "--fail-on a.txt", "--title", "--settings=x a.txt", "-q"}) {
        const Outcome run = Scan(args);
        EXPECT_EQ(run.status, 2) << args;
        // What is wrong in one line, then where to look, not the whole help.
        const std::string hint = "Try 'verbalint-scan --help' for more information.\n";
        EXPECT_EQ(run.err.rfind("verbalint-scan: ", 0), 0u) << args;
        ASSERT_GT(run.err.size(), hint.size()) << args;
        EXPECT_EQ(run.err.substr(run.err.size() - hint.size()), hint) << args;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - hint.size() - 1) << args << ": " << run.err;
        EXPECT_EQ(run.out, "") << args;
    }
}

TEST_F(Cli, FullOutputIsAnError)
{
    Write("a.txt", "最新\n");
    // Every write to /dev/full fails as on a full disk. The file has a result, so the status would
    // be 1 if the failed write went unnoticed.
    const std::string cmd = "'" VERBALINT_SCAN_BINARY "' '" + (dir_ / "a.txt") + "' >/dev/full 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2);
}

// Without --encoding a file is read as what it is under either kind of
// locale: a listing saved by Notepad (UTF-8, with a mark or without, or
// "Unicode"), an Excel CSV or a page in GBK, and a list of the shop's own
// words. Bytes that still do not decode are said, in the locale's language.
TEST_F(Cli, FilesAreReadAsWhatTheyAre)
{
    const std::string locales = outDir_ / "locales";
    ASSERT_EQ(::mkdir(locales.c_str(), 0755), 0);
    ASSERT_TRUE(test::MakeChineseLocales(locales));
    std::string listing;
    for (int i = 0; i < 30; ++i) listing += i % 2 == 0 ? "采用最新技术\n" : "国家级产品\n";
    const std::string le = test::Convert(listing, "UTF-8", "UTF-16LE");
    Write("utf8.txt", listing);
    Write("mark.txt", "\xEF\xBB\xBF" + listing);
    Write("unicode.txt", "\xFF\xFE" + le);
    Write("nomark.txt", le);
    Write("gbk.txt", test::ToGbk(listing));
    Write("gbk.csv", test::ToGbk("商品,描述\n1,采用最新技术\n"));
    Write("gbk.html", "<meta charset=\"gbk\">" + test::ToGbk("<p>采用最新技术</p>"));
    Write("words.txt", test::ToGbk("遥遥领先=平台禁用词\n"));
    Write("shop.txt", test::ToGbk("遥遥领先\n"));
    const auto run = [&](const std::string& locale, const std::string& args) {
        const std::string out = outDir_ / "out";
        const std::string err = outDir_ / "err";
        const std::string env = locale == "C" ? "LC_ALL=C" : "LOCPATH='" + locales + "' LC_ALL=" + locale;
        const std::string cmd = "cd '" + dir_.path() + "' && env -u LANGUAGE " + env + " '" VERBALINT_SCAN_BINARY
                                "' " + args + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        return Outcome{WEXITSTATUS(raw), test::ReadFile(out), test::ReadFile(err)};
    };
    const std::string files = "utf8.txt mark.txt unicode.txt nomark.txt gbk.txt gbk.csv gbk.html";
    const std::string counts =
        "utf8.txt:60\nmark.txt:60\nunicode.txt:60\nnomark.txt:60\ngbk.txt:60\ngbk.csv:2\ngbk.html:2\n";
    for (const char* locale : {"C", "zh_CN.UTF-8", "zh_CN.GBK"}) {
        SCOPED_TRACE(locale);
        const Outcome all = run(locale, "-c " + files);
        EXPECT_EQ(all.status, 1);
        EXPECT_EQ(all.out, counts);
        EXPECT_EQ(all.err, "");
        const Outcome own = run(locale, "--words words.txt --no-builtin shop.txt");
        EXPECT_EQ(own.status, 1) << own.err;
        EXPECT_EQ(own.err, "");
        // Given, the encoding is every file's, as it always was.
        EXPECT_EQ(run(locale, "-c -e GBK utf8.txt").out, "0\n");
        EXPECT_EQ(run(locale, "-c -e UTF-8 gbk.txt").out, "0\n");
    }

    Write("bad.txt", "采用\xFF最新技术\n");
    const Outcome english = run("C", "bad.txt");
    EXPECT_EQ(english.status, 1);
    EXPECT_EQ(english.err, "verbalint-scan: warning: bad.txt: 1 bytes could not be decoded as UTF-8 and were read as "
                           "U+FFFD\n");
    const Outcome chinese = run("zh_CN.UTF-8", "--json bad.txt");
    EXPECT_EQ(chinese.err, "verbalint-scan: warning: bad.txt: 有 1 个字节无法按 UTF-8 解码，已按 U+FFFD 读取\n");
    const std::vector<std::string> records = SplitLines(chinese.out);
    ASSERT_EQ(records.size(), 4u) << chinese.out;
    EXPECT_EQ(nlohmann::json::parse(records[2]),
              nlohmann::json::parse(R"({"type":"file","path":"bad.txt","encoding":"UTF-8","undecodable_bytes":1})"));
    // Read as given, the file's bytes that do not decode are said too.
    const Outcome given = run("C", "-e GBK gbk.txt bad.txt");
    EXPECT_NE(given.err.find("bad.txt: 2 bytes could not be decoded as GBK"), std::string::npos) << given.err;
    EXPECT_EQ(given.err.find("gbk.txt"), std::string::npos) << given.err;
    Write("badwords.txt", "遥遥领先=平台禁用词\n天花板=平台\xFF\n");
    EXPECT_NE(run("C", "--words badwords.txt shop.txt").err.find("badwords.txt: 1 bytes could not be decoded"),
              std::string::npos);
}

// Standard input is told as a file is; a table or page with NUL bytes that
// is not UTF-16 is refused as binary rather than passed as clean.
TEST_F(Cli, StandardInputAndNulBytes)
{
    const std::string gbk = Write("gbk.txt", test::ToGbk("采用最新技术\n"));
    EXPECT_EQ(Scan("-c -", gbk).out, "2\n");
    Write("nul.csv", std::string("最新,\0\x01\0\0\x02", 12));
    Write("nul.html", std::string("<p>最新</p>\0\0\x01\0", 18));
    Write("le.csv", test::Convert("描述\n最新\n", "UTF-8", "UTF-16LE"));
    const Outcome run = Scan("-c nul.csv nul.html le.csv");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "le.csv:1\n");
    EXPECT_NE(run.err.find("nul.csv: looks binary"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nul.html: looks binary"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace verbalint

namespace verbalint {
namespace {

// A report never takes the place of what is being checked, however the
// input is named, and is never one of the files a walk checks.
TEST_F(Cli, AReportThatWouldOverwriteAnInputIsRefused)
{
    const std::string listing = "名称\n采用最新技术\n";
    Write("listing.csv", listing);
    ASSERT_EQ(::mkdir((dir_ / "d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "d/sub").c_str(), 0755), 0);
    Write("d/a.txt", "最新\n");
    ASSERT_EQ(::link((dir_ / "listing.csv").c_str(), (dir_ / "hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink("d", (dir_ / "dlink").c_str()), 0);
    struct Case {
        const char* args;
        const char* report;  // must not be there afterwards, when not an input
        bool listingIsStandardInput = false;
    };
    const Case cases[] = {
        {"--report listing.csv listing.csv", nullptr},
        {"--report ./listing.csv listing.csv", nullptr},
        {"--report hard.csv listing.csv", nullptr},
        {"--report d/r.html d", "d/r.html"},
        {"--report d/sub/r.csv d", "d/sub/r.csv"},
        {"--report d/r.html dlink", "d/r.html"},
        {"--report dlink/r.html a.txt d", "d/r.html"},
        {"--report listing.csv -", nullptr, true},
    };
    for (const Case& c : cases) {
        const Outcome run = Scan(c.args, c.listingIsStandardInput ? dir_ / "listing.csv" : "/dev/null");
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_NE(run.err.find("verbalint-scan: "), std::string::npos) << c.args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.args << ": " << run.err;
        EXPECT_EQ(test::ReadFile(dir_ / "listing.csv"), listing) << c.args;
        if (c.report != nullptr) {
            EXPECT_FALSE(std::filesystem::exists(dir_ / c.report)) << c.args;
        }
    }
}

// A report takes the old file's place only once it is whole: a link to the
// old report keeps the old one, and nothing is left beside it.
TEST_F(Cli, AReportReplacesTheOldOneInOneStep)
{
    Write("a.txt", "最新\n");
    const std::string report = outDir_ / "r.csv";
    const std::string old = outDir_ / "old.csv";
    test::WriteFile(report, "old\n");
    ASSERT_EQ(::link(report.c_str(), old.c_str()), 0);
    const Outcome run = Scan("--report '" + report + "' a.txt");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(test::ReadFile(old), "old\n");
    EXPECT_NE(test::ReadFile(report).find("最新"), std::string::npos);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outDir_.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 4u);  // stdout, stderr, the report and the link
}

// A report names each list a check used with its own size, and says how
// the files' encoding was chosen.
TEST_F(Cli, AReportNamesTheListsAndTheEncodingItUsed)
{
    Write("a.txt", "全网销量第一\n");
    const std::string report = outDir_ / "r.html";
    const struct {
        std::string args;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"", 1, {"内置词表（312 条）</dd>", "编码 自动（各文件按其字节判断，否则按 "}},
        {"--supplement --platform xiaohongshu --longest", 1,
         {"内置词表（312 条）；补充词表（", "；小红书词表（", "重叠的词只报最长的 开"}},
        // Read as given, the UTF-8 file's words are not there in GBK.
        {"-e GBK", 0, {"内置词表（312 条）</dd>", "编码 GBK；"}},
    };
    for (const auto& c : cases) {
        const Outcome run = Scan(c.args + " --report '" + report + "' a.txt");
        EXPECT_EQ(run.status, c.status) << c.args << run.err;
        const std::string page = test::ReadFile(report);
        for (const std::string& text : c.said) EXPECT_NE(page.find(text), std::string::npos) << c.args << ": " << text;
    }
}

}  // namespace
}  // namespace verbalint

namespace verbalint {
namespace {

// The null device is an empty file, as it is to grep; other devices are
// still refused.
TEST_F(Cli, TheNullDeviceIsAnEmptyFile)
{
    Write("a.txt", "最新\n");
    Outcome run = Scan("/dev/null");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    run = Scan("-c /dev/null a.txt");
    EXPECT_EQ(run.out, "/dev/null:0\na.txt:1\n");
    EXPECT_EQ(run.status, 1);
    run = Scan("/dev/zero");
    EXPECT_EQ(run.status, 2);
}

// -q writes nothing and --fail-on lets only grave results without a hint
// fail; the JSON summary counts results by severity.
TEST_F(Cli, QuietAndFailOnDecideTheExitStatus)
{
    // 最新 and 最新技术 are high, 第一 in 第一次 high with a hint, 国家级
    // critical and 国家级产品 high.
    Write("high.txt", "采用最新技术\n");
    Write("hinted.txt", "第一次使用\n");
    Write("critical.txt", "国家级产品\n");
    Write("clean.txt", "很好\n");
    Write("both.txt", "采用最新技术\n国家级产品\n");
    struct Case {
        const char* args;
        int status;
    };
    const Case cases[] = {
        {"-q high.txt", 1},
        {"--quiet clean.txt", 0},
        {"-q high.txt missing.txt", 2},
        {"--fail-on=critical high.txt", 0},
        {"--fail-on=critical -q critical.txt high.txt", 1},
        {"--fail-on high high.txt", 1},
        {"--fail-on=medium hinted.txt", 0},
        {"--fail-on=medium --hide-hinted hinted.txt", 0},
        {"-q --fail-on=high hinted.txt high.txt", 1},
        {"-c --fail-on=critical high.txt", 0},
        // The first result does not count, the next one does.
        {"-l --fail-on=critical both.txt", 1},
        {"-q --fail-on=critical both.txt", 1},
    };
    for (const Case& c : cases) {
        const Outcome run = Scan(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        if (std::string(c.args).find("-q") != std::string::npos) {
            EXPECT_EQ(run.out, "") << c.args;
        }
    }
    // The results are still all shown.
    EXPECT_EQ(Scan("--fail-on=critical high.txt").out, Scan("high.txt").out);

    const Outcome json = Scan("--json --fail-on=high high.txt hinted.txt critical.txt");
    EXPECT_EQ(json.status, 1);
    const std::string last = json.out.substr(json.out.rfind('\n', json.out.size() - 2) + 1);
    const nlohmann::json summary = nlohmann::json::parse(last);
    ASSERT_EQ(summary["type"], "summary");
    const nlohmann::json perSeverity = summary["results_per_severity"];
    EXPECT_EQ(perSeverity, nlohmann::json::parse(R"({"critical":1,"high":4,"medium":0})")) << last;
    EXPECT_EQ(summary["fail_on"], "high");
    EXPECT_EQ(summary["results_failing"], 4);  // not the hinted one
    const std::string plain = Scan("--json high.txt").out;
    EXPECT_FALSE(nlohmann::json::parse(plain.substr(plain.rfind("{\"type\":\"summary"))).contains("fail_on"));
}

}  // namespace
}  // namespace verbalint

namespace verbalint {
namespace {

// --settings checks with what the window saved: its own words, allowed
// phrases and variant switch; a bad saved line is a warning, not a stop.
TEST_F(Cli, SettingsAreTheWindowsSavedOnes)
{
    const test::TempDir config;
    ASSERT_EQ(::mkdir((config / "verbalint").c_str(), 0755), 0);
    test::WriteFile(config / "verbalint/words.txt", "新品=自定义\nno equals sign\n");
    test::WriteFile(config / "verbalint/allowed.txt", "第一次\n");
    test::WriteFile(config / "verbalint/settings.ini", "variants=1\n");
    Write("a.txt", "新品上市，第一次，ｓａｌｅ最　新\n");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const Outcome run = Scan("--settings --json a.txt");
    const Outcome none = Scan("--settings --no-builtin a.txt");
    test::WriteFile(config / "verbalint/words.txt", std::string(1, '\xff') + "=x\n");
    const Outcome bad = Scan("--settings -c a.txt");
    const std::string words = config / "verbalint/words.txt";
    // The saved 文件编码 and list switches count too, and an option adds to
    // them: Big5 text, the supplement, 小红书's list and longest only.
    test::WriteFile(config / "verbalint/words.txt", "");
    test::WriteFile(config / "verbalint/settings.ini",
                    "variants=0\nencoding=Big5\nsupplement=1\nlongest=1\nplatforms=xiaohongshu\n");
    Write("big5.txt", "\xAE\xDA\xAA\x76\xB8\x7D\xAF\xE4\n\xA5\x5B\xB7\x4C\xAB\x48\xBF\xD4\xB8\xDF\n"
                      "\xB2\xC4\xA4\x40\xAB\x7E\xB5\x50\n");  // 根治腳臭 加微信諮詢 第一品牌
    Write("utf8.txt", "根治脚臭\n全网销量第一\n");
    const Outcome switched = Scan("--settings big5.txt");
    const Outcome overridden = Scan("--settings --encoding UTF-8 utf8.txt");
    test::WriteFile(config / "verbalint/settings.ini", "encoding=auto\n");
    const Outcome detected = Scan("--settings --supplement big5.txt");
    const Outcome added = Scan("--settings --supplement --longest utf8.txt");
    ::setenv("XDG_CONFIG_HOME", (config / "empty").c_str(), 1);
    const Outcome missing = Scan("--settings -c a.txt");
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "verbalint-scan: warning: " + words + ":2: no \"=\": write an entry as word=category\n");
    std::vector<std::string> entries;
    for (const std::string& line : SplitLines(run.out)) {
        const nlohmann::json record = nlohmann::json::parse(line);
        if (record["type"] == "result") entries.push_back(record["entry"]);
        if (record["type"] == "summary") {
            EXPECT_EQ(record["allowed"]["第一次"], 1) << line;
        }
    }
    // 最　新 only through the variant switch; 第一 allowed inside 第一次.
    EXPECT_EQ(entries, (std::vector<std::string>{"最新=绝对化用语", "新品=自定义"})) << run.out;

    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_EQ(none.out, "【新品=自定义】  新品上市，第一次，ｓａｌｅ最　新\n");
    EXPECT_EQ(bad.status, 1) << bad.err;
    EXPECT_EQ(bad.err.rfind("verbalint-scan: warning: " + words + ":1: ", 0), 0u) << bad.err;
    EXPECT_EQ(switched.out, "【根治=疾病与治疗宣称】  根治腳臭\n【加微信=小红书站外导流】  加微信諮詢\n"
                            "【第一品牌=严禁使用极限用语】  第一品牌\n") << switched.err;
    EXPECT_EQ(overridden.out, "【根治=疾病与治疗宣称】  根治脚臭\n" + test::Result(19, "全网销量第一") + "\n")
        << overridden.err;
    EXPECT_EQ(detected.out.find("根治"), std::string::npos) << "Big5 bytes told as another encoding";
    EXPECT_EQ(added.out, overridden.out);
    // Nothing saved yet: the built-in list alone.
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_EQ(missing.out, "1\n");
    EXPECT_EQ(missing.err, "");
}

TEST_F(Cli, SupplementAndLongestAreOptIn)
{
    Write("a.txt", "全网销量第一\n纯中药，根治脚臭\n治愈系插画\n");
    const std::string plain = Scan("a.txt").out;
    EXPECT_EQ(plain, test::Result(4, "全网销量第一") + "\n" + test::Result(19, "全网销量第一") + "\n");
    EXPECT_EQ(Scan("--supplement a.txt").out, plain + "【根治=疾病与治疗宣称】  纯中药，根治脚臭\n");
    EXPECT_EQ(Scan("--longest a.txt").out, test::Result(19, "全网销量第一") + "\n");

    const std::vector<std::string> lines = SplitLines(Scan("--supplement --json a.txt").out);
    ASSERT_EQ(lines.size(), 4u);
    const auto cure = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(cure.at("list"), "supplement");
    EXPECT_EQ(cure.at("entry_index").get<std::size_t>(), kBuiltInEntryCount + 10);
    EXPECT_EQ(cure.at("severity"), "critical");
    EXPECT_NE(cure.at("basis").get<std::string>().find("《广告法》第十七条"), std::string::npos);
    EXPECT_EQ(cure.at("suggestion"), "删去含“根治”的整句；普通商品、食品不得提及疾病");
}

TEST_F(Cli, PlatformListsAreChosenByName)
{
    Write("a.txt", "微信支付满99减10\n想要同款的加微信\n");
    EXPECT_EQ(Scan("a.txt").status, 0);
    const Outcome run = Scan("--platform xiaohongshu a.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "【加微信=小红书站外导流】  想要同款的加微信\n");
    const Outcome unknown = Scan("--platform taobao a.txt");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("xiaohongshu"), std::string::npos);
    std::size_t records = 0;
    for (const std::string& line : SplitLines(Scan("--list --json --platform xiaohongshu").out)) {
        const auto record = nlohmann::json::parse(line);
        if (record.contains("list")) {
            EXPECT_EQ(record.at("list"), "xiaohongshu");
            EXPECT_NE(record.at("basis").get<std::string>().find("小红书"), std::string::npos);
            ++records;
        }
    }
    EXPECT_EQ(records, 1u + 13u);
}

TEST_F(Cli, ListPrintsTheSupplementAndOwnLinesBack)
{
    Write("w.txt", "天花板=平台禁用词=高=删去\"天花板\"\nyyds=平台禁用词\n");
    const Outcome own = Scan("--list --no-builtin --words w.txt");
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.out, "天花板=平台禁用词=高=删去\"天花板\"\nyyds=平台禁用词\n");

    const Outcome json = Scan("--list --json --supplement");
    EXPECT_EQ(json.status, 0);
    std::size_t supplementCategories = 0;
    std::size_t supplementEntries = 0;
    for (const std::string& line : SplitLines(json.out)) {
        const auto record = nlohmann::json::parse(line);
        if (!record.contains("list")) continue;
        EXPECT_EQ(record.at("list"), "supplement");
        EXPECT_FALSE(record.at("basis").get<std::string>().empty());
        EXPECT_FALSE(record.at("penalty").get<std::string>().empty());
        (record.at("type") == "category" ? supplementCategories : supplementEntries) += 1;
    }
    EXPECT_EQ(supplementCategories, 7u);
    EXPECT_GT(supplementEntries, 60u);
    EXPECT_EQ(Scan("--list --supplement").out.substr(0, BuiltInListText().size()), BuiltInListText());

    // An own word shows its list as the basis and no fine.
    Write("in.txt", "天花板级音质\n");
    const std::string explained = Scan("--no-builtin --words w.txt --explain in.txt").out;
    EXPECT_NE(explained.find("依据：自有词表（"), std::string::npos) << explained;
    EXPECT_EQ(explained.find("广告法"), std::string::npos) << explained;
    EXPECT_NE(explained.find("风险：高"), std::string::npos) << explained;
}


TEST_F(Cli, ManySmallFilesOnAllWorkersAsOnOne)
{
    // Many tiny files, taken by the workers a few at a time: some match, some
    // have a message (undecodable bytes), some are empty, two are large, and
    // a folder and a FIFO among them give inputs that fail. Every worker against one must
    // give the same bytes, in every mode.
    std::filesystem::create_directory(dir_ / "many");
    std::filesystem::create_directory(dir_ / "many/0300.d");
    Write("many/0300.d/inner.txt", "最佳\n");
    ASSERT_EQ(::mkfifo((dir_ / "many/0500.txt").c_str(), 0600), 0);
    for (int i = 0; i < 900; ++i) {
        if (i == 500) continue;
        const std::string number = std::to_string(i);
        const std::string name = "many/" + std::string(4 - number.size(), '0') + number + ".txt";
        std::string text;
        if (i % 7 == 0) text += "\xFF";
        for (int k = 0; i % 3 == 0 && k < 20; ++k) text += "采用最新技术\n";
        // Two files large enough for a check on two threads, which waits
        // for the files before it to be written, and whose size the walk
        // leaves to its worker to find.
        for (int k = 0; (i == 100 || i == 601) && k < 6000; ++k) text += "很好，采用最新技术\n";
        if (i % 11 != 0) text += "很好，味道足\n";
        Write(name, text);
    }
    const auto run = [&](const std::string& prefix, const std::string& args) {
        const std::string out = outDir_ / "out";
        const std::string err = outDir_ / "err";
        const std::string cmd = "cd '" + dir_.path() + "' && " + prefix + "'" VERBALINT_SCAN_BINARY "' " + args +
                                " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(out), test::ReadFile(err)};
    };
    for (const char* args : {"many", "-n many", "-c many", "-l many", "--json many"}) {
        SCOPED_TRACE(args);
        const Outcome one = run("taskset -c 0 ", args);
        const Outcome many = run("", args);
        EXPECT_EQ(one.status, 2);
        EXPECT_NE(one.err.find("0500.txt"), std::string::npos) << one.err;
        EXPECT_EQ(many.status, one.status);
        EXPECT_TRUE(many.out == one.out) << "output differs from the one-worker run";
        EXPECT_EQ(many.err, one.err);
    }
    // So does a report, made at one time: files with as many results as
    // each other are tallied by whichever worker took them.
    const std::string report = outDir_ / "r.html";
    const auto reportOf = [&](const std::string& prefix) {
        run("SOURCE_DATE_EPOCH=1700000000 " + prefix, "--report '" + report + "' many");
        return test::ReadFile(report);
    };
    const std::string oneReport = reportOf("taskset -c 0 ");
    EXPECT_NE(oneReport.find("0897.txt"), std::string::npos);
    EXPECT_TRUE(reportOf("") == oneReport) << "the report differs from the one-worker run";

    // A broken output cancels the run while the workers are busy.
    const std::string script = outDir_ / "pipe.sh";
    test::WriteFile(script, "trap '' PIPE\ncd '" + dir_.path() + "'\ntimeout 60 '" VERBALINT_SCAN_BINARY
                            "' -n many many many 2>'" + (outDir_ / "err") + "' | head -1 >/dev/null\nexit ${PIPESTATUS[0]}\n");
    const int raw = std::system(("bash '" + script + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2) << "124 means it never stopped";
    // After the warnings of the files written before the output broke.
    const std::string err = test::ReadFile(outDir_ / "err");
    const std::string broken = "verbalint-scan: standard output: " + std::string(std::strerror(EPIPE)) + "\n";
    EXPECT_TRUE(err.size() >= broken.size() && err.compare(err.size() - broken.size(), broken.size(), broken) == 0)
        << err;
}

}  // namespace
}  // namespace verbalint
