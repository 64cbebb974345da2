// PNG written by the Windows Imaging Component's encoder into a stream in
// memory, as pictures are decoded by it.
#include "platform/PictureLibrary.h"
#include "ComScope.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <climits>

namespace verbalint::platform {
namespace {

using Microsoft::WRL::ComPtr;

}  // namespace

bool EncodePicturePng(const DecodedImage& image, std::string& png) {
    png.clear();
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4 ||
        image.rgba.size() > UINT_MAX)
        return false;
    ComScope com;
    if (!com.Usable()) return false;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return false;
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(nullptr, 0));
    if (!stream) return false;
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)))
        return false;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(image.width, image.height)))
        return false;
    // The encoder takes RGBA as the order of bytes WIC names 32bppRGBA; it
    // may answer with another format it prefers, which would need a converter.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppRGBA;
    if (FAILED(frame->SetPixelFormat(&format))) return false;
    if (format != GUID_WICPixelFormat32bppRGBA) {
        ComPtr<IWICBitmap> source;
        if (FAILED(factory->CreateBitmapFromMemory(image.width, image.height, GUID_WICPixelFormat32bppRGBA,
                                                   image.width * 4, static_cast<UINT>(image.rgba.size()),
                                                   const_cast<BYTE*>(image.rgba.data()), &source)))
            return false;
        ComPtr<IWICFormatConverter> converter;
        if (FAILED(factory->CreateFormatConverter(&converter)) ||
            FAILED(converter->Initialize(source.Get(), format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                         WICBitmapPaletteTypeCustom)) ||
            FAILED(frame->WriteSource(converter.Get(), nullptr)))
            return false;
    } else if (FAILED(frame->WritePixels(image.height, image.width * 4, static_cast<UINT>(image.rgba.size()),
                                         const_cast<BYTE*>(image.rgba.data())))) {
        return false;
    }
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return false;
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > UINT_MAX) return false;
    const LARGE_INTEGER start{};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return false;
    png.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (FAILED(stream->Read(png.data(), static_cast<ULONG>(png.size()), &read)) || read != png.size()) {
        png.clear();
        return false;
    }
    return true;
}

}  // namespace verbalint::platform
