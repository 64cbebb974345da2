// libFuzzer target: pictures decoded as the check decodes them, before
// their text is recognised.
//
// Input: the picture's bytes (PNG, JPEG, WebP, BMP, GIF or anything else).
// Decoding must not crash, hang or take more memory than the picture's
// pixels; it either fails with a reason or gives exactly width × height
// RGBA pixels, never more pixels than allowed. tests/fuzz/images-seeds
// holds a small picture of each kind.
#include "platform/ImageDecode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Small, so that a mutated size near it is tried often and decoding stays quick.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 20;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    verbalint::platform::DecodedImage image;
    std::string error;
    if (!verbalint::platform::DecodeImage({data, size}, kMaxPixels, image, error)) {
        if (error.empty()) Fail("refused without a reason");
        if (!image.rgba.empty()) Fail("refused but left pixels behind");
        return 0;
    }
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (pixels == 0 || pixels > kMaxPixels) Fail("decoded " + std::to_string(pixels) + " pixels");
    if (image.rgba.size() != pixels * 4) Fail("wrong number of bytes for the pixels");
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 0xFF) Fail("a pixel is not opaque");
    }
    return 0;
}
