// What reads the lines of text in a picture. Tesseract does, in a library
// of its own where the platform keeps one (platform/PictureLibrary.h), so
// that only a check that meets a picture loads it.
#pragma once

#include "platform/ImageDecode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::ocr {

// A line of recognised text, in UTF-8, with the box it fills in the
// picture and how sure the recogniser was of its words (0 to 100).
struct TextLine {
    std::string text;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    int meanConfidence = 0;
    int lowestConfidence = 0;
};

class TextReader {
public:
    virtual ~TextReader() = default;
    // The lines of text in image, from the top of the picture down.
    virtual std::vector<TextLine> Read(const platform::DecodedImage& image) = 0;
};

// A reader on Tesseract with the model whose bytes are given (a
// chi_sim.traineddata); nullptr, with error set, when it cannot be loaded.
// Each reader serves one thread at a time.
std::unique_ptr<TextReader> NewTesseractReader(const std::vector<char>& model, std::string& error);

// Drops the blanks the recogniser puts between two CJK characters (and
// their full-width punctuation), where Chinese text has none.
std::string JoinCjk(std::string_view text);

}  // namespace verbalint::ocr
