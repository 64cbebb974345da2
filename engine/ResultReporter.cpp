#include "ResultReporter.h"

#include "Utf8.h"

#include <algorithm>

namespace verbalint {

void ResultReporter::ReportLine(const PieceHits& hits, const PieceHits::Line& line, std::uint64_t offset)
{
    std::string_view text(hits.text + line.begin, line.end - line.begin);
    if (!line.wellFormed) {
        // Exactly the room needed, never filled in advance: a line can be
        // hundreds of megabytes long.
        const std::size_t size = SanitizedUtf8Size(text.data(), text.data() + text.size());
        mended_.Reserve(size);
        CopySanitizedUtf8(mended_.data(), text.data(), text.data() + text.size());
        text = std::string_view(mended_.data(), size);
    }
    ScanResult result;
    result.lineNumber = linesBefore_ + line.breaksBefore + 1;
    result.lineOffset = offset;
    result.line = text;
    const auto wordsBegin = hits.matchWords.begin() + line.firstMatch;
    const auto wordsEnd = wordsBegin + line.matchCount;
    for (std::uint32_t h = line.firstHit; h < line.firstHit + line.hitCount; ++h) {
        const std::uint32_t entry = hits.hits[h];
        const auto [from, to] = std::equal_range(wordsBegin, wordsEnd, check_.wordOfEntry[entry]);
        result.entryIndex = entry;
        result.entry = check_.entries[entry];
        result.word = check_.words[entry];
        result.category = check_.categories[entry];
        if (!check_.entryLists.empty()) result.list = check_.entryLists[entry];
        const auto first = static_cast<std::size_t>(from - hits.matchWords.begin());
        const auto count = static_cast<std::size_t>(to - from);
        result.columns = std::span<const std::uint32_t>(hits.matchColumns.data() + first, count);
        if (check_.variants) {
            result.lengths = std::span<const std::uint32_t>(hits.matchLengths.data() + first, count);
            result.variantAt = std::span<const std::uint8_t>(hits.matchVariants.data() + first, count);
            result.variant = std::all_of(result.variantAt.begin(), result.variantAt.end(),
                                         [](std::uint8_t v) { return v != 0; });
        }
        if (sink_(result) == SinkAction::Stop) {
            reader_.Stop();
            return;
        }
    }
}

}  // namespace verbalint
