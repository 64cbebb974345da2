// libFuzzer target: the whole check on bytes in memory, against a plain
// reference.
//
// Input: byte 0 picks the code page (UTF-8, GBK, GB18030, UTF-16LE, and
// UTF-16 whose byte order comes from a byte-order mark), byte 1 the size of
// each read, the rest is the input. The check must not crash, must not fail,
// and must report exactly what the reference finds: the text decoded at
// once, split at CR, LF and CR LF, and every line searched for every word of
// the built-in list in list order, with the line's number and the character
// columns of every occurrence.
#include "Checker.h"
#include "CodePage.h"
#include "ScanResult.h"
#include "WordList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* kCodePages[] = {"UTF-8", "GBK", "GB18030", "UTF-16LE", "UTF-16"};
constexpr std::size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// One result as text: line number, columns, result line.
std::string Describe(std::uint64_t lineNumber, const std::vector<std::uint32_t>& columns, const std::string& resultLine)
{
    std::string s = std::to_string(lineNumber) + " @";
    for (std::uint32_t c : columns) s += " " + std::to_string(c);
    return s + " " + resultLine;
}

std::vector<std::string> Reference(std::string_view bytes, const std::string& codePage)
{
    const bool utf8 = verbalint::IsUtf8Name(codePage);
    if (utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    auto decoder = utf8 ? verbalint::MakeUtf8Decoder() : verbalint::MakeDecoder(codePage);
    std::string text(verbalint::Decoder::RoomFor(bytes.size()), '\0');
    const char* in = bytes.data();
    char* out = text.data();
    decoder->Decode(in, bytes.data() + bytes.size(), out, text.data() + text.size(), true);
    if (in != bytes.data() + bytes.size()) Fail(codePage + ": the reference decoder left bytes over");
    text.resize(static_cast<std::size_t>(out - text.data()));

    std::vector<std::string> results;
    std::size_t start = 0;
    std::uint64_t lineNumber = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        ++lineNumber;
        for (const std::string& entry : verbalint::BuiltInEntries()) {
            const std::string_view word = std::string_view(entry).substr(0, entry.find('='));
            if (word.empty()) continue;
            std::vector<std::uint32_t> columns;
            for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
                std::uint32_t column = 1;
                for (std::size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
                columns.push_back(column);
            }
            if (!columns.empty()) {
                results.push_back(Describe(lineNumber, columns, verbalint::MakeResultLine(entry, line)));
            }
        }
        // Past the break: CR LF is one break.
        start = end;
        if (start < text.size()) start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    }
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::string codePage = kCodePages[data[0] % kCodePageCount];
    // A few read sizes, so that few checks need compiling: small ones put
    // read boundaries inside characters, lines and breaks.
    constexpr std::size_t kReadSizes[] = {1, 2, 3, 5, 7, 16, 61, verbalint::Checker::kDefaultReadSize};
    const std::size_t readSize = kReadSizes[data[1] % std::size(kReadSizes)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    // A check is compiled once for each code page and read size.
    static std::map<std::pair<std::string, std::size_t>, verbalint::Checker> checkers;
    auto it = checkers.find({codePage, readSize});
    if (it == checkers.end()) {
        it = checkers.emplace(std::pair(codePage, readSize), verbalint::Checker(verbalint::BuiltInEntries(), codePage, readSize))
                 .first;
    }

    std::vector<std::string> results;
    try {
        it->second.CheckBytes(bytes, "fuzz", [&](const verbalint::ScanResult& r) {
            results.push_back(Describe(r.lineNumber, std::vector<std::uint32_t>(r.columns.begin(), r.columns.end()),
                                       verbalint::MakeResultLine(r)));
        });
    } catch (const std::exception& e) {
        Fail(codePage + ": the check failed: " + e.what());
    }
    const std::vector<std::string> expected = Reference(bytes, codePage);
    if (results != expected) {
        std::string report = codePage + ", reads of " + std::to_string(readSize) + ": the check and the reference disagree";
        for (const std::string& r : results) report += "\n  check:     " + r;
        for (const std::string& r : expected) report += "\n  reference: " + r;
        Fail(report);
    }
    return 0;
}
