// Pictures through the Windows Imaging Component, and tesseract reading the
// text of one with the model beside the program: the pixels the engine
// hands tesseract on Windows.
#include "PictureLineResults.h"
#include "ScanProcess.h"
#include "platform/ImageDecode.h"

#include <gtest/gtest.h>
#include <tesseract/baseapi.h>

#include <windows.h>
#include <objbase.h>

#include <io.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using verbalint::platform::DecodedImage;
using verbalint::platform::DecodeImage;

namespace {

constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 40;

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(VERBALINT_IMAGE_FIXTURES) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
}

using Rgba = std::array<int, 4>;

Rgba PixelAt(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * image.width + x) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// make_image_fixtures.sh's table, rows top to bottom; the last pixel is
// half-transparent orange where the format keeps alpha and on black where not.
const Rgba kPixels[2][3] = {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
                            {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 128, 0, 128}}};
const Rgba kOnBlack = {128, 64, 0, 255};

void ExpectPixels(const DecodedImage& image, bool alpha, const std::string& name) {
    ASSERT_EQ(image.width, 3u) << name;
    ASSERT_EQ(image.height, 2u) << name;
    ASSERT_EQ(image.rgba.size(), 3u * 2u * 4u) << name;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            const Rgba want = (x == 2 && y == 1 && !alpha) ? kOnBlack : kPixels[y][x];
            EXPECT_EQ(PixelAt(image, x, y), want) << name << " at " << x << "," << y;
        }
}

// A 24-bit BMP header of any declared size, followed by no pixels.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> b(54, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);  // file size
    put32(10, 54);  // offset of the pixels
    put32(14, 40);  // BITMAPINFOHEADER
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1;  // planes
    b[28] = 24;  // bits per pixel
    return b;
}

TEST(ImageDecodeWin32, ExactFormatsGiveTheirPixelsTopRowFirst) {
    struct Case {
        const char* file;
        bool alpha;
    };
    for (const Case& c : {Case{"pixels.png", true}, Case{"pixels.bmp", false}, Case{"pixels.gif", false}}) {
        const auto bytes = ReadFixture(c.file);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(DecodeImage(bytes, kNoLimit, image, error)) << c.file << ": " << error;
        ExpectPixels(image, c.alpha, c.file);
    }
}

TEST(ImageDecodeWin32, JpegKeepsItsColoursApproximately) {
    const auto bytes = ReadFixture("quadrants.jpg");
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(bytes, kNoLimit, image, error)) << error;
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 16u);
    const struct {
        std::uint32_t x, y;
        Rgba colour;
    } quadrants[] = {{4, 4, {255, 0, 0, 255}}, {11, 4, {0, 255, 0, 255}}, {4, 11, {0, 0, 255, 255}},
                     {11, 11, {255, 255, 255, 255}}};
    for (const auto& q : quadrants) {
        const Rgba got = PixelAt(image, q.x, q.y);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], q.colour[c], 24) << q.x << "," << q.y << " channel " << c;
    }
}

// WebP needs a codec that not every Windows has, and wine has none: either
// its pixels or a plain refusal.
TEST(ImageDecodeWin32, WebPDecodesOrIsRefusedPlainly) {
    const auto bytes = ReadFixture("pixels.webp");
    DecodedImage image;
    std::string error;
    if (DecodeImage(bytes, kNoLimit, image, error)) {
        ExpectPixels(image, true, "pixels.webp");
    } else {
        EXPECT_EQ(error, "WebP images are not supported on this system");
        EXPECT_TRUE(image.rgba.empty());
    }
    std::cout << "WebP on this system: " << (error.empty() ? "decoded" : error) << "\n";
}

TEST(ImageDecodeWin32, BadBytesGiveAnErrorAndNoPixels) {
    const auto png = ReadFixture("pixels.png");
    const auto gif = ReadFixture("pixels.gif");
    auto cut = [](const std::vector<std::uint8_t>& b, std::size_t n) {
        return std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const auto jpeg = ReadFixture("quadrants.jpg");
    std::vector<std::uint8_t> pngGarbage(png.begin(), png.begin() + 8);
    pngGarbage.resize(200, 0x5a);
    // Halfway into the compressed pixels (the chunk's length, then "IDAT").
    std::size_t idat = 8;
    while (idat + 8 < png.size() && std::string(png.begin() + idat + 4, png.begin() + idat + 8) != "IDAT")
        idat += 12 + (std::size_t{png[idat]} << 24 | std::size_t{png[idat + 1]} << 16 | std::size_t{png[idat + 2]} << 8 | png[idat + 3]);
    ASSERT_LT(idat + 8, png.size());
    const std::size_t idatLength = std::size_t{png[idat + 2]} << 8 | png[idat + 3];
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "empty image"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG, JPEG, WebP, BMP or GIF image"},
        {"PNG signature only", cut(png, 8), "corrupt or truncated image"},
        {"PNG signature then garbage", pngGarbage, "corrupt or truncated image"},
        {"PNG cut in its pixels", cut(png, idat + 8 + idatLength / 2), "corrupt or truncated image"},
        {"GIF cut after its header", cut(gif, 13), "corrupt or truncated image"},
        {"GIF cut halfway", cut(gif, gif.size() / 2), "corrupt or truncated image"},
        {"JPEG cut in its pixels", cut(jpeg, jpeg.size() - 40), "corrupt or truncated image"},
        {"JPEG cut halfway", cut(jpeg, jpeg.size() / 2), "corrupt or truncated image"},
        {"BMP header without pixels", BmpHeader(3, 2), "corrupt or truncated image"},
    };
    for (const auto& c : cases) {
        DecodedImage image;
        image.width = 7;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, kNoLimit, image, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(image.width, 0u) << c.name;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
    }
}

TEST(ImageDecodeWin32, SizeIsCheckedBeforeThePixels) {
    const auto png = ReadFixture("pixels.png");
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t maxPixels;
        const char* error;  // nullptr: decodes
    } cases[] = {
        {"exactly the limit", png, 6, nullptr},
        {"one pixel over", png, 5, "image too large: 3\u00d72 pixels"},
        // A header that declares 900 million pixels and holds none: refused
        // for its size, not read or allocated for.
        {"huge declared BMP", BmpHeader(30000, 30000), 100'000'000, "image too large: 30000\u00d730000 pixels"},
        {"huge top-down BMP", BmpHeader(30000, -30000), 100'000'000, "image too large: 30000\u00d730000 pixels"},
    };
    for (const auto& c : cases) {
        DecodedImage image;
        std::string error;
        const bool ok = DecodeImage(c.bytes, c.maxPixels, image, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << c.name << ": " << error;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

// A thread whose single-threaded apartment the program entered before (a
// window's thread) decodes as well, and keeps its apartment.
TEST(ImageDecodeWin32, WorksInAThreadWithItsOwnApartment) {
    const auto png = ReadFixture("pixels.png");
    bool ok = false;
    HRESULT again = S_OK;
    std::thread([&] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
        DecodedImage image;
        std::string error;
        ok = DecodeImage(png, kNoLimit, image, error) && image.width == 3;
        again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // S_FALSE: still ours
        CoUninitialize();
        CoUninitialize();
    }).join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(again, S_FALSE);
}

// What the C library's standard error receives while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = _dup(2);
        file_ = std::tmpfile();
        if (file_) _dup2(_fileno(file_), 2);
    }
    ~StderrCapture() { Release(); }
    std::string Release() {
        std::string text;
        if (!file_) return text;
        std::fflush(stderr);
        _dup2(saved_, 2);
        _close(saved_);
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// The model ships beside the programs; tesseract reads it from there and the
// pixels as DecodeImage gives them. Leptonica, built without image codecs,
// would otherwise tell the console on every start that it lacks them.
TEST(OcrWin32, ReadsALineOfChineseWithTheModelBesideTheProgram) {
    const std::filesystem::path folder = ProgramFolder();
    ASSERT_TRUE(std::filesystem::exists(folder / "chi_sim.traineddata")) << folder.string();
    const auto bytes = ReadFixture("line.png");
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(bytes, kNoLimit, image, error)) << error;

    StderrCapture capture;
    std::string got;
    {
        tesseract::TessBaseAPI api;
        ASSERT_EQ(api.Init(folder.string().c_str(), "chi_sim", tesseract::OEM_LSTM_ONLY), 0);
        api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        api.SetImage(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                     static_cast<int>(image.width * 4));
        const std::unique_ptr<char[]> text(api.GetUTF8Text());
        ASSERT_TRUE(text);
        for (const char* p = text.get(); *p; ++p)
            if (*p != ' ' && *p != '\n') got += *p;
    }
    EXPECT_EQ(capture.Release(), "");
    EXPECT_EQ(got, VERBALINT_OCR_TEXT);
}

}  // namespace

namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// verbalint-scan.exe reads the line picture in each format as the Linux
// build does (tests/test_images.cpp expects the same), with the model and
// the pictures in folders whose names the ANSI code page cannot hold. WebP,
// for which wine has no codec, is refused in plain words where it is not
// decoded.
TEST(OcrWin32, ScanReadsEachFormatAsLinuxDoes) {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("verbalint-pictures-" + std::to_string(GetCurrentProcessId()));
    const std::filesystem::path work = scratch / L"\u56fe\u7247 \ud55c\uae00";    // 图片 한글
    const std::filesystem::path model = scratch / L"\u6a21\u578b \ud55c\uae00";   // 模型 한글
    // Wine gives a later run the same process id: start afresh.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(model);
    std::filesystem::copy_file(ProgramFolder() / "chi_sim.traineddata", model / "chi_sim.traineddata");
    for (const char* format : verbalint::test::kLinePictureFormats) {
        const std::string name = std::string("line.") + format;
        std::filesystem::copy_file(std::filesystem::path(VERBALINT_IMAGE_FIXTURES) / name, work / name);
    }
    ASSERT_TRUE(SetEnvironmentVariableW(L"VERBALINT_TESSDATA", model.wstring().c_str()));
    int run = 0;
    for (const char* format : verbalint::test::kLinePictureFormats) {
        const std::string name = std::string("line.") + format;
        SCOPED_TRACE(name);
        const std::filesystem::path out = scratch / ("out-" + std::to_string(++run));
        const std::filesystem::path err = scratch / ("err-" + std::to_string(run));
        const DWORD status = verbalint::test::RunScanProcess(
            L"-n " + std::wstring(name.begin(), name.end()), work, out, err);
        if (std::string(format) == "webp" && status == 2) {
            EXPECT_EQ(Slurp(out), "");
            EXPECT_EQ(Slurp(err), "verbalint-scan: line.webp: WebP images are not supported on this system\n");
            continue;
        }
        EXPECT_EQ(status, 1u) << Slurp(err);
        EXPECT_EQ(Slurp(out), verbalint::test::LinePictureResults(name));
        EXPECT_EQ(Slurp(err), "");
    }
    SetEnvironmentVariableW(L"VERBALINT_TESSDATA", nullptr);
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace
