/*
 * Copies one scan result into a record that owns its strings and numbers, then answers questions
 * from that copy. ToRecord picks the catalogue row first and keeps the catalogue beside it, since
 * the row is a bare pointer. word and category read the row when there is one and otherwise cut
 * the "word=category" text, so a record without a row still has both.
 */
#include "ResultRecord.h"

#include "ScanResult.h"
#include "WordList.h"

namespace verbalint::window {

std::string_view ResultRecord::word() const
{
    return row != nullptr ? row->word : WordOfEntry(entry);
}

std::string_view ResultRecord::category() const
{
    if (row != nullptr) return row->category;
    const std::size_t eq = entry.find('=');
    // The view is taken of entry itself, since substr on the std::string would leave it pointing
    // into a temporary. It holds only while entry is unchanged.
    return eq == std::string::npos ? std::string_view() : std::string_view(entry).substr(eq + 1);
}

std::string ResultRecord::Text() const
{
    return MakeResultLine(entry, line);
}

std::string ResultRecord::Place() const
{
    return location ? DocumentPlace(*location, lineNumber) : std::string();
}

std::size_t ResultRecord::Weight() const
{
    // Counts sizes, not capacities, and leaves out the catalogue, which is shared through its
    // pointer.
    std::size_t weight = sizeof(ResultRecord) + entry.size() + line.size() + columns.size() * sizeof(std::uint32_t) +
                         lengths.size() * sizeof(std::uint32_t) + variantAt.size() + hintRule.size() +
                         hintReason.size() + list.size();
    if (location) {
        weight += location->text.size() + location->sheet.size() + location->cell.size() +
                  location->columnName.size();
    }
    return weight;
}

ResultRecord ToRecord(const ScanResult& result, std::shared_ptr<const Catalogue> catalogue)
{
    ResultRecord record;
    record.entryIndex = result.entryIndex;
    // The catalogue given names the row: the result's check may have been
    // compiled from another catalogue of the same entries.
    record.row = catalogue && result.entryIndex < catalogue->size() ? &(*catalogue)[result.entryIndex] : result.row;
    // Moved only now, because the row above is looked up through catalogue.
    record.catalogue = std::move(catalogue);
    record.severity = record.row != nullptr ? record.row->advice.severity : AdviceFor(result.entry).severity;
    record.entry.assign(result.entry);
    record.lineNumber = result.lineNumber;
    record.columns.assign(result.columns.begin(), result.columns.end());
    record.lengths.assign(result.lengths.begin(), result.lengths.end());
    record.variantAt.assign(result.variantAt.begin(), result.variantAt.end());
    record.line.assign(result.line);
    if (result.location != nullptr) record.location = *result.location;
    record.list.assign(result.list);
    record.variant = result.variant;
    return record;
}

}  // namespace verbalint::window
