// Reports: the page as a real browser shows it, with nothing fetched, and
// the CSV table as a spreadsheet reads it.
#include "CheckSetup.h"
#include "DocumentFixtures.h"
#include "Knowledge.h"
#include "Report.h"
#include "Utf8.h"
#include "Writer.h"
#include "TestSupport.h"
#include "Version.h"
#include "WindowPresenter.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace verbalint {
namespace {

// Gives the exit status of a shell command, or -1 when the shell did not exit normally, such as
// when a signal ended it. The tests can then compare with the scanner's own statuses: 1 for a run
// that found words, 2 for wrong use.
int RunCommand(const std::string& command)
{
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A proxy that answers nothing and notes what it was asked for: a browser
// pointed at it shows every request it makes.
class ListeningProxy {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // thread starts only once the socket listens; after a failure there is no thread and port()
    // stays 0.
    ListeningProxy()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "cannot listen on the loopback";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Listen(); });
    }
    ~ListeningProxy()
    {
        // The thread is joined before the socket is closed, since Listen still polls and accepts
        // on it. After Stop the thread is no longer joinable, so only the close is left to do.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    int port() const { return port_; }
    // The first bytes of each request, once the proxy has stopped.
    std::vector<std::string> Stop()
    {
        // Joining first is what lets requests_ go without a lock: the listening thread alone
        // writes it, and it is read here only after that thread has ended.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return requests_;
    }

private:
    void Listen()
    {
        while (!stop_) {
            // The wait is cut into steps of 100 ms so that a change of stop_ is noticed even when
            // nobody connects.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            pollfd c{client, POLLIN, 0};
            char buffer[512] = {};
            // Clients are served one at a time, and one that sends nothing holds the loop for at
            // most two seconds. A single read of up to 511 bytes is enough for the request line,
            // which is all that is examined. A connection without bytes is still noted, as an
            // empty string.
            const ssize_t got = ::poll(&c, 1, 2000) > 0 ? ::read(client, buffer, sizeof buffer - 1) : 0;
            requests_.emplace_back(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Chromium's own services, which it calls whatever the page: its clock,
// updates and accounts.
bool ChromiumOwnRequest(const std::string& request)
{
    // Only the request line counts, so a host named in a later header does not excuse a request. A
    // line such as "CONNECT accounts.google.com:443 HTTP/1.1" passes, but one that contains
    // "leak", the path planted in the test's files, is never taken for the browser's own.
    for (const char* host : {"google.com", "googleapis.com", "gvt1.com", "gstatic.com"}) {
        const std::string line = request.substr(0, request.find('\r'));
        const std::size_t at = line.find(host);
        if (at != std::string::npos && line.find("leak") == std::string::npos) return true;
    }
    return false;
}

// Each test gets a new fixture, and so its own empty folders: dir_ for the files to scan, out_ for
// what must stay out of a walk over them.
class Report : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        test::WriteFile(dir_ / name, bytes);
        return dir_ / name;
    }

    test::TempDir dir_;
    test::TempDir out_;
};

TEST_F(Report, PageShowsItsResultsInABrowserAndFetchesNothing)
{
    ListeningProxy proxy;
    const std::string leak = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/leak";
    // Text that would fetch, run or break out of its cell were it not escaped.
    Write("a.txt", "采用最新技术\n全网销量第一<img src=\"" + leak + ".png\"><script>fetch('" + leak +
                       "')</script>\n第一次使用\n");
    Write("b<img src=" + std::string("x onerror=alert(1)") + ">.txt",
          "<link rel=stylesheet href=\"" + leak + ".css\">最佳 & \"x\"\n");
    Write("clean.txt", "很好吃\n");
    // Apart from the files, so that the walk does not meet it.
    const std::string page = out_ / "report.html";
    ASSERT_EQ(RunCommand("cd '" + dir_.path() + "' && '" VERBALINT_SCAN_BINARY "' --report '" + page + "' . 2>/dev/null"), 1);
    const std::string html = test::ReadFile(page);

    // Nothing in the page that loads from anywhere: no source or link
    // attribute, no import, and a policy that refuses all but the page's
    // own style.
    EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'"),
              std::string::npos);
    for (const char* outside : {"src=\"", "href=\"", "src='", "href='", "@import", "url(", "<script", "<img", "<link"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    const std::string head = html.substr(0, html.find("<body>"));
    EXPECT_EQ(head.find("http:"), std::string::npos);
    EXPECT_EQ(head.find("https:"), std::string::npos);

    const std::string profile = out_ / "profile";
    const std::string dom = out_ / "dom.html";
    const std::string command =
        "chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --disable-default-apps --disable-extensions "
        "--user-data-dir='" + profile + "' --proxy-server=http://127.0.0.1:" + std::to_string(proxy.port()) +
        " --proxy-bypass-list='<-loopback>' --virtual-time-budget=3000 --dump-dom 'file://" + page + "' >'" + dom +
        "' 2>/dev/null";
    ASSERT_EQ(RunCommand(command), 0) << "chromium did not run: " << command;
    const std::vector<std::string> requests = proxy.Stop();
    for (const std::string& request : requests) {
        EXPECT_TRUE(ChromiumOwnRequest(request)) << "the page reached out: " << request;
    }

    // The text a reader sees, as the browser built it.
    const std::string shown = test::ReadFile(dom);
    ASSERT_FALSE(shown.empty());
    for (const std::string& text : {
             std::string("检查的文件</dt><dd>3</dd>"),
             std::string("文本单元</dt><dd>5</dd>"),
             std::string("结果</dt><dd>6</dd>"),
             std::string("有结果的文件</dt><dd>2</dd>"),
             std::string("可能允许（有提示）</dt><dd>1</dd>"),
             std::string("<td class=\"loc\">第 1 行</td><td class=\"text\">采用<mark>最新</mark>技术</td>"),
             std::string("<mark>全网销量第一</mark>&lt;img src=\"" + leak + ".png\"&gt;&lt;script&gt;"),
             std::string("<td class=\"sev\">严重</td>"),
             // A hinted row says first that the use may stay, then the rule.
             std::string("<td class=\"text\"><mark>第一</mark>次使用</td><td>提示：可保留——序数词"),
             std::string("<h3 class=\"file\">./b&lt;img src=x onerror=alert(1)&gt;.txt</h3>"),
             std::string("&lt;link rel=stylesheet href=\"" + leak + ".css\"&gt;<mark>最佳</mark> &amp; \"x\""),
             std::string("<text x=\"294\" y=\"20\" text-anchor=\"end\">严禁使用极限用语</text>"),
             std::string("<tr><td>./a.txt</td><td class=\"n\">5</td></tr>"),
         }) {
        EXPECT_NE(shown.find(text), std::string::npos) << text;
    }
    // The browser made no element of the files' text.
    for (const char* element : {"<script", "<img", "<link"}) EXPECT_EQ(shown.find(element), std::string::npos) << element;
    EXPECT_EQ(shown.find("clean.txt"), std::string::npos) << "a file without results has no table";
}

TEST_F(Report, CsvIsOneQuotedRowPerResultWithAByteOrderMark)
{
    Write("a.txt", "=HYPERLINK(\"x\")最新\n-1+最佳,\"引号\"\n");
    ASSERT_EQ(RunCommand("cd '" + dir_.path() + "' && '" VERBALINT_SCAN_BINARY "' --report r.csv a.txt"), 1);
    const std::string csv = test::ReadFile(dir_ / "r.csv");
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // The table starts after the metadata and a blank row.
    const std::size_t table = csv.find("\r\n\r\n");
    ASSERT_NE(table, std::string::npos);
    const std::vector<std::string> rows = [&] {
        std::vector<std::string> out;
        for (std::size_t at = table + 4; at < csv.size();) {
            const std::size_t end = csv.find("\r\n", at);
            out.push_back(csv.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "文件,位置,内容,提示,词条,类别,风险,依据,建议");
    EXPECT_EQ(rows[1].substr(0, rows[1].find(",最新=")), "a.txt,第 1 行,\"'=HYPERLINK(\"\"x\"\")最新\",");
    EXPECT_EQ(rows[2].substr(0, rows[2].find(",最佳=")), "a.txt,第 2 行,\"'-1+最佳,\"\"引号\"\"\",");
}

TEST(ReportCells, EscapeWhatTheyMust)
{
    const struct {
        std::string text, html, csv;
    } cases[] = {
        {"plain 文字", "plain 文字", "plain 文字"},
        {"<b>&'\"", "&lt;b&gt;&amp;&#39;&quot;", "\"<b>&'\"\"\""},
        {"a,b", "a,b", "\"a,b\""},
        {"line\nbreak", "line\xEF\xBF\xBD" "break", "\"line\nbreak\""},
        {"=1+1", "=1+1", "'=1+1"},
        {"+1", "+1", "'+1"},
        {"-1", "-1", "'-1"},
        {"@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "\tx", "'\tx"},
        {" padded", " padded", "\" padded\""},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte", "bad \xEF\xBF\xBD byte"},
        {"ctl\x01\x7F", "ctl\xEF\xBF\xBD\xEF\xBF\xBD", "ctl\x01\x7F"},
        {"=\"q\"", "=&quot;q&quot;", "\"'=\"\"q\"\"\""},
        {"-x ", "-x ", "\"'-x \""},
        {" ", " ", "\" \""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string html, csv;
        report::AppendHtmlEscaped(html, c.text);
        report::AppendCsvCell(csv, c.text);
        EXPECT_EQ(html, c.html) << c.text;
        EXPECT_EQ(csv, c.csv) << c.text;
        // A line from the engine is valid UTF-8 and holds no line break: the
        // quicker forms for it write the same.
        if (IsValidUtf8(c.text) && c.text.find_first_of("\r\n") == std::string_view::npos) {
            std::string line;
            report::AppendHtmlEscapedLine(line, c.text);
            EXPECT_EQ(line, c.html) << c.text;
            line.clear();
            report::AppendCsvLineCell(line, c.text);
            EXPECT_EQ(line, c.csv) << c.text;
        }
    }
    const auto formatOf = [](std::string_view path) {
        const report::ReportFormat* format = report::ReportFormatFor(path);
        return format == nullptr ? std::string_view("none") : format->name;
    };
    EXPECT_EQ(formatOf("out/Report.HTML"), "html");
    EXPECT_EQ(formatOf("r.htm"), "html");
    EXPECT_EQ(formatOf("r.csv"), "csv");
    EXPECT_EQ(formatOf("r.txt"), "none");
    EXPECT_EQ(formatOf("html"), "none");
    EXPECT_EQ(formatOf("a.csv/r"), "none");
    EXPECT_EQ(report::ReportExtensionsText(), ".html, .htm or .csv");
}

TEST_F(Report, WrongUseAndUnwritableFilesAreStatusTwo)
{
    Write("a.txt", "最新\n");
    // The text holds a listed word, so a run that went ahead would give 1; status 2 shows that the
    // arguments or the output path were refused.
    for (const char* args : {"--report r.txt a.txt", "--report r.html --json a.txt", "--report r.html -c a.txt",
                             "--report r.csv -l a.txt", "--report r.html --explain a.txt",
                             "--report no/such/folder/r.html a.txt"}) {
        EXPECT_EQ(RunCommand("cd '" + dir_.path() + "' && '" VERBALINT_SCAN_BINARY "' " + args + " 2>/dev/null"), 2) << args;
    }
}

TEST_F(Report, LongLinesAreShownCutAroundTheWord)
{
    // The line has 6002 characters. The cell keeps 100 before the word, the word's 2 and 898 after
    // it, 1000 in all, with an ellipsis at each cut end.
    std::string line(3000, 'a');
    line += "最新";
    line += std::string(3000, 'b');
    Write("long.txt", line + "\n");
    ASSERT_EQ(RunCommand("cd '" + dir_.path() + "' && '" VERBALINT_SCAN_BINARY "' --report r.html long.txt"), 1);
    const std::string html = test::ReadFile(dir_ / "r.html");
    const std::string shown = "<td class=\"text\">\xE2\x80\xA6" + std::string(100, 'a') + "<mark>最新</mark>" +
                              std::string(898, 'b') + "\xE2\x80\xA6</td>";
    EXPECT_NE(html.find(shown), std::string::npos);
}

// A report says for whom, when, by what and with which settings and lists
// it was made; the page gives each entry's legal text once, in a legend.
TEST_F(Report, SaysWhatMadeItAndGivesTheLegalTextOnce)
{
    Write("a.txt", "采用最新技术\n最新款\n国家级\n");
    Write("w.txt", "新品=自定义\n");
    const std::string run = "cd '" + dir_.path() + "' && TZ=CST-8 SOURCE_DATE_EPOCH=1798761600 '" VERBALINT_SCAN_BINARY
                            "' --words w.txt -e UTF-8 --title '某客户 <春季>' ";
    ASSERT_EQ(RunCommand(run + "--report '" + (out_ / "r.html") + "' a.txt"), 1);
    ASSERT_EQ(RunCommand(run + "--report '" + (out_ / "r.csv") + "' a.txt"), 1);
    const std::string html = test::ReadFile(out_ / "r.html");
    const std::string csv = test::ReadFile(out_ / "r.csv");
    for (const std::string& text : {
             std::string("<title>某客户 &lt;春季&gt; — Verbalint 检测报告</title>"),
             std::string("<h1>某客户 &lt;春季&gt;</h1>"),
             std::string("<dt>生成时间</dt><dd>2027-01-01 08:00:00 +0800</dd>"),
             std::string("<dt>程序</dt><dd>verbalint-scan " VERBALINT_VERSION "</dd>"),
             std::string("编码 UTF-8；变体匹配 关"),
             std::string("内置词表（312 条）；自定词 w.txt（1 条）"),
         }) {
        EXPECT_NE(html.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(csv.substr(0, csv.find("\r\n\r\n") + 4),
              "\xEF\xBB\xBF报告,某客户 <春季>\r\n生成时间,2027-01-01 08:00:00 +0800\r\n程序,verbalint-scan " VERBALINT_VERSION
              "\r\n设置,编码 UTF-8；变体匹配 关\r\n词表,内置词表（312 条）；自定词 w.txt（1 条）\r\n\r\n");

    // 最新 is found twice and 国家级 once, each with its own penalty text.
    const Advice newest = AdviceFor("最新=绝对化用语");
    const Advice national = AdviceFor("国家级=虚假或无法判断真伪的夸张性表述词语");
    const auto count = [](const std::string& in, std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
        return n;
    };
    const std::string legend = html.substr(html.find("<section class=\"legend\">"));
    const std::string rows = html.substr(0, html.find("<section class=\"legend\">"));
    EXPECT_EQ(count(rows, newest.penalty), 0u);
    EXPECT_EQ(count(rows, newest.basis), 0u);
    EXPECT_NE(legend.find("<td>最新=绝对化用语</td><td class=\"sev\">高</td><td>" + std::string(newest.basis) +
                          "</td><td>" + std::string(newest.penalty) + "</td>"),
              std::string::npos);
    EXPECT_EQ(count(legend, "<td>最新=绝对化用语</td>"), 1u);
    EXPECT_EQ(count(legend, national.penalty), 1u);
    // The table keeps it in every row, which stands alone once filtered.
    EXPECT_EQ(count(csv, newest.penalty), 4u);  // 最新 twice, 最新技术, 国家级 shares it
}

// A word found as it is written to dodge a plain search is marked as it
// stands in the line, not for as many characters as its listed word has.
TEST_F(Report, AVariantIsMarkedWholeAsWritten)
{
    Write("a.txt", "质量最 好，最好\n顶 级 工 艺\n");
    ASSERT_EQ(RunCommand("cd '" + dir_.path() + "' && '" VERBALINT_SCAN_BINARY "' --variants --report r.html a.txt"), 1);
    const std::string html = test::ReadFile(dir_ / "r.html");
    EXPECT_NE(html.find("<td class=\"text\">质量<mark>最 好</mark>，<mark>最好</mark></td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"text\"><mark>顶 级 工 艺</mark></td>"), std::string::npos);
}

TEST(ReportTime, IsLocalWithItsOffset)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    for (const auto& [zone, text] : {std::pair<const char*, const char*>{"CST-8", "1970-01-01 08:00:00 +0800"},
                                     {"UTC0", "1970-01-01 00:00:00 +0000"},
                                     {"EST5", "1969-12-31 19:00:00 -0500"},
                                     {"IST-5:30", "1970-01-01 05:30:00 +0530"}}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(report::LocalTimeText(0), text) << zone;
    }
    if (old != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

// The window's view of a check, enough for its presenter to run one: the
// session's posts are delivered on the test's thread.
class QuietView final : public window::WindowView {
public:
    void ShowMessage(const std::string&) override {}
    void SetStatus(const std::string& text, const std::string&) override { status = text; }
    bool StatusFits(const std::string&) const override { return true; }
    void SetInfo(const std::string&) override {}
    void ShowProgress(bool) override {}
    void SetProgress(int) override {}
    void AppendRows(std::size_t, std::size_t, const std::string&) override {}
    void ShowDetails(const std::string&) override {}
    std::string status;
};

// What the window exports of a file: the presenter checks it as the window
// does, then writes the report to path.
std::string WindowExport(const std::string& file, const std::string& path)
{
    QuietView view;
    std::atomic<bool> posted{false};
    window::WindowPresenter presenter(view, [&posted] { posted = true; });
    EXPECT_TRUE(presenter.Start(file, file, [] { return CheckSetup{BuiltInEntries(), {}, {}, false, {}}; }));
    for (int i = 0; i < 10000 && presenter.Running(); ++i) {
        if (posted.exchange(false)) {
            presenter.Deliver();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_FALSE(presenter.Running());
    return presenter.ExportReport(path);
}

// The CSV report's rows (from its head on, past the metadata) and the page's
// tables of files and its legend: what the window and the command line must
// write alike. The summary and metadata are left out, as the window counts
// no text units and says nothing of its settings.
std::string ReportBody(const std::string& report, bool csv)
{
    if (csv) return report.substr(report.find("\xE6\x96\x87\xE4\xBB\xB6,"));  // 文件,
    const std::size_t from = report.find("<section class=\"files\">");
    const std::size_t to = report.find("<section class=\"summary\">");
    return from == std::string::npos || to == std::string::npos ? report : report.substr(from, to - from);
}

// The window's 导出报告… writes what verbalint-scan --report writes of the
// same file: the same places, lines, marks, hints and columns, through the
// same writer. A line cut for its length, a hint, markup and a CSV table's,
// a Word file's and a workbook's places are among them.
TEST_F(Report, TheWindowsExportEqualsTheCommandLinesReport)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const test::DocumentFixture& document : test::DocumentFixtures()) files.emplace_back(document.name, document.bytes);
    files.emplace_back("plain.txt", std::string(1500, 'a') + "\xE6\x9C\x80\xE5\xA5\xBD" + std::string(900, 'b') +  // 最好
                                        "\n<b>\xE7\xAC\xAC\xE4\xB8\x80\xE6\xAC\xA1</b> & \"\xE6\x9C\x80\xE6\x96\xB0\"\n");  // 第一次 最新
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string input = Write(name, bytes);
        for (const char* extension : {".csv", ".html"}) {
            const bool csv = std::string_view(extension) == ".csv";
            const std::string cli = out_ / (name + ".cli" + extension);
            const std::string exported = out_ / (name + ".window" + extension);
            ASSERT_EQ(RunCommand("'" VERBALINT_SCAN_BINARY "' --report '" + cli + "' '" + input + "'"), 1);
            ASSERT_EQ(WindowExport(input, exported), "");
            const std::string expected = ReportBody(test::ReadFile(cli), csv);
            EXPECT_NE(expected.find(csv ? "\r\n" + input + "," : "<h3 class=\"file\">" + input + "<"), std::string::npos)
                << expected;
            EXPECT_EQ(ReportBody(test::ReadFile(exported), csv), expected);
        }
    }
}


// A line's cell is looked through many bytes at a time: a byte to escape
// is found wherever it falls against those blocks, the last one too.
TEST(ReportCells, EscapeWhereverTheByteFalls)
{
    const struct {
        char byte;
        std::string html;
        bool csvQuoted;
    } cases[] = {
        {'&', "&amp;", false}, {'<', "&lt;", false}, {'\'', "&#39;", false}, {'\x01', "\xEF\xBF\xBD", false},
        {'\x7F', "\xEF\xBF\xBD", false}, {'\t', "\t", false}, {',', ",", true}, {'"', "&quot;", true},
    };
    for (const auto& c : cases) {
        for (const std::size_t size : {20u, 70u, 150u}) {
            for (std::size_t at : {0u, 15u, 16u, 31u, 63u, 64u, 65u, 127u, 128u, 149u}) {
                if (at >= size) continue;
                // Chinese text, so that a block may end inside a character;
                // the byte takes the place of the character at or after at.
                std::string text;
                while (text.size() < size) text += text.size() % 5 == 0 ? "x" : "最";
                while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
                if (at >= text.size()) continue;
                const std::string before = text.substr(0, at);
                const std::string after = text.substr(at + (text[at] == 'x' ? 1 : 3));
                text = before + c.byte + after;
                std::string html;
                report::AppendHtmlEscapedLine(html, text);
                EXPECT_EQ(html, before + c.html + after) << testing::PrintToString(text);
                std::string csv;
                report::AppendCsvLineCell(csv, text);
                const std::string quote = c.byte == '"' ? "\"\"" : std::string(1, c.byte);
                const std::string cell = before + quote + after;
                const bool formula = at == 0 && c.byte == '\t';
                EXPECT_EQ(csv, c.csvQuoted ? "\"" + cell + "\"" : (formula ? "'" : "") + cell)
                    << testing::PrintToString(text);
            }
        }
    }
    // Every ASCII byte in the middle of a block.
    for (int b = 0; b < 0x80; ++b) {
        const char c = static_cast<char>(b);
        std::string want(1, c);
        if (c == '&') want = "&amp;";
        if (c == '<') want = "&lt;";
        if (c == '>') want = "&gt;";
        if (c == '"') want = "&quot;";
        if (c == '\'') want = "&#39;";
        if ((b < 0x20 && c != '\t') || b == 0x7F) want = "\xEF\xBF\xBD";
        std::string html;
        report::AppendHtmlEscapedLine(html, std::string(40, 'a') + c + std::string(60, 'a'));
        EXPECT_EQ(html, std::string(40, 'a') + want + std::string(60, 'a')) << "byte " << b;
    }
}

}  // namespace
}  // namespace verbalint
