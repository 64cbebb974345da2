#include "Units.h"

#include <algorithm>

namespace verbalint::formats {
namespace {

constexpr std::size_t kBatch = std::size_t{4} << 20;

// The line number, from 1, of the line that starts at offset in text.
std::uint64_t LineAt(std::string_view text, std::size_t offset)
{
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
        } else if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
        }
    }
    return line;
}

}  // namespace

UnitChecker::UnitChecker(Checker& checker, std::string name, const RecordSink& sink, const CheckOptions& options)
    : checker_(checker)
    , name_(std::move(name))
    , sink_(sink)
    , options_(options)
{
}

void UnitChecker::Add(std::string_view text, const DocumentLocation& location)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return;
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) throw CheckCancelled{};
    ++units_;
    if (!batch_.empty()) batch_ += '\n';
    starts_.push_back(batch_.size());
    // Locations are assigned over those of the last batch, whose strings
    // keep their room: most units have no result, and a table has many.
    if (locationCount_ < locations_.size()) {
        locations_[locationCount_] = location;
    } else {
        locations_.push_back(location);
    }
    ++locationCount_;
    batch_ += text;
    if (batch_.size() >= kBatch) Flush();
}

void UnitChecker::Finish()
{
    Flush();
}

void UnitChecker::Flush()
{
    if (batch_.empty()) return;
    CheckOptions options;
    options.cancel = options_.cancel;
    options.allowedCounts = options_.allowedCounts;
    checker_.CheckBytes(batch_, name_, [&](const ScanResult& result) {
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), result.lineOffset);
        const std::size_t unit = static_cast<std::size_t>(next - starts_.begin()) - 1;
        const std::uint64_t start = starts_[unit];
        const std::uint64_t end = unit + 1 < starts_.size() ? starts_[unit + 1] - 1 : batch_.size();
        const std::string_view text(batch_.data() + start, end - start);
        ScanResult within = result;
        within.lineOffset = result.lineOffset - start;
        within.lineNumber = LineAt(text, within.lineOffset);
        within.location = &locations_[unit];
        sink_(within);
    }, options);
    batch_.clear();
    starts_.clear();
    locationCount_ = 0;
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) throw CheckCancelled{};
}

}  // namespace verbalint::formats
