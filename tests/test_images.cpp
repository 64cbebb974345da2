// The text in pictures: picture files, the pictures of documents and pages,
// and pictures that cannot be read.
#include "CheckFile.h"
#include "Checker.h"
#include "DocumentFixtures.h"
#include "PictureLineResults.h"
#include "RenderPicture.h"
#include "TestSupport.h"
#include "WordList.h"
#include "formats/ImagePictures.h"
#include "ocr/Recognizer.h"
#include "platform/ImageDecode.h"
#include "platform/ImageEncode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace verbalint;
using test::Picture;
using test::PictureArea;
using test::PictureText;

namespace {

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs verbalint-scan in folder with args, after the environment settings
// in env ("NAME=value ").
Outcome Scan(const std::string& folder, const std::string& args, const std::string& env = "")
{
    const std::string out = folder + "/../stdout";
    const std::string err = folder + "/../stderr";
    const std::string cmd = "cd '" + folder + "' && LC_ALL=C.UTF-8 " + env + "'" VERBALINT_SCAN_BINARY "' " + args +
                            " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(out), test::ReadFile(err)};
}

// The entries a check finds in the file at path.
std::set<std::string> EntriesIn(const std::string& path, const CheckSetup& setup = {})
{
    CheckSetup s = setup;
    if (s.entries.empty()) s.entries = BuiltInEntries();
    s.codePage = "UTF-8";
    Checker checker(std::move(s));
    std::set<std::string> found;
    CheckFile(checker, path, [&](const ScanResult& r) { found.emplace(r.entry); });
    return found;
}

// The entries a check finds in text, as the lines of a picture are checked:
// blanks between CJK characters dropped.
std::set<std::string> EntriesInText(const std::vector<PictureText>& lines)
{
    std::string text;
    for (const PictureText& line : lines) text += ocr::JoinCjk(line.text) + "\n";
    Checker checker(BuiltInEntries(), "UTF-8");
    std::set<std::string> found;
    checker.CheckBytes(text, "text", [&](const ScanResult& r) { found.emplace(r.entry); });
    return found;
}

std::string Joined(const std::set<std::string>& s)
{
    std::string out;
    for (const std::string& e : s) out += e + "\n";
    return out;
}

// A detail page's pieces, each with listed words placed in it.
Picture PlainBlock()
{
    Picture p;
    p.height = 260;
    p.lines = {{"全网最低价，限时抢购", 30, 60, 32},
               {"纯棉面料，舒适透气，采用国际领先工艺", 30, 120, 24},
               {"本店销量第一，品质保证", 30, 180, 24}};
    return p;
}

Picture Banner()
{
    Picture p;
    p.height = 240;
    p.areas = {{"gradient:#c02828-#f0a030", 0, 30, 750, 150}};
    p.lines = {{"全网首发 史无前例", 40, 125, 48, "#fff6d8", test::kNotoSansBold}};
    return p;
}

// Pale text on a gradient across, which one threshold for the whole
// band loses in part.
Picture BannerAcross()
{
    Picture p;
    p.height = 200;
    p.areas = {{"gradient:#f04060-#ffe0e8", 0, 0, 750, 200, false, true}};
    p.lines = {{"全网首发 限时秒杀", 40, 120, 48, "#fffaf0", test::kNotoSansBold}};
    return p;
}

Picture OverNoise()
{
    Picture p;
    p.height = 200;
    p.areas = {{"#d8d8d8", 0, 20, 750, 160, true}};
    p.lines = {{"国家级品质 永久保修", 40, 115, 36, "#202020"}};
    return p;
}

Picture SmallPrint()
{
    Picture p;
    p.height = 120;
    p.lines = {{"注：本品为特供产品，数量有限，最终解释权归本店所有", 20, 40, 16, "#555555"},
               {"图片仅供参考，请以实物为准", 20, 80, 16, "#555555"}};
    return p;
}

Picture GreyBlock()
{
    Picture p;
    p.height = 220;
    p.areas = {{"#e6e6e6", 20, 20, 710, 180}};
    p.lines = {{"顶级工艺，无副作用", 50, 95, 30, "#333333", test::kWqyZenHei},
               {"适合敏感肌使用，温和不刺激", 50, 160, 22, "#333333", test::kWqyZenHei}};
    return p;
}

class Images : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ocr::FindModel().folder.empty()) GTEST_SKIP() << "no " << ocr::kModelFile << " (tesseract-ocr-chi-sim)";
        for (const std::string& font : {test::kNotoSans, test::kNotoSansBold, test::kWqyZenHei}) {
            if (!fs::exists(font)) GTEST_SKIP() << "no " << font << " (fonts-noto-cjk, fonts-wqy-zenhei)";
        }
        fs::create_directory(dir / "in");
    }

    std::string Draw(const Picture& p, const std::string& name, const std::string& extra = "")
    {
        const std::string path = dir / ("in/" + name);
        EXPECT_TRUE(test::RenderPicture(p, path, extra)) << test::RenderCommand(p, path, extra);
        return path;
    }

    test::TempDir dir;
};

// Each kind of piece yields the listed words its text holds, and no other.
TEST_F(Images, RenderedPiecesYieldTheirWordsAndNoOthers)
{
    const struct {
        const char* name;
        Picture picture;
    } cases[] = {
        {"plain.png", PlainBlock()}, {"banner.png", Banner()},   {"across.png", BannerAcross()},
        {"noise.png", OverNoise()},  {"small.png", SmallPrint()}, {"grey.jpg", GreyBlock()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Draw(c.picture, c.name);
        const std::set<std::string> expected = EntriesInText(c.picture.lines);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Joined(EntriesIn(path)), Joined(expected));
    }
    // All of them stacked as one detail page.
    Picture page;
    page.height = 0;
    for (const auto& c : cases) {
        for (PictureArea a : c.picture.areas) {
            a.y += page.height;
            page.areas.push_back(a);
        }
        for (PictureText t : c.picture.lines) {
            t.y += page.height;
            page.lines.push_back(t);
        }
        page.height += c.picture.height;
    }
    EXPECT_EQ(Joined(EntriesIn(Draw(page, "page.png"))), Joined(EntriesInText(page.lines)));
}

// The place of a result is the picture's name and the box of its line,
// after -n as in JSON; a picture without text says so.
TEST_F(Images, ResultsNameThePictureAndTheLinesBox)
{
    Picture p;
    p.height = 300;
    p.lines = {{"纯棉面料", 20, 60, 24}, {"全网最低价", 20, 240, 32}};
    Draw(p, "page.png");
    Picture blank;
    blank.areas = {{"gradient:#ffffff-#c0c0ff", 0, 0, 750, 400}};
    Draw(blank, "blank.png");

    const Outcome plain = Scan(dir / "in", "-n page.png");
    EXPECT_EQ(plain.status, 1) << plain.err;
    const std::string head = "page.png，第 2 行（x ";
    ASSERT_EQ(plain.out.rfind(head, 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("）:【最低=绝对化用语】  全网最低价\n"), std::string::npos) << plain.out;

    const Outcome json = Scan(dir / "in", "--json page.png blank.png");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "verbalint-scan: blank.png: no text found in the picture\n");
    std::vector<nlohmann::json> records;
    std::size_t at = 0;
    while (at < json.out.size()) {
        const std::size_t end = json.out.find('\n', at);
        records.push_back(nlohmann::json::parse(json.out.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_GE(records.size(), 2u);
    const nlohmann::json& result = records.front();
    EXPECT_EQ(result["word"], "最低");
    EXPECT_EQ(result["line"], "全网最低价");
    EXPECT_EQ(result["line_number"], 1);
    const nlohmann::json& image = result["image"];
    EXPECT_EQ(image["name"], "page.png");
    // The text was drawn from x 20 with its baseline at y 240, 32 pixels high.
    EXPECT_NEAR(image["x"].get<int>(), 22, 6);
    EXPECT_NEAR(image["y"].get<int>(), 212, 8);
    EXPECT_NEAR(image["h"].get<int>(), 30, 8);
    EXPECT_NEAR(image["w"].get<int>(), 5 * 32, 12);
    const std::string location = result["location"];
    EXPECT_EQ(location, "page.png，第 2 行（x " + std::to_string(image["x"].get<int>()) + ", y " +
                            std::to_string(image["y"].get<int>()) + ", " + std::to_string(image["w"].get<int>()) +
                            "×" + std::to_string(image["h"].get<int>()) + "）");
    const nlohmann::json& summary = records.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["images"], 2);
    EXPECT_EQ(summary["images_without_text"], 1);
    EXPECT_EQ(summary["files_checked"], 2);
}

// An unsure reading keeps its words and says how sure it was; a sure one
// says nothing of it.
TEST_F(Images, UnsureLinesAreReportedWithTheirConfidence)
{
    Picture p;
    p.width = 400;
    p.height = 60;
    p.lines = {{"限时秒杀 最佳选择 全网最低", 10, 35, 11}};
    Draw(p, "tiny.png");
    const Outcome run = Scan(dir / "in", "--json tiny.png");
    const std::size_t result = run.out.find("\"word\":\"秒杀\"");
    ASSERT_NE(result, std::string::npos) << run.out;
    const std::size_t start = run.out.rfind('\n', result) + 1;
    const nlohmann::json record = nlohmann::json::parse(run.out.substr(start, run.out.find('\n', result) - start));
    ASSERT_TRUE(record.contains("ocr_confidence")) << record.dump();
    EXPECT_LT(record["ocr_confidence"].get<int>(), 70);
    p.lines[0].size = 24;
    p.lines[0].y = 40;
    Draw(p, "clear.png");
    const Outcome clear = Scan(dir / "in", "--json clear.png");
    EXPECT_NE(clear.out.find("\"word\":\"秒杀\""), std::string::npos) << clear.out;
    EXPECT_EQ(clear.out.find("ocr_confidence"), std::string::npos) << clear.out;
}

// Word documents and pages: their pictures only with --images.
TEST_F(Images, PicturesOfDocumentsAndPagesWithImages)
{
    Picture p;
    p.height = 100;
    p.lines = {{"全网最低价", 20, 60, 32}};
    const std::string png = test::ReadFile(Draw(p, "banner.png"));
    const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    test::WriteFile(dir / "in/a.docx",
                    test::MakeZip({{"word/document.xml", "<w:document " + kW +
                                                             "><w:body><w:p><w:r><w:t>首选</w:t></w:r></w:p>"
                                                             "</w:body></w:document>"},
                                   {"word/media/image1.png", png}}));
    fs::create_directory(dir / "in/img");
    fs::copy_file(dir / "in/banner.png", dir / "in/img/横幅 1.png");
    test::WriteFile(dir / "in/page.html", "<p>首选</p><img src=\"img/%E6%A8%AA%E5%B9%85%201.png?v=2\" alt=\"横幅\">"
                                          "<img src=\"https://example.com/a.png\"><img src=\"img/横幅 1.png\">");
    const std::string first = "第 1 段:【首选=严禁使用极限用语】  首选\n";
    EXPECT_EQ(Scan(dir / "in", "-n a.docx").out, first);
    const Outcome docx = Scan(dir / "in", "-n --images a.docx");
    EXPECT_EQ(docx.status, 1) << docx.err;
    EXPECT_EQ(docx.out.substr(0, first.size()), first);
    EXPECT_NE(docx.out.find("\nword/media/image1.png，第 1 行（x "), std::string::npos) << docx.out;
    EXPECT_NE(docx.out.find("【最低=绝对化用语】  全网最低价\n"), std::string::npos) << docx.out;

    const std::string block = "第 1 块:【首选=严禁使用极限用语】  首选\n";
    EXPECT_EQ(Scan(dir / "in", "-n page.html").out, block);
    const Outcome html = Scan(dir / "in", "-n --images page.html");
    EXPECT_EQ(html.status, 1) << html.err;
    EXPECT_EQ(html.err, "verbalint-scan: warning: page.html: 1 picture is named by a URL or from a root, and not "
                        "read (only a page's local pictures are)\n");
    // The picture is read once, by the src that names it first.
    EXPECT_EQ(html.out.substr(0, block.size()), block);
    const std::string picture = html.out.substr(block.size());
    EXPECT_EQ(picture.rfind("img/%E6%A8%AA%E5%B9%85%201.png?v=2，第 1 行（x "), 0u) << html.out;
    EXPECT_EQ(std::count(picture.begin(), picture.end(), '\n'), 1) << html.out;

    // A picture that is not there is said, after the rest was checked.
    test::WriteFile(dir / "in/gone.html", "<p>首选</p><img src=\"gone.png\">");
    const Outcome gone = Scan(dir / "in", "-n --images gone.html");
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(gone.out, block);
    EXPECT_EQ(gone.err.rfind("verbalint-scan: gone.html: picture gone.png not read: ", 0), 0u) << gone.err;
}

// A PNG's chunk: its length, type, data and CRC.
std::string Chunk(const std::string& type, const std::string& data)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xFF);
    const std::string body = type + data;
    out += body;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}

std::string Be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A few hundred bytes claiming 30000 × 30000 pixels.
std::string PngBomb()
{
    std::string ihdr = Be32(30000) + Be32(30000) + std::string("\x08\x00\x00\x00\x00", 5);
    std::string zeros(1 << 16, '\0');
    std::string idat(compressBound(static_cast<uLong>(zeros.size())), '\0');
    uLongf size = static_cast<uLongf>(idat.size());
    compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
              static_cast<uLong>(zeros.size()), 9);
    idat.resize(size);
    return "\x89PNG\r\n\x1A\n" + Chunk("IHDR", ihdr) + Chunk("IDAT", idat) + Chunk("IEND", "");
}

// A GIF whose screen is 8 × 8 and whose first frame claims 30000 × 30000.
std::string GifBomb()
{
    std::string gif = "GIF89a";
    gif += std::string("\x08\x00\x08\x00\x00\x00\x00", 7);
    gif += std::string("\x2C\x00\x00\x00\x00\x30\x75\x30\x75\x00\x02\x02\x4C\x01\x00\x3B", 16);
    return gif;
}

// Pictures that cannot be read get a message, and the rest is checked;
// the odd kinds that can be are read right.
TEST_F(Images, BadAndOddPicturesAreToldOrReadRight)
{
    Picture p;
    p.height = 100;
    p.lines = {{"全网最低价", 20, 60, 32}};
    const std::string good = test::ReadFile(Draw(p, "good.png"));
    Picture second = p;
    second.lines = {{"首选好物", 20, 60, 32}};
    Draw(second, "second.png");
    Picture transparent = p;
    transparent.background = "none";
    Draw(transparent, "alpha.png");
    Draw(p, "cmyk.jpg", "-colorspace CMYK");
    Draw(p, "deep.png", "-depth 16 -define png:bit-depth=16");
    Draw(p, "p.webp");
    Draw(p, "p.bmp", "-type TrueColor");
    Draw(p, "grey.gif", "-colors 16");
    ASSERT_EQ(std::system(("cd '" + dir / "in" + "' && convert -delay 50 good.png second.png anim.gif").c_str()), 0);
    const std::string jpeg = test::ReadFile(dir / "in/cmyk.jpg");
    test::WriteFile(dir / "in/cut.png", good.substr(0, good.size() / 2));
    test::WriteFile(dir / "in/cut.jpg", jpeg.substr(0, 200));
    test::WriteFile(dir / "in/noise.jpg", "\xFF\xD8\xFF\xE0" + std::string(3000, '\x5A'));
    test::WriteFile(dir / "in/bomb.png", PngBomb());
    test::WriteFile(dir / "in/bomb.gif", GifBomb());
    test::WriteFile(dir / "in/frames.gif", "GIF89a" + std::string("\x08\x00\x08\x00\x00\x00\x00", 7) + "\x21\xF9");

    const std::string kLowest = "【最低=绝对化用语】  全网最低价\n";
    const struct {
        const char* name;
        const char* error;  // the message's start, or null when the picture is read
    } cases[] = {
        {"alpha.png", nullptr},
        {"cmyk.jpg", nullptr},
        {"deep.png", nullptr},
        {"p.webp", nullptr},
        {"p.bmp", nullptr},
        {"grey.gif", nullptr},
        {"anim.gif", nullptr},  // the first frame only
        {"cut.png", "corrupt or truncated image"},
        {"cut.jpg", "corrupt or truncated image"},
        {"noise.jpg", "corrupt or truncated image"},
        {"bomb.png", "image too large: 30000×30000 pixels"},
        {"bomb.gif", "image too large: its first frame has 900000000 pixels"},
        {"frames.gif", "corrupt or truncated image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Scan(dir / "in", std::string(c.name) + " good.png");
        if (c.error == nullptr) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, std::string(c.name) + ":" + kLowest + "good.png:" + kLowest);
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "good.png:" + kLowest);
            EXPECT_EQ(run.err, std::string("verbalint-scan: ") + c.name + ": " + c.error + "\n");
        }
    }
    // Piped in, a picture is refused rather than read as text.
    const Outcome piped = Scan(dir / "in", "- < good.png");
    EXPECT_EQ(piped.status, 2);
    EXPECT_NE(piped.err.find("a picture, such as PNG, JPEG, WebP, BMP or GIF, which cannot be read from a stream"),
              std::string::npos)
        << piped.err;
}

// Without the model, pictures are refused by its name and the rest is
// checked; VERBALINT_TESSDATA names the only folder to look in.
TEST_F(Images, MissingModelIsNamedAndTheRestIsChecked)
{
    Picture p;
    p.height = 100;
    p.lines = {{"全网最低价", 20, 60, 32}};
    Draw(p, "a.png");
    test::WriteFile(dir / "in/b.txt", "首选\n");
    test::WriteFile(dir / "in/c.html", "<p>首选</p><img src=\"a.png\">");
    fs::create_directory(dir / "empty");
    const std::string env = "VERBALINT_TESSDATA='" + dir / "empty" + "' ";
    const Outcome run = Scan(dir / "in", "a.png b.txt", env);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "b.txt:【首选=严禁使用极限用语】  首选\n");
    EXPECT_EQ(run.err, "verbalint-scan: a.png: the text recognition model chi_sim.traineddata is missing (looked in " +
                           dir / "empty" + "; install tesseract-ocr-chi-sim, or set VERBALINT_TESSDATA to the folder "
                                           "that holds it)\n");
    const Outcome page = Scan(dir / "in", "--images c.html", env);
    EXPECT_EQ(page.status, 2);
    EXPECT_EQ(page.out, "【首选=严禁使用极限用语】  首选\n");
    EXPECT_NE(page.err.find("picture a.png not read: the text recognition model chi_sim.traineddata is missing"),
              std::string::npos)
        << page.err;
    // Pointed at the model's folder, it is found there.
    const std::string found = "VERBALINT_TESSDATA='" + ocr::FindModel().folder + "' ";
    EXPECT_EQ(Scan(dir / "in", "a.png", found).status, 1);
}

// The picture libraries are a module loaded for the first picture: a
// program without it checks text as ever, and names the module it lacks
// for a picture, checking the rest.
TEST_F(Images, AMissingPictureModuleIsNamedAndTheRestIsChecked)
{
    Picture p;
    p.lines = {{"全网最低价", 20, 60, 32}};
    Draw(p, "a.png");
    test::WriteFile(dir / "in/b.txt", "首选\n");
    fs::create_directories(dir / "alone/bin");
    const std::string program = dir / "alone/bin/verbalint-scan";
    fs::copy_file(VERBALINT_SCAN_BINARY, program);
    const auto run = [&](const std::string& args) {
        const std::string cmd = "cd '" + dir / "in" + "' && LC_ALL=C.UTF-8 '" + program + "' " + args + " >'" +
                                dir / "stdout" + "' 2>'" + dir / "stderr" + "'";
        const int raw = std::system(cmd.c_str());
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(dir / "stdout"),
                       test::ReadFile(dir / "stderr")};
    };
    const Outcome text = run("b.txt");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "【首选=严禁使用极限用语】  首选\n");
    EXPECT_EQ(text.err, "");
    const Outcome both = run("a.png b.txt");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "b.txt:【首选=严禁使用极限用语】  首选\n");
    EXPECT_EQ(both.err.rfind("verbalint-scan: a.png: the picture module could not be loaded: " + dir / "alone/bin/../lib/", 0),
              0u)
        << both.err;
    EXPECT_NE(both.err.find("/verbalint/verbalint-pictures.so"), std::string::npos) << both.err;
}

// Many pictures at once, each worker with its own recogniser, give what
// one at a time gives.
TEST_F(Images, PicturesCheckedAtOnceAsOneByOne)
{
    std::string names;
    for (int i = 0; i < 6; ++i) {
        Picture p = i % 2 == 0 ? PlainBlock() : GreyBlock();
        const std::string name = "p" + std::to_string(i) + ".png";
        Draw(p, name);
        names += " " + name;
    }
    const Outcome together = Scan(dir / "in", "-n" + names);
    EXPECT_EQ(together.status, 1) << together.err;
    std::string apart;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        const Outcome one = Scan(dir / "in", "-H -n " + name);
        apart += one.out;
    }
    EXPECT_EQ(together.out, apart);
}

TEST(ImageText, BlanksBetweenCjkCharactersAreDropped)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"全 网 最 低", "全网最低"},
        {"全网  最低，限时", "全网最低，限时"},
        {"最 好 ！", "最好！"},
        {"iPhone 15 手机 壳", "iPhone 15 手机壳"},
        {"100% 纯棉", "100% 纯棉"},
        {"纯棉 A 类", "纯棉 A 类"},
        {" 首选 ", " 首选 "},
    };
    for (const auto& c : cases) EXPECT_EQ(ocr::JoinCjk(c.in), c.out) << c.in;
}

TEST(ImageText, APagesPicturesAreLocalFilesOnly)
{
    const struct {
        const char* src;
        const char* path;
    } cases[] = {
        {"img/a.png", "/shop/img/a.png"},
        {" a.png?v=3#top ", "/shop/a.png"},
        {"%E5%9B%BE.png", "/shop/图.png"},
        {"../up.png", "/shop/../up.png"},
        {"http://example.com/a.png", ""},
        {"HTTPS://example.com/a.png", ""},
        {"data:image/png;base64,iVBORw0KGgo=", ""},
        {"file:///etc/passwd", ""},
        {"//cdn.example.com/a.png", ""},
        {"/root/a.png", ""},
        {"a%00.png", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formats::LocalPicturePath("/shop/page.html", c.src), c.path) << c.src;
    EXPECT_EQ(formats::LocalPicturePath("page.html", "a.png"), "a.png");
}

TEST(ImageDecode, GivesRgbaOfTheFirstFrame)
{
    // A 2 × 1 GIF: a red pixel and a transparent one, composited on white.
    const std::string gif = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13) +
                            std::string("\xFF\x00\x00\x00\x00\x00", 6) +                   // red, black
                            std::string("\x21\xF9\x04\x01\x00\x00\x01\x00", 8) +          // index 1 transparent
                            std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10) +  // the frame
                            std::string("\x02\x02\x44\x0A\x00", 5) +  // LZW: clear, 0, 1, end
                            "\x3B";
    platform::DecodedImage image;
    std::string error;
    ASSERT_TRUE(platform::DecodeImage({reinterpret_cast<const std::uint8_t*>(gif.data()), gif.size()}, 100, image,
                                      error))
        << error;
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 255, 255}));
    // Its size is refused before its pixels are decoded.
    EXPECT_FALSE(platform::DecodeImage({reinterpret_cast<const std::uint8_t*>(gif.data()), gif.size()}, 1, image,
                                       error));
    EXPECT_EQ(error, "image too large: 2×1 pixels");
}

// The line picture of the Windows tests, drawn by their script, gives the
// same results here in every format as verbalint-scan.exe gives there.
TEST_F(Images, TheWindowsLinePictureReadsAsOnWindows)
{
    if (!fs::exists(test::kLinePictureFont)) GTEST_SKIP() << "no " << test::kLinePictureFont << " (fonts-arphic-uming)";
    const std::string folder = dir / "line";
    ASSERT_EQ(std::system(("'" VERBALINT_SOURCE_DIR "/tests/win32/make_image_fixtures.sh' '" + folder + "' '" +
                           test::kLinePictureFont + "' '" + test::kLinePictureText + "' >/dev/null")
                              .c_str()),
              0);
    for (const char* format : test::kLinePictureFormats) {
        const std::string name = std::string("line.") + format;
        const Outcome run = Scan(folder, "-n " + name);
        EXPECT_EQ(run.status, 1) << name << ": " << run.err;
        EXPECT_EQ(run.out, test::LinePictureResults(name));
        EXPECT_EQ(run.err, "");
    }
}

// The bytes of base64 text; stops at its padding.
std::string FromBase64(std::string_view text)
{
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || at == nullptr) break;
        bits = bits << 6 | static_cast<std::uint32_t>(at - digits);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A report of pictures shows each result's line cropped from its picture,
// the word boxed in red, as a PNG in the page that its policy lets a
// browser show.
TEST_F(Images, TheReportShowsEachPictureResultsLineCropped)
{
    Picture wide = PlainBlock();
    wide.lines.push_back({"全网最低价全网最低价全网最低价全网最低价全网最低价全网最低价", 10, 240, 40});
    wide.height = 300;
    wide.width = 1400;
    Draw(wide, "page.png");
    std::ofstream(dir / "in/a.txt") << "全网销量第一\n";
    const std::string page = dir / "report.html";
    const Outcome run = Scan(dir / "in", "--report '" + page + "' page.png a.txt");
    ASSERT_EQ(run.status, 1) << run.err;
    const std::string html = test::ReadFile(page);
    EXPECT_NE(html.find("img-src data:;"), std::string::npos);

    const std::string pictureTable = html.substr(html.find("page.png</h3>"));
    const std::string pictureRows = pictureTable.substr(0, pictureTable.find("</table>"));
    const std::string textTable = html.substr(html.find("a.txt</h3>"));
    EXPECT_EQ(textTable.substr(0, textTable.find("</table>")).find("<img"), std::string::npos);
    std::size_t rows = 0, crops = 0;
    for (std::size_t at = pictureRows.find("<td class=\"loc\">"); at != std::string::npos;
         at = pictureRows.find("<td class=\"loc\">", at + 1)) {
        ++rows;
    }
    constexpr std::string_view kSource = "<img src=\"data:image/png;base64,";
    for (std::size_t at = pictureRows.find(kSource); at != std::string::npos; at = pictureRows.find(kSource, at + 1)) {
        ++crops;
        SCOPED_TRACE(crops);
        const std::size_t from = at + kSource.size();
        const std::string png = FromBase64(pictureRows.substr(from, pictureRows.find('"', from) - from));
        platform::DecodedImage crop;
        std::string error;
        ASSERT_TRUE(platform::DecodeImage({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, 1 << 20,
                                          crop, error))
            << error;
        EXPECT_GT(crop.width, 0u);
        EXPECT_LE(crop.width, 600u);
        EXPECT_GT(crop.height, 0u);
        EXPECT_LE(crop.height, 120u);
        const std::string size = "width=\"" + std::to_string(crop.width) + "\" height=\"" + std::to_string(crop.height);
        EXPECT_EQ(pictureRows.find(size, from), pictureRows.find("\" width=\"", from) + 2);
        bool red = false;
        for (std::size_t i = 0; i + 3 < crop.rgba.size(); i += 4) {
            red |= crop.rgba[i] == 0xE0 && crop.rgba[i + 1] == 0x10 && crop.rgba[i + 2] == 0x10;
        }
        EXPECT_TRUE(red);
    }
    EXPECT_GE(rows, 3u);
    EXPECT_EQ(crops, rows);

    // The browser shows the crops: the red of their boxes is on the screen,
    // and no policy refused them.
    if (std::system("command -v chromium >/dev/null") != 0) GTEST_SKIP() << "no chromium";
    const std::string shot = dir / "shot.png";
    const std::string log = dir / "chromium.log";
    const std::string command =
        "chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --disable-default-apps --disable-extensions "
        "--user-data-dir='" + dir / "profile" + "' --enable-logging=stderr --v=0 --hide-scrollbars "
        "--window-size=1280,2400 --virtual-time-budget=3000 --screenshot='" + shot + "' 'file://" + page + "' >'" +
        log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string said = test::ReadFile(log);
    EXPECT_EQ(said.find("Content Security Policy"), std::string::npos) << said;
    const std::string screen = test::ReadFile(shot);
    platform::DecodedImage shown;
    std::string error;
    ASSERT_TRUE(platform::DecodeImage({reinterpret_cast<const std::uint8_t*>(screen.data()), screen.size()}, 1 << 24,
                                      shown, error))
        << error;
    std::size_t redPixels = 0;
    for (std::size_t i = 0; i + 3 < shown.rgba.size(); i += 4) {
        redPixels += shown.rgba[i] >= 0xD8 && shown.rgba[i + 1] <= 0x20 && shown.rgba[i + 2] <= 0x20;
    }
    EXPECT_GT(redPixels, 100u);
}

// A PNG written gives back its pixels at any size (opaque ones: decoding
// sets a picture on white); an image without pixels or with too few bytes
// is refused.
TEST(ImageEncode, APngGivesBackItsPixels)
{
    for (const auto [width, height] : {std::pair{1u, 1u}, std::pair{3u, 2u}, std::pair{601u, 7u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        platform::DecodedImage image{width, height, {}};
        for (std::uint32_t i = 0; i < width * height * 4; ++i) image.rgba.push_back(i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 37));
        std::string png;
        ASSERT_TRUE(platform::EncodePng(image, png));
        platform::DecodedImage back;
        std::string error;
        ASSERT_TRUE(platform::DecodeImage({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, 1 << 20,
                                          back, error))
            << error;
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        EXPECT_EQ(back.rgba, image.rgba);
    }
    std::string png = "old";
    EXPECT_FALSE(platform::EncodePng({}, png));
    EXPECT_EQ(png, "");
    EXPECT_FALSE(platform::EncodePng({2, 2, std::vector<std::uint8_t>(15)}, png));
}

}  // namespace
