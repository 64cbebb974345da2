// The part of a picture around a result's line, with the word boxed: what
// a window's details and the report show for a result read from a picture.
// Toolkit-free: the pixels are RGBA, for any window to show.
#pragma once

#include "Finding.h"
#include "ScanResult.h"
#include "platform/ImageDecode.h"

#include <cstdint>
#include <string>

namespace verbalint::window {

struct PixelBox {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelBox&) const = default;
};

// Around the line's box, this many pixels of the picture are kept on each
// side; the crop is then scaled down, never up, to fit within the largest
// size, and the word's box is drawn this many pixels wide.
inline constexpr std::uint32_t kCropMargin = 12;
inline constexpr std::uint32_t kCropMaxWidth = 600;
inline constexpr std::uint32_t kCropMaxHeight = 120;
inline constexpr std::uint32_t kCropBoxPen = 2;

// The box of chars characters from column (from 1) of a line of lineChars
// characters that fills box: its share of the line's width by character
// position, as Chinese text is set at an even pitch. The whole line's box
// when the numbers do not fit in it.
PixelBox OccurrenceBox(const DocumentLocation::Image& line, std::uint32_t lineChars, std::uint32_t column,
                       std::uint32_t chars);

// The part of picture around line, kCropMargin on each side and cut at
// its edges, scaled to fit maxWidth × maxHeight, with word drawn on it as
// a red rectangle. Empty (no pixels) when line lies outside the picture.
platform::DecodedImage CropWithBox(const platform::DecodedImage& picture, PixelBox line, PixelBox word,
                                   std::uint32_t maxWidth = kCropMaxWidth, std::uint32_t maxHeight = kCropMaxHeight);

// The box of finding's first occurrence in its picture, or nothing when
// the finding was not read from a picture.
bool FindingBoxes(const Finding& finding, PixelBox& line, PixelBox& word);
// The same for a result as a check's writers are given it.
bool ResultBoxes(const ScanResult& result, PixelBox& line, PixelBox& word);

// The crop for finding, a result read from the picture file at path.
// False, with error in English, when it was not read from a picture
// file (a document's picture lies inside the document) or the file cannot
// be read or decoded again.
bool FindingPictureCrop(const std::string& path, const Finding& finding, platform::DecodedImage& crop,
                        std::string& error);
// The same for a line of the picture named imageName, with its boxes.
bool PictureCrop(const std::string& path, std::string_view imageName, PixelBox line, PixelBox word,
                 platform::DecodedImage& crop, std::string& error);
// The picture file at path decoded again, when imageName names it, for
// crops of several of its lines.
bool ReadPicture(const std::string& path, std::string_view imageName, platform::DecodedImage& picture,
                 std::string& error);

}  // namespace verbalint::window
