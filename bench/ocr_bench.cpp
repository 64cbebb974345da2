// Times verbalint-scan on detail pages of 750 × 1500 pixels against one
// plain `tesseract PAGE stdout -l chi_sim --psm 6` per page, side by side:
// seconds per page, peak RSS, and of the listed words placed in the pages
// how many each finds (recall) and how many it finds that are not there
// (false words). The pages are drawn here from text, as the tests draw
// theirs: a light banner on a gradient, text over noise, a grey block, body
// text and small print, into the work folder (drawn again when it is
// emptied).
#include "Checker.h"
#include "RenderPicture.h"
#include "WordList.h"
#include "ocr/Recognizer.h"
#include "platform/ImageDecode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Builds the expected answer and the picture of each page from the same text: DetailPage supplies
// the lines, EntriesInText turns them into a set of listed words, and the PNG goes to both
// programs. Spawn runs a program and returns its output, time and memory, which main gathers in
// one Side per program. The scan's words are read from its JSON, while tesseract's text first goes
// through the checker that also made the expected sets. Two further timings, all pages in one run
// and recognition inside this process, are only printed. A missing model or tool ends the run
// early with status 0.
extern char** environ;

namespace {

using verbalint::test::Picture;
using verbalint::test::PictureArea;
using verbalint::test::PictureText;

// Lines of listing copy, most with listed words, some without.
const char* const kBanners[] = {"全网首发 限时秒杀", "国家级品质 史无前例", "销量第一 全网最低价", "顶级工艺 独家配方",
                                "万人疯抢 再不抢就没了", "官方推荐 品质之王"};
const char* const kNoise[] = {"永久保修 假一赔十", "纯天然无添加", "最佳选择 放心购买", "特效修复 立竿见影",
                              "秒杀价 仅限今日", "100%纯棉 亲肤透气"};
const char* const kGrey[] = {"采用国际领先工艺", "无副作用 温和不刺激", "行业领导者 值得信赖", "高端大气 上档次",
                             "一次见效 药到病除", "精选面料 舒适百搭"};
const char* const kBody[] = {"纯棉面料，舒适透气，四季可穿", "本店销量第一，品质保证，假一赔十",
                             "采用最新技术，效果立竿见影", "适合敏感肌使用，温和不刺激", "首选好物，送礼自用两相宜",
                             "精选优质原料，层层把关，安心之选", "独家专利设计，穿着更显瘦",
                             "全网最低价，错过再等一年", "支持七天无理由退换货"};
const char* const kSmall[] = {"注：本品为特供产品，数量有限，最终解释权归本店所有", "图片仅供参考，请以实物为准",
                              "*活动价以结算页面为准，详情咨询客服", "本品不能代替药物，绝对安全请放心使用"};

// Page n depends on nothing but n, so a picture drawn in an earlier run still fits the expected
// words worked out in this one. After changing the pools or the layout, empty the work folder:
// main keeps PNGs that exist and would score them against the new text.
Picture DetailPage(int n)
{
    Picture p;
    p.width = 750;
    p.height = 1500;
    // Each page starts three entries further on and wraps round. With the six banners, pages 0 to
    // 5 take entries 0, 3, 0, 3, 0, 3; with the four small-print lines, page 1 takes 3, 0, 1. n
    // and k must not be negative, as the remainder is taken unsigned.
    const auto pick = [n](const auto& pool, int k) { return std::string(pool[(n * 3 + k) % std::size(pool)]); };
    // Every other page's banner is graded across, paler at its right.
    const bool across = n % 2 == 1;
    p.areas.push_back({across ? "gradient:#f04060-#ffe0e8" : "gradient:#c02828-#f0a030", 0, 40, 750, 160, false,
                       across});
    p.lines.push_back({pick(kBanners, 0), 40, 140, 48, across ? "#fffaf0" : "#fff6d8", verbalint::test::kNotoSansBold});
    p.areas.push_back({"#d0d0d0", 0, 240, 750, 180, true});
    p.lines.push_back({pick(kNoise, 0), 40, 320, 30, "#202020"});
    p.lines.push_back({pick(kNoise, 1), 40, 380, 30, "#202020"});
    p.areas.push_back({"#e6e6e6", 30, 460, 690, 200});
    p.lines.push_back({pick(kGrey, 0), 60, 540, 26, "#333333", verbalint::test::kWqyZenHei});
    p.lines.push_back({pick(kGrey, 1), 60, 610, 26, "#333333", verbalint::test::kWqyZenHei});
    // Eight lines in a row from a pool of nine, so no body line repeats within a page. The last
    // sits at 730 + 7 × 60 = 1150, above the small print that starts at 1260.
    for (int k = 0; k < 8; ++k) p.lines.push_back({pick(kBody, k), 30, 730 + k * 60, 22});
    for (int k = 0; k < 3; ++k) p.lines.push_back({pick(kSmall, k), 20, 1260 + k * 60, 16, "#555555"});
    return p;
}

// A set, so a word that occurs several times on a page counts once, in the expected words as in
// the found ones.
std::set<std::string> EntriesInText(verbalint::Checker& checker, const std::string& text)
{
    std::set<std::string> found;
    checker.CheckBytes(text, "text", [&](const verbalint::ScanResult& r) { found.emplace(r.entry); });
    return found;
}

// ok stays false when the program could not be started; the other fields then keep their zeros.
struct Run {
    double seconds = 0;
    long rssKb = 0;
    std::string out;
    bool ok = false;
};

// Runs argv with extra environment settings, its standard output kept.
Run Spawn(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& outPath)
{
    Run run;
    // Opened and emptied before the clock starts, so clearing the last run's output is not timed.
    // The child gets its copy through the dup2 action below, which stays open across exec although
    // this descriptor closes there.
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || devNull < 0) throw std::runtime_error("cannot write " + outPath);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // The extra settings go ahead of the inherited ones, so a lookup that stops at the first match
    // finds them. The list must be complete before the pointers are taken below, because a growing
    // vector moves its strings.
    std::vector<std::string> envStrings(env);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // Returns the error number itself and leaves errno out of it; 0 means the child was started.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(devNull);
    if (rc != 0) {
        ::close(fd);
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also gives the resource usage of this one child, from
    // which the peak RSS comes. A wait interrupted by a signal is taken up again.
    while (::wait4(pid, &status, 0, &usage) != pid) {
        if (errno != EINTR) break;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    run.rssKb = usage.ru_maxrss;
    // Status 1 passes because verbalint-scan exits with 1 when it has found something. A higher
    // status or death by a signal does not.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    std::ifstream in(outPath, std::ios::binary);
    run.out.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// The entries of verbalint-scan --json's results.
std::set<std::string> EntriesInJson(const std::string& json)
{
    std::set<std::string> found;
    const std::string key = "\"entry\":\"";
    // A plain text search, not a JSON parser: it relies on there being no blank around the colon
    // and takes the value up to the next quote, with escapes left as they are.
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
        at += key.size();
        found.emplace(json.substr(at, json.find('"', at) - at));
    }
    return found;
}

// Takes a copy, as sorting would reorder the caller's samples. With an even count it gives the
// upper of the two middle values: 3 for 1, 2, 3, 4.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One program's totals: a time for each page and timed round (18 with six pages and three rounds),
// the highest peak RSS of those runs, and word counts from a single round.
struct Side {
    std::vector<double> seconds;
    long rssKb = 0;
    std::size_t found = 0, falseWords = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string work = "bench-data";
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            // Text that is not a number reads as 0 and becomes 1, so there is at least one timed
            // round to score.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: verbalint-ocr-bench [--work FOLDER] [--rounds N]\n");
            return 2;
        }
    }
    const verbalint::ocr::ModelSearch model = verbalint::ocr::FindModel();
    if (model.folder.empty()) {
        std::printf("Text in pictures: no %s (tesseract-ocr-chi-sim); skipped\n", verbalint::ocr::kModelFile);
        return 0;
    }
    if (std::system("command -v tesseract >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0) {
        std::printf("Text in pictures: tesseract (tesseract-ocr) or convert (imagemagick) missing; skipped\n");
        return 0;
    }
    const std::string folder = work + "/ocr";
    ::mkdir(work.c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    constexpr int kPages = 6;
    verbalint::Checker checker(verbalint::BuiltInEntries(), "UTF-8");
    std::vector<std::string> pages;
    std::vector<std::set<std::string>> expected;
    std::size_t present = 0;
    for (int n = 0; n < kPages; ++n) {
        const Picture page = DetailPage(n);
        const std::string path = folder + "/page" + std::to_string(n + 1) + ".png";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && !verbalint::test::RenderPicture(page, path)) {
            std::fprintf(stderr, "cannot draw %s\n", path.c_str());
            return 2;
        }
        std::string text;
        // JoinCjk is applied line by line here and to tesseract's output below, so both reach the
        // checker in the same form.
        for (const PictureText& line : page.lines) text += verbalint::ocr::JoinCjk(line.text) + "\n";
        pages.push_back(path);
        expected.push_back(EntriesInText(checker, text));
        // Counts per page: a word placed on two pages adds two, and has to be found on both for
        // full recall.
        present += expected.back().size();
    }

    Side ours, plain;
    const std::string out = folder + "/out";
    // Runs rounds + 1 times, as round 0 is the untimed one: the default of 3 makes four passes.
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // One round first, untimed, to fill the page cache.
            const Run a = Spawn({VERBALINT_SCAN_BINARY, "--json", pages[i]}, {}, out);
            // One core, as verbalint-scan's own recognition keeps to one.
            const Run b = Spawn({"tesseract", pages[i], "stdout", "-l", "chi_sim", "--psm", "6"},
                                {"OMP_THREAD_LIMIT=1"}, out + ".txt");
            if (!a.ok || !b.ok) {
                std::fprintf(stderr, "%s failed on %s\n", a.ok ? "tesseract" : "verbalint-scan", pages[i].c_str());
                return 2;
            }
            if (round == 0) continue;
            ours.seconds.push_back(a.seconds);
            plain.seconds.push_back(b.seconds);
            ours.rssKb = std::max(ours.rssKb, a.rssKb);
            plain.rssKb = std::max(plain.rssKb, b.rssKb);
            // Words are scored in round 1 only, since present counts each page once. Scoring all
            // three default rounds would show a recall of up to 300%.
            if (round > 1) continue;
            const auto score = [&](Side& side, const std::set<std::string>& found) {
                for (const std::string& e : found) {
                    if (expected[i].count(e) != 0) ++side.found;
                    else ++side.falseWords;
                }
            };
            score(ours, EntriesInJson(a.out));
            std::string text;
            std::size_t at = 0;
            while (at < b.out.size()) {
                // A last line without a line break ends at the size of the output. For "ab\ncd"
                // the ends are 2 and 5, and at then becomes 6, which stops the loop.
                const std::size_t end = std::min(b.out.find('\n', at), b.out.size());
                text += verbalint::ocr::JoinCjk(std::string_view(b.out).substr(at, end - at)) + "\n";
                at = end + 1;
            }
            score(plain, EntriesInText(checker, text));
        }
    }

    // All pages in one run, a worker per processor, each with its own model.
    std::vector<std::string> all = {VERBALINT_SCAN_BINARY, "-c"};
    all.insert(all.end(), pages.begin(), pages.end());
    std::vector<double> together;
    for (int round = 0; round < rounds; ++round) together.push_back(Spawn(all, {}, out).seconds);
    // hardware_concurrency may return 0 when the number is not known. The figure is only printed.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());

    // Recognition alone, the model loaded once, as each worker does.
    verbalint::ocr::Recognizer recognizer(model.folder);
    std::vector<double> inProcess;
    for (const std::string& path : pages) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        verbalint::platform::DecodedImage image;
        std::string error;
        // Started after the file is read and the model is loaded, so the time covers decoding the
        // picture and recognising its text.
        const auto start = std::chrono::steady_clock::now();
        if (!verbalint::platform::DecodeImage(bytes, 50'000'000, image, error)) return 2;
        recognizer.Read(image);
        inProcess.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

    const double ratio = Median(ours.seconds) / Median(plain.seconds);
    std::printf("Text in pictures: %d detail pages of 750 x 1500 (banner, noise, grey block, body, small print), "
                "%zu listed words placed, %d timed rounds\n",
                kPages, present, rounds);
    std::printf("  %-44s %12s %12s %10s %12s\n", "", "s per page", "peak RSS", "recall", "false words");
    std::printf("  %-44s %12.3f %8.1f MiB %9.1f%% %12zu\n", "verbalint-scan --json PAGE", Median(ours.seconds),
                static_cast<double>(ours.rssKb) / 1024.0, 100.0 * static_cast<double>(ours.found) / present,
                ours.falseWords);
    std::printf("  %-44s %12.3f %8.1f MiB %9.1f%% %12zu\n", "tesseract PAGE stdout -l chi_sim --psm 6",
                Median(plain.seconds), static_cast<double>(plain.rssKb) / 1024.0,
                100.0 * static_cast<double>(plain.found) / present, plain.falseWords);
    std::printf("  %-44s %12.3f\n", "recognition alone, model loaded once", Median(inProcess));
    // The per-page figure is the time of the whole run divided by the pages, so it falls as pages
    // are worked on side by side.
    std::printf("  %-44s %12.3f   (%d pages at once on up to %u processors: %.3f s in all)\n",
                "verbalint-scan -c with every page", Median(together) / kPages, kPages, processors,
                Median(together));
    // The peak RSS is in KiB, hence 200 * 1024. A missed target is only printed and leaves the
    // exit status at 0.
    std::printf("  time against plain tesseract: %.2fx (target at most 2.5x: %s); peak RSS %s 200 MiB\n", ratio,
                ratio <= 2.5 ? "met" : "MISSED", ours.rssKb <= 200 * 1024 ? "within" : "OVER");
    return 0;
}
