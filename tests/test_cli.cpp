// The command-line scanner, run as a program.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace verbalint {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class Cli : public ::testing::Test {
protected:
    // Runs verbalint-scan with the arguments (already quoted for the shell).
    Outcome Scan(const std::string& args, const std::string& stdinFile = "/dev/null")
    {
        const std::string out = dir_ / "stdout";
        const std::string err = dir_ / "stderr";
        const std::string cmd = "cd '" + dir_.path() + "' && '" VERBALINT_SCAN_BINARY "' " + args + " <'" + stdinFile +
                                "' >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(out), test::ReadFile(err)};
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        test::WriteFile(dir_ / name, bytes);
        return dir_ / name;
    }

    test::TempDir dir_;
};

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

TEST_F(Cli, FolderAmongFiles)
{
    Write("a.txt", "最新\n");
    const Outcome run = Scan(". a.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("verbalint-scan: .: "), std::string::npos);
    EXPECT_EQ(run.out, "a.txt:" + test::Result(13, "最新") + "\n");
}

TEST_F(Cli, EncodingAndStandardInput)
{
    const std::string gbk = Write("gbk.txt", test::ToGbk("国家级产品\n"));
    const Outcome run = Scan("--encoding GBK -", gbk);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, test::Result(1, "国家级产品") + "\n" + test::Result(9, "国家级产品") + "\n");
    EXPECT_EQ(Scan("-e UTF-8 gbk.txt").status, 0);
    const Outcome prefixed = Scan("--encoding=GBK - gbk.txt", gbk);
    EXPECT_EQ(prefixed.out.substr(0, 17), "(standard input):");
}

TEST_F(Cli, DefaultCodePageComesFromTheLocale)
{
    Write("u.txt", "最新\n");
    EXPECT_EQ(Scan("u.txt").status, 1);  // the C locale stands for UTF-8 here
    const Outcome run = Scan("u.txt", "/dev/null");
    EXPECT_EQ(run.out, test::Result(13, "最新") + "\n");
}

TEST_F(Cli, ListVersionAndHelp)
{
    const Outcome list = Scan("--list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(SplitLines(list.out), BuiltInEntries());
    const Outcome version = Scan("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "1.0.20200101\n");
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
    for (const char* word : {"--encoding", "-e,", "--list", "-l,", "--help", "-h,", "--version", "-V,", "GBK",
                             "GB18030", "BIG5", "standard input", "colon"}) {
        const std::string w = word;
        const std::string bare = w.back() == ',' ? w.substr(0, w.size() - 1) : w;
        EXPECT_NE(help.find(w), std::string::npos) << word << " missing from --help";
        EXPECT_NE(manual.find(bare), std::string::npos) << word << " missing from the manual page";
    }
    for (const char* status : {"0 nothing found", "1 something found", "2 a file could not be"}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
    }
}

TEST_F(Cli, WrongUseIsStatusTwoWithUsage)
{
    for (const char* args : {"", "--bogus a.txt", "--encoding", "--encoding NO-SUCH a.txt", "--list a.txt"}) {
        const Outcome run = Scan(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << args;
        EXPECT_EQ(run.out, "") << args;
    }
}

TEST_F(Cli, FullOutputIsAnError)
{
    Write("a.txt", "最新\n");
    const std::string cmd = "'" VERBALINT_SCAN_BINARY "' '" + (dir_ / "a.txt") + "' >/dev/full 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2);
}

}  // namespace
}  // namespace verbalint
