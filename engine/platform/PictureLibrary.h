// What decodes, encodes and reads pictures: large libraries (Tesseract,
// Leptonica and the image codecs) that only a check of pictures needs.
// Linux keeps them in a module of the program's own, loaded the first time
// a picture is met, so that a check of text starts without loading them;
// Windows links them into each program, which stays one file.
#pragma once

#include "ocr/TextReader.h"
#include "platform/ImageDecode.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace verbalint::platform {

// Raised whenever the table below changes, so that a program never calls
// into a module of another build.
inline constexpr int kPictureLibraryVersion = 1;

struct PictureLibrary {
    int version = kPictureLibraryVersion;
    bool (*decode)(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image,
                   std::string& error) = nullptr;
    bool (*encodePng)(const DecodedImage& image, std::string& png) = nullptr;
    std::unique_ptr<ocr::TextReader> (*newTextReader)(const std::vector<char>& model, std::string& error) = nullptr;
};

// The picture library, loaded once, on the first call; nullptr, with error
// set to why (naming the module), when it cannot be.
const PictureLibrary* Pictures(std::string& error);

// The library as built into the code that holds the codecs: the module's,
// or on Windows the program's own.
const PictureLibrary& BuiltPictureLibrary();

// The codecs of this platform, which the library hands out.
bool DecodePicture(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, DecodedImage& image,
                   std::string& error);
bool EncodePicturePng(const DecodedImage& image, std::string& png);

}  // namespace verbalint::platform
