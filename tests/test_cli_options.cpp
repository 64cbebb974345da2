// The table of options against what describes them: --help, which is made
// from it, and the manual page, which is written by hand.
#include "Options.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace verbalint {
namespace {

// The options as written on the command line, without their values: "-e",
// "--encoding", ... in the table's order.
std::vector<std::string> TableForms()
{
    std::vector<std::string> forms;
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        if (option.letter != 0) forms.push_back(std::string("-") + option.letter);
        for (const char* name : option.names) {
            if (name != nullptr) forms.push_back(std::string("--") + name);
        }
    }
    return forms;
}

// The forms that start the option lines of --help ("  -e, --encoding NAME",
// "      --color[=WHEN], --colour[=WHEN]"), values left off, in their order.
std::vector<std::string> HelpForms(const std::string& help)
{
    std::vector<std::string> forms;
    std::size_t at = 0;
    while (at < help.size()) {
        std::size_t end = help.find('\n', at);
        if (end == std::string::npos) end = help.size();
        const std::string line = help.substr(at, end - at);
        at = end + 1;
        if (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0) continue;
        std::size_t from = line.find('-');
        const std::string head = line.substr(0, line.find("  ", from));
        while (from != std::string::npos && from < head.size()) {
            std::size_t comma = head.find(", ", from);
            if (comma == std::string::npos) comma = head.size();
            const std::string form = head.substr(from, comma - from);
            forms.push_back(form.substr(0, form.find_first_of(" =[")));
            from = comma + 2;
        }
    }
    return forms;
}

std::string HelpText()
{
    std::string out;
    FILE* pipe = popen("'" VERBALINT_SCAN_BINARY "' --help", "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) != 0;) out.append(chunk, n);
    pclose(pipe);
    return out;
}

// True when text has word with no letter, digit or '-' right after it.
bool NamesWhole(const std::string& text, const std::string& word)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        if (after == text.size() ||
            (!std::isalnum(static_cast<unsigned char>(text[after])) && text[after] != '-')) {
            return true;
        }
    }
    return false;
}

TEST(OptionTable, HelpListsEveryOptionInTheTablesOrder)
{
    const std::vector<std::string> table = TableForms();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(HelpForms(HelpText()), table);
}

TEST(OptionTable, ManualPageNamesEveryOption)
{
    // The manual page writes a minus sign as \-.
    std::string manual;
    for (char c : test::ReadFile(VERBALINT_MAN_PAGE)) {
        if (c == '-' && !manual.empty() && manual.back() == '\\') manual.pop_back();
        manual += c;
    }
    ASSERT_FALSE(manual.empty());
    for (const std::string& form : TableForms()) {
        EXPECT_TRUE(NamesWhole(manual, form)) << form << " missing from the manual page";
    }
}

}  // namespace
}  // namespace verbalint
