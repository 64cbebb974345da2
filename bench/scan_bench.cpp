// Times verbalint-scan against the tools a user would otherwise reach for,
// side by side on the same files in one run, taking turns, and prints the
// figures with their targets:
//   big files:   100 MB of reviews; UTF-8 against ripgrep searching the same
//                312 words, GBK against iconv only decoding the file, and
//                -n, --json and --explain against the plain output;
//   pinned:      the same files on 1, 2 and all processors (taskset),
//                with Hyperscan doing the same check as a peer;
//   outputs:     --json, --explain and both reports of the UTF-8 file on
//                1, 2 and all processors, against the plain output there;
//   several:     four such files on one command line against one at a time;
//   memory:      peak RSS of verbalint-scan on a 1 GiB file;
//   folders:     a folder of 2000 listing-sized files on 2, 4, 8 and all
//                processors against ripgrep searching it;
//   small files: 2000 listing-sized files on one command line; UTF-8 against
//                ripgrep, GBK against iconv started once per file; and
//                --report to an HTML page and a CSV table against --json;
//   overhead:    the time each empty file adds, and 10,000 small files against
//                grep with the minor page faults of each;
//   long line:   16, 33, 100 and 300 MB without a line break against the
//                same bytes with breaks, with no match and with one, time
//                and peak RSS.
//   own lists:   120,000, 200,000 and 1,000,000 own words that do not occur,
//                and 200,000 allowed phrases, on 4 MiB of reviews: the time
//                to load and compile them (a run on an empty file) and the
//                time of the check on top of that, and both again inside
//                the benchmark's own process, where the check's share is
//                not lost in the noise of starting one.
// Every command writes its standard output to a file: GNU grep stops at the
// first match when its output is /dev/null, which would time nothing.
// A command that fails is shown as failed, and the exit status is then 1.
//
// usage: verbalint-bench [--size MB] [--runs N] [--work DIR]
//                        [--long-mb MB[,MB...]] [--no-memory] [--own-lists-only] [--outputs-only]
#include "Checker.h"
#include "UserLists.h"
#include "WordList.h"

#include "Corpus.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <limits>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace {

constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

// One started process, or several started one after another and timed as one
// (iconv once per file).
struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    long minorFaults = 0;
    int status = 0;  // exit status, -1 when killed by a signal
};

struct Spawn {
    std::vector<std::string> argv;
    std::string dir;  // working folder of the child; empty keeps ours
};

// Starts s with standard output on outFd and waits for it. The caller starts
// the clock.
Run SpawnAndWait(const Spawn& s, int outFd)
{
    std::vector<char*> args;
    for (const auto& a : s.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (!s.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, s.dir.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot run " + s.argv[0] + ": " + std::strerror(rc));
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) != pid) {
        if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    Run r;
    r.maxRssKb = usage.ru_maxrss;
    r.minorFaults = usage.ru_minflt;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs the spawns one after another, standard output to outPath (emptied
// and its file system synced before the clock starts, so no run pays for the
// last one's output, nor waits behind its write-back).
Run RunAll(const std::vector<Spawn>& spawns, const std::string& outPath)
{
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + outPath + ": " + std::strerror(errno));
    ::syncfs(fd);
    Run total;
    const auto start = std::chrono::steady_clock::now();
    try {
        for (const auto& s : spawns) {
            const Run r = SpawnAndWait(s, fd);
            total.maxRssKb = std::max(total.maxRssKb, r.maxRssKb);
            total.minorFaults += r.minorFaults;
            if (r.status < 0 || r.status > total.status) total.status = r.status;
            if (total.status < 0) break;
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return total;
}

bool Found(const std::string& tool)
{
    const std::string cmd = "command -v " + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Absolute(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) throw std::runtime_error("cannot resolve " + path + ": " + std::strerror(errno));
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// What verbalint-scan --help says: options the binary does not know yet are
// reported as not available rather than timed as failures.
std::string HelpText(const std::string& scan, const std::string& work)
{
    const std::string out = work + "/help.txt";
    RunAll({{{scan, "--help"}, {}}}, out);
    return ReadWhole(out);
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

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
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

std::uint64_t FileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return static_cast<std::uint64_t>(st.st_size);
}

// Reads a file through a small buffer so that its pages are cached before
// the first timed run, without a warm-up run of a slow command.
void WarmCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<char> buf(64 << 10);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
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

// Small files are named by number so that 10,000 of them fit on one command
// line when the child runs inside their folder.
std::vector<std::string> NumberedNames(std::size_t count)
{
    std::vector<std::string> names;
    char name[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%05zu.txt", i);
        names.emplace_back(name);
    }
    return names;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The words of the built-in list, for ripgrep and grep and for picking text
// that holds none of them.
std::vector<std::string> Words()
{
    std::vector<std::string> words;
    for (const auto& e : verbalint::BuiltInEntries()) words.emplace_back(verbalint::WordOfEntry(e));
    return words;
}

// A fixed shuffle, the same on every machine: std::shuffle's order is the
// library's own choice.
void Shuffle(std::vector<std::string>& v)
{
    std::mt19937 random(20240611);
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[random() % i]);
}

double Median(std::vector<double> v)
{
    if (v.empty()) return kNotMeasured;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A command timed in turns with others.
struct Command {
    std::string label;
    std::vector<Spawn> spawns;
    std::vector<int> okStatus = {0, 1};
    std::string unavailable;  // why it is not timed, when it is not

    std::vector<double> times;
    std::vector<double> faults;
    long rssKb = 0;
    std::string failure;

    bool measured() const { return unavailable.empty() && failure.empty() && !times.empty(); }
    double seconds() const { return measured() ? Median(times) : kNotMeasured; }
    double minorFaults() const { return measured() ? Median(faults) : kNotMeasured; }
};

Command Single(std::string label, std::vector<std::string> argv, std::string dir = {})
{
    Command c;
    c.label = std::move(label);
    c.spawns.push_back({std::move(argv), std::move(dir)});
    return c;
}

// A section stops taking turns once another round would take it past this,
// after at least one timed round, so that a slow case cannot stretch the
// whole run to an hour.
constexpr double kSectionBudgetSeconds = 60;

// Runs the commands in turns, up to runs times each, after one untimed round
// that fills the page cache (unless warmUp is false). A command that fails is
// reported as failed and not run again.
void Race(std::vector<Command>& commands, int runs, const std::string& outPath, bool warmUp = true)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = warmUp ? 0 : 1; round <= runs; ++round) {
        const auto roundStart = std::chrono::steady_clock::now();
        for (auto& c : commands) {
            if (!c.unavailable.empty() || !c.failure.empty()) continue;
            try {
                const Run r = RunAll(c.spawns, outPath);
                if (std::find(c.okStatus.begin(), c.okStatus.end(), r.status) == c.okStatus.end()) {
                    c.failure = r.status < 0 ? "killed by a signal" : "exit status " + std::to_string(r.status);
                    continue;
                }
                if (round > 0) {
                    c.times.push_back(r.seconds);
                    c.faults.push_back(static_cast<double>(r.minorFaults));
                    c.rssKb = std::max(c.rssKb, r.maxRssKb);
                }
            } catch (const std::exception& e) {
                c.failure = e.what();
            }
        }
        if (round == 0) continue;
        const auto now = std::chrono::steady_clock::now();
        const double spent = std::chrono::duration<double>(now - start).count();
        const double last = std::chrono::duration<double>(now - roundStart).count();
        if (spent + last > kSectionBudgetSeconds) break;
    }
}

// Peak RSS as the system reports it for a started command includes what the
// starting process had in memory, so each table ends with 'true' to show
// that floor.
Command Floor()
{
    Command c;
    c.label = "true (the floor of the peak RSS column)";
    c.spawns.push_back({{"true"}, {}});
    return c;
}

// Returns false when a command failed.
bool PrintTable(const std::vector<Command>& commands)
{
    bool ok = true;
    std::printf("  %-50s %4s %9s %12s %13s\n", "command", "runs", "seconds", "peak RSS", "minor faults");
    for (const auto& c : commands) {
        if (!c.unavailable.empty()) {
            std::printf("  %-50s %s\n", c.label.c_str(), c.unavailable.c_str());
        } else if (!c.failure.empty()) {
            std::printf("  %-50s FAILED: %s\n", c.label.c_str(), c.failure.c_str());
            ok = false;
        } else if (c.measured()) {
            std::printf("  %-50s %4zu %9.3f %8.1f MiB %13.0f\n", c.label.c_str(), c.times.size(), c.seconds(),
                        static_cast<double>(c.rssKb) / 1024.0, c.minorFaults());
        }
    }
    return ok;
}

// A figure with its target, for the closing table.
struct Check {
    std::string figure;
    double value;
    double target;
    const char* unit;  // "x" for ratios, " MiB" for memory
};

double Ratio(const Command& a, const Command& b)
{
    const double d = b.seconds();
    return d > 0 ? a.seconds() / d : kNotMeasured;
}

void PrintChecks(const std::vector<Check>& checks)
{
    std::printf("\nTargets\n");
    std::printf("  %-58s %10s %12s  %s\n", "figure", "measured", "target", "met");
    for (const auto& c : checks) {
        char value[32];
        char target[32];
        if (std::isnan(c.value)) {
            std::snprintf(value, sizeof value, "n/a");
        } else {
            std::snprintf(value, sizeof value, "%.3f%s", c.value, c.unit);
        }
        std::snprintf(target, sizeof target, "<= %.2f%s", c.target, c.unit);
        const char* met = std::isnan(c.value) ? "not measured" : c.value <= c.target ? "yes" : "NO";
        std::printf("  %-58s %10s %12s  %s\n", c.figure.c_str(), value, target, met);
    }
}

// Whether two files hold the same bytes, read a little at a time: reading
// them whole would raise the peak RSS that every command started later
// reports.
bool SameBytes(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    std::vector<char> bx(1 << 16);
    std::vector<char> by(1 << 16);
    while (x && y) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
    }
    return !x && !y;
}

// The processors this process may run on, in order.
std::vector<int> OurCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (CPU_ISSET(i, &set)) cpus.push_back(i);
        }
    }
    return cpus;
}

std::string CpuList(const std::vector<int>& cpus)
{
    std::string list;
    for (const int c : cpus) {
        if (!list.empty()) list += ',';
        list += std::to_string(c);
    }
    return list;
}

// The big files pinned to one processor, to two and to all of them
// (taskset), verbalint-scan side by side with Hyperscan's literal engines
// doing the same check (verbalint-hs-scan, whose output must be the same
// bytes), ripgrep, and iconv only decoding the GBK file. The one and two
// are the last processors this process may use.
bool PinnedSection(const std::string& scan, const std::string& work, const std::string& u8, const std::string& gbk,
                   const std::string& words, bool haveRg, bool haveIconv, int runs, const std::string& out,
                   std::vector<Check>& checks, const std::string& bigMb)
{
    bool ok = true;
    const std::vector<int> all = OurCpus();
#if defined(VERBALINT_HS_BINARY)
    const std::string hs = VERBALINT_HS_BINARY;
    const std::string entries = work + "/entries.txt";
    RunAll({{{scan, "--list"}, {}}}, entries);
    // Both outputs once, compared byte for byte.
    const std::string scanOut = work + "/pinned-scan.txt";
    const std::string hsOut = work + "/pinned-hs.txt";
    RunAll({{{scan, "--encoding", "UTF-8", u8}, {}}}, scanOut);
    RunAll({{{hs, entries, u8}, {}}}, hsOut);
    const bool same = SameBytes(scanOut, hsOut);
    std::printf("\nverbalint-hs-scan's output and verbalint-scan's: %s\n", same ? "the same bytes" : "DIFFERENT");
    ok &= same;
#else
    std::printf("\nverbalint-hs-scan was not built (no libhyperscan-dev): its rows are left out\n");
#endif
    struct Pin {
        std::string name;
        std::vector<int> cpus;
    };
    std::vector<Pin> pins;
    if (all.size() >= 1) pins.push_back({"1 CPU", {all.end() - 1, all.end()}});
    if (all.size() >= 2) pins.push_back({"2 CPUs", {all.end() - 2, all.end()}});
    if (all.size() > 2) pins.push_back({"all " + std::to_string(all.size()) + " CPUs", all});
    struct Row {
        std::string pin;
        double scanHs, scanRg, gbkIconv;
    };
    std::vector<Row> rows;
    for (const Pin& pin : pins) {
        const std::vector<std::string> taskset = {"taskset", "-c", CpuList(pin.cpus)};
        const auto pinned = [&](std::string label, std::vector<std::string> argv) {
            std::vector<std::string> full = taskset;
            full.insert(full.end(), argv.begin(), argv.end());
            return Single(std::move(label), std::move(full));
        };
        const auto needs = [](Command c, bool present, const char* tool) {
            if (!present) c.unavailable = std::string(tool) + " not found";
            return c;
        };
        std::vector<Command> commands = {
            pinned("verbalint-scan --encoding UTF-8 FILE", {scan, "--encoding", "UTF-8", u8}),
#if defined(VERBALINT_HS_BINARY)
            pinned("verbalint-hs-scan ENTRIES FILE", {hs, entries, u8}),
#else
            needs(Single("verbalint-hs-scan ENTRIES FILE", {}), false, "verbalint-hs-scan"),
#endif
            needs(pinned("rg -F -f WORDS FILE", {"rg", "-F", "-f", words, u8}), haveRg, "rg"),
            pinned("verbalint-scan --encoding GBK FILE", {scan, "--encoding", "GBK", gbk}),
            needs(pinned("iconv -f GBK -t UTF-8 FILE", {"iconv", "-f", "GBK", "-t", "UTF-8", gbk}), haveIconv,
                  "iconv"),
        };
        Race(commands, runs, out);
        std::printf("\nBig files pinned to %s (%s)\n", pin.name.c_str(), CpuList(pin.cpus).c_str());
        ok &= PrintTable(commands);
        rows.push_back({pin.name, Ratio(commands[0], commands[1]), Ratio(commands[0], commands[2]),
                        Ratio(commands[3], commands[4])});
        std::fflush(stdout);
    }
    std::printf("\nSide by side                 %-16s %-16s %-16s\n", "UTF-8 / hs-scan", "UTF-8 / ripgrep",
                "GBK / iconv");
    for (const Row& r : rows) {
        std::printf("  %-26s %-16.3f %-16.3f %-16.3f\n", r.pin.c_str(), r.scanHs, r.scanRg, r.gbkIconv);
    }
    for (const Row& r : rows) {
        if (r.pin == "1 CPU") {
            checks.push_back({"UTF-8 " + bigMb + ", 1 CPU: verbalint-scan / Hyperscan", r.scanHs, 1.50, "x"});
        } else if (r.pin == "2 CPUs") {
            checks.push_back({"UTF-8 " + bigMb + ", 2 CPUs: verbalint-scan / Hyperscan", r.scanHs, 1.00, "x"});
            checks.push_back({"UTF-8 " + bigMb + ", 2 CPUs: verbalint-scan / ripgrep", r.scanRg, 0.25, "x"});
            checks.push_back({"GBK " + bigMb + ", 2 CPUs: verbalint-scan / iconv", r.gbkIconv, 0.35, "x"});
        }
    }
    return ok;
}

// Every output of the big UTF-8 file pinned to one processor, to two and to
// all: --json, --explain and both reports (written to a file in the work
// folder) against the plain output on the same processors.
bool OutputsSection(const std::string& scan, const std::string& work, const std::string& u8, int runs,
                    const std::string& out, const std::string& help, std::vector<Check>& checks,
                    const std::string& bigMb)
{
    bool ok = true;
    const auto option = [&](Command c, const char* name) {
        if (help.find(name) == std::string::npos) c.unavailable = "not available (no " + std::string(name) + ")";
        return c;
    };
    const std::vector<int> all = OurCpus();
    std::vector<std::pair<std::string, std::vector<int>>> pins;
    if (all.size() >= 1) pins.push_back({"1 CPU", {all.end() - 1, all.end()}});
    if (all.size() >= 2) pins.push_back({"2 CPUs", {all.end() - 2, all.end()}});
    if (all.size() > 2) pins.push_back({"all " + std::to_string(all.size()) + " CPUs", all});
    for (const auto& [name, cpus] : pins) {
        const auto pinned = [&, cpus = cpus](std::string label, std::vector<std::string> argv) {
            std::vector<std::string> full = {"taskset", "-c", CpuList(cpus), scan, "--encoding", "UTF-8"};
            full.insert(full.end(), argv.begin(), argv.end());
            full.push_back(u8);
            return Single(std::move(label), std::move(full));
        };
        std::vector<Command> commands = {
            pinned("verbalint-scan FILE", {}),
            option(pinned("verbalint-scan --json FILE", {"--json"}), "--json"),
            option(pinned("verbalint-scan --explain FILE", {"--explain"}), "--explain"),
            option(pinned("verbalint-scan --report R.html FILE", {"--report", work + "/outputs-report.html"}), "--report"),
            option(pinned("verbalint-scan --report R.csv FILE", {"--report", work + "/outputs-report.csv"}), "--report"),
        };
        Race(commands, runs, out);
        std::printf("\nOutputs of the UTF-8 %s file pinned to %s (%s), against the plain output\n", bigMb.c_str(),
                    name.c_str(), CpuList(cpus).c_str());
        ok &= PrintTable(commands);
        const std::string at = "UTF-8 " + bigMb + ", " + name + ": ";
        checks.push_back({at + "--json / plain output", Ratio(commands[1], commands[0]), 1.20, "x"});
        checks.push_back({at + "--explain / plain output", Ratio(commands[2], commands[0]), 1.20, "x"});
        checks.push_back({at + "--report .html / plain output", Ratio(commands[3], commands[0]), 1.50, "x"});
        checks.push_back({at + "--report .csv / plain output", Ratio(commands[4], commands[0]), 1.50, "x"});
        std::fflush(stdout);
    }
    return ok;
}

constexpr std::size_t kSmallLines = 20;
constexpr std::size_t kSmallFiles = 2000;
constexpr std::size_t kManyFiles = 10000;
// Reviews longer than this are left out of the small files, which keeps them
// near 2 KB: the hotel reviews run to several KB.
constexpr std::size_t kSmallLineMax = 400;

// A folder of kSmallFiles of the small files, linked (or copied) from the
// UTF-8 ones: a shop's listings as an agency gets them.
std::string MakeSmallFolder(const std::string& work, const std::vector<std::string>& names)
{
    const std::string folder = work + "/folder-" + std::to_string(kSmallFiles);
    ::mkdir(folder.c_str(), 0755);
    for (std::size_t i = 0; i < kSmallFiles && i < names.size(); ++i) {
        const std::string from = work + "/small-utf8/" + names[i];
        const std::string to = folder + "/" + names[i];
        if (Exists(to, FileSize(from))) continue;
        ::unlink(to.c_str());
        if (::link(from.c_str(), to.c_str()) != 0) WriteFile(to, ReadWhole(from));
    }
    return folder;
}

// The folder named as one argument, on 2, 4, 8 and all processors (the last
// ones this process may use), against ripgrep searching the same folder for
// the same words: more processors must never make it slower.
bool FoldersSection(const std::string& scan, const std::string& folder, const std::string& words, bool haveRg,
                    int runs, const std::string& out, std::vector<Check>& checks)
{
    bool ok = true;
    const std::vector<int> all = OurCpus();
    std::vector<std::pair<std::string, std::vector<int>>> pins;
    for (const std::size_t n : {2, 4, 8}) {
        if (n < all.size()) pins.push_back({std::to_string(n) + " CPUs", {all.end() - static_cast<std::ptrdiff_t>(n), all.end()}});
    }
    pins.push_back({"all " + std::to_string(all.size()) + " CPUs", all});
    for (const std::string& n : {folder}) WarmCache(n);
    std::vector<double> ours;
    for (const auto& [name, cpus] : pins) {
        const std::vector<std::string> taskset = {"taskset", "-c", CpuList(cpus)};
        const auto pinned = [&](std::vector<std::string> argv) {
            argv.insert(argv.begin(), taskset.begin(), taskset.end());
            return argv;
        };
        std::vector<Command> commands = {
            Single("verbalint-scan --encoding UTF-8 FOLDER", pinned({scan, "--encoding", "UTF-8", folder})),
            Single("rg -F -f WORDS FOLDER", pinned({"rg", "-F", "-f", words, folder})),
        };
        if (!haveRg) commands[1].unavailable = "rg not found";
        Race(commands, runs, out);
        std::printf("\nA folder of %zu small files, pinned to %s (%s)\n", kSmallFiles, name.c_str(),
                    CpuList(cpus).c_str());
        ok &= PrintTable(commands);
        std::fflush(stdout);
        checks.push_back({"folder of " + std::to_string(kSmallFiles) + " files, " + name + ": verbalint-scan / ripgrep",
                          Ratio(commands[0], commands[1]), 0.70, "x"});
        ours.push_back(commands[0].seconds());
    }
    // All processors against four, where there are more than four.
    for (std::size_t i = 0; i + 1 < pins.size(); ++i) {
        if (pins[i].second.size() == 4 && ours[i] > 0 && ours.back() > 0) {
            checks.push_back({"folder of " + std::to_string(kSmallFiles) + " files: " + pins.back().first + " / 4 CPUs",
                              ours.back() / ours[i], 1.0, "x"});
        }
    }
    return ok;
}

// Makes the small files under work, unless a stamp says the same recipe
// already made them.
void MakeSmallFiles(const std::string& work, const std::vector<std::string>& names)
{
    const std::string stamp = work + "/small-files.stamp";
    const std::string recipe = "reviews <= " + std::to_string(kSmallLineMax) + " bytes, shuffled, " +
                               std::to_string(kSmallLines) + " lines a file, " + std::to_string(kManyFiles) +
                               " UTF-8, " + std::to_string(kSmallFiles) + " GBK, " + std::to_string(kManyFiles) +
                               " empty\n";
    if (ReadWhole(stamp) == recipe) return;
    InChild([&] {
        std::fprintf(stderr, "writing small files to %s ...\n", work.c_str());
        std::vector<std::string> pool;
        for (auto& r : bench::Reviews(VERBALINT_CORPUS_DIR, "\"\r")) {
            if (r.size() <= kSmallLineMax) pool.push_back(std::move(r));
        }
        Shuffle(pool);
        for (const char* dir : {"/small-utf8", "/small-gbk", "/empty"}) ::mkdir((work + dir).c_str(), 0755);
        std::size_t next = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string text;
            for (std::size_t j = 0; j < kSmallLines; ++j) text += pool[next++ % pool.size()] + "\n";
            WriteFile(work + "/small-utf8/" + names[i], text);
            if (i < kSmallFiles) WriteFile(work + "/small-gbk/" + names[i], ToGbk(text));
            WriteFile(work + "/empty/" + names[i], {});
        }
        WriteFile(stamp, recipe);
    });
}

// The long-line files: reviews that hold none of the words, joined by a blank
// into one line, and the same bytes with a line break in place of each blank;
// the "match" pair has one word put in before the review that crosses the
// middle.
struct LongFiles {
    std::string line, lineMatch, lines, linesMatch;
};

// The size is in decimal megabytes, so that a 300 MB line is 300,000,000
// bytes as its figures are quoted.
LongFiles MakeLongFiles(const std::string& work, std::size_t mb)
{
    const std::string base = work + "/long-" + std::to_string(mb) + "MB-";
    LongFiles f{base + "line.txt", base + "line-match.txt", base + "lines.txt", base + "lines-match.txt"};
    const std::size_t bytes = mb * 1000000;
    if (Exists(f.line, bytes) && Exists(f.lineMatch, bytes) && Exists(f.lines, bytes) && Exists(f.linesMatch, bytes)) {
        return f;
    }
    InChild([&] {
        std::fprintf(stderr, "writing %zu MB long-line files to %s ...\n", mb, work.c_str());
        const auto words = Words();
        std::vector<std::string> lowerWords;
        for (const auto& w : words) lowerWords.push_back(LowerAscii(w));
        std::vector<std::string> clean;
        for (auto& r : bench::Reviews(VERBALINT_CORPUS_DIR, "\"\r")) {
            const std::string lower = LowerAscii(r);
            const bool holdsWord = std::any_of(lowerWords.begin(), lowerWords.end(), [&](const std::string& w) {
                return !w.empty() && lower.find(w) != std::string::npos;
            });
            if (!holdsWord) clean.push_back(std::move(r));
        }
        if (clean.empty()) throw std::runtime_error("no review without a listed word");
        const auto write = [&](const std::string& path, char separator, bool match) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            bool placed = !match;
            std::size_t done = 0;
            for (std::size_t i = 0; done < bytes; i = (i + 1) % clean.size()) {
                if (done > 0) {
                    out.put(separator);
                    ++done;
                }
                if (!placed && done >= bytes / 2) {
                    out << words.front();
                    done += words.front().size();
                    placed = true;
                }
                out << clean[i];
                done += clean[i].size();
            }
            if (!out) throw std::runtime_error("cannot write " + path);
        };
        write(f.line, ' ', false);
        write(f.lineMatch, ' ', true);
        write(f.lines, '\n', false);
        write(f.linesMatch, '\n', true);
    });
    return f;
}

// Own lists: words made of two characters common in the reviews, so that
// their first two pass the first tests at many positions, and two from
// CJK Extension A, which the reviews never use, so that none occurs. A
// list file holds at most kOwnListLines lines, well under the size a list
// may have; a longer list is given as several files.
constexpr std::size_t kOwnListLines = 250000;
constexpr std::size_t kOwnTextBytes = std::size_t{4} << 20;

struct OwnLists {
    std::string text;                // kOwnTextBytes of reviews
    std::vector<std::string> files;  // the lists, each of kOwnListLines lines at most
};

// Writes count distinct words as lists named base-N.txt, as "word=category"
// lines or as phrases.
OwnLists MakeOwnLists(const std::string& work, const std::string& base, std::size_t count, bool entries,
                      std::uint32_t seed)
{
    OwnLists lists;
    lists.text = work + "/own-text.txt";
    for (std::size_t i = 0; i * kOwnListLines < count; ++i) {
        lists.files.push_back(work + "/" + base + "-" + std::to_string(i) + ".txt");
    }
    bool present = Exists(lists.text, kOwnTextBytes);
    for (const auto& f : lists.files) present = present && Exists(f, 1);
    if (present) return lists;
    InChild([&] {
        std::fprintf(stderr, "writing %zu %s to %s ...\n", count, entries ? "own words" : "allowed phrases",
                     work.c_str());
        // Whole reviews, repeated, up to kOwnTextBytes or just over.
        const std::vector<std::string> reviews = bench::Reviews(VERBALINT_CORPUS_DIR, "\"\r");
        std::string block;
        for (std::size_t i = 0; block.size() < kOwnTextBytes; i = (i + 1) % reviews.size()) block += reviews[i] + "\n";
        if (!Exists(lists.text, kOwnTextBytes)) WriteFile(lists.text, block);
        // The 2000 commonest characters of three bytes in the reviews.
        std::vector<std::pair<std::size_t, std::string>> counts(0x10000);
        for (std::size_t i = 0; i + 2 < block.size(); ++i) {
            const auto b = static_cast<unsigned char>(block[i]);
            if ((b & 0xF0) != 0xE0) continue;
            const unsigned cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(block[i + 1]) & 0x3Fu) << 6 |
                                (static_cast<unsigned char>(block[i + 2]) & 0x3Fu);
            if (cp < 0x4E00 || cp > 0x9FFF) continue;
            if (counts[cp].first++ == 0) counts[cp].second = block.substr(i, 3);
        }
        std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        counts.resize(2000);
        const auto rare = [](std::uint32_t n) {
            const std::uint32_t cp = 0x3400 + n % 0x19B6;  // U+3400 to U+4DB5
            std::string c;
            c += static_cast<char>(0xE0 | (cp >> 12));
            c += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            c += static_cast<char>(0x80 | (cp & 0x3F));
            return c;
        };
        std::mt19937 random(seed);
        std::vector<std::string> words;
        std::unordered_set<std::string> seen;
        words.reserve(count);
        while (words.size() < count) {
            std::string w = counts[random() % counts.size()].second + counts[random() % counts.size()].second +
                            rare(random()) + rare(random());
            if (seen.insert(w).second) words.push_back(std::move(w));
        }
        for (std::size_t f = 0; f < lists.files.size(); ++f) {
            std::string list;
            for (std::size_t i = f * kOwnListLines; i < std::min(count, (f + 1) * kOwnListLines); ++i) {
                list += words[i];
                list += entries ? "=自有词\n" : "\n";
            }
            WriteFile(lists.files[f], list);
        }
    });
    return lists;
}

// The same inside this process, where the check's share is not lost in the
// noise of starting a process: the best of runs of reading the lists and
// compiling the check, and of checking the text with it. Seconds.
struct InProcess {
    double load = kNotMeasured;
    double check = kNotMeasured;
};

InProcess TimeInProcess(const std::vector<std::string>& files, bool entries, const std::string& textPath, int runs)
{
    std::vector<std::string> lists;
    for (const auto& f : files) lists.push_back(ReadWhole(f));
    const std::string text = ReadWhole(textPath);
    InProcess best{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        verbalint::ListSetup setup(!entries);
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (entries) {
                setup.AddWords(lists[i], files[i]);
            } else {
                setup.AddAllowed(lists[i], files[i]);
            }
        }
        verbalint::Checker checker(setup.Setup("UTF-8"));
        const auto built = std::chrono::steady_clock::now();
        std::size_t results = 0;
        checker.CheckBytes(text, "text", [&results](const verbalint::ScanResult&) { ++results; });
        const auto done = std::chrono::steady_clock::now();
        best.load = std::min(best.load, std::chrono::duration<double>(built - start).count());
        best.check = std::min(best.check, std::chrono::duration<double>(done - built).count());
    }
    return best;
}

// The own lists' section: returns false when a command failed.
bool OwnListsSection(const std::string& scan, const std::string& work, int runs, const std::string& out,
                     std::vector<Check>& checks)
{
    const std::string empty = work + "/own-empty.txt";
    WriteFile(empty, {});
    const std::size_t counts[] = {120000, 200000, 1000000};
    std::vector<Command> own;
    std::string text;
    for (const std::size_t n : counts) {
        const OwnLists lists =
            MakeOwnLists(work, "own-words-" + std::to_string(n), n, true, static_cast<std::uint32_t>(n));
        text = lists.text;
        std::vector<std::string> argv = {scan, "--encoding", "UTF-8", "--no-builtin"};
        for (const auto& f : lists.files) {
            argv.push_back("--words");
            argv.push_back(f);
        }
        const std::string label = std::to_string(n) + " own words";
        std::vector<std::string> onEmpty = argv;
        onEmpty.push_back(empty);
        argv.push_back(lists.text);
        own.push_back(Single(label + ", empty file", onEmpty));
        own.push_back(Single(label + ", 4 MiB", argv));
        // No own word occurs: any result is a failure.
        own[own.size() - 1].okStatus = own[own.size() - 2].okStatus = {0};
    }
    {
        const OwnLists lists = MakeOwnLists(work, "own-allowed-200000", 200000, false, 7);
        std::vector<std::string> argv = {scan, "--encoding", "UTF-8"};
        for (const auto& f : lists.files) {
            argv.push_back("--allow");
            argv.push_back(f);
        }
        std::vector<std::string> onEmpty = argv;
        onEmpty.push_back(empty);
        argv.push_back(lists.text);
        own.push_back(Single("200000 allowed phrases, empty file", onEmpty));
        own.push_back(Single("200000 allowed phrases, 4 MiB", argv));
    }
    own.push_back(Single("built-in list only, 4 MiB", {scan, "--encoding", "UTF-8", text}));
    own.push_back(Floor());
    WarmCache(text);
    Race(own, runs, out);
    std::printf("\nOwn lists on %.1f MB of reviews (none of the own words occurs)\n",
                static_cast<double>(FileSize(text)) / 1e6);
    const bool ok = PrintTable(own);
    const double mb = static_cast<double>(FileSize(text)) / 1e6;
    std::fflush(stdout);
    // In this process, each list's load and check, in a child so that the
    // lists' memory never raises the peak RSS of the commands timed later.
    const std::string figures = work + "/own-in-process.txt";
    InChild([&] {
        std::string lines;
        for (std::size_t i = 0; i < 4; ++i) {
            const bool entries = i < 3;
            const std::size_t n = entries ? counts[i] : 200000;
            const OwnLists lists = entries ? MakeOwnLists(work, "own-words-" + std::to_string(n), n, true,
                                                          static_cast<std::uint32_t>(n))
                                           : MakeOwnLists(work, "own-allowed-200000", n, false, 7);
            const InProcess t = TimeInProcess(lists.files, entries, lists.text, std::min(runs, 5));
            lines += std::to_string(t.load) + " " + std::to_string(t.check) + "\n";
        }
        WriteFile(figures, lines);
    });
    std::vector<InProcess> in(4);
    {
        std::ifstream f(figures);
        for (auto& t : in) f >> t.load >> t.check;
    }
    std::printf("  in one process, the best of %d runs:\n", std::min(runs, 5));
    const char* names[] = {"120000 own words", "200000 own words", "1000000 own words", "200000 allowed phrases"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t n = i < 3 ? counts[i] : 200000;
        std::printf("    %-24s load and compile %.3f s (%.2f us a line), check %.3f s (%.2f ms a MB)\n", names[i],
                    in[i].load, in[i].load / static_cast<double>(n) * 1e6, in[i].check, in[i].check / mb * 1e3);
    }
    std::fflush(stdout);
    // The longer lists against 120,000 words: loading and the check keep
    // their cost a word, within what a shared machine's noise allows.
    const auto perWord = [&](double seconds, std::size_t i) { return seconds / static_cast<double>(counts[i]); };
    for (std::size_t i = 1; i < 3; ++i) {
        const std::string n = std::to_string(counts[i]);
        checks.push_back({n + " own words: load time a word / 120000's",
                          perWord(in[i].load, i) / perWord(in[0].load, 0), 2.0, "x"});
        checks.push_back({n + " own words: check time a word / 120000's",
                          perWord(in[i].check, i) / perWord(in[0].check, 0), 2.0, "x"});
    }
    return ok;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: verbalint-bench [--size MB] [--runs N] [--work DIR] [--long-mb MB[,MB...]] [--no-memory]\n"
                 "                       [--own-lists-only] [--outputs-only] [--pinned-only] [--folders-only]\n"
                 "                       [--scan PROGRAM]\n"
                 "  --size MB     size of the big UTF-8 file (default 100)\n"
                 "  --runs N      timed runs of each command (default 7; at most 3 for iconv once per\n"
                 "                file, at most 5 for the long line)\n"
                 "  --work DIR    folder for the generated files, kept between runs (default bench-data)\n"
                 "  --long-mb MB[,MB...]\n"
                 "                sizes of the single long line (default 16,33,100,300; 0 leaves it out)\n"
                 "  --no-memory   leave out the peak RSS run on a 1 GiB file\n"
                 "  --own-lists-only\n"
                 "                time only the own words and allowed phrases\n"
                 "  --outputs-only\n"
                 "                time only --json, --explain and the reports against the plain output\n"
                 "  --pinned-only time only the big files pinned to one, two and all processors\n"
                 "  --folders-only\n"
                 "                time only the folder of small files on 2, 4, 8 and all processors\n"
                 "  --scan PROGRAM\n"
                 "                time this verbalint-scan instead of the one built with the benchmark\n");
}

std::size_t ParseCount(const std::string& option, const char* text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v > (1ULL << 20)) {
        throw std::invalid_argument(option + " needs a whole number, not '" + text + "'");
    }
    return static_cast<std::size_t>(v);
}

// A comma-separated list of sizes; 0 alone gives none.
std::vector<std::size_t> ParseSizes(const std::string& option, const std::string& text)
{
    std::vector<std::size_t> sizes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string one = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t mb = ParseCount(option, one.c_str());
        if (mb != 0) sizes.push_back(mb);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return sizes;
}

int Main(int argc, char** argv)
{
    std::size_t sizeMb = 100;
    int runs = 7;
    std::string work = "bench-data";
    std::vector<std::size_t> longMbs = {16, 33, 100, 300};
    bool memory = true;
    bool ownOnly = false;
    bool outputsOnly = false;
    bool pinnedOnly = false;
    bool foldersOnly = false;
    std::string scan = VERBALINT_SCAN_BINARY;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            sizeMb = std::max<std::size_t>(1, ParseCount(a, argv[++i]));
        } else if (a == "--runs" && i + 1 < argc) {
            runs = static_cast<int>(std::clamp<std::size_t>(ParseCount(a, argv[++i]), 1, 1000));
        } else if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--long-mb" && i + 1 < argc) {
            longMbs = ParseSizes(a, argv[++i]);
        } else if (a == "--no-memory") {
            memory = false;
        } else if (a == "--outputs-only") {
            outputsOnly = true;
        } else if (a == "--own-lists-only") {
            ownOnly = true;
        } else if (a == "--pinned-only") {
            pinnedOnly = true;
        } else if (a == "--folders-only") {
            foldersOnly = true;
        } else if (a == "--scan" && i + 1 < argc) {
            scan = Absolute(argv[++i]);
        } else {
            Usage();
            return 2;
        }
    }
    if (::mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make " + work + ": " + std::strerror(errno));
    }
    work = Absolute(work);
    const std::string out = work + "/output.txt";
    std::vector<Check> checks;
    std::vector<Check> longChecks;
    bool allRan = true;
    if (ownOnly) {
        allRan &= OwnListsSection(scan, work, runs, out, checks);
        PrintChecks(checks);
        return allRan ? 0 : 1;
    }

    // The inputs: real reviews repeated to the size asked for.
    const std::size_t bytes = sizeMb << 20;
    const std::string u8 = work + "/reviews-utf8.txt";
    const std::string gbk = work + "/reviews-gbk.txt";
    const std::string words = work + "/words.txt";
    if (!Exists(u8, bytes) || !Exists(gbk, bytes * 6 / 10)) {
        InChild([&] {
            std::string block;
            for (const auto& r : bench::Reviews(VERBALINT_CORPUS_DIR, "\"\r")) block += r + "\n";
            std::fprintf(stderr, "writing %zu MB test files to %s ...\n", sizeMb, work.c_str());
            WriteRepeated(u8, block, bytes);
            const std::string gbkBlock = ToGbk(block);
            WriteRepeated(gbk, gbkBlock, bytes * gbkBlock.size() / block.size());
        });
    }
    {
        std::string list;
        for (const auto& w : Words()) list += w + "\n";
        WriteFile(words, list);
    }
    if (outputsOnly) {
        allRan &= OutputsSection(scan, work, u8, runs, out, HelpText(scan, work), checks, std::to_string(sizeMb) + " MB");
        PrintChecks(checks);
        return allRan ? 0 : 1;
    }
    const auto names = NumberedNames(kManyFiles);
    MakeSmallFiles(work, names);

    const bool haveRg = Found("rg");
    const bool haveGrep = Found("grep");
    const bool haveIconv = Found("iconv");
    const auto needs = [](Command c, bool present, const char* tool) {
        if (!present) c.unavailable = std::string(tool) + " not found";
        return c;
    };
    const std::string help = HelpText(scan, work);
    const auto option = [&](Command c, const char* name) {
        if (help.find(name) == std::string::npos) c.unavailable = "not available (no " + std::string(name) + ")";
        return c;
    };

    const std::string smallFolder = MakeSmallFolder(work, names);
    if (foldersOnly) {
        allRan &= FoldersSection(scan, smallFolder, words, haveRg, runs, out, checks);
        PrintChecks(checks);
        return allRan ? 0 : 1;
    }

    if (pinnedOnly) {
        allRan &= PinnedSection(scan, work, u8, gbk, words, haveRg, haveIconv, runs, out, checks,
                                std::to_string(sizeMb) + " MB");
        PrintChecks(checks);
        return allRan ? 0 : 1;
    }

    const OwnLists own100k = MakeOwnLists(work, "own-words-100000", 100000, true, 100000);
    // Big files.
    std::vector<Command> big = {
        Single("verbalint-scan --encoding UTF-8 FILE", {scan, "--encoding", "UTF-8", u8}),
        needs(Single("rg -F -f WORDS FILE", {"rg", "-F", "-f", words, u8}), haveRg, "rg"),
        Single("verbalint-scan --encoding GBK FILE", {scan, "--encoding", "GBK", gbk}),
        needs(Single("iconv -f GBK -t UTF-8 FILE", {"iconv", "-f", "GBK", "-t", "UTF-8", gbk}), haveIconv, "iconv"),
        option(Single("verbalint-scan --encoding UTF-8 -n FILE", {scan, "--encoding", "UTF-8", "-n", u8}),
               "--line-number"),
        option(Single("verbalint-scan --encoding UTF-8 --json FILE", {scan, "--encoding", "UTF-8", "--json", u8}),
               "--json"),
        option(Single("verbalint-scan --encoding UTF-8 --explain FILE",
                      {scan, "--encoding", "UTF-8", "--explain", u8}),
               "--explain"),
        option(Single("verbalint-scan --encoding UTF-8 --variants FILE",
                      {scan, "--encoding", "UTF-8", "--variants", u8}),
               "--variants"),
        option(Single("verbalint-scan --encoding GBK --variants FILE", {scan, "--encoding", "GBK", "--variants", gbk}),
               "--variants"),
        // Without --encoding each file's encoding is told from its bytes.
        Single("verbalint-scan FILE", {scan, u8}),
        option(Single("verbalint-scan --encoding UTF-8 --supplement --platform xiaohongshu FILE",
                      {scan, "--encoding", "UTF-8", "--supplement", "--platform", "xiaohongshu", u8}),
               "--supplement"),
        // 100,000 own words that do not occur, with the built-in list.
        Single("verbalint-scan --encoding UTF-8 --words OWN100000 FILE",
               {scan, "--encoding", "UTF-8", "--words", own100k.files.front(), u8}),
        Floor(),
    };
    Race(big, runs, out);
    std::printf("Commands take turns; seconds are the median of the timed runs, output goes to a file.\n\n");
    std::printf("Big files: UTF-8 %.1f MB, GBK %.1f MB\n", static_cast<double>(FileSize(u8)) / 1e6,
                static_cast<double>(FileSize(gbk)) / 1e6);
    allRan &= PrintTable(big);
    std::fflush(stdout);
    const std::string bigMb = std::to_string(sizeMb) + " MB";
    checks.push_back({"UTF-8 " + bigMb + ": verbalint-scan / ripgrep", Ratio(big[0], big[1]), 0.30, "x"});
    checks.push_back({"GBK " + bigMb + ": verbalint-scan / iconv", Ratio(big[2], big[3]), 0.40, "x"});
    checks.push_back({"UTF-8 " + bigMb + ": -n / plain output", Ratio(big[4], big[0]), 1.50, "x"});
    // --json and --explain carry the advice and the hints of every result.
    checks.push_back({"UTF-8 " + bigMb + ": --json / plain output", Ratio(big[5], big[0]), 1.30, "x"});
    checks.push_back({"UTF-8 " + bigMb + ": --explain / plain output", Ratio(big[6], big[0]), 1.30, "x"});
    // Variant matching against the plain search of the same file.
    checks.push_back({"UTF-8 " + bigMb + ": --variants / plain search", Ratio(big[7], big[0]), 1.50, "x"});
    checks.push_back({"GBK " + bigMb + ": --variants / plain search", Ratio(big[8], big[2]), 1.50, "x"});
    checks.push_back({"UTF-8 " + bigMb + ": encoding told / given", Ratio(big[9], big[0]), 1.10, "x"});
    // The supplement and every platform list on top of the built-in list.
    checks.push_back({"UTF-8 " + bigMb + ": --supplement --platform / plain", Ratio(big[10], big[0]), 1.30, "x"});
    checks.push_back({"UTF-8 " + bigMb + ": 100,000 own words, seconds", big[11].seconds(), 0.70, " s"});
    allRan &= PinnedSection(scan, work, u8, gbk, words, haveRg, haveIconv, runs, out, checks, bigMb);
    allRan &= OutputsSection(scan, work, u8, runs, out, help, checks, bigMb);

    // Several large files on one command line against the same files one
    // command at a time: the parallel run must not be the slower.
    {
        constexpr int kLarge = 4;
        Command together = Single("verbalint-scan --encoding UTF-8 FILE x " + std::to_string(kLarge),
                                  {scan, "--encoding", "UTF-8"});
        Command oneByOne;
        oneByOne.label = std::to_string(kLarge) + " x verbalint-scan --encoding UTF-8 FILE";
        for (int i = 0; i < kLarge; ++i) {
            together.spawns[0].argv.push_back(u8);
            oneByOne.spawns.push_back({{scan, "--encoding", "UTF-8", u8}, {}});
        }
        std::vector<Command> several = {together, oneByOne, Floor()};
        Race(several, runs, out, false);
        std::printf("\nSeveral large files: the same %.1f MB file %d times\n", static_cast<double>(FileSize(u8)) / 1e6,
                    kLarge);
        allRan &= PrintTable(several);
        std::printf("  on one command line / one by one = %.3fx\n", Ratio(several[0], several[1]));
        std::fflush(stdout);
    }

    // Peak RSS is measured before the benchmark's own lists of 10,000 file
    // names raise the floor that every started command reports.
    if (memory) {
        const std::string huge = work + "/reviews-utf8-1g.txt";
        if (!Exists(huge, std::size_t{1} << 30)) {
            InChild([&] {
                const std::string block = ReadWhole(u8);
                WriteRepeated(huge, block, std::size_t{1} << 30);
            });
        }
        WarmCache(huge);
        std::vector<Command> mem = {
            Single("verbalint-scan --encoding UTF-8, 1 GiB", {scan, "--encoding", "UTF-8", huge}),
            Floor(),
        };
        Race(mem, 1, out, false);
        std::printf("\nPeak RSS on %.2f GiB\n",
                    static_cast<double>(FileSize(huge)) / static_cast<double>(1 << 30));
        allRan &= PrintTable(mem);
        checks.push_back({"UTF-8 1 GiB: peak RSS",
                          mem[0].measured() ? static_cast<double>(mem[0].rssKb) / 1024.0 : kNotMeasured, 32.0,
                          " MiB"});
    }

    allRan &= FoldersSection(scan, smallFolder, words, haveRg, runs, out, checks);

    // Listing-sized files, all named on one command line; iconv decodes one
    // file per process, as a script converting files one by one does.
    const std::string smallU8 = work + "/small-utf8";
    const std::string smallGbk = work + "/small-gbk";
    const std::vector<std::string> few(names.begin(), names.begin() + kSmallFiles);
    const auto withFiles = [](std::vector<std::string> argv, const std::vector<std::string>& files) {
        argv.insert(argv.end(), files.begin(), files.end());
        return argv;
    };
    Command iconvEach;
    iconvEach.label = "iconv -f GBK -t UTF-8 FILE, once per file";
    for (const auto& n : few) iconvEach.spawns.push_back({{"iconv", "-f", "GBK", "-t", "UTF-8", n}, smallGbk});
    std::vector<Command> small = {
        Single("verbalint-scan --encoding UTF-8 FILES...", withFiles({scan, "--encoding", "UTF-8"}, few), smallU8),
        needs(Single("rg -F -f WORDS FILES...", withFiles({"rg", "-F", "-f", words}, few), smallU8), haveRg, "rg"),
        Single("verbalint-scan --encoding GBK FILES...", withFiles({scan, "--encoding", "GBK"}, few), smallGbk),
        needs(Single("iconv -f GBK -t UTF-8 FILES... (one process)",
                     withFiles({"iconv", "-f", "GBK", "-t", "UTF-8"}, few), smallGbk),
              haveIconv, "iconv"),
        Floor(),
    };
    for (const auto& n : few) {
        WarmCache(smallU8 + "/" + n);
        WarmCache(smallGbk + "/" + n);
    }
    Race(small, runs, out, false);
    // Thousands of processes take far longer than the rest and vary little
    // in relation to them, so they run in turns only with the floor.
    std::vector<Command> each = {needs(iconvEach, haveIconv, "iconv"), Floor()};
    Race(each, std::min(runs, 3), out, false);
    small.insert(small.end() - 1, each.front());
    std::printf("\n%zu small files of %zu lines (%.1f KB each on average in UTF-8), named on one command line\n",
                kSmallFiles, kSmallLines, [&] {
                    std::uint64_t total = 0;
                    for (const auto& n : few) total += FileSize(smallU8 + "/" + n);
                    return static_cast<double>(total) / static_cast<double>(few.size()) / 1e3;
                }());
    allRan &= PrintTable(small);
    std::fflush(stdout);
    checks.push_back({std::to_string(kSmallFiles) + " small files, UTF-8: verbalint-scan / ripgrep",
                      Ratio(small[0], small[1]), 1.0, "x"});
    checks.push_back({std::to_string(kSmallFiles) + " small files, GBK: verbalint-scan / iconv per file",
                      Ratio(small[2], small[4]), 1.0, "x"});

    // Reports of the same files against --json, which carries the same
    // advice and hints; the report goes to a file in the work folder.
    {
        std::vector<Command> reports = {
            option(Single("verbalint-scan --json FILES...",
                          withFiles({scan, "--encoding", "UTF-8", "--json"}, few), smallU8),
                   "--json"),
            option(Single("verbalint-scan --report R.html FILES...",
                          withFiles({scan, "--encoding", "UTF-8", "--report", work + "/report.html"}, few), smallU8),
                   "--report"),
            option(Single("verbalint-scan --report R.csv FILES...",
                          withFiles({scan, "--encoding", "UTF-8", "--report", work + "/report.csv"}, few), smallU8),
                   "--report"),
            Floor(),
        };
        Race(reports, runs, out, false);
        std::printf("\nReports of the %zu small files, against --json\n", kSmallFiles);
        allRan &= PrintTable(reports);
        std::fflush(stdout);
        checks.push_back({std::to_string(kSmallFiles) + " small files: --report .html / --json",
                          Ratio(reports[1], reports[0]), 2.0, "x"});
        checks.push_back({std::to_string(kSmallFiles) + " small files: --report .csv / --json",
                          Ratio(reports[2], reports[0]), 2.0, "x"});
    }

    // What each file costs beyond starting the program: empty files, so
    // nothing is read or searched; and 10,000 small files against grep.
    const std::string empty = work + "/empty";
    std::vector<Command> many = {
        Single("verbalint-scan --encoding UTF-8 EMPTY", {scan, "--encoding", "UTF-8", names[0]}, empty),
        Single("verbalint-scan --encoding UTF-8 10000 x EMPTY", withFiles({scan, "--encoding", "UTF-8"}, names), empty),
        Single("verbalint-scan --encoding GBK EMPTY", {scan, "--encoding", "GBK", names[0]}, empty),
        Single("verbalint-scan --encoding GBK 10000 x EMPTY", withFiles({scan, "--encoding", "GBK"}, names), empty),
        Single("verbalint-scan --encoding UTF-8 10000 x FILES...", withFiles({scan, "--encoding", "UTF-8"}, names),
               smallU8),
        needs(Single("grep -H -F -f WORDS 10000 x FILES...", withFiles({"grep", "-H", "-F", "-f", words}, names),
                     smallU8),
              haveGrep, "grep"),
        Floor(),
    };
    for (const auto& n : names) WarmCache(smallU8 + "/" + n);
    Race(many, runs, out, false);
    std::printf("\nPer-file overhead: %zu empty files, then %zu small files, on one command line\n", kManyFiles,
                kManyFiles);
    allRan &= PrintTable(many);
    const auto perFile = [&](const Command& one, const Command& all) {
        return (all.seconds() - one.seconds()) / static_cast<double>(kManyFiles - 1) * 1e6;
    };
    const auto faultsPerFile = [&](const Command& c) { return c.minorFaults() / static_cast<double>(kManyFiles); };
    std::printf("  time per empty file: %.1f us in UTF-8, %.1f us in GBK\n", perFile(many[0], many[1]),
                perFile(many[2], many[3]));
    std::printf("  %zu small files: verbalint-scan / grep = %.3fx; minor faults per file %.1f against %.1f\n",
                kManyFiles, Ratio(many[4], many[5]), faultsPerFile(many[4]), faultsPerFile(many[5]));
    std::fflush(stdout);

    // One very long line at each size: its time against the same bytes with
    // breaks, and its peak RSS against its size. The files are read once
    // beforehand instead of a warm-up run, which costs as much as a timed one.
    for (const std::size_t mb : longMbs) {
        const LongFiles f = MakeLongFiles(work, mb);
        for (const auto* p : {&f.line, &f.lineMatch, &f.lines, &f.linesMatch}) WarmCache(*p);
        std::vector<Command> longLine = {
            Single("verbalint-scan, one line, no match", {scan, "--encoding", "UTF-8", f.line}),
            Single("verbalint-scan, with breaks, no match", {scan, "--encoding", "UTF-8", f.lines}),
            Single("verbalint-scan, one line, one match", {scan, "--encoding", "UTF-8", f.lineMatch}),
            Single("verbalint-scan, with breaks, one match", {scan, "--encoding", "UTF-8", f.linesMatch}),
            Floor(),
        };
        // The exit status says whether the match was found; a wrong one is a
        // failure, not a figure.
        longLine[0].okStatus = longLine[1].okStatus = {0};
        longLine[2].okStatus = longLine[3].okStatus = {1};
        Race(longLine, std::min(runs, 5), out, false);
        const double lineBytes = static_cast<double>(FileSize(f.line));
        std::printf("\nLong line: %.1f MB of reviews without a line break, and the same bytes with breaks\n",
                    lineBytes / 1e6);
        allRan &= PrintTable(longLine);
        std::printf("  one line / with breaks: %.3fx without a match, %.3fx with one\n", Ratio(longLine[0], longLine[1]),
                    Ratio(longLine[2], longLine[3]));
        std::fflush(stdout);
        const auto rssPerByte = [&](const Command& c, const std::string& path) {
            return c.measured() ? static_cast<double>(c.rssKb) * 1024.0 / static_cast<double>(FileSize(path))
                                : kNotMeasured;
        };
        const std::string size = std::to_string(mb) + " MB";
        longChecks.push_back({size + " line, no match: time / with breaks", Ratio(longLine[0], longLine[1]), 3.0, "x"});
        longChecks.push_back({size + " line, one match: time / with breaks", Ratio(longLine[2], longLine[3]), 3.0, "x"});
        longChecks.push_back({size + " line, no match: peak RSS / line size", rssPerByte(longLine[0], f.line), 2.2, "x"});
        longChecks.push_back(
            {size + " line, one match: peak RSS / line size", rssPerByte(longLine[2], f.lineMatch), 2.2, "x"});
    }
    allRan &= OwnListsSection(scan, work, runs, out, checks);

    // Each kind of figure together, the sizes in order.
    for (std::size_t kind = 0; kind < 4; ++kind) {
        for (std::size_t i = kind; i < longChecks.size(); i += 4) checks.push_back(longChecks[i]);
    }

    PrintChecks(checks);
    return allRan ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "verbalint-bench: %s\n", e.what());
        return 2;
    }
}
