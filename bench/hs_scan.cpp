// A peer for the benchmark, not part of any program: the same check as
// verbalint-scan's default output, done by Hyperscan's literal engines, so
// that the bench can time the matcher against a well-tuned one.
//
//   verbalint-hs-scan ENTRIES FILE
//
// ENTRIES holds one entry a line as `verbalint-scan --list` prints them
// (word=category); every word is compiled as a literal with its entry's
// number. FILE, read whole through a mapping, is searched in one call;
// each line with a match is then written once per entry, in list order, as
// "【word=category】  line". It handles well-formed UTF-8 without a
// byte-order mark, which is what the bench gives it.
#include <hs/hs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Hit {
    unsigned long long end;
    unsigned int entry;
};

int OnMatch(unsigned int id, unsigned long long /*from*/, unsigned long long to, unsigned int /*flags*/,
            void* context)
{
    static_cast<std::vector<Hit>*>(context)->push_back({to, id});
    return 0;
}

bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: verbalint-hs-scan ENTRIES FILE\n");
        return 2;
    }
    std::vector<std::string> entries;
    {
        std::ifstream in(argv[1], std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) entries.push_back(line);
        }
    }
    std::vector<std::string> words;
    for (const std::string& e : entries) words.push_back(e.substr(0, e.find('=')));
    std::vector<const char*> literals;
    std::vector<std::size_t> lengths;
    std::vector<unsigned int> flags(words.size(), 0);
    std::vector<unsigned int> ids;
    for (std::size_t i = 0; i < words.size(); ++i) {
        literals.push_back(words[i].data());
        lengths.push_back(words[i].size());
        ids.push_back(static_cast<unsigned int>(i));
    }
    hs_database_t* db = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(literals.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned int>(literals.size()), HS_MODE_BLOCK, nullptr, &db,
                             &error) != HS_SUCCESS) {
        std::fprintf(stderr, "verbalint-hs-scan: %s\n", error != nullptr ? error->message : "cannot compile");
        return 2;
    }
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(db, &scratch) != HS_SUCCESS) return 2;

    const int fd = ::open(argv[2], O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    const char* text = "";
    if (size != 0) {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            std::perror("mmap");
            return 2;
        }
        ::madvise(map, size, MADV_SEQUENTIAL);
        text = static_cast<const char*>(map);
    }
    std::vector<Hit> hits;
    hits.reserve(1 << 16);
    if (hs_scan(db, text, static_cast<unsigned int>(size), 0, scratch, OnMatch, &hits) != HS_SUCCESS) return 2;
    // Matches come in order of their end; a literal holds no break, so a
    // match's line is that of its last byte.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.end < b.end; });

    std::string out;
    std::vector<unsigned int> lineEntries;
    const auto flush = [&] {
        if (out.size() >= (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    };
    for (std::size_t i = 0; i < hits.size();) {
        const char* at = text + hits[i].end - 1;
        const char* begin = at;
        while (begin > text && !IsBreak(begin[-1])) --begin;
        const char* end = at;
        while (end < text + size && !IsBreak(*end)) ++end;
        lineEntries.clear();
        for (; i < hits.size() && text + hits[i].end <= end; ++i) lineEntries.push_back(hits[i].entry);
        std::sort(lineEntries.begin(), lineEntries.end());
        lineEntries.erase(std::unique(lineEntries.begin(), lineEntries.end()), lineEntries.end());
        for (const unsigned int e : lineEntries) {
            out += "\xE3\x80\x90";  // 【
            out += entries[e];
            out += "\xE3\x80\x91  ";  // 】
            out.append(begin, end);
            out += '\n';
        }
        flush();
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    hs_free_scratch(scratch);
    hs_free_database(db);
    return hits.empty() ? 1 : 0;
}
