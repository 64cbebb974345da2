// Pictures checked for the text in them: a picture file, and the pictures
// of documents and pages when the check reads those.
#pragma once

#include "formats/Reader.h"
#include "formats/Units.h"

#include <cstdint>
#include <string>

namespace verbalint::ocr {

// A picture of more pixels than this is refused before it is decoded: a
// few kilobytes of PNG can claim 30000 × 30000. A detail page of 790 ×
// 30000 is well within it.
inline constexpr std::uint64_t kMaxPixels = 50'000'000;
// Nor is a picture file of more bytes than this read.
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{256} << 20;

// This thread's picture reader: it loads the recognition model when it
// first needs it, once, and keeps it for every picture after, until the
// thread ends.
formats::PictureReader& ThreadPictureReader();

// Reads the picture file of context, whole: each line recognised in it is a
// text unit, with the picture's name and the line's box as its location.
// Throws ScanError of kind Format when the picture cannot be read or the
// model is missing.
void ReadPictureFile(const formats::ReadContext& context, formats::UnitChecker& units);

}  // namespace verbalint::ocr
