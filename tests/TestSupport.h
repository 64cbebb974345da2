// Small helpers shared by the tests: scratch folders, files, code pages.
#pragma once

#include "TextScan.h"
#include "WordList.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace verbalint::test {

// A scratch folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/verbalint-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Converts with iconv, failing the test on anything it cannot convert.
inline std::string Convert(const std::string& text, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv_open ") + from + " " + to);
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error(std::string("iconv: ") + std::strerror(errno));
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string ToGbk(const std::string& utf8) { return Convert(utf8, "UTF-8", "GBK"); }

// Scans a file and gathers the results.
inline std::vector<std::string> ScanFile(const std::string& path, const ScanOptions& options = {},
                                         const std::vector<std::string>& entries = BuiltInEntries())
{
    std::vector<std::string> results;
    ScanTextFile(path, entries, [&](std::string_view r) { results.emplace_back(r); }, options);
    return results;
}

// The entry with the given number, counted from 1, as a result for line.
inline std::string Result(std::size_t number, const std::string& line)
{
    return MakeResultLine(BuiltInEntries().at(number - 1), line);
}

// Where the review corpora are, or empty when they are not beside the project.
inline std::string CorpusDir()
{
    const std::string dir = VERBALINT_CORPUS_DIR;
    return ::access((dir + "/waimai_10k.csv").c_str(), R_OK) == 0 ? dir : std::string();
}

// The review texts of one corpus file (the second CSV column), quotes removed.
inline std::vector<std::string> CorpusReviews(const std::string& file)
{
    std::vector<std::string> reviews;
    std::ifstream in(CorpusDir() + "/" + file, std::ios::binary);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        std::string review = line.substr(comma + 1);
        std::string clean;
        for (char c : review) {
            if (c != '"' && c != '\r') clean += c;
        }
        if (!clean.empty()) reviews.push_back(clean);
    }
    return reviews;
}

}  // namespace verbalint::test
