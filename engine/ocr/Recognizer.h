// The text of a picture, line by line, through Tesseract.
#pragma once

#include "ocr/TextReader.h"
#include "platform/ImageDecode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace verbalint::ocr {

// The name of the model of simplified Chinese, and where Debian installs it.
inline constexpr char kModelFile[] = "chi_sim.traineddata";
inline constexpr char kSystemModelFolder[] = "/usr/share/tesseract-ocr/5/tessdata";
// Names the one folder to look for the model in, instead of the usual ones.
inline constexpr char kModelFolderVariable[] = "VERBALINT_TESSDATA";

// Where the model was found, or, when it was not, every folder looked in.
struct ModelSearch {
    std::string folder;  // empty when not found
    std::vector<std::string> looked;
};

// Looks for kModelFile: only in $VERBALINT_TESSDATA when that is set; else
// beside the program (and in a tessdata folder there), as the Windows
// build ships it, then in kSystemModelFolder.
ModelSearch FindModel();

// Recognises text in pictures, one after another. The model is loaded
// once, when it is made, into the picture library (loaded then, if need
// be); one Recognizer serves one thread at a time.
class Recognizer {
public:
    // Loads the model from folder; throws std::runtime_error when it, or
    // the picture library, cannot be loaded.
    explicit Recognizer(const std::string& folder);
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    // The lines of text in image, from the top of the picture down.
    //
    // A tall page of a shop's listing is mostly bands of text between rows
    // of plain background: each band is recognised as one block, which
    // holds better than analysing the page's layout. Where a band comes out
    // weak (light text on a coloured banner, which a global threshold
    // loses), it is recognised again on a copy in which each pixel is its
    // colour's distance from the local background, so that any text is dark
    // on white; of two readings of the same line the surer one is kept.
    std::vector<TextLine> Read(const platform::DecodedImage& image);

private:
    std::unique_ptr<TextReader> reader_;
};

}  // namespace verbalint::ocr
