// Documents through verbalint-scan: Word, Excel, CSV and HTML fixtures made
// here, each with its results and their locations, and the files that are
// refused, each with its message and exit status 2 while the others are
// still checked. Runs on Linux and, through verbalint-scan.exe, under wine.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "win32/ScanProcess.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace verbalint {
namespace {

namespace fs = std::filesystem;

const std::string kAbsolute = "严禁使用极限用语";
const std::string kNewest = "绝对化用语";
const std::string kFalse = "虚假或无法判断真伪的夸张性表述词语";

// One result line of -n output.
std::string R(const std::string& location, const std::string& word, const std::string& category,
              const std::string& line)
{
    return location + ":【" + word + "=" + category + "】  " + line + "\n";
}

// A ZIP archive of the parts given, deflated; stored instead when asked.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& parts, int level = 6)
{
    test::TempDir dir;
    const std::string path = dir / "x.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        level == 0 ? 0 : Z_DEFLATED, level, bytes.size() >= 0xFFFFFFFFu),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return test::ReadFile(path);
}

const std::string kW =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

std::string Docx(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {})
{
    more.insert(more.begin(), {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " +
                                                        kW + "><w:body>" + body + "</w:body></w:document>"});
    return MakeZip(more);
}

std::string P(const std::string& runs)
{
    return "<w:p>" + runs + "</w:p>";
}

std::string WRun(const std::string& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

const std::string kS =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A workbook: sheets as (name, hidden, cells XML), and the shared strings.
std::string Xlsx(const std::vector<std::tuple<std::string, bool, std::string>>& sheets, const std::string& shared)
{
    std::string workbook = "<workbook " + kS + "><sheets>";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto& [name, hidden, cells] = sheets[i];
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + name + "\" sheetId=\"" + n + "\"" + (hidden ? " state=\"hidden\"" : "") +
                    " r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"worksheet\" Target=\"worksheets/s" + n + ".xml\"/>";
        parts.emplace_back("xl/worksheets/s" + n + ".xml",
                           "<worksheet " + kS + "><sheetData>" + cells + "</sheetData></worksheet>");
    }
    parts.emplace_back("xl/workbook.xml", workbook + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    parts.emplace_back("xl/sharedStrings.xml", "<sst " + kS + ">" + shared + "</sst>");
    return MakeZip(parts);
}

std::string Utf16Le(const std::string& utf8)
{
    return test::Convert(utf8, "UTF-8", "UTF-16LE");
}

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs verbalint-scan in folder with the arguments (plain names only);
// where there is a shell, after the commands in shell.
Outcome Scan(const std::string& folder, const std::string& args, const std::string& shell = "")
{
    const std::string out = folder + "/../stdout-" + std::to_string(std::rand());
    const std::string err = out + ".err";
#ifdef _WIN32
    (void)shell;
    const int status = static_cast<int>(test::RunScanProcess(fs::path(args).wstring(), folder, out, err));
#else
    const std::string cmd = "cd '" + folder + "' && " + shell + "LC_ALL=C.UTF-8 '" VERBALINT_SCAN_BINARY "' " + args +
                            " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    Outcome run{status, test::ReadFile(out), test::ReadFile(err)};
    // In the scratch folder, which goes at the end anyway; wine may still
    // hold them for a moment after the program ended.
    std::error_code ignored;
    fs::remove(out, ignored);
    fs::remove(err, ignored);
    return run;
}

struct Fixture {
    const char* what;
    std::string name;
    std::string bytes;
    std::string args;  // before the name
    std::string expected;
};

// Checks each fixture alone with -n: exactly its results, nothing on
// standard error, and the status that says whether there were any.
void ExpectFixtures(const std::vector<Fixture>& fixtures)
{
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        test::TempDir dir;
        fs::create_directory(dir / "in");
        test::WriteFile(dir / ("in/" + f.name), f.bytes);
        const Outcome run = Scan(dir / "in", "-n " + f.args + " " + f.name);
        EXPECT_EQ(run.out, f.expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, f.expected.empty() ? 0 : 1);
    }
}

TEST(Documents, FixturesGiveTheirResultsAndLocations)
{
    const std::string header =
        "<w:hdr " + kW + ">" + P(WRun("第一品牌")) + "</w:hdr>";
    const std::string box = "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" +
                            P(WRun("顶级品质")) + "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
                            "<w:txbxContent>" + P(WRun("顶级品质")) + "</w:txbxContent></w:pict></mc:Fallback>"
                            "</mc:AlternateContent></w:r>";
    const std::string twoParagraphBox =
        "<w:r><w:drawing><w:txbxContent>" + P(WRun("最佳")) + P(WRun("国家级")) + "</w:txbxContent></w:drawing></w:r>";
    const std::vector<Fixture> fixtures = {
        {"runs split across tags join into their paragraph", "a.docx",
         Docx(P(WRun("很好")) + P(WRun("采用最") + "<w:r><w:rPr><w:b/></w:rPr><w:t>新技</w:t></w:r>" + WRun("术"))), "",
         R("第 2 段", "最新", kNewest, "采用最新技术") + R("第 2 段", "最新技术", kNewest, "采用最新技术")},
        {"a table cell, its paragraphs one line each", "a.docx",
         Docx("<w:tbl><w:tr><w:tc>" + P(WRun("名称")) + "</w:tc></w:tr><w:tr><w:tc>" + P(WRun("a")) + "</w:tc><w:tc>" +
              P(WRun("好")) + P(WRun("全网销量第一")) + "</w:tc></w:tr></w:tbl>"),
         "",
         R("表格 1，第 2 行 第 2 列 第 2 行", "第一", kAbsolute, "全网销量第一") +
             R("表格 1，第 2 行 第 2 列 第 2 行", "全网销量第一", kAbsolute, "全网销量第一")},
        {"a header", "a.docx", Docx(P(WRun("正文")), {{"word/header1.xml", header}}), "",
         R("页眉，第 1 段", "第一", kAbsolute, "第一品牌") + R("页眉，第 1 段", "第一品牌", kAbsolute, "第一品牌")},
        {"a deleted run and a field code are not copy", "a.docx",
         Docx(P("<w:del><w:r><w:delText>国家级</w:delText></w:r></w:del><w:r><w:instrText>最佳</w:instrText></w:r>" +
                WRun("首选"))),
         "", R("第 1 段", "首选", kAbsolute, "首选")},
        {"a text box stored twice is read once", "a.docx", Docx(P(box)), "",
         R("文本框 1，第 1 段", "顶级", kAbsolute, "顶级品质")},
        {"paragraphs in a text box are counted on their own, after the one that holds them", "d.docx",
         Docx(P(WRun("顶级品质") + twoParagraphBox) + P(WRun("首选"))), "",
         R("第 1 段", "顶级", kAbsolute, "顶级品质") + R("文本框 1，第 1 段", "最佳", kFalse, "最佳") +
             R("文本框 1，第 2 段", "国家级", kFalse, "国家级") + R("第 2 段", "首选", kAbsolute, "首选")},
        {"shared, rich, inline and formula strings; a hidden sheet", "b.xlsx",
         Xlsx({{"商品", false,
                "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>顶级</t></is></c>"
                "<c r=\"C1\"><v>7</v></c></row><row r=\"12\"><c r=\"B12\" t=\"s\"><v>1</v></c>"
                "<c r=\"C12\" t=\"str\"><f>A1</f><v>首选</v></c></row>"},
               {"备用", true, "<row r=\"3\"><c r=\"D3\" t=\"s\"><v>0</v></c></row>"}},
              "<si><t>最佳</t></si><si><r><t>全网</t></r><r><rPr><b/></rPr><t>第一</t></r>"
              "<rPh><t>最新</t></rPh></si>"),
         "",
         R("商品!A1", "最佳", kFalse, "最佳") + R("商品!B1", "顶级", kAbsolute, "顶级") +
             R("商品!B12", "第一", kAbsolute, "全网第一") + R("商品!C12", "首选", kAbsolute, "首选") +
             R("备用!D3（隐藏）", "最佳", kFalse, "最佳")},
        {"a shop's UTF-16LE export: tabs, three header rows, a quoted multi-line cell, HTML", "c.csv",
         "\xFF\xFE" + Utf16Le("version 1.00\r\ntitle\tdescription\r\n宝贝名称\t宝贝描述\r\n"
                              "\"很好\r\n\"\"首选\"\"\"\t\"<p><span>全网销量</span><b>第一</b></p><img alt=\"\"最佳\"\">\"\r\n"),
         "",
         R("第 4 行，宝贝名称 第 2 行", "首选", kAbsolute, "\"首选\"") +
             R("第 4 行，宝贝描述", "第一", kAbsolute, "全网销量第一") +
             R("第 4 行，宝贝描述", "全网销量第一", kAbsolute, "全网销量第一") +
             R("第 4 行，宝贝描述 第 2 行", "最佳", kFalse, "最佳")},
        {"a GBK CSV from Excel, commas, a cell with a separator", "d.csv",
         test::ToGbk("名称,描述\n\"好,最佳\",平常\n"), "--encoding GBK",
         R("第 2 行，名称", "最佳", kFalse, "好,最佳")},
        {"HTML: script, style, entities, inline tags, alt text", "e.html",
         "<html><head><title>店</title><style>.最佳{}</style><script>var a = '<p>最佳</p>';</script></head>"
         "<body><div>很好<br>顶&#32423;&amp;新</div><p><span>全网销量</span><b>第一</b></p>"
         "<img src=\"a.png\" alt=\"国家级\"></body></html>",
         "",
         R("第 2 块 第 2 行", "顶级", kAbsolute, "顶级&新") + R("第 3 块", "第一", kAbsolute, "全网销量第一") +
             R("第 3 块", "全网销量第一", kAbsolute, "全网销量第一") + R("第 4 块", "国家级", kFalse, "国家级")},
    };
    ExpectFixtures(fixtures);
}

TEST(Documents, JsonCarriesTheLocation)
{
    test::TempDir dir;
    fs::create_directory(dir / "in");
    test::WriteFile(dir / "in/b.xlsx",
                    Xlsx({{"商品", true, "<row><c t=\"inlineStr\"><is><t>x</t></is></c><c t=\"s\"><v>0</v></c></row>"}},
                         "<si><t>顶级</t></si>"));
    const Outcome run = Scan(dir / "in", "--json b.xlsx");
    EXPECT_NE(run.out.find("\"line_number\":1,\"line_offset\":0,\"columns\":[1],\"location\":\"商品!B1（隐藏）\","
                           "\"sheet\":\"商品\",\"cell\":\"B1\",\"sheet_hidden\":true,\"entry_index\":7"),
              std::string::npos)
        << run.out;
}

TEST(Documents, RefusedFilesSayWhyAndTheRestIsChecked)
{
    const std::string good = Docx(P(WRun("首选")));
    std::string damaged = good.substr(0, good.size() - 30);  // its list of contents cut off
    // Far more inflated than it holds: 20 MiB of blanks.
    const std::string bomb = Docx(P(WRun("x")) + std::string(std::size_t{20} << 20, ' '));
    const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(600, '\0');
    const std::string encrypted = ole + Utf16Le("EncryptedPackage") + std::string(200, '\0');
    const std::string laughs = MakeZip(
        {{"word/document.xml", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"最佳最佳\"><!ENTITY b "
                                   "\"&a;&a;&a;&a;\">]><w:document " + kW + "><w:body>" + P(WRun("&b;")) +
                                   "</w:body></w:document>"}});
    const struct {
        std::string name;
        std::string bytes;
        std::string message;
    } bad[] = {
        {"1.docx", damaged, "not a readable ZIP archive (damaged or cut short)"},
        {"2.docx", bomb, "refused: word/document.xml would inflate to far more than it holds (a ZIP bomb)"},
        {"3.docx", encrypted, "the Office document is encrypted"},
        {"4.doc", ole, "a legacy Word or Excel file (.doc, .xls), which cannot be read: 请另存为 .docx / .xlsx"},
        {"5.txt", "%PDF-1.7\n最佳\n", "not text but a PDF file"},
        {"6.png", "\x89PNG\r\n\x1A\n" + std::string(40, '\0'), "corrupt or truncated image"},
        {"7.xlsx", MakeZip({{"content.xml", "<x/>"}}), "a ZIP archive that is not a Word or Excel document"},
        {"8.docx", Docx(P(WRun("首选")) + "<w:p>"), "damaged XML in word/document.xml: mismatched tag"},
        {"9.docx", laughs, "refused XML in word/document.xml: it holds a document type declaration"},
        {"a.txt", std::string("\xE6\x9C\x80\0\xE4\xBD\xB3", 7), "looks binary: it holds NUL bytes"},
    };
    test::TempDir dir;
    fs::create_directory(dir / "in");
    std::string args = "-n";
    for (const auto& b : bad) {
        test::WriteFile(dir / ("in/" + b.name), b.bytes);
        args += " " + b.name;
        SCOPED_TRACE(b.name);
        const Outcome alone = Scan(dir / "in", b.name);
        EXPECT_EQ(alone.status, 2);
        EXPECT_EQ(alone.out, "");
        EXPECT_EQ(alone.err.rfind("verbalint-scan: " + b.name + ": " + b.message, 0), 0u) << alone.err;
    }
    test::WriteFile(dir / "in/z.docx", good);
    const Outcome all = Scan(dir / "in", args + " z.docx");
    EXPECT_EQ(all.status, 2);
    EXPECT_EQ(all.out, "z.docx:" + R("第 1 段", "首选", kAbsolute, "首选"));
    std::size_t lines = 0;
    for (char c : all.err) lines += c == '\n';
    EXPECT_EQ(lines, std::size(bad)) << all.err;
}

TEST(Documents, FoldersHoldDocumentsToo)
{
    test::TempDir dir;
    fs::create_directories(dir / "in/d");
    test::WriteFile(dir / "in/d/a.docx", Docx(P(WRun("首选"))));
    test::WriteFile(dir / "in/d/b.png", "\x89PNG\r\n\x1A\n");
    const Outcome run = Scan(dir / "in", "-n d");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, fs::path("d/a.docx").make_preferred().string() + ":" + R("第 1 段", "首选", kAbsolute, "首选"));
}

TEST(Documents, TextFilesAreReadAsBefore)
{
    // A UTF-16 text file has NUL bytes, and is read when its encoding is given.
    test::TempDir dir;
    fs::create_directory(dir / "in");
    test::WriteFile(dir / "in/u.txt", Utf16Le("首选\n"));
    test::WriteFile(dir / "in/p.txt", "PK 首选\n");
    EXPECT_EQ(Scan(dir / "in", "--encoding UTF-16LE u.txt").out, "【首选=" + kAbsolute + "】  首选\n");
    EXPECT_EQ(Scan(dir / "in", "--encoding UTF-8 -n p.txt").out, R("1", "首选", kAbsolute, "PK 首选"));
}


// A table of more than one batch is read while the batch before is checked:
// results still come in the table's order, each with its own cell, and -c
// and -l see the same.
TEST(Documents, ALargeTableKeepsItsOrderAndLocations)
{
    test::TempDir dir;
    fs::create_directory(dir / "in");
    std::string csv = "标题,描述\n";
    std::string expected;
    const int rows = 300000;  // over 16 MB: several batches
    for (int row = 1; row <= rows; ++row) {
        const bool hit = row == 1 || row % 97003 == 0 || row == rows;
        const std::string cell =
            hit ? "行" + std::to_string(row) + "首选" : "普通的描述文字，没有问题" + std::to_string(row);
        csv += "商品" + std::to_string(row) + "," + cell + "\n";
        if (hit) expected += R("第 " + std::to_string(row + 1) + " 行，描述", "首选", kAbsolute, cell);
    }
    test::WriteFile(dir / "in/big.csv", csv);
    EXPECT_EQ(Scan(dir / "in", "-n big.csv").out, expected);
    EXPECT_EQ(Scan(dir / "in", "-c big.csv").out, "5\n");
    EXPECT_EQ(Scan(dir / "in", "-l big.csv").out, "big.csv\n");
}

const std::string kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A relationships part: (id, type, target) each, types given by their last
// segment.
std::string Rels(const std::vector<std::tuple<std::string, std::string, std::string>>& relations)
{
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& [id, type, target] : relations) {
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + kOfficeRel + type + "\" Target=\"" + target + "\"/>";
    }
    return rels + "</Relationships>";
}

std::string WordXml(const std::string& root, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:" + root + " " + kW +
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + body + "</w:" + root +
           ">";
}

std::string SheetXml(const std::string& cells)
{
    return "<worksheet " + kS + "><sheetData>" + cells + "</sheetData></worksheet>";
}

std::string WorkbookXml(const std::string& sheets)
{
    return "<workbook " + kS + "><sheets>" + sheets + "</sheets></workbook>";
}

// Parts found through the package's relationships wherever they are kept,
// text that a document embeds, text boxes and a .tsv's commas: each with its
// results and their locations.
TEST(Documents, PartsAreFoundThroughRelationships)
{
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/chunk1.dat\" ContentType=\"text/html\"/>"
        "<Override PartName=\"/word/chunk2.dat\" ContentType=\"text/plain\"/></Types>";
    const std::vector<Fixture> fixtures = {
        {"a workbook kept elsewhere, its sheet and shared strings under other names", "a.xlsx",
         MakeZip({{"_rels/.rels", Rels({{"rId1", "officeDocument", "excel/book.xml"}})},
                  {"excel/book.xml", WorkbookXml("<sheet name=\"商品\" sheetId=\"1\" r:id=\"rId7\"/>")},
                  {"excel/_rels/book.xml.rels",
                   Rels({{"rId7", "worksheet", "sheets/sheet1.xml"}, {"rId8", "sharedStrings", "/excel/strings.xml"}})},
                  {"excel/sheets/sheet1.xml", SheetXml("<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>")},
                  {"excel/strings.xml", "<sst " + kS + "><si><t>首选</t></si></sst>"}}),
         "", R("商品!B2", "首选", kAbsolute, "首选")},
        {"a Word document kept elsewhere, its header under another name", "b.docx",
         MakeZip({{"_rels/.rels", Rels({{"rId1", "officeDocument", "doc/main.xml"}})},
                  {"doc/main.xml", WordXml("document", "<w:body>" + P(WRun("首选")) + "</w:body>")},
                  {"doc/_rels/main.xml.rels", Rels({{"rId3", "header", "../parts/top.xml"}})},
                  {"parts/top.xml", WordXml("hdr", P(WRun("最佳")))}}),
         "", R("第 1 段", "首选", kAbsolute, "首选") + R("页眉，第 1 段", "最佳", kFalse, "最佳")},
        {"parts whose names are longer than a kilobyte", "f.docx",
         MakeZip({{"_rels/.rels", Rels({{"rId1", "officeDocument", "doc/" + std::string(1500, 'a') + ".xml"}})},
                  {"doc/" + std::string(1500, 'a') + ".xml", WordXml("document", "<w:body>" + P(WRun("首选")) + "</w:body>")},
                  {"doc/" + std::string(1500, 'b'), "x"}}),
         "", R("第 1 段", "首选", kAbsolute, "首选")},
        {"HTML and plain text a document embeds (w:altChunk)", "c.docx",
         MakeZip({{"[Content_Types].xml", types},
                  {"word/document.xml",
                   WordXml("document", "<w:body>" + P(WRun("很好")) + "<w:altChunk r:id=\"rId5\"/>" +
                                           "<w:altChunk r:id=\"rId6\"/></w:body>")},
                  {"word/_rels/document.xml.rels",
                   Rels({{"rId5", "aFChunk", "chunk1.dat"}, {"rId6", "aFChunk", "chunk2.dat"}})},
                  {"word/chunk1.dat", "<html><body><p>平常</p><p>全网<b>首选</b></p></body></html>"},
                  {"word/chunk2.dat", "一行\n国家级产品\n"}}),
         "",
         R("嵌入内容 1，第 2 块", "首选", kAbsolute, "全网首选") +
             R("嵌入内容 2 第 2 行", "国家级", kFalse, "国家级产品") +
             R("嵌入内容 2 第 2 行", "国家级产品", kAbsolute, "国家级产品")},
    };
    ExpectFixtures(fixtures);
}

// A .tsv is tab-separated: the commas its cells hold do not split them,
// however many there are.
TEST(Documents, ATsvIsSplitAtTabsOnly)
{
    test::TempDir dir;
    fs::create_directory(dir / "in");
    test::WriteFile(dir / "in/e.tsv", "名称\t描述,卖点\na,b,c\t首选,好\n");
    const Outcome run = Scan(dir / "in", "-n e.tsv");
    EXPECT_EQ(run.out, R("第 2 行，描述,卖点", "首选", kAbsolute, "首选,好"));
    EXPECT_EQ(run.status, 1);
}

// Packages that would show one thing and be checked as another, or give
// far more text than they hold, are refused.
TEST(Documents, PackagesThatCannotBeCheckedWhollyAreRefused)
{
    const std::string document = WordXml("document", "<w:body>" + P(WRun("很好")) + "</w:body>");
    const std::string shown = WordXml("document", "<w:body>" + P(WRun("首选")) + "</w:body>");
    // 4 MiB of one shared string, named by 200 cells: 800 MiB of text from
    // a file of a few kilobytes.
    std::string cells;
    for (int row = 1; row <= 200; ++row) cells += "<row r=\"" + std::to_string(row) + "\"><c t=\"s\"><v>0</v></c></row>";
    const std::string amplified =
        Xlsx({{"商品", false, cells}}, "<si><t>" + std::string(std::size_t{4} << 20, 'a') + "</t></si>");
    const struct {
        std::string name;
        std::string bytes;
        std::string message;
    } bad[] = {
        {"1.docx", MakeZip({{"word/document.xml", document}, {"word/document.xml", shown}}),
         "damaged document: it holds two parts named word/document.xml"},
        {"2.docx", MakeZip({{"word/document.xml", document}, {"Word/Document.XML", shown}}),
         "damaged document: it holds two parts named"},
        {"3.xlsx", amplified, "refused: the document would give far more text than it holds (a ZIP bomb"},
        {"4.xlsx",
         MakeZip({{"xl/workbook.xml", WorkbookXml("<sheet name=\"商品\" sheetId=\"1\" r:id=\"rId9\"/>")},
                  {"xl/_rels/workbook.xml.rels", Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
                  {"xl/worksheets/sheet1.xml", SheetXml("<row><c t=\"inlineStr\"><is><t>首选</t></is></c></row>")}}),
         "damaged workbook: sheet 商品 has no part (no relationship rId9)"},
        {"5.xlsx", Xlsx({{"商品", false, "<row><c r=\"A1\" t=\"s\"><v>3</v></c></row>"}}, "<si><t>首选</t></si>"),
         "damaged workbook: cell 商品!A1 names shared string 3, which the workbook lacks"},
        {"6.docx",
         MakeZip({{"word/document.xml", WordXml("document", "<w:body><w:altChunk r:id=\"rId5\"/></w:body>")},
                  {"word/_rels/document.xml.rels", Rels({{"rId5", "aFChunk", "chunk.mht"}})},
                  {"word/chunk.mht", "MIME-Version: 1.0\n\n首选\n"}}),
         "content embedded as word/chunk.mht (.mht) cannot be read"},
        {"7.docx", MakeZip({{"word/document.xml", WordXml("document", "<w:body><w:altChunk r:id=\"rId5\"/></w:body>")}}),
         "damaged document: content embedded in word/document.xml (rId5) is missing"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        test::TempDir dir;
        fs::create_directory(dir / "in");
        test::WriteFile(dir / ("in/" + b.name), b.bytes);
        const Outcome run = Scan(dir / "in", b.name);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("verbalint-scan: " + b.name + ": " + b.message, 0), 0u) << run.err;
    }
}

// A name of a megabyte (a CSV's header cell, a sheet's name) is kept once,
// not once for each cell, and its label is cut short.
TEST(Documents, LongNamesAreKeptOnceAndTheirLabelsCut)
{
    std::string name;
    for (int i = 0; i < 100000; ++i) name += "长名";  // 600 KB
    std::string cut;
    for (int i = 0; i < 100; ++i) cut += "长名";
    cut += "…";
    std::string csv = "编号," + name + "\n";
    for (int row = 0; row < 20000; ++row) csv += std::to_string(row) + ",好\n";
    csv += "x,首选\n";
    std::string cells;
    for (int row = 1; row <= 20000; ++row) cells += "<row><c t=\"inlineStr\"><is><t>好</t></is></c></row>";
    cells += "<row><c t=\"inlineStr\"><is><t>首选</t></is></c></row>";
    const std::string xlsx = Xlsx({{name, false, cells}}, "");
    test::TempDir dir;
    fs::create_directory(dir / "in");
    test::WriteFile(dir / "in/a.csv", csv);
    test::WriteFile(dir / "in/b.xlsx", xlsx);
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Within 1 GiB of address space: a copy of the name for each cell
    // would take some 24 GB. The sanitizers' own runtimes reserve far more
    // address space than that, so under them only the output is checked.
    const std::string limit = "ulimit -v 1048576 && ";
#else
    const std::string limit;
#endif
    const Outcome run = Scan(dir / "in", "-n a.csv b.xlsx", limit);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "a.csv:" + R("第 20002 行，" + cut, "首选", kAbsolute, "首选") + "b.xlsx:" +
                           R(cut + "!A20001", "首选", kAbsolute, "首选"));
    // JSON still carries the whole name.
    const Outcome json = Scan(dir / "in", "--json b.xlsx");
    EXPECT_NE(json.out.find("\"sheet\":\"" + name + "\""), std::string::npos);
}

#ifndef _WIN32
// A document is read out of order, by its name: one that comes through a
// FIFO or a pipe is refused as on standard input, at once.
TEST(Documents, DocumentsThroughPipesAreRefusedWithoutWaiting)
{
    test::TempDir dir;
    fs::create_directory(dir / "in");
    test::WriteFile(dir / "a.docx", Docx(P(WRun("首选"))));
    ASSERT_EQ(::mkfifo((dir / "in/fifo.docx").c_str(), 0644), 0);
    const std::string refused =
        ": a ZIP archive, such as a Word or Excel document (.docx, .xlsx), which cannot be read from a stream";
    const struct {
        std::string shell;  // before the scan
        std::string args;
        std::string err;    // the start of standard error
    } cases[] = {
        {"(cat ../a.docx >fifo.docx &) && timeout 20 env ", "fifo.docx", "verbalint-scan: fifo.docx" + refused},
        {"cat ../a.docx | timeout 20 env ", "/dev/stdin", "verbalint-scan: /dev/stdin" + refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Scan(dir / "in", c.args, c.shell);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    }
}
#endif

// A signature is matched in full, its NUL bytes included: text that merely
// starts as one does ("MM", "II*") is text.
TEST(Documents, TextThatStartsLikeASignatureIsText)
{
    test::TempDir dir;
    fs::create_directory(dir / "in");
    const struct {
        std::string name;
        std::string bytes;
        std::string out;  // empty: refused as a TIFF image
    } cases[] = {
        {"mm.txt", "MM首选\n", R("1", "首选", kAbsolute, "MM首选")},
        {"ii.txt", "II*首选\n", R("1", "首选", kAbsolute, "II*首选")},
        {"be.tif", std::string("MM\0*", 4) + std::string(40, '\0'), ""},
        {"le.tif", std::string("II*\0", 4) + std::string(40, '\0'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir / ("in/" + c.name), c.bytes);
        const Outcome run = Scan(dir / "in", "--encoding UTF-8 -n " + c.name);
        EXPECT_EQ(run.out, c.out);
        if (c.out.empty()) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err.rfind("verbalint-scan: " + c.name + ": not text but a TIFF image", 0), 0u) << run.err;
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
        }
    }
}
}  // namespace
}  // namespace verbalint
