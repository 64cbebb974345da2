#pragma once
#include "platform/ImageDecode.h"

#include <string>
namespace verbalint::platform {
// image (8-bit RGBA, width * height * 4 bytes) as the bytes of a PNG file,
// in png. False, png left empty, when the image is empty or malformed or
// the encoder fails.
bool EncodePng(const DecodedImage& image, std::string& png);
}
