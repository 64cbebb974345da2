#include "Units.h"

#include "ScanError.h"
#include "Zip.h"

#include <algorithm>
#include <system_error>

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

void CapLabel(std::string& label)
{
    // A character is at most four bytes: a label this short is short enough.
    if (label.size() <= kLabelMax) return;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if ((static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) continue;
        if (characters++ == kLabelMax) {
            label.resize(i);
            label += "\xE2\x80\xA6";  // …
            return;
        }
    }
}

UnitChecker::UnitChecker(Checker& checker, std::string name, const RecordSink& sink, const CheckOptions& options)
    : checker_(checker)
    , name_(std::move(name))
    , sink_(sink)
    , options_(options)
{
}

UnitChecker::~UnitChecker()
{
    if (!checking_) return;
    try {
        checker2_->Wait();
    } catch (...) {
        // Already on the way out with another error.
    }
}

void UnitChecker::Add(std::string_view text, const UnitLocation& location)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return;
    ThrowIfStopped();
    textBytes_ += text.size();
    if (zip_ != nullptr && textBytes_ > kTextFloor &&
        (textBytes_ > kTextMax || textBytes_ / kTextRatio > zip_->inflated())) {
        RefuseText();
    }
    ++units_;
    Batch& batch = batches_[filling_];
    if (!batch.text.empty()) batch.text += '\n';
    batch.starts.push_back(batch.text.size());
    Place place;
    if (prefix_.empty()) {
        place.text = Keep(batch.labels, location.text);
    } else {
        place.text = Keep(batch.labels, prefix_);
        place.text.size += Keep(batch.labels, location.text).size;
    }
    place.cell = Keep(batch.labels, location.cell);
    place.sheet = location.sheet;
    place.columnName = location.columnName;
    place.hiddenSheet = location.hiddenSheet;
    place.paragraph = location.paragraph;
    place.table = location.table;
    place.row = location.row;
    place.column = location.column;
    place.block = location.block;
    place.imageName = location.imageName;
    place.imageLine = location.imageLine;
    place.imageX = location.imageX;
    place.imageY = location.imageY;
    place.imageWidth = location.imageWidth;
    place.imageHeight = location.imageHeight;
    place.ocrConfidence = location.ocrConfidence;
    batch.places.push_back(place);
    batch.text += text;
    if (batch.text.size() + batch.labels.size() >= kBatch) Flush();
}

std::uint32_t UnitChecker::KeepName(std::string name)
{
    auto kept = std::make_unique<const std::string>(std::move(name));
    const std::lock_guard<std::mutex> hold(namesLock_);
    names_.push_back(std::move(kept));
    return static_cast<std::uint32_t>(names_.size() - 1);
}

void UnitChecker::RefuseText() const
{
    throw ScanError(ScanError::Kind::Format, name_,
                    "refused: the document would give far more text than it holds (a ZIP bomb: its cells name "
                    "the same long text over and over); limits: " +
                        std::to_string(kTextRatio) + " times the bytes inflated, " + std::to_string(kTextMax >> 30) +
                        " GiB in all");
}

void UnitChecker::Finish()
{
    WaitForCheck();
    // The last batch, or the only one of a small document, on this thread.
    Check(batches_[filling_]);
    ThrowIfStopped();
}

void UnitChecker::Flush()
{
    WaitForCheck();
    if (!checker2_) {
        try {
            checker2_ = std::make_unique<HelperThread>();
        } catch (const std::system_error&) {
            // No second thread to be had: the batch is checked here.
            Check(batches_[filling_]);
            ThrowIfStopped();
            return;
        }
    }
    Batch& full = batches_[filling_];
    checker2_->Start([this, &full] { Check(full); });
    checking_ = true;
    filling_ = 1 - filling_;
}

void UnitChecker::WaitForCheck()
{
    if (!checking_) return;
    checking_ = false;
    checker2_->Wait();
    ThrowIfStopped();
}

void UnitChecker::ThrowIfStopped() const
{
    if (stopped_.load(std::memory_order_relaxed) ||
        (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed))) {
        throw CheckCancelled{};
    }
}

UnitChecker::Place::Span UnitChecker::Keep(std::string& labels, std::string_view text)
{
    Place::Span span{static_cast<std::uint32_t>(labels.size()), static_cast<std::uint32_t>(text.size())};
    labels += text;
    return span;
}

void UnitChecker::Restore(const Batch& batch, const Place& place, DocumentLocation& location) const
{
    const auto text = [&](Place::Span span) { return std::string_view(batch.labels).substr(span.at, span.size); };
    const auto name = [&](std::uint32_t number) -> const std::string* {
        if (number == UnitLocation::kNoName) return nullptr;
        const std::lock_guard<std::mutex> hold(namesLock_);
        return number < names_.size() ? names_[number].get() : nullptr;
    };
    location.text.assign(text(place.text));
    const std::string* sheet = name(place.sheet);
    const std::string* columnName = name(place.columnName);
    location.sheet.assign(sheet != nullptr ? *sheet : std::string());
    location.cell.assign(text(place.cell));
    location.columnName.assign(columnName != nullptr ? *columnName : std::string());
    location.hiddenSheet = place.hiddenSheet;
    location.paragraph = place.paragraph;
    location.table = place.table;
    location.row = place.row;
    location.column = place.column;
    location.block = place.block;
    const std::string* image = name(place.imageName);
    location.image.name.assign(image != nullptr ? *image : std::string());
    location.image.line = place.imageLine;
    location.image.x = place.imageX;
    location.image.y = place.imageY;
    location.image.w = place.imageWidth;
    location.image.h = place.imageHeight;
    location.ocrConfidence = place.ocrConfidence;
}

void UnitChecker::AddPicture(std::string_view bytes, const std::string& name)
{
    if (pictures_ == nullptr) return;
    std::size_t lines = 0;
    try {
        lines = pictures_->Read(bytes, name, *this);
    } catch (const ScanError& e) {
        PictureProblem(name, e.reason());
        return;
    }
    if (ImageCounts* counts = options_.images) {
        ++counts->images;
        if (lines == 0) counts->withoutText.push_back(name);
    }
}

void UnitChecker::PictureProblem(const std::string& name, const std::string& reason)
{
    std::string shown = name;
    CapLabel(shown);
    pictureProblems_.push_back("picture " + shown + " not read: " + reason);
}

// Checks a batch and empties it; on the second thread for all but the last.
void UnitChecker::Check(Batch& batch)
{
    if (batch.text.empty()) return;
    CheckOptions options;
    options.cancel = options_.cancel;
    options.allowedCounts = options_.allowedCounts;
    const std::vector<std::uint64_t>& starts = batch.starts;
    DocumentLocation location;
    std::size_t restored = batch.places.size();  // the unit location holds
    checker_.CheckBytes(batch.text, name_, [&](const ScanResult& result) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), result.lineOffset);
        const std::size_t unit = static_cast<std::size_t>(next - starts.begin()) - 1;
        const std::uint64_t start = starts[unit];
        const std::uint64_t end = unit + 1 < starts.size() ? starts[unit + 1] - 1 : batch.text.size();
        const std::string_view text(batch.text.data() + start, end - start);
        ScanResult within = result;
        within.lineOffset = result.lineOffset - start;
        within.lineNumber = LineAt(text, within.lineOffset);
        if (unit != restored) {
            Restore(batch, batch.places[unit], location);
            restored = unit;
        }
        within.location = &location;
        if (sink_(within) == SinkAction::Stop) stopped_ = true;
        return stopped_ ? SinkAction::Stop : SinkAction::Continue;
    }, options);
    batch.text.clear();
    batch.starts.clear();
    batch.places.clear();
    batch.labels.clear();
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) stopped_ = true;
}

}  // namespace verbalint::formats
