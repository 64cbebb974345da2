// Times verbalint-scan on documents against tools that only extract their
// text, side by side and taking turns: a Word document against docx2txt, a
// workbook against xlsx2csv (with peak RSS against the shared strings it
// holds), and a shop's UTF-16LE CSV export against a plain UTF-16LE text
// file of the same size. The inputs are made from the review corpus and kept
// in the work folder.
#include "Corpus.h"

#include <zip.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Timed {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> times;
    long rssKb = 0;
    std::string problem;  // not found, or failed
    // The highest exit status that is not a failure: verbalint-scan says
    // "found something" with 1, the tools that only extract text never do.
    int worstGoodExit = 1;

    double seconds() const
    {
        if (times.empty() || !problem.empty()) return NAN;
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
};

Timed Command(std::string label, std::vector<std::string> argv)
{
    Timed t;
    t.label = std::move(label);
    t.argv = std::move(argv);
    return t;
}

bool Found(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void RunOnce(Timed& c, const std::string& outPath, bool timed)
{
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + outPath);
    std::vector<char*> args;
    for (auto& a : c.argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ::close(fd);
        c.problem = "cannot run";
        return;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) != pid) {
        if (errno != EINTR) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > c.worstGoodExit) {
        c.problem = "FAILED: exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return;
    }
    if (timed) {
        c.times.push_back(seconds);
        c.rssKb = std::max(c.rssKb, usage.ru_maxrss);
    }
}

// Turns, after one untimed round that fills the page cache; a section stops
// after a minute once each command has one timed run.
void Race(std::vector<Timed>& commands, int runs, const std::string& out)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round <= runs; ++round) {
        for (auto& c : commands) {
            if (c.problem.empty()) RunOnce(c, out, round > 0);
        }
        if (round > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > 60) break;
    }
}

void Print(const std::vector<Timed>& commands)
{
    std::printf("  %-52s %4s %9s %12s\n", "command", "runs", "seconds", "peak RSS");
    for (const auto& c : commands) {
        if (!c.problem.empty()) {
            std::printf("  %-52s %s\n", c.label.c_str(), c.problem.c_str());
        } else {
            std::printf("  %-52s %4zu %9.3f %8.1f MiB\n", c.label.c_str(), c.times.size(), c.seconds(),
                        static_cast<double>(c.rssKb) / 1024.0);
        }
    }
    std::fflush(stdout);
}

std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;  // XML takes no other controls
    }
    return out;
}

// The byte where the middle character of a UTF-8 text starts.
std::size_t Middle(const std::string& s)
{
    std::size_t m = s.size() / 2;
    while (m > 0 && (static_cast<unsigned char>(s[m]) & 0xC0) == 0x80) --m;
    return m;
}

std::uint64_t FileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Writes a ZIP entry from pieces that make returns until it returns false.
class ZipWriter {
public:
    explicit ZipWriter(const std::string& path)
        : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE))
    {
        if (zip_ == nullptr) throw std::runtime_error("cannot write " + path);
    }
    ~ZipWriter() { zipClose(zip_, nullptr); }
    void Begin(const std::string& name)
    {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
    }
    void Put(const std::string& bytes)
    {
        zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    void End() { zipCloseFileInZip(zip_); }
    void Entry(const std::string& name, const std::string& bytes)
    {
        Begin(name);
        Put(bytes);
        End();
    }

private:
    zipFile zip_;
};

void MakeDocx(const std::string& path, const std::vector<std::string>& reviews, std::uint64_t xmlBytes)
{
    ZipWriter zip(path);
    zip.Begin("word/document.xml");
    std::string chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    std::uint64_t written = 0;
    for (std::size_t i = 0; written < xmlBytes; ++i) {
        const std::string& r = reviews[i % reviews.size()];
        const std::size_t m = Middle(r);
        const std::string para = "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t>" + Escape(r.substr(0, m)) +
                                 "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" + Escape(r.substr(m)) +
                                 "</w:t></w:r></w:p>";
        if (i % 50 == 49) {
            chunk += "<w:tbl><w:tr><w:tc>" + para + "</w:tc><w:tc>" + para + "</w:tc></w:tr></w:tbl>";
        } else {
            chunk += para;
        }
        if (chunk.size() > (1 << 20)) {
            written += chunk.size();
            zip.Put(chunk);
            chunk.clear();
        }
    }
    zip.Put(chunk + "</w:body></w:document>");
    zip.End();
}

// Returns the bytes the shared strings hold as text.
std::uint64_t MakeXlsx(const std::string& path, const std::vector<std::string>& reviews, std::size_t rows)
{
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    ZipWriter zip(path);
    zip.Entry("xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"商品\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "<sheet name=\"备注\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/></sheets></workbook>");
    zip.Entry("xl/_rels/workbook.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"http://schemas."
              "openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    zip.Entry("[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
              "spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/vnd."
              "openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override PartName=\"/xl/"
              "sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
              "spreadsheetml.sharedStrings+xml\"/></Types>");
    // One shared string per row, each a review made unique by its row.
    std::uint64_t sharedText = 0;
    zip.Begin("xl/sharedStrings.xml");
    std::string chunk = "<sst " + ns + " count=\"" + std::to_string(rows) + "\" uniqueCount=\"" +
                        std::to_string(rows) + "\">";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string text = reviews[i % reviews.size()] + " #" + std::to_string(i);
        sharedText += text.size();
        chunk += "<si><t>" + Escape(text) + "</t></si>";
        if (chunk.size() > (1 << 20)) {
            zip.Put(chunk);
            chunk.clear();
        }
    }
    zip.Put(chunk + "</sst>");
    zip.End();
    zip.Begin("xl/worksheets/sheet1.xml");
    chunk = "<worksheet " + ns + "><sheetData>";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string r = std::to_string(i + 1);
        const std::string& review = reviews[(i * 7) % reviews.size()];
        chunk += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c><c r=\"B" + r +
                 "\" t=\"inlineStr\"><is><t>" + Escape(review.substr(0, Middle(review))) + "</t></is></c><c r=\"C" +
                 r + "\"><v>" + std::to_string(i % 997) + ".5</v></c></row>";
        if (chunk.size() > (1 << 20)) {
            zip.Put(chunk);
            chunk.clear();
        }
    }
    zip.Put(chunk + "</sheetData></worksheet>");
    zip.End();
    zip.Entry("xl/worksheets/sheet2.xml", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                                          "<is><t>最佳</t></is></c></row></sheetData></worksheet>");
    return sharedText;
}

std::string Utf16Le(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) cp = c & 7, n = 4;
        else if (c >= 0xE0) cp = c & 15, n = 3;
        else if (c >= 0xC0) cp = c & 31, n = 2;
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            const std::uint32_t hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
            out += static_cast<char>(hi & 0xFF);
            out += static_cast<char>(hi >> 8);
            out += static_cast<char>(lo & 0xFF);
            out += static_cast<char>(lo >> 8);
        } else {
            out += static_cast<char>(cp & 0xFF);
            out += static_cast<char>(cp >> 8);
        }
    }
    return out;
}

// A shop assistant's export: UTF-16LE with a byte-order mark, tabs, three
// header rows, quoted cells and HTML in the description; and a plain
// UTF-16LE text file of the same size made of the same reviews.
void MakeCsv(const std::string& csv, const std::string& plain, const std::vector<std::string>& reviews,
             std::uint64_t bytes)
{
    std::ofstream out(csv, std::ios::binary);
    out << "\xFF\xFE" << Utf16Le("version 1.00\r\ntitle\tcid\tprice\tdescription\r\n宝贝名称\t宝贝类目\t宝贝价格\t宝贝描述\r\n");
    std::uint64_t written = 0;
    std::string block;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string& a = reviews[i % reviews.size()];
        const std::string& b = reviews[(i * 13 + 5) % reviews.size()];
        block += "\"" + a.substr(0, Middle(a)) + "\"\t50012345\t" + std::to_string(i % 500) + ".00\t\"<p><span>" + b +
                 "</span><img src=\"\"x.jpg\"\" alt=\"\"" + a.substr(0, Middle(a)) + "\"\"></p>\"\r\n";
        if (block.size() > (1 << 20)) {
            const std::string wide = Utf16Le(block);
            out << wide;
            written += wide.size();
            block.clear();
        }
    }
    out.close();
    std::ofstream text(plain, std::ios::binary);
    written = 0;
    for (std::size_t i = 0; written < FileSize(csv); ++i) {
        block += reviews[i % reviews.size()] + "\r\n";
        if (block.size() > (1 << 20)) {
            const std::string wide = Utf16Le(block);
            text << wide;
            written += wide.size();
            block.clear();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        std::string work = "bench-data";
        int runs = 3;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--work" && i + 1 < argc) work = argv[++i];
            else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
            else {
                std::fprintf(stderr, "usage: verbalint-formats-bench [--work DIR] [--runs N]\n");
                return 2;
            }
        }
        ::mkdir(work.c_str(), 0755);
        const std::string scan = VERBALINT_SCAN_BINARY;
        const std::string out = work + "/formats-output.txt";
        const std::vector<std::string> reviews = bench::Reviews(VERBALINT_CORPUS_DIR, "\"\r\t");
        const std::string docx = work + "/listing-20mb.docx";
        const std::string xlsx = work + "/catalogue-100mb.xlsx";
        const std::string csv = work + "/shop-export-utf16le.csv";
        const std::string plain = work + "/reviews-utf16le.txt";
        const std::string stamp = work + "/formats-3.stamp";  // the recipe's version
        const std::size_t rows = 650000;
        std::uint64_t sharedText = 0;
        if (FileSize(stamp) == 0) {
            std::fprintf(stderr, "writing the documents to %s ...\n", work.c_str());
            MakeDocx(docx, reviews, std::uint64_t{64} << 20);
            sharedText = MakeXlsx(xlsx, reviews, rows);
            MakeCsv(csv, plain, reviews, std::uint64_t{100} << 20);
            std::ofstream(stamp) << sharedText << "\n";
        } else {
            std::ifstream(stamp) >> sharedText;
        }
        // The table as the reader holds it: the text and one offset each.
        const double sharedMiB = static_cast<double>(sharedText + rows * 8) / 1048576.0;
        bool ok = true;
        const auto need = [](Timed t, const char* tool) {
            if (!Found(tool)) t.problem = std::string(tool) + " not found";
            t.worstGoodExit = 0;
            return t;
        };
        std::printf("Documents: commands take turns; seconds are the median of the timed runs.\n");

        std::vector<Timed> word = {Command("verbalint-scan DOCX", {scan, docx}),
                                   need(Command("docx2txt DOCX -", {"docx2txt", docx, "-"}), "docx2txt")};
        Race(word, runs, out);
        std::printf("\nWord document: %.1f MB\n", static_cast<double>(FileSize(docx)) / 1e6);
        Print(word);

        const std::string csvDir = work + "/xlsx2csv-out";
        ::mkdir(csvDir.c_str(), 0755);
        std::vector<Timed> excel = {Command("verbalint-scan XLSX", {scan, xlsx}),
                                    need(Command("xlsx2csv -a XLSX DIR", {"xlsx2csv", "-a", xlsx, csvDir}), "xlsx2csv")};
        Race(excel, std::min(runs, 2), out);
        std::printf("\nWorkbook: %.1f MB, %zu rows of two text cells; shared strings as held: %.1f MiB\n",
                    static_cast<double>(FileSize(xlsx)) / 1e6, rows, sharedMiB);
        Print(excel);

        std::vector<Timed> export16 = {
            Command("verbalint-scan CSV (UTF-16LE export)", {scan, csv}),
            Command("verbalint-scan --encoding UTF-16LE TEXT", {scan, "--encoding", "UTF-16LE", plain})};
        Race(export16, runs, out);
        std::printf("\nShop export: CSV %.1f MB, plain text %.1f MB, both UTF-16LE\n",
                    static_cast<double>(FileSize(csv)) / 1e6, static_cast<double>(FileSize(plain)) / 1e6);
        Print(export16);

        for (const auto* group : {&word, &excel, &export16}) {
            for (const auto& t : *group) ok = ok && (t.problem.empty() || t.problem.find("not found") != std::string::npos);
        }
        const auto ratio = [](const Timed& a, const Timed& b) { return a.seconds() / b.seconds(); };
        struct Row {
            const char* figure;
            double value;
            double target;
            const char* unit;
        } rowsOut[] = {
            {"20 MB .docx: verbalint-scan / docx2txt", ratio(word[0], word[1]), 0.5, "x"},
            {"100 MB .xlsx: verbalint-scan / xlsx2csv", ratio(excel[0], excel[1]), 0.5, "x"},
            {"100 MB .xlsx: peak RSS", static_cast<double>(excel[0].rssKb) / 1024.0, sharedMiB + 64, " MiB"},
            {"100 MB UTF-16LE CSV / plain UTF-16LE text", ratio(export16[0], export16[1]), 1.5, "x"},
        };
        std::printf("\nTargets\n  %-46s %12s %14s  %s\n", "figure", "measured", "target", "met");
        for (const Row& r : rowsOut) {
            char value[32], target[32];
            std::snprintf(value, sizeof value, std::isnan(r.value) ? "n/a" : "%.3f%s", r.value, r.unit);
            std::snprintf(target, sizeof target, "<= %.2f%s", r.target, r.unit);
            std::printf("  %-46s %12s %14s  %s\n", r.figure, value, target,
                        std::isnan(r.value) ? "not measured" : r.value <= r.target ? "yes" : "NO");
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "verbalint-formats-bench: %s\n", e.what());
        return 2;
    }
}
