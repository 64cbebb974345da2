// verbalint-scan's pieces that need no process: names, JSON strings, options.
#include "Console.h"
#include "Format.h"
#include "Glob.h"
#include "Options.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace verbalint::cli {
namespace {

// One worker per processor the process may use, as taskset or a cpuset
// limits it, not per processor the machine has.
TEST(ProcessorsAvailable, FollowTheAffinityMask)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(3);
        ::_exit(ProcessorsAvailable() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "1: not the mask's count, 3: no mask set";
    EXPECT_GE(ProcessorsAvailable(), 1u);
}

TEST(ShownName, OnlyNamesThatCouldMisleadAreQuoted)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"a.txt", "a.txt"},
        {"dir/最新.txt", "dir/最新.txt"},
        {"back\\slash.txt", "back\\slash.txt"},  // unambiguous as it stands
        {"in\"side.txt", "in\"side.txt"},
        {"y.txt\nx.txt", "\"y.txt\\nx.txt\""},
        {"a\r\t\a\b\f\v.txt", "\"a\\r\\t\\a\\b\\f\\v.txt\""},
        {"esc\x1b[31m\x7f", "\"esc\\x1b[31m\\x7f\""},
        {std::string("nul\0.txt", 8), "\"nul\\x00.txt\""},
        {"tab\tand\\back\"quote", "\"tab\\tand\\\\back\\\"quote\""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},  // could pass for a quoted name
        {"c1\xc2\x9b.txt", "\"c1\\xc2\\x9b.txt\""},
        {"latin\xc2\xa0.txt", "latin\xc2\xa0.txt"},
        {"bad\xff.txt", "bad\xff.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}

// The records' strings are escaped without the JSON library where they can
// be; what comes out must be exactly the library's text, whatever the bytes
// and wherever they fall against the sixteen-byte blocks looked at at once.
TEST(AppendJsonString, WritesWhatTheLibraryWrites)
{
    const std::string longPlain(40, 'a');
    std::vector<std::string> cases = {
        "",
        "最好的选择",
        "序数词\"第一次\"，非排名用语",
        "back\\slash and \"quote\"",
        std::string("nul\0inside", 10),
        "\b\t\n\f\r\x01\x1b\x1f",
        "del\x7f stays",
        "bad\xff byte",
        "cut \xE6\x9C",
        "\xC0\x80 overlong",
        "\xED\xA0\x80 surrogate",
    };
    // A special byte at each place of a string longer than a block, and at
    // its very end, where the last block overlaps the one before.
    for (const char special : {'"', '\\', '\n', '\x1f'}) {
        for (std::size_t at : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 38u, 39u}) {
            std::string text = longPlain;
            text[at] = special;
            cases.push_back(text);
        }
        // And against the blocks of 64.
        for (std::size_t at : {62u, 63u, 64u, 65u, 127u, 128u, 149u}) {
            std::string text = std::string(150, 'a');
            text[at] = special;
            cases.push_back(text);
        }
    }
    cases.push_back(longPlain + "最");
    for (const std::string& text : cases) {
        // It appends to what is there.
        std::string got = "{";
        AppendJsonString(got, text);
        std::string want = "{";
        want += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        EXPECT_EQ(got, want) << testing::PrintToString(text);
    }
}

TEST(ParseOptions, GnuConventions)
{
    const ParseResult r =
        ParseOptions({"-nc", "-eGBK", "a", "--incl=*.txt", "--include", "b*", "--colo=always", "--", "-l", "--json"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.lineNumbers);
    EXPECT_TRUE(r.options.count);
    EXPECT_FALSE(r.options.filesWithMatches);
    EXPECT_FALSE(r.options.json);
    EXPECT_EQ(r.options.encoding, "GBK");
    EXPECT_EQ(r.options.includes, (std::vector<std::string>{"*.txt", "b*"}));
    EXPECT_EQ(r.options.colour, ColourWhen::Always);
    EXPECT_EQ(r.options.files, (std::vector<std::string>{"a", "-l", "--json"}));
    // Where each FILE stood: what Windows may expand, while an option's
    // value (b*) never is.
    EXPECT_EQ(r.fileArguments, (std::vector<std::size_t>{2, 8, 9}));
    EXPECT_EQ(ParseOptions({"-e", "*", "*.txt", "--include", "*.log", "x*"}).fileArguments,
              (std::vector<std::size_t>{2, 5}));

    EXPECT_EQ(ParseOptions({"--color", "a"}).options.colour, ColourWhen::Auto);
    EXPECT_EQ(ParseOptions({"-", "-l"}).options.files, std::vector<std::string>{"-"});
    EXPECT_TRUE(ParseOptions({"-l"}).options.filesWithMatches);
    EXPECT_TRUE(ParseOptions({"--list"}).options.list);
    EXPECT_EQ(ParseOptions({"-e", "", "a"}).error, "the encoding name is empty");
}

TEST(MatchGlob, ShellRulesAndCase)
{
    const struct {
        const char* glob;
        const char* name;
        bool exact;   // matched with case as it is
        bool folded;  // matched as Windows matches names
    } cases[] = {
        {"*.txt", "a.txt", true, true},
        {"*.txt", "a.TXT", false, true},
        {"*.txt", ".txt", true, true},
        {"*.txt", "a.txt.bak", false, false},
        {"*", "", true, true},
        {"?", "", false, false},
        {"?.txt", "最.txt", true, true},  // ? is a character, not a byte
        {"??.txt", "最.txt", false, false},
        {"内?.[st]xt", "内页.txt", true, true},
        {"[!a-c]*", "d1", true, true},
        {"[^a-c]*", "b1", false, false},
        {"[A-C]x", "bx", false, true},
        {"[]]", "]", true, true},
        {"[一-龥].txt", "最.txt", true, true},
        {"[a", "[a", true, true},  // an unclosed [ is itself
        {"a\\b", "a\\b", true, true},
        {"*a*b*c", "xaxbxc", true, true},
        {"*a*b*c", "xaxcxb", false, false},
        {"**x", "abx", true, true},
        {"a*", "A", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchGlob(c.glob, c.name, false), c.exact) << c.glob << " " << c.name;
        EXPECT_EQ(MatchGlob(c.glob, c.name, true), c.folded) << c.glob << " " << c.name;
    }
    // A name of 200 dashes against many stars is settled at once: trying
    // every way to share the dashes among the stars would never end.
    const std::string dashes(200, '-');
    EXPECT_FALSE(MatchGlob("*-*-*-*-*-*-*-*-*-*.txt", dashes, true));
    EXPECT_TRUE(MatchGlob("*-*-*-*-*-*-*-*-*-*.txt", dashes + ".txt", true));
}

}  // namespace
}  // namespace verbalint::cli

namespace verbalint::cli {
namespace {

// A document's location comes from the document (a CSV column's header, a
// sheet's name): -n writes it so that it never ends a line, moves the
// cursor, or runs on for pages.
TEST(TextResult, LocationLabelsAreQuoted)
{
    const struct {
        std::string label;
        std::uint64_t line;
        std::string shown;
    } cases[] = {
        {"商品!B12", 1, "商品!B12"},
        {"第 2 行，宝贝描述", 3, "第 2 行，宝贝描述 第 3 行"},
        {"第 2 行，名\n称", 1, "\"第 2 行，名\\n称\""},
        {"表\x1b[2J!A1", 2, "\"表\\x1b[2J!A1 第 2 行\""},
        {"c1\xc2\x9b!A1", 1, "\"c1\\xc2\\x9b!A1\""},
    };
    const std::uint32_t columns[] = {1};
    for (const auto& c : cases) {
        DocumentLocation at;
        at.text = c.label;
        ScanResult result;
        result.entry = "最新=时间";
        result.word = "最新";
        result.line = "最新款";
        result.columns = columns;
        result.lineNumber = c.line;
        result.location = &at;
        std::string out;
        AppendTextResult(out, "", result, true, Colours{});
        EXPECT_EQ(out, c.shown + ":【最新=时间】  最新款\n") << c.label;
        std::string coloured;
        AppendTextResult(coloured, "", result, true, Colours{true});
        EXPECT_EQ(std::count(coloured.begin(), coloured.end(), '\n'), 1) << c.label;
    }
}

}  // namespace
}  // namespace verbalint::cli
