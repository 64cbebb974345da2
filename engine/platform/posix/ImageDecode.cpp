// Pictures decoded by leptonica, which reads each format through its own
// library (libpng, libjpeg, libwebp, giflib) and has a reader of BMP.
#include "platform/ImageDecode.h"

#include <leptonica/allheaders.h>

#include <memory>
#include <mutex>
#include <optional>

namespace verbalint::platform {
namespace {

struct PixFree {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

std::string Dimensions(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width) + "\xC3\x97" + std::to_string(height) + " pixels";  // ×
}

std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The bytes of a GIF up to the end of its first image, with the trailer
// after it: giflib decodes every frame of an animation into memory before
// leptonica takes the first, and a few kilobytes can hold thousands of
// frames. Also the first frame's size, which may exceed the screen's that
// the header gives. Empty when the GIF's blocks are damaged before its
// first image ends.
std::optional<std::vector<std::uint8_t>> FirstGifFrame(std::span<const std::uint8_t> b, std::uint64_t& framePixels)
{
    std::size_t at = 13;  // signature and logical screen descriptor
    if (b.size() < at) return std::nullopt;
    const auto colourTable = [](std::uint8_t flags) -> std::size_t {
        return (flags & 0x80) ? 3 * (std::size_t{2} << (flags & 7)) : 0;
    };
    at += colourTable(b[10]);
    // Skips the data sub-blocks from at, through their empty terminator.
    const auto skipSubBlocks = [&]() {
        while (at < b.size()) {
            const std::size_t n = b[at++];
            if (n == 0) return true;
            at += n;
        }
        return false;
    };
    while (at < b.size()) {
        const std::uint8_t kind = b[at++];
        if (kind == 0x21) {  // an extension: its label, then sub-blocks
            if (at >= b.size()) return std::nullopt;
            ++at;
            if (!skipSubBlocks()) return std::nullopt;
        } else if (kind == 0x2C) {  // an image descriptor
            if (at + 9 > b.size()) return std::nullopt;
            framePixels = std::uint64_t{Le16(b, at + 4)} * Le16(b, at + 6);
            const std::uint8_t flags = b[at + 8];
            at += 9 + colourTable(flags);
            if (at >= b.size()) return std::nullopt;
            ++at;  // the LZW code size
            if (!skipSubBlocks()) return std::nullopt;
            std::vector<std::uint8_t> first(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at));
            first.push_back(0x3B);
            return first;
        } else {
            return std::nullopt;  // the trailer before any image, or a damaged block
        }
    }
    return std::nullopt;
}

// The picture as 32 bits per pixel, RGB, with any alpha composited on white.
PixPtr ToRgb(PixPtr pix)
{
    if (pixGetColormap(pix.get()) != nullptr) {
        pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_WITH_ALPHA));
        if (!pix) return nullptr;
    }
    if (pixGetDepth(pix.get()) != 32) {
        pix.reset(pixConvertTo32(pix.get()));
        if (!pix) return nullptr;
    }
    if (pixGetSpp(pix.get()) == 4) pix.reset(pixAlphaBlendUniform(pix.get(), 0xFFFFFF00));
    return pix;
}

}  // namespace

bool DecodeImage(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image, std::string& error)
{
    // Leptonica writes its complaints to standard error; the caller is told
    // what went wrong instead.
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
    image = DecodedImage{};
    if (bytes.size() < 12) {
        error = "corrupt or truncated image";
        return false;
    }
    l_int32 format = IFF_UNKNOWN;
    findFileFormatBuffer(bytes.data(), &format);
    if (format != IFF_PNG && format != IFF_JFIF_JPEG && format != IFF_WEBP && format != IFF_BMP && format != IFF_GIF) {
        error = "not a PNG, JPEG, WebP, BMP or GIF image";
        return false;
    }
    l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0 || w <= 0 || h <= 0) {
        error = "corrupt or truncated image";
        return false;
    }
    if (std::uint64_t{static_cast<std::uint32_t>(w)} * static_cast<std::uint32_t>(h) > maxPixels) {
        error = "image too large: " + Dimensions(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        return false;
    }
    std::span<const std::uint8_t> data = bytes;
    std::vector<std::uint8_t> firstFrame;
    if (format == IFF_GIF) {
        std::uint64_t framePixels = 0;
        std::optional<std::vector<std::uint8_t>> first = FirstGifFrame(bytes, framePixels);
        if (!first) {
            error = "corrupt or truncated image";
            return false;
        }
        if (framePixels > maxPixels) {
            error = "image too large: its first frame has " + std::to_string(framePixels) + " pixels";
            return false;
        }
        firstFrame = std::move(*first);
        data = firstFrame;
    }
    PixPtr pix(pixReadMem(data.data(), data.size()));
    if (!pix) {
        error = "corrupt or truncated image";
        return false;
    }
    pix = ToRgb(std::move(pix));
    if (!pix) {
        error = "an image of a kind that cannot be read (" + std::to_string(bps) + " bits, " + std::to_string(spp) +
                " samples per pixel)";
        return false;
    }
    const std::uint32_t width = pixGetWidth(pix.get());
    const std::uint32_t height = pixGetHeight(pix.get());
    if (std::uint64_t{width} * height > maxPixels) {
        error = "image too large: " + Dimensions(width, height);
        return false;
    }
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t{width} * height * 4);
    const l_uint32* data32 = pixGetData(pix.get());
    const l_int32 wpl = pixGetWpl(pix.get());
    std::uint8_t* out = image.rgba.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const l_uint32* line = data32 + static_cast<std::size_t>(y) * wpl;
        for (std::uint32_t x = 0; x < width; ++x) {
            const l_uint32 p = line[x];
            *out++ = static_cast<std::uint8_t>(p >> L_RED_SHIFT);
            *out++ = static_cast<std::uint8_t>(p >> L_GREEN_SHIFT);
            *out++ = static_cast<std::uint8_t>(p >> L_BLUE_SHIFT);
            *out++ = 0xFF;
        }
    }
    return true;
}

}  // namespace verbalint::platform
