#include "Finding.h"

namespace verbalint {

Finding::Finding(const ScanResult& result, std::shared_ptr<const Catalogue> catalogue, std::optional<Hint> hintIn)
    : entryIndex(result.entryIndex)
    , lineNumber(result.lineNumber)
    , lineOffset(result.lineOffset)
    , line(result.line)
    , columns(result.columns.begin(), result.columns.end())
    , lengths(result.lengths.begin(), result.lengths.end())
    , variantAt(result.variantAt.begin(), result.variantAt.end())
    , variant(result.variant)
    , hint(std::move(hintIn))
    , row_(catalogue && result.entryIndex < catalogue->size() ? &(*catalogue)[result.entryIndex] : result.row)
    , catalogue_(std::move(catalogue))
{
    if (result.location != nullptr) location = *result.location;
}

ScanResult Finding::View() const
{
    ScanResult result;
    result.entryIndex = entryIndex;
    result.row = row_;
    if (row_ != nullptr) {
        result.entry = row_->text;
        result.word = row_->word;
        result.category = row_->category;
        result.list = row_->list;
    }
    result.lineNumber = lineNumber;
    result.lineOffset = lineOffset;
    result.columns = columns;
    result.line = line;
    result.lengths = lengths;
    result.variantAt = variantAt;
    result.variant = variant;
    result.location = location ? &*location : nullptr;
    return result;
}

std::string Finding::Text() const
{
    return MakeResultLine(entry(), line);
}

std::string Finding::Place() const
{
    return ResultPlace(location ? &*location : nullptr, lineNumber);
}

std::size_t Finding::Weight() const
{
    std::size_t weight = sizeof(Finding) + entry().size() + line.size() + columns.size() * sizeof(std::uint32_t) +
                         lengths.size() * sizeof(std::uint32_t) + variantAt.size();
    if (row_ != nullptr) weight += row_->list.size();
    if (hint) weight += hint->rule.size() + hint->reason.size();
    if (location) {
        weight += location->text.size() + location->sheet.size() + location->cell.size() + location->columnName.size();
    }
    return weight;
}

}  // namespace verbalint
