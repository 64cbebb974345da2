// How one input's bytes were turned into text: which encoding was used, and
// how many bytes did not decode in it. A check that read a file in the wrong
// encoding must be able to say so rather than pass it as clean.
#pragma once

#include <cstdint>
#include <string>

namespace verbalint {

struct DecodeReport {
    // The encoding the input was read in, by the name the engine gives it
    // ("UTF-8", "UTF-16LE", "GB18030", the system's code page...).
    std::string encoding;
    // True when the encoding was worked out from the input itself (a
    // byte-order mark, valid UTF-8, a page's charset), false when given.
    bool detected = false;
    // Bytes that were not valid in that encoding, each replaced in the text.
    std::uint64_t undecodableBytes = 0;
};

}  // namespace verbalint
