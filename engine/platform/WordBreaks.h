// Word boundaries in Chinese text, from the system's dictionary-based
// segmenter (ICU's word break iterator). One implementation per platform
// lives beside this file; the hint rules use nothing else.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace verbalint::platform {

class WordBreaks {
public:
    virtual ~WordBreaks() = default;

    // Fills boundaries with the byte offsets, ascending, at which a word
    // starts or ends in text (UTF-8), 0 and text.size() included. False when
    // the system has no segmenter or it failed; boundaries is then empty.
    virtual bool Find(std::string_view text, std::vector<std::size_t>& boundaries) = 0;
};

// The system's segmenter, or one whose Find always answers false when the
// system has none. Not for use by two threads at once.
std::unique_ptr<WordBreaks> OpenWordBreaks();

}  // namespace verbalint::platform
