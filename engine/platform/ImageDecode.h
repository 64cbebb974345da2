#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>
namespace verbalint::platform {
// Pixels of an image's first frame, 8-bit RGBA, rows top to bottom.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};
// Decodes a PNG, JPEG, WebP, BMP or GIF (its first frame) held in bytes.
// Refuses an image of more than maxPixels pixels before decoding its
// pixels. On failure returns false and sets error to a short English
// reason ("corrupt or truncated image", "image too large: 30000×30000 pixels"...).
bool DecodeImage(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image, std::string& error);
}
