// The crop of a picture around a result's line, with the word boxed.
#include "CheckFile.h"
#include "Checker.h"
#include "PictureCrop.h"
#include "RenderPicture.h"
#include "ScanError.h"
#include "TestSupport.h"
#include "WordList.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using verbalint::platform::DecodedImage;
using verbalint::window::PixelBox;

DecodedImage White(std::uint32_t w, std::uint32_t h)
{
    DecodedImage image;
    image.width = w;
    image.height = h;
    image.rgba.assign(std::size_t{w} * h * 4, 0xFF);
    return image;
}

bool Red(const DecodedImage& image, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return p[0] > 0xC0 && p[1] < 0x40 && p[2] < 0x40;
}

// The red columns of row y, first and last; {-1, -1} when none.
std::pair<int, int> RedSpan(const DecodedImage& image, std::uint32_t y)
{
    int first = -1, last = -1;
    for (std::uint32_t x = 0; x < image.width; ++x) {
        if (!Red(image, x, y)) continue;
        if (first < 0) first = static_cast<int>(x);
        last = static_cast<int>(x);
    }
    return {first, last};
}

}  // namespace

TEST(PictureCrop, TheOccurrencesShareOfTheLine)
{
    verbalint::DocumentLocation::Image line;
    line.name = "a.png";
    line.x = 20;
    line.y = 5;
    line.w = 100;
    line.h = 30;
    struct Case {
        std::uint32_t lineChars, column, chars;
        PixelBox box;
    };
    const Case cases[] = {
        {10, 3, 2, {40, 5, 20, 30}},   // in the middle
        {10, 1, 10, {20, 5, 100, 30}}, // the whole line
        {10, 10, 1, {110, 5, 10, 30}}, // the last character
        {3, 2, 1, {53, 5, 33, 30}},    // rounded down at both ends
        {10, 0, 2, {20, 5, 100, 30}},  // numbers that do not fit: the line
        {10, 11, 1, {20, 5, 100, 30}},
        {10, 9, 3, {20, 5, 100, 30}},
        {0, 1, 1, {20, 5, 100, 30}},
    };
    for (const Case& c : cases) {
        const PixelBox box = verbalint::window::OccurrenceBox(line, c.lineChars, c.column, c.chars);
        EXPECT_EQ(box, c.box) << c.lineChars << " " << c.column << " " << c.chars << ": " << box.x << "," << box.w;
    }
}

TEST(PictureCrop, TheLineWithItsMarginAndTheWordBoxed)
{
    const DecodedImage picture = White(300, 100);
    // Unscaled: the margin on each side, the box where the word is.
    const DecodedImage crop = verbalint::window::CropWithBox(picture, {50, 40, 200, 20}, {100, 40, 40, 20});
    ASSERT_EQ(crop.width, 200 + 2 * verbalint::window::kCropMargin);
    ASSERT_EQ(crop.height, 20 + 2 * verbalint::window::kCropMargin);
    const std::uint32_t m = verbalint::window::kCropMargin;
    EXPECT_EQ(RedSpan(crop, m), std::make_pair(int(50 + m), int(90 + m)));  // the box's top edge
    EXPECT_TRUE(Red(crop, 50 + m, m + 10));                                 // its left edge
    EXPECT_FALSE(Red(crop, 70 + m, m + 10));                                // inside it
    EXPECT_EQ(RedSpan(crop, m - 1), std::make_pair(-1, -1));               // above it

    // A line at the picture's corner: the margin is cut at its edges.
    const DecodedImage corner = verbalint::window::CropWithBox(picture, {0, 0, 60, 20}, {0, 0, 30, 20});
    EXPECT_EQ(corner.width, 60 + m);
    EXPECT_EQ(corner.height, 20 + m);
    EXPECT_TRUE(Red(corner, 0, 0));

    // A line outside the picture has no crop; a long one is scaled down to
    // fit, the box with it.
    EXPECT_TRUE(verbalint::window::CropWithBox(picture, {300, 0, 10, 10}, {300, 0, 10, 10}).rgba.empty());
    const DecodedImage wide = White(2000, 100);
    const DecodedImage scaled = verbalint::window::CropWithBox(wide, {0, 40, 2000, 20}, {1000, 40, 100, 20});
    EXPECT_EQ(scaled.width, 600u);
    EXPECT_LE(scaled.height, verbalint::window::kCropMaxHeight);
    EXPECT_EQ(scaled.rgba.size(), std::size_t{scaled.width} * scaled.height * 4);
    const std::uint32_t top = static_cast<std::uint32_t>(m * 0.3);
    EXPECT_EQ(RedSpan(scaled, top), std::make_pair(300, 330));
}

// A result of a picture file, checked as the windows check it: its crop
// shows the line, the word's box over the word's characters.
TEST(PictureCrop, AResultOfAPictureFile)
{
#ifndef VERBALINT_HAVE_OCR
    GTEST_SKIP() << "pictures are not read in this build";
#endif
    if (!std::filesystem::exists(verbalint::test::kNotoSans)) GTEST_SKIP() << "no " << verbalint::test::kNotoSans;
    verbalint::test::TempDir dir;
    verbalint::test::Picture p;
    p.width = 500;
    p.height = 120;
    p.lines = {{"好评返现全网最低价", 30, 70, 36}};
    const std::string path = dir / "banner.png";
    ASSERT_TRUE(verbalint::test::RenderPicture(p, path));
    verbalint::Checker checker(verbalint::BuiltInEntries(), "UTF-8");
    std::vector<verbalint::Finding> findings;
    try {
        verbalint::CheckFile(checker, path, [&](const verbalint::ScanResult& r) {
            findings.emplace_back(r, checker.catalogue());
        });
    } catch (const verbalint::ScanError& e) {
        // Only the model may be missing here.
        const std::string why = e.what();
        if (why.find("chi_sim.traineddata") != std::string::npos) GTEST_SKIP() << why;
        FAIL() << why;
    }
    const auto it = std::find_if(findings.begin(), findings.end(),
                                 [](const verbalint::Finding& f) { return f.entry() == "最低=绝对化用语"; });
    ASSERT_NE(it, findings.end());
    PixelBox line, word;
    ASSERT_TRUE(verbalint::window::FindingBoxes(*it, line, word));
    // 最低 is the 7th and 8th of 9 characters set at an even pitch.
    EXPECT_NEAR(double(word.x - line.x), line.w * 6.0 / 9, 2.0);
    EXPECT_NEAR(double(word.w), line.w * 2.0 / 9, 2.0);

    DecodedImage crop;
    std::string error;
    ASSERT_TRUE(verbalint::window::FindingPictureCrop(path, *it, crop, error)) << error;
    EXPECT_EQ(crop.width, std::min<std::uint32_t>(line.w + 2 * verbalint::window::kCropMargin, 500));
    bool red = false;
    for (std::uint32_t y = 0; y < crop.height && !red; ++y) red = RedSpan(crop, y).first >= 0;
    EXPECT_TRUE(red);

    // Not a picture's result, or a picture no longer there.
    verbalint::Finding text = *it;
    text.location.reset();
    EXPECT_FALSE(verbalint::window::FindingPictureCrop(path, text, crop, error));
    std::filesystem::remove(path);
    EXPECT_FALSE(verbalint::window::FindingPictureCrop(path, *it, crop, error));
}
