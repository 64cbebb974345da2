// Times verbalint-scan against the tools a user would otherwise reach for,
// side by side on the same files in one run, and prints the figures:
//   UTF-8: verbalint-scan vs ripgrep searching the same 312 words;
//   GBK:   verbalint-scan vs iconv only decoding the file;
//   memory: peak RSS of verbalint-scan on a 100 MB and a 1 GiB file.
//
// usage: verbalint-bench [--size MB] [--runs N] [--work DIR] [--no-memory]
#include "WordList.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Timing {
    double seconds;
    long maxRssKb;
    int status;
};

// Runs argv with standard output to /dev/null; returns wall time and peak RSS.
Timing RunOnce(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(rc));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool Found(const std::string& tool)
{
    const std::string cmd = "command -v " + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::vector<std::string> Reviews(const std::string& corpus)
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
                if (c != '"' && c != '\r') review += c;
            }
            if (!review.empty()) reviews.push_back(review);
        }
    }
    return reviews;
}

std::string ToGbk(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open GBK");
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno != EILSEQ) break;
            *o++ = '?';  // what transliteration cannot place
            --outLeft;
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

void WriteRepeated(const std::string& path, const std::string& block, std::size_t minBytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t done = 0; done < minBytes; done += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path, std::size_t minBytes)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= minBytes;
}

// Runs work in a child process. Peak RSS as the system reports it for a
// started command can include the peak of the process that started it, so
// the large buffers for making files must never live in this one.
template <class F>
void InChild(F work)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        try {
            work();
            std::fflush(nullptr);
            ::_exit(0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "verbalint-bench: %s\n", e.what());
            ::_exit(1);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("making the test files failed");
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t sizeMb = 100;
    int runs = 7;
    std::string work = "bench-data";
    bool memory = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            sizeMb = std::stoul(argv[++i]);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::stoi(argv[++i]));
        } else if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--no-memory") {
            memory = false;
        } else {
            std::fprintf(stderr, "usage: verbalint-bench [--size MB] [--runs N] [--work DIR] [--no-memory]\n");
            return 2;
        }
    }
    const std::string scan = VERBALINT_SCAN_BINARY;
    ::mkdir(work.c_str(), 0755);

    // The inputs: real reviews repeated to the size asked for.
    const std::size_t bytes = sizeMb << 20;
    const std::string u8 = work + "/reviews-utf8.txt";
    const std::string gbk = work + "/reviews-gbk.txt";
    const std::string words = work + "/words.txt";
    if (!Exists(u8, bytes) || !Exists(gbk, bytes * 6 / 10)) {
        InChild([&] {
            std::string block;
            for (const auto& r : Reviews(VERBALINT_CORPUS_DIR)) block += r + "\n";
            std::fprintf(stderr, "writing %zu MB test files to %s ...\n", sizeMb, work.c_str());
            WriteRepeated(u8, block, bytes);
            const std::string gbkBlock = ToGbk(block);
            WriteRepeated(gbk, gbkBlock, bytes * gbkBlock.size() / block.size());
        });
    }
    {
        std::ofstream out(words, std::ios::binary | std::ios::trunc);
        for (const auto& e : verbalint::BuiltInEntries()) out << verbalint::WordOfEntry(e) << "\n";
    }
    struct stat su {}, sg {};
    ::stat(u8.c_str(), &su);
    ::stat(gbk.c_str(), &sg);

    struct Command {
        const char* label;
        std::vector<std::string> argv;
        std::vector<double> times;
        long rss = 0;
    };
    std::vector<Command> commands = {
        {"verbalint-scan --encoding UTF-8", {scan, "--encoding", "UTF-8", u8}, {}},
        {"rg -F -f WORDS", {"rg", "-F", "-f", words, u8}, {}},
        {"verbalint-scan --encoding GBK", {scan, "--encoding", "GBK", gbk}, {}},
        {"iconv -f GBK -t UTF-8", {"iconv", "-f", "GBK", "-t", "UTF-8", gbk}, {}},
    };
    const bool haveRg = Found("rg");
    // One warm-up round fills the page cache; then the commands take turns.
    for (int round = 0; round <= runs; ++round) {
        for (auto& c : commands) {
            if (c.argv[0] == "rg" && !haveRg) continue;
            const Timing t = RunOnce(c.argv);
            if (round > 0) {
                c.times.push_back(t.seconds);
                c.rss = std::max(c.rss, t.maxRssKb);
            }
        }
    }

    std::printf("UTF-8 file: %.1f MB, GBK file: %.1f MB, %d runs each, median wall time\n\n",
                static_cast<double>(su.st_size) / 1e6, static_cast<double>(sg.st_size) / 1e6, runs);
    std::printf("%-34s %10s %12s\n", "command", "seconds", "peak RSS");
    for (const auto& c : commands) {
        if (c.times.empty()) {
            std::printf("%-34s %10s\n", c.label, "not found");
            continue;
        }
        std::printf("%-34s %10.3f %9.1f MiB\n", c.label, Median(c.times), static_cast<double>(c.rss) / 1024.0);
    }
    std::printf("\n");
    if (haveRg) {
        const double r = Median(commands[0].times) / Median(commands[1].times);
        std::printf("UTF-8: verbalint-scan / ripgrep = %.2f (target at most 0.50)\n", r);
    }
    const double g = Median(commands[2].times) / Median(commands[3].times);
    std::printf("GBK:   verbalint-scan / iconv   = %.2f (target at most 0.67)\n", g);

    if (memory) {
        const std::string big = work + "/reviews-utf8-1g.txt";
        if (!Exists(big, std::size_t{1} << 30)) {
            InChild([&] {
                std::ifstream in(u8, std::ios::binary);
                const std::string block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                WriteRepeated(big, block, std::size_t{1} << 30);
            });
        }
        const Timing floor = RunOnce({"true"});
        const Timing small = RunOnce({scan, "--encoding", "UTF-8", u8});
        const Timing large = RunOnce({scan, "--encoding", "UTF-8", big});
        const Timing largeGbk = RunOnce({scan, "--encoding", "GBK", gbk});
        std::printf("\nPeak RSS of verbalint-scan: %.1f MiB on %zu MB, %.1f MiB on 1 GiB (%.2f s), "
                    "%.1f MiB on the GBK file (target at most 32 MiB; 'true' shows %.1f MiB here)\n",
                    static_cast<double>(small.maxRssKb) / 1024.0, sizeMb,
                    static_cast<double>(large.maxRssKb) / 1024.0, large.seconds,
                    static_cast<double>(largeGbk.maxRssKb) / 1024.0, static_cast<double>(floor.maxRssKb) / 1024.0);
    }
    return 0;
}
