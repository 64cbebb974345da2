/*
 * Shows a result found in a picture as a small image of its line with the word framed. A finding
 * or result gives the line's box as stored and an estimate of the word's box, the picture file is
 * read and decoded again, and the crop is cut, scaled down and framed. The boxes are in the pixels
 * of the picture as first read, so a file changed since then may give no crop or one of the wrong
 * spot. Functions that can fail return false, and those that take an error string put the reason
 * there; CropWithBox returns an empty image instead.
 */
#include "PictureCrop.h"

#include "Catalogue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace verbalint::window {
namespace {

// As the check reads a picture: no more bytes nor pixels than this.
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{256} << 20;
// At four bytes a pixel this allows 200 million bytes for one decoded picture.
constexpr std::uint64_t kMaxPixels = 50'000'000;

// Counts the bytes that do not continue a UTF-8 character, that is, all but those of the form
// 10xxxxxx: E6 A3 80 counts as 1. The bytes are not checked for being well formed.
std::uint32_t CharCount(std::string_view text)
{
    std::uint32_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Takes both kinds of slash on each platform. A path without one is returned whole, and one that
// ends in a slash gives an empty name.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sets one pixel to opaque red. Points outside the image are ignored, so the frame's strokes may
// run over the edge of a small crop.
void Paint(platform::DecodedImage& image, std::uint32_t x, std::uint32_t y)
{
    if (x >= image.width || y >= image.height) return;
    std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    p[0] = 0xE0;
    p[1] = 0x10;
    p[2] = 0x10;
    p[3] = 0xFF;
}

}  // namespace

PixelBox OccurrenceBox(const DocumentLocation::Image& line, std::uint32_t lineChars, std::uint32_t column,
                       std::uint32_t chars)
{
    PixelBox box{line.x, line.y, line.w, line.h};
    // The order matters: column is known not to be 0 before 1 is taken off, and to lie in the line
    // before the rest of the line is worked out, so no unsigned subtraction wraps.
    if (lineChars == 0 || column == 0 || chars == 0 || column - 1 >= lineChars || chars > lineChars - (column - 1)) {
        return box;
    }
    const std::uint64_t from = std::uint64_t{line.w} * (column - 1) / lineChars;
    // The end is worked out from the line's start like the beginning, so rounding does not add up
    // and neighbouring words meet without a gap.
    const std::uint64_t to = std::uint64_t{line.w} * (column - 1 + chars) / lineChars;
    box.x = line.x + static_cast<std::uint32_t>(from);
    // Many characters in a narrow line can round to no width; one pixel keeps the box drawable.
    box.w = static_cast<std::uint32_t>(std::max<std::uint64_t>(to - from, 1));
    return box;
}

// Cuts out the line with a margin, shrinks it to fit the two limits but never enlarges it, and
// frames the word. The result is empty if the line starts outside the picture, the pixel buffer is
// too short for its stated size, or a limit is 0.
platform::DecodedImage CropWithBox(const platform::DecodedImage& picture, PixelBox line, PixelBox word,
                                   std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    platform::DecodedImage out;
    if (picture.width == 0 || picture.height == 0 || line.x >= picture.width || line.y >= picture.height ||
        picture.rgba.size() < std::size_t{picture.width} * picture.height * 4 || maxWidth == 0 || maxHeight == 0) {
        return out;
    }
    // Compared first, since the unsigned subtraction would wrap for a line near the left or top
    // edge.
    const std::uint32_t left = line.x > kCropMargin ? line.x - kCropMargin : 0;
    const std::uint32_t top = line.y > kCropMargin ? line.y - kCropMargin : 0;
    // Added in 64 bits, so that a very large box cannot wrap round before it is cut to the
    // picture.
    const std::uint32_t right =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{line.x} + line.w + kCropMargin, picture.width));
    const std::uint32_t bottom = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{line.y} + line.h + kCropMargin, picture.height));
    const std::uint32_t cw = right - left, ch = bottom - top;
    // One scale for both sides, so that the text keeps its shape.
    const double scale = std::min({1.0, double(maxWidth) / cw, double(maxHeight) / ch});
    // A long thin line can shrink to nothing: 4000 by 20 under a width limit of 100 has scale
    // 0.025 and a height of 0.5, which is kept at 1.
    out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(cw * scale));
    out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(ch * scale));
    out.rgba.resize(std::size_t{out.width} * out.height * 4);
    // Each pixel the mean of the source pixels it covers: thin strokes of
    // small print then stay visible when a long line is scaled down.
    for (std::uint32_t oy = 0; oy < out.height; ++oy) {
        // Source rows are shared out without gaps or overlap: 10 rows onto 4 give 0-2, 2-5, 5-7
        // and 7-10, the end not included.
        const std::uint32_t sy0 = top + static_cast<std::uint32_t>(std::uint64_t{oy} * ch / out.height);
        const std::uint32_t sy1 =
            std::max(sy0 + 1, top + static_cast<std::uint32_t>(std::uint64_t{oy + 1} * ch / out.height));
        for (std::uint32_t ox = 0; ox < out.width; ++ox) {
            const std::uint32_t sx0 = left + static_cast<std::uint32_t>(std::uint64_t{ox} * cw / out.width);
            // At least one source column, so that the count divided by below is not 0.
            const std::uint32_t sx1 =
                std::max(sx0 + 1, left + static_cast<std::uint32_t>(std::uint64_t{ox + 1} * cw / out.width));
            std::uint64_t sum[4] = {};
            for (std::uint32_t sy = sy0; sy < sy1; ++sy) {
                const std::uint8_t* p = &picture.rgba[(std::size_t{sy} * picture.width + sx0) * 4];
                for (std::uint32_t sx = sx0; sx < sx1; ++sx, p += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            const std::uint64_t n = std::uint64_t{sy1 - sy0} * (sx1 - sx0);
            std::uint8_t* q = &out.rgba[(std::size_t{oy} * out.width + ox) * 4];
            for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>(sum[c] / n);
        }
    }
    // The word's box in the crop's pixels, cut at its edges.
    const auto map = [&](std::int64_t v, std::uint32_t origin) {
        // Signed, as a word that starts before the crop gives a negative place, which the limits
        // below then cut to 0.
        return static_cast<std::int64_t>((v - std::int64_t{origin}) * scale);
    };
    const std::int64_t x0 = std::max<std::int64_t>(0, map(word.x, left));
    const std::int64_t y0 = std::max<std::int64_t>(0, map(word.y, top));
    const std::int64_t x1 = std::min<std::int64_t>(out.width - 1, map(std::int64_t{word.x} + word.w, left));
    const std::int64_t y1 = std::min<std::int64_t>(out.height - 1, map(std::int64_t{word.y} + word.h, top));
    // The word lies wholly outside the crop: it is returned without a frame.
    if (x0 > x1 || y0 > y1) return out;
    // Each pass draws one frame, a pixel further in than the last.
    for (std::uint32_t pen = 0; pen < kCropBoxPen; ++pen) {
        for (std::int64_t x = x0; x <= x1; ++x) {
            Paint(out, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y0 + pen));
            // Without the test a stroke above the top edge would turn negative before the cast to
            // unsigned.
            if (y1 >= pen) Paint(out, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y1 - pen));
        }
        for (std::int64_t y = y0; y <= y1; ++y) {
            Paint(out, static_cast<std::uint32_t>(x0 + pen), static_cast<std::uint32_t>(y));
            if (x1 >= pen) Paint(out, static_cast<std::uint32_t>(x1 - pen), static_cast<std::uint32_t>(y));
        }
    }
    return out;
}

// Only the first occurrence in the line is boxed. A finding without columns passes 0, for which
// OccurrenceBox returns the whole line.
bool FindingBoxes(const Finding& finding, PixelBox& line, PixelBox& word)
{
    if (!finding.location || finding.location->image.name.empty()) return false;
    const DocumentLocation::Image& image = finding.location->image;
    line = {image.x, image.y, image.w, image.h};
    const std::uint32_t column = finding.columns.empty() ? 0 : finding.columns.front();
    std::uint32_t chars = 0;
    // The recorded length goes first, as the text found may differ in length from the catalogue's
    // word. With neither, 0 again means the whole line.
    if (!finding.lengths.empty()) {
        chars = finding.lengths.front();
    } else if (finding.row() != nullptr) {
        chars = CharCount(finding.row()->word);
    }
    word = OccurrenceBox(image, CharCount(finding.line), column, chars);
    return true;
}

// The same steps for a ScanResult, which carries its word itself; keep the two functions in step.
bool ResultBoxes(const ScanResult& result, PixelBox& line, PixelBox& word)
{
    if (!result.location || result.location->image.name.empty()) return false;
    const DocumentLocation::Image& image = result.location->image;
    line = {image.x, image.y, image.w, image.h};
    const std::uint32_t column = result.columns.empty() ? 0 : result.columns.front();
    std::uint32_t chars = 0;
    if (!result.lengths.empty()) {
        chars = result.lengths.front();
    } else {
        chars = CharCount(result.word);
    }
    word = OccurrenceBox(image, CharCount(result.line), column, chars);
    return true;
}

bool FindingPictureCrop(const std::string& path, const Finding& finding, platform::DecodedImage& crop,
                        std::string& error)
{
    PixelBox line, word;
    if (!FindingBoxes(finding, line, word)) {
        error = "not read from a picture";
        return false;
    }
    // FindingBoxes returned true, so location is set and may be followed here.
    return PictureCrop(path, finding.location->image.name, line, word, crop, error);
}

// Reads only a file that is itself the picture, known by the image having the file's own name. The
// picture is emptied first, so a failure before decoding leaves no old pixels behind.
bool ReadPicture(const std::string& path, std::string_view imageName, platform::DecodedImage& picture,
                 std::string& error)
{
    picture = platform::DecodedImage{};
    if (imageName != BaseName(path)) {
        error = "the picture lies inside the document";
        return false;
    }
    // The path is UTF-8. Passing it as a u8string has it converted for the system; on Windows a
    // plain narrow string would be read in the system's code page.
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!in) {
        error = "cannot open the picture";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    char buffer[1 << 16];
    // The last block is usually short and makes read fail, yet its bytes count: 100000 bytes come
    // as 65536 and then 34464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Checked after each block, so an oversized file is given up soon after the limit and not
        // read to its end.
        if (bytes.size() > kMaxPictureBytes) {
            error = "the picture is too large";
            return false;
        }
    }
#ifdef VERBALINT_HAVE_OCR
    return platform::DecodeImage(bytes, kMaxPixels, picture, error);
#else
    // Without the text recogniser no picture was read, nor is decoded here.
    error = "pictures are not read in this build";
    return false;
#endif
}

// Reads the picture anew on each call. A caller with many results from one file does better to
// keep the picture and call CropWithBox, as the HTML report does.
bool PictureCrop(const std::string& path, std::string_view imageName, PixelBox line, PixelBox word,
                 platform::DecodedImage& crop, std::string& error)
{
    platform::DecodedImage picture;
    if (!ReadPicture(path, imageName, picture, error)) return false;
    crop = CropWithBox(picture, line, word);
    if (crop.rgba.empty()) {
        error = "the line lies outside the picture";
        return false;
    }
    return true;
}

}  // namespace verbalint::window
