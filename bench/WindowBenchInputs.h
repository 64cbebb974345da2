// What both windows' benchmarks check, so that their figures compare: a
// file of many short result lines, and files of long lines with words of
// the list spread along them. Each benchmark writes them with its own
// system's file names.
#pragma once

#include "WordList.h"

#include <cstddef>
#include <string>

namespace bench {

// results lines, each holding one word of the list once.
inline std::string ResultLinesText(int results)
{
    std::string text;
    for (int i = 0; i < results; ++i) text += "第" + std::to_string(i) + "行，商品质量首选，送货很快\n";
    return text;
}

// Text that holds no word of the list, to fill long lines with.
inline const std::string kFiller = "这款连衣裙面料柔软舒适，做工精细，颜色和图片一样，尺码标准，物流很快，包装完好。";

// lineCount lines of about lineBytes each, each holding words words of the
// list spread along it.
inline std::string LongLinesText(int lineCount, std::size_t lineBytes, int words)
{
    std::string text;
    const auto& entries = verbalint::BuiltInEntries();
    for (int l = 0; l < lineCount; ++l) {
        std::string line;
        const std::size_t step = lineBytes / static_cast<std::size_t>(words + 1);
        for (int w = 0; w < words; ++w) {
            while (line.size() < step * static_cast<std::size_t>(w + 1)) line += kFiller;
            line += verbalint::WordOfEntry(entries[static_cast<std::size_t>(w * 5 + l) % entries.size()]);
        }
        while (line.size() < lineBytes) line += kFiller;
        text += line;
        text += '\n';
    }
    return text;
}

// The long-line cases. The baseline shows the results' whole text in one
// call, which lays out every long line in full.
struct LongLineCase {
    const char* title;
    const char* name;
    int lines;
    std::size_t bytes;
    int words;
};

inline constexpr LongLineCase kLongLineCases[] = {
    {"one line of 282 KB", "window-line-282k.txt", 1, 282u << 10, 20},
    {"one line of 2 MB, 48 words", "window-line-2m.txt", 1, 2u << 20, 48},
    {"one line of 3.8 MB", "window-line-3800k.txt", 1, 3800u << 10, 5},
    {"100 lines of 100 KB", "window-lines-100x100k.txt", 100, 100u << 10, 3},
};

}  // namespace bench
