// Small helpers shared by the tests: scratch folders, files, code pages.
#pragma once

#include "CheckOptions.h"
#include "ScanResult.h"
#include "TextScan.h"
#include "WordList.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <unistd.h>
#endif

namespace verbalint::test {

// A scratch folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        namespace fs = std::filesystem;
        std::random_device seed;
        std::mt19937_64 rng(seed());
        for (;;) {
            const fs::path candidate = fs::temp_directory_path() / ("verbalint-test-" + std::to_string(rng()));
            if (fs::create_directory(candidate)) {
                path_ = candidate.string();
                break;
            }
        }
    }
    ~TempDir()
    {
        namespace fs = std::filesystem;
        // Tests take permissions away; give them back so everything goes.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            ec.clear();
        }
        fs::remove_all(path_, ec);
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

#ifdef _WIN32
// Converts with the system's own tables, failing the test on anything it
// cannot convert. UTF-16LE is the system's wide text itself.
inline std::string Convert(const std::string& text, const char* from, const char* to)
{
    auto codePage = [](const std::string& name) -> UINT {
        if (name == "UTF-8") return CP_UTF8;
        if (name == "GBK" || name == "CP936") return 936;
        if (name == "GB18030") return 54936;
        if (name == "BIG5") return 950;
        if (name == "SHIFT_JIS") return 932;
        if (name == "UTF-16LE") return 1200;
        if (name == "UTF-16BE") return 1201;
        if (name == "UTF-32LE") return 12000;
        if (name == "UTF-32BE") return 12001;
        throw std::runtime_error("no code page for " + name);
    };
    const UINT in = codePage(from);
    const UINT out = codePage(to);
    std::wstring wide;
    if (in == 1200) {
        wide.assign(reinterpret_cast<const wchar_t*>(text.data()), text.size() / 2);
    } else if (!text.empty()) {
        const int n = MultiByteToWideChar(in, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0);
        if (n == 0) throw std::runtime_error(std::string("cannot convert from ") + from);
        wide.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(in, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
    }
    if (out == 1200) return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    if (out == 1201) {
        std::string result;
        for (wchar_t w : wide) {
            result += static_cast<char>(w >> 8);
            result += static_cast<char>(w & 0xFF);
        }
        return result;
    }
    if (out == 12000 || out == 12001) {
        // The wide text's surrogate pairs joined into code points.
        std::string result;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            std::uint32_t c = static_cast<std::uint16_t>(wide[i]);
            if (c - 0xD800 < 0x400 && i + 1 < wide.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(wide[++i]) - 0xDC00);
            }
            for (int k = 0; k < 4; ++k) {
                const int shift = out == 12001 ? 24 - 8 * k : 8 * k;
                result += static_cast<char>(c >> shift & 0xFF);
            }
        }
        return result;
    }
    if (wide.empty()) return {};
    BOOL lossy = FALSE;
    BOOL* lossyFlag = out == CP_UTF8 || out == 54936 ? nullptr : &lossy;
    const DWORD flags = out == CP_UTF8 || out == 54936 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int n = WideCharToMultiByte(out, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      lossyFlag);
    if (n == 0 || lossy) throw std::runtime_error(std::string("cannot convert to ") + to);
    std::string result(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(out, flags, wide.data(), static_cast<int>(wide.size()), result.data(), n, nullptr, lossyFlag);
    return result;
}
#else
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
#endif

inline std::string ToGbk(const std::string& utf8) { return Convert(utf8, "UTF-8", "GBK"); }

// Whether the tests run in a Windows build, where code pages are Windows'
// own tables rather than iconv's.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// Why this system cannot read codePage, or empty when it can. Windows builds
// decode UTF-8, UTF-16 and UTF-32 with the byte order in the name
// themselves and every other code page with the system's tables: names only
// iconv knows are not there, and wine lacks some tables Windows has.
inline std::string MissingCodePage(const std::string& codePage)
{
#ifdef _WIN32
    if (codePage == "UTF-16" || codePage == "UCS-2LE") {
        return codePage + " is an iconv name; Windows builds read UTF-16 only with the byte order named";
    }
    const struct {
        const char* name;
        UINT number;
    } tables[] = {{"GB18030", 54936}, {"BIG5", 950}, {"SHIFT_JIS", 932}};
    for (const auto& t : tables) {
        if (codePage == t.name && !IsValidCodePage(t.number)) {
            return codePage + " (code page " + std::to_string(t.number) +
                   ") has no table on this system; wine lacks it";
        }
    }
#else
    (void)codePage;
#endif
    return {};
}

// text converted to a code page this system may lack: empty when it does,
// for a case that is then skipped.
inline std::string ConvertIfPresent(const std::string& text, const char* from, const char* to)
{
    return MissingCodePage(to).empty() ? Convert(text, from, to) : std::string();
}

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

// The records of a check, each as text with its line, offset and columns.
struct Collected {
    std::vector<std::string> records;

    RecordSink Sink()
    {
        return [this](const ScanResult& r) {
            std::string s = MakeResultLine(r) + " @" + std::to_string(r.lineNumber) + "+" + std::to_string(r.lineOffset);
            for (std::uint32_t c : r.columns) s += " " + std::to_string(c);
            records.push_back(std::move(s));
        };
    }
};

#ifndef _WIN32
// Builds the locales zh_CN.GBK and zh_CN.UTF-8 into folder, for a process run
// with LOCPATH set to it, so that the system's locales stay as they are. The
// locale sources and the C library's Chinese messages come with the locales
// package. False when localedef fails.
inline bool MakeChineseLocales(const std::string& folder)
{
    for (const char* charmap : {"GBK", "UTF-8"}) {
        const std::string cmd = "localedef -i zh_CN -f " + std::string(charmap) + " '" + folder + "/zh_CN." +
                                charmap + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    return true;
}
#endif

// Where the review corpora are, or empty when they are not beside the project.
inline std::string CorpusDir()
{
    const std::string dir = VERBALINT_CORPUS_DIR;
    return std::ifstream(dir + "/waimai_10k.csv").good() ? dir : std::string();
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
