// The review corpus as the benchmarks use it: one review per record, the
// label column and the CSV quoting taken off.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The reviews of both corpus files, in file order, without the characters
// in dropped (the quotes and carriage returns at least; a benchmark that
// writes tab-separated files drops tabs too).
inline std::vector<std::string> Reviews(const std::string& corpus, std::string_view dropped)
{
    std::vector<std::string> reviews;
    for (const char* name : {"waimai_10k.csv", "ChnSentiCorp_htl_all.csv"}) {
        std::ifstream in(corpus + "/" + name, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + corpus + "/" + name);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            const auto comma = line.find(',');
            if (comma == std::string::npos) continue;
            std::string review;
            for (char c : line.substr(comma + 1)) {
                if (dropped.find(c) == std::string_view::npos) review += c;
            }
            if (!review.empty()) reviews.push_back(review);
        }
    }
    return reviews;
}

}  // namespace bench
