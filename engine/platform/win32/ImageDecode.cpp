// Pictures decoded by the Windows Imaging Component, which every Windows
// since Vista has (and wine too): no image library ships with the programs.
#include "platform/PictureLibrary.h"
#include "ComScope.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace verbalint::platform {
namespace {

using Microsoft::WRL::ComPtr;

enum class Kind { Png, Jpeg, WebP, Bmp, Gif, Other };

// The format by its first bytes, as WIC itself tells them apart: only these
// five reach WIC, and not TIFF, icons or whatever codecs a system adds.
Kind Sniff(std::span<const std::uint8_t> b) {
    auto starts = [&](std::size_t at, const char* sig) {
        const std::size_t n = std::strlen(sig);
        return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
    };
    if (starts(0, "\x89PNG\r\n\x1a\n")) return Kind::Png;
    if (starts(0, "\xff\xd8\xff")) return Kind::Jpeg;
    if (starts(0, "RIFF") && starts(8, "WEBP")) return Kind::WebP;
    if (starts(0, "GIF87a") || starts(0, "GIF89a")) return Kind::Gif;
    if (starts(0, "BM")) return Kind::Bmp;
    return Kind::Other;
}

bool Fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

}  // namespace

bool DecodePicture(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image, std::string& error) {
    image = DecodedImage{};
    const Kind kind = Sniff(bytes);
    if (bytes.empty()) return Fail(error, "empty image");
    if (kind == Kind::Other) return Fail(error, "not a PNG, JPEG, WebP, BMP or GIF image");
    if (bytes.size() > UINT_MAX) return Fail(error, "image file too large");

    ComScope com;
    if (!com.Usable()) return Fail(error, "the system's image decoder is not available");
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return Fail(error, "the system's image decoder is not available");

    // The stream holds its own copy of the bytes.
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    if (!stream) return Fail(error, "not enough memory for the image");

    ComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    if (FAILED(hr)) {
        // No WebP codec: a Windows without the WebP Image Extension, and
        // wine.
        if (kind == Kind::WebP && hr == WINCODEC_ERR_COMPONENTNOTFOUND)
            return Fail(error, "WebP images are not supported on this system");
        return Fail(error, "corrupt or truncated image");
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, &frame))) return Fail(error, "corrupt or truncated image");

    // The size from the header, before any pixel is decoded or allocated.
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0)
        return Fail(error, "corrupt or truncated image");
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // CopyPixels takes the buffer's size as 32 bits.
    if (pixels > maxPixels || pixels > UINT_MAX / 4) {
        error = "image too large: " + std::to_string(width) + "\u00d7" + std::to_string(height) + " pixels";
        return false;
    }

    // 32bppBGRA is the format every WIC converts to (32bppRGBA only from
    // Windows 8 on); straight, not premultiplied, alpha. Red and blue are
    // swapped below.
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return Fail(error, "unsupported pixel format in image");

    DecodedImage decoded;
    try {
        decoded.rgba.resize(static_cast<std::size_t>(pixels) * 4);
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory for the image");
    }
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(decoded.rgba.size()), decoded.rgba.data())))
        return Fail(error, "corrupt or truncated image");
    for (std::size_t i = 0; i < decoded.rgba.size(); i += 4) std::swap(decoded.rgba[i], decoded.rgba[i + 2]);
    decoded.width = width;
    decoded.height = height;
    image = std::move(decoded);
    error.clear();
    return true;
}

}  // namespace verbalint::platform
