// Pictures decoded by leptonica (WebP, BMP, GIF) and by libpng and libjpeg
// themselves: through leptonica, those two write their complaints about a
// damaged file to standard error, and a JPEG cut short comes out filled
// with grey rather than refused.
#include "platform/PictureLibrary.h"

#include <leptonica/allheaders.h>
#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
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

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

constexpr char kCorrupt[] = "corrupt or truncated image";

bool TooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels, std::string& error)
{
    if (width * height <= maxPixels) return false;
    error = "image too large: " + Dimensions(width, height);
    return true;
}

// RGB rows into the RGBA of image.
void FromRgb(const std::uint8_t* rgb, DecodedImage& image)
{
    std::uint8_t* out = image.rgba.data();
    for (std::size_t i = 0, n = std::size_t{image.width} * image.height; i < n; ++i, rgb += 3) {
        *out++ = rgb[0];
        *out++ = rgb[1];
        *out++ = rgb[2];
        *out++ = 0xFF;
    }
}

bool DecodePng(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image, std::string& error)
{
    // libpng's simplified reader keeps its messages to itself, converts every
    // depth, palette and grey to 8-bit RGB and composites alpha on the
    // background given.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        error = kCorrupt;
        return false;
    }
    if (TooLarge(png.width, png.height, maxPixels, error)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    png_color white{255, 255, 255};
    if (png_image_finish_read(&png, &white, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        error = kCorrupt;
        return false;
    }
    image.width = png.width;
    image.height = png.height;
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    FromRgb(rgb.data(), image);
    return true;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

[[noreturn]] void JpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->failed, 1);
}

void JpegSaysNothing(j_common_ptr) {}

bool DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image, std::string& error)
{
    // Everything the jump back passes over is made before it.
    jpeg_decompress_struct info;
    JpegErrors errors;
    std::vector<std::uint8_t> row;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFailed;
    errors.manager.output_message = JpegSaysNothing;
    if (setjmp(errors.failed) != 0) {
        jpeg_destroy_decompress(&info);
        error = kCorrupt;
        image = DecodedImage{};
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (TooLarge(info.image_width, info.image_height, maxPixels, error)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = info.output_width;
    image.height = info.output_height;
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    row.resize(std::size_t{info.output_width} * static_cast<std::size_t>(info.output_components));
    // Adobe's CMYK JPEGs, the usual ones, hold their inks inverted.
    const bool inverted = info.saw_Adobe_marker != 0;
    while (info.output_scanline < info.output_height) {
        const std::size_t y = info.output_scanline;
        JSAMPROW rows[] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        std::uint8_t* out = image.rgba.data() + y * image.width * 4;
        for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
            if (cmyk) {
                const std::uint8_t* p = row.data() + std::size_t{x} * 4;
                const auto ink = [&](int k) { return inverted ? p[k] : 255 - p[k]; };
                for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(ink(c) * ink(3) / 255);
            } else {
                std::memcpy(out, row.data() + std::size_t{x} * 3, 3);
            }
            out[3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&info);
    // A JPEG cut short or damaged is decoded on with grey and a warning.
    const bool damaged = errors.manager.num_warnings > 0;
    jpeg_destroy_decompress(&info);
    if (damaged) {
        image = DecodedImage{};
        error = kCorrupt;
        return false;
    }
    return true;
}

// The bytes of a GIF up to the end of its first image, with the trailer
// after it: giflib decodes every frame of an animation into memory before
// leptonica takes the first, and a few kilobytes can hold thousands of
// frames. Also the first frame's size, which may exceed the screen's that
// the header gives. Empty when the GIF's blocks are damaged before its
// first image ends.
std::optional<std::vector<std::uint8_t>> FirstGifFrame(std::span<const std::uint8_t> b, std::uint64_t& framePixels,
                                                        int& transparent)
{
    transparent = -1;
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
            // A graphic control extension may name a transparent colour.
            if (b[at] == 0xF9 && at + 5 < b.size() && b[at + 1] == 4) {
                transparent = (b[at + 2] & 1) ? b[at + 5] : -1;
            }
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

bool DecodePicture(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image, std::string& error)
{
    image = DecodedImage{};
    const auto starts = [&](std::string_view signature) {
        return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1A\n")) return DecodePng(bytes, maxPixels, image, error);
    if (starts("\xFF\xD8\xFF")) return DecodeJpeg(bytes, maxPixels, image, error);
    const bool gif = starts("GIF87a") || starts("GIF89a");
    const bool webp = starts("RIFF") && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
    const bool bmp = starts("BM");
    if (!gif && !webp && !bmp) {
        error = "not a PNG, JPEG, WebP, BMP or GIF image";
        return false;
    }
    // Leptonica writes its complaints to standard error; the caller is told
    // what went wrong instead.
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
    // The size, read before any pixel: leptonica's own look at a GIF's or a
    // bitmap's header decodes it whole.
    std::span<const std::uint8_t> data = bytes;
    std::vector<std::uint8_t> firstFrame;
    int transparent = -1;
    if (gif) {
        if (bytes.size() < 13) {
            error = kCorrupt;
            return false;
        }
        if (TooLarge(Le16(bytes, 6), Le16(bytes, 8), maxPixels, error)) return false;
        std::uint64_t framePixels = 0;
        std::optional<std::vector<std::uint8_t>> first = FirstGifFrame(bytes, framePixels, transparent);
        if (!first) {
            error = kCorrupt;
            return false;
        }
        if (framePixels > maxPixels) {
            error = "image too large: its first frame has " + std::to_string(framePixels) + " pixels";
            return false;
        }
        firstFrame = std::move(*first);
        data = firstFrame;
    } else if (bmp) {
        if (bytes.size() < 26) {
            error = kCorrupt;
            return false;
        }
        const bool core = Le32(bytes, 14) == 12;  // the old header has 16-bit sizes
        const std::int64_t w = core ? Le16(bytes, 18) : static_cast<std::int32_t>(Le32(bytes, 18));
        const std::int64_t h = core ? Le16(bytes, 20) : static_cast<std::int32_t>(Le32(bytes, 22));
        if (w <= 0 || h == 0) {
            error = kCorrupt;
            return false;
        }
        if (TooLarge(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h < 0 ? -h : h), maxPixels, error)) {
            return false;
        }
    } else {
        l_int32 format = IFF_UNKNOWN, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
        if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0 || w <= 0 ||
            h <= 0) {
            error = kCorrupt;
            return false;
        }
        if (TooLarge(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), maxPixels, error)) return false;
    }
    PixPtr pix(pixReadMem(data.data(), data.size()));
    if (!pix) {
        error = kCorrupt;
        return false;
    }
    // A GIF's transparent colour shows the page behind it: white.
    if (PIXCMAP* colours = pixGetColormap(pix.get()); colours != nullptr && transparent >= 0 &&
                                                       transparent < pixcmapGetCount(colours)) {
        pixcmapResetColor(colours, transparent, 255, 255, 255);
    }
    pix = ToRgb(std::move(pix));
    if (!pix) {
        error = "an image of a kind that cannot be read";
        return false;
    }
    const std::uint32_t width = pixGetWidth(pix.get());
    const std::uint32_t height = pixGetHeight(pix.get());
    if (TooLarge(width, height, maxPixels, error)) return false;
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
