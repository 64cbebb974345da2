// The engine's picture calls, through the picture library.
#include "platform/ImageDecode.h"
#include "platform/ImageEncode.h"
#include "platform/PictureLibrary.h"

namespace verbalint::platform {

bool DecodeImage(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image, std::string& error)
{
    const PictureLibrary* pictures = Pictures(error);
    return pictures != nullptr && pictures->decode(bytes, maxPixels, image, error);
}

bool EncodePng(const DecodedImage& image, std::string& png)
{
    std::string error;
    const PictureLibrary* pictures = Pictures(error);
    png.clear();
    return pictures != nullptr && pictures->encodePng(image, png);
}

}  // namespace verbalint::platform
