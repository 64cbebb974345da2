// Checks the real reviews of ../shared/corpus/ (each CSV file as it is, one
// review a line) and prints how many results the hint rules mark, by rule,
// and the entries with most results and how many of theirs are hinted.
// --sample N also prints N hinted results of each rule, spread over the
// corpus, for reading by eye; --supplement checks the supplement list too.
#include "Checker.h"
#include "CheckFile.h"
#include "Knowledge.h"
#include "ScanResult.h"
#include "UserLists.h"
#include "WordList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::string entry;
    std::string reason;
    std::string line;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string corpus = VERBALINT_CORPUS_DIR;
    std::size_t samples = 0;
    bool supplement = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            corpus = argv[++i];
        } else if (std::strcmp(argv[i], "--supplement") == 0) {
            supplement = true;
        } else if (std::strcmp(argv[i], "--sample") == 0 && i + 1 < argc) {
            samples = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: verbalint-hint-survey [--corpus DIR] [--sample N] [--supplement]\n");
            return 2;
        }
    }

    try {
        verbalint::ListSetup lists;
        if (supplement) lists.AddSupplement();
        verbalint::Checker checker(lists.Setup("UTF-8"));
        verbalint::HintFinder finder;
        std::uint64_t lines = 0;
        std::uint64_t results = 0;
        std::uint64_t hinted = 0;
        std::map<std::string, std::uint64_t> byRule;
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> byEntry;  // results, hinted
        std::map<std::string, std::vector<Sample>> hintedSamples;
        for (const char* name : {"waimai_10k.csv", "ChnSentiCorp_htl_all.csv"}) {
            const std::string path = corpus + "/" + name;
            std::uint64_t lastLine = 0;
            verbalint::CheckFile(checker, path, [&](const verbalint::ScanResult& result) {
                lastLine = result.lineNumber;
                ++results;
                auto& entry = byEntry[std::string(result.entry)];
                ++entry.first;
                const std::optional<verbalint::Hint> hint = finder.Find(result);
                if (!hint) return;
                ++hinted;
                ++entry.second;
                ++byRule[std::string(hint->rule)];
                hintedSamples[std::string(hint->rule)].push_back(
                    {std::string(result.entry), hint->reason, std::string(result.line)});
            });
            // Lines of the file: the count of its line breaks, read once more.
            if (FILE* file = std::fopen(path.c_str(), "rb")) {
                std::uint64_t count = 0;
                bool pending = false;
                for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
                    if (c == '\n') {
                        ++count;
                        pending = false;
                    } else {
                        pending = true;
                    }
                }
                lines += count + (pending ? 1 : 0);
                std::fclose(file);
            }
            (void)lastLine;
        }

        std::printf("Hints on the review corpus (%s)\n", corpus.c_str());
        std::printf("  lines checked:   %llu\n", static_cast<unsigned long long>(lines));
        std::printf("  results:         %llu\n", static_cast<unsigned long long>(results));
        std::printf("  hinted:          %llu (%.1f%%)\n", static_cast<unsigned long long>(hinted),
                    results != 0 ? 100.0 * static_cast<double>(hinted) / static_cast<double>(results) : 0.0);
        std::printf("\n  %-16s %8s\n", "rule", "hinted");
        for (const auto& [rule, n] : byRule) {
            std::printf("  %-16s %8llu\n", rule.c_str(), static_cast<unsigned long long>(n));
        }

        std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>> entries(byEntry.begin(),
                                                                                             byEntry.end());
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
        std::printf("\n  %8s %8s  entry\n", "results", "hinted");
        for (std::size_t i = 0; i < entries.size() && i < 25; ++i) {
            std::printf("  %8llu %8llu  %s\n", static_cast<unsigned long long>(entries[i].second.first),
                        static_cast<unsigned long long>(entries[i].second.second), entries[i].first.c_str());
        }

        for (const auto& [rule, list] : hintedSamples) {
            if (samples == 0) break;
            std::printf("\n  sample of %s:\n", rule.c_str());
            const std::size_t step = std::max<std::size_t>(1, list.size() / samples);
            for (std::size_t i = 0, shown = 0; i < list.size() && shown < samples; i += step, ++shown) {
                std::printf("    [%s] %s | %s\n", list[i].entry.c_str(), list[i].reason.c_str(), list[i].line.c_str());
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "verbalint-hint-survey: %s\n", error.what());
        return 1;
    }
    return 0;
}
