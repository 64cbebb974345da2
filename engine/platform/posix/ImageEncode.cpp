// PNG written by libpng's simplified API, the library that reads them.
#include "platform/PictureLibrary.h"

#include <png.h>

#include <cstring>

namespace verbalint::platform {

bool EncodePicturePng(const DecodedImage& image, std::string& png)
{
    png.clear();
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return false;
    }
    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = image.width;
    out.height = image.height;
    out.format = PNG_FORMAT_RGBA;
    // The size first, then the bytes into a buffer of that size.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&out, nullptr, &size, 0, image.rgba.data(), 0, nullptr) == 0 || size == 0) {
        png_image_free(&out);
        return false;
    }
    png.resize(size);
    if (png_image_write_to_memory(&out, png.data(), &size, 0, image.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&out);
        png.clear();
        return false;
    }
    png.resize(size);
    return true;
}

}  // namespace verbalint::platform
