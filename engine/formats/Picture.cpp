// Pictures named as files: the text in them, line by line, is read by the
// recogniser of engine/ocr.
#include "Reader.h"
#include "ocr/PictureText.h"

#include <cstdint>

namespace verbalint::formats {
namespace {

// True when head starts as a picture whose text can be read does.
bool IsPicture(std::string_view head)
{
    if (head.starts_with("\x89PNG\r\n\x1A\n") || head.starts_with("\xFF\xD8\xFF") || head.starts_with("GIF87a") ||
        head.starts_with("GIF89a")) {
        return true;
    }
    if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return true;
    // "BM" starts text too: a bitmap has its size of header after the file's.
    if (head.size() >= 18 && head.starts_with("BM")) {
        const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(head[k])); };
        const std::uint32_t header = byte(14) | byte(15) << 8 | byte(16) << 16 | byte(17) << 24;
        return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
               header == 124;
    }
    return false;
}

constexpr std::string_view kPictureListed[] = {"pictures (PNG, JPEG, WebP, BMP, GIF)"};

}  // namespace

// Read whole, and only from a named file: one through a pipe is refused at
// once.
extern const Reader kPicture;
constinit const Reader kPicture{
    .name = "a picture",
    .examples = "PNG, JPEG, WebP, BMP or GIF",
    .signature = IsPicture,
    .listedAs = kPictureListed,
    .randomAccess = true,
    .read = ocr::ReadPictureFile,
};

}  // namespace verbalint::formats
