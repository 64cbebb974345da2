// Finding and counting breaks against a byte-at-a-time reading of the rule:
// LF, CR and CR LF each end one line.
#include "LineBreaks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace verbalint {
namespace {

// Where each break begins in s, a CR LF counted at its CR; afterCr as the
// functions take it.
std::vector<std::size_t> BreakStarts(const std::string& s, bool afterCr)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool crBefore = i == 0 ? afterCr : s[i - 1] == '\r';
        if (s[i] == '\r' || (s[i] == '\n' && !crBefore)) starts.push_back(i);
    }
    return starts;
}

// Just after the n-th break, CR LF whole; or the end. A LF that ends a CR LF
// begun before s is skipped first.
std::size_t PlainSkip(const std::string& s, std::uint64_t n, bool afterCr)
{
    std::size_t at = afterCr && !s.empty() && s[0] == '\n' ? 1 : 0;
    const auto starts = BreakStarts(s, afterCr);
    if (n == 0) return at;
    if (n > starts.size()) return s.size();
    at = starts[n - 1] + 1;
    if (s[at - 1] == '\r' && at < s.size() && s[at] == '\n') ++at;
    return at;
}

TEST(LineBreaks, CountAndSkipAgreeWithAPlainReading)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        // Mostly text, or mostly breaks, in lengths around blocks of 16 and
        // 64; now and then long text with a CR LF or two where counting
        // starts a new run of 255 blocks of 16 bytes.
        const unsigned breakOdds = round % 2 == 0 ? 20 : 2;
        const bool longText = round % 50 == 0;
        std::string s(longText ? 4000 + rng() % 5000 : rng() % 300, 'a');
        for (char& c : s) {
            if (rng() % (longText ? 2000 : breakOdds) == 0) c = rng() % 2 ? '\r' : '\n';
        }
        if (longText) {
            for (std::size_t at : {std::size_t{4079}, std::size_t{4080} * 2 - 1 - rng() % 2}) {
                if (at + 1 < s.size()) s.replace(at, 2, "\r\n");
            }
        }
        const bool afterCr = rng() % 2 == 0;
        const auto starts = BreakStarts(s, afterCr);
        ASSERT_EQ(CountBreaks(s.data(), s.data() + s.size(), afterCr), starts.size());
        const std::uint64_t n = rng() % (starts.size() + 2);
        ASSERT_EQ(static_cast<std::size_t>(SkipBreaks(s.data(), s.data() + s.size(), n, afterCr) - s.data()),
                  PlainSkip(s, n, afterCr))
            << "skipping " << n << " of " << starts.size() << " breaks in " << s.size() << " bytes";
        // Up to and including the last break after the first `from` bytes.
        const std::size_t from = rng() % (s.size() + 1);
        std::size_t complete = s.size();
        while (complete > from && s[complete - 1] != '\r' && s[complete - 1] != '\n') --complete;
        if (complete == from) complete = 0;
        ASSERT_EQ(CompleteLinesLength(s.data(), s.size(), from), complete) << "from " << from << " of " << s.size();
    }
}


// Long text with no CR but for a CR LF cut by the end of a run of blocks,
// 255 of 16 or of 64 bytes, counted as one break wherever it falls, and an
// LF first that ends a CR LF begun before.
TEST(LineBreaks, CountCrLfAcrossRunsOfBlocks)
{
    std::mt19937 rng(5);
    for (const std::size_t cut : {std::size_t{4079}, std::size_t{4080}, std::size_t{16319}, std::size_t{16320},
                                  std::size_t{32639}, std::size_t{32640}}) {
        for (const bool afterCr : {false, true}) {
            std::string s(cut + 1000 + rng() % 200, 'a');
            for (std::size_t i = 0; i < s.size(); i += 97) s[i] = '\n';
            s.replace(cut - 1, 2, "\r\n");
            s[0] = '\n';
            ASSERT_EQ(CountBreaks(s.data(), s.data() + s.size(), afterCr), BreakStarts(s, afterCr).size())
                << "CR LF at " << cut - 1 << ", after a CR " << afterCr;
        }
    }
}

}  // namespace
}  // namespace verbalint
