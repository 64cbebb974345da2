// A document's text units (a paragraph, a cell, a block) and their check.
#pragma once

#include "Checker.h"
#include "HelperThread.h"
#include "ScanResult.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::formats {

class ZipArchive;

// A name in a location's label (a column's, a sheet's, a cell's) is cut to
// this many characters, at a character boundary, and "…" put after: a
// header cell or a sheet's name may be a megabyte.
constexpr std::size_t kLabelMax = 200;

// Cuts label, UTF-8, to kLabelMax characters and "…" when it is longer.
void CapLabel(std::string& label);

// Where a unit lies: a DocumentLocation whose sheet and column names, which
// many units share, are numbers UnitChecker::KeepName gave, kept once for
// the document. The names in its label (text) and its cell are cut short
// with CapLabel.
struct UnitLocation {
    static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;

    std::string text;
    std::string cell;
    std::uint32_t sheet = kNoName;
    std::uint32_t columnName = kNoName;
    bool hiddenSheet = false;
    std::uint64_t paragraph = 0, table = 0, row = 0, column = 0, block = 0;
    // A line read from a picture: the picture's name (a number KeepName
    // gave), the line's number there and its box, as in DocumentLocation.
    std::uint32_t imageName = kNoName;
    std::uint32_t imageLine = 0, imageX = 0, imageY = 0, imageWidth = 0, imageHeight = 0;
    int ocrConfidence = -1;
};

class UnitChecker;

// Reads the text of a picture as units, one per recognised line; a
// document hands it its pictures when they are to be read.
class PictureReader {
public:
    virtual ~PictureReader() = default;
    // Adds the lines recognised in the picture held in bytes, named name
    // in the document or as a file; returns how many. Throws ScanError of
    // kind Format when the picture cannot be read (damaged, too large, no
    // recognition model...).
    virtual std::size_t Read(std::string_view bytes, const std::string& name, UnitChecker& units) = 0;
};

// Thrown to stop reading a document once its check has been cancelled, or
// its sink wants no more.
struct CheckCancelled {};

// Checks text units, each split into lines as a text file is, and hands on
// each result with the unit's location; lineNumber and lineOffset then count
// within the unit. Units are gathered into batches of some MiB, one line
// break between two, and each batch is checked at once: a workbook's
// hundreds of thousands of cells cost one check per batch, not per cell.
//
// A document of more than one batch is read and checked at once: while a
// second thread checks one batch and hands on its results, in order, the
// reader fills the next. The sink is then called on that thread, one
// result after another, never at the same time as another call.
class UnitChecker {
public:
    // checker must read UTF-8.
    UnitChecker(Checker& checker, std::string name, const RecordSink& sink, const CheckOptions& options);
    // When reading fails part way, the batch being checked still hands on
    // its results before the failure is passed on.
    ~UnitChecker();
    UnitChecker(const UnitChecker&) = delete;
    UnitChecker& operator=(const UnitChecker&) = delete;

    // Adds a unit of UTF-8 text; empty ones and trailing line breaks are left
    // out. Throws CheckCancelled once the check is cancelled or the sink
    // has said stop, and ScanError of kind Format once the document has
    // given far more text than it holds (see LimitBy).
    void Add(std::string_view text, const UnitLocation& location);

    // Keeps a name (a sheet's, a column's) for the rest of the document and
    // gives the number a UnitLocation names it by.
    std::uint32_t KeepName(std::string name);

    // Puts prefix before the labels of the units added after this call, such
    // as "嵌入内容 1，"; empty for none.
    void SetLabelPrefix(std::string prefix) { prefix_ = std::move(prefix); }

    // Bounds the text the document may give by what zip has inflated: a
    // workbook's cells may all name one huge shared string, so that a small
    // file would give terabytes. Past kTextRatio times the bytes inflated
    // (and kTextFloor), or kTextMax in all, the document is refused.
    void LimitBy(const ZipArchive& zip) { zip_ = &zip; }
    static constexpr std::uint64_t kTextRatio = 64;
    static constexpr std::uint64_t kTextFloor = std::uint64_t{256} << 20;
    static constexpr std::uint64_t kTextMax = std::uint64_t{8} << 30;

    // Checks the units not yet checked.
    void Finish();

    // Where a document's pictures are read, or null when they are not.
    void SetPictures(PictureReader* pictures) { pictures_ = pictures; }
    PictureReader* pictures() const { return pictures_; }
    // Reads a picture of the document named name (a part's name, a page's
    // src), held in bytes, with the picture reader, and counts it in
    // CheckOptions::images; one that cannot be read is noted in
    // pictureProblems() and the document goes on.
    void AddPicture(std::string_view bytes, const std::string& name);
    // Notes a picture that could not even be fetched, and why.
    void PictureProblem(const std::string& name, const std::string& reason);
    // "picture NAME not read: reason" for each picture that could not be read.
    const std::vector<std::string>& pictureProblems() const { return pictureProblems_; }
    const CheckOptions& options() const { return options_; }

    std::uint64_t units() const { return units_; }

private:
    // A unit's location, its short strings kept in the batch's one string
    // of labels and its names by number: a table has a great many units, few
    // of them with a result, and only those are given a DocumentLocation of
    // their own.
    struct Place {
        struct Span {
            std::uint32_t at = 0;
            std::uint32_t size = 0;
        };
        Span text, cell;
        std::uint32_t sheet = UnitLocation::kNoName, columnName = UnitLocation::kNoName;
        bool hiddenSheet = false;
        std::uint64_t paragraph = 0, table = 0, row = 0, column = 0, block = 0;
        std::uint32_t imageName = UnitLocation::kNoName;
        std::uint32_t imageLine = 0, imageX = 0, imageY = 0, imageWidth = 0, imageHeight = 0;
        int ocrConfidence = -1;
    };

    struct Batch {
        std::string text;
        std::vector<std::uint64_t> starts;
        std::vector<Place> places;  // one per unit
        std::string labels;         // the strings of the places
    };

    void Flush();
    void Check(Batch& batch);
    // Waits for the batch being checked, if any, and passes on what it threw.
    void WaitForCheck();
    void ThrowIfStopped() const;
    static Place::Span Keep(std::string& labels, std::string_view text);
    void Restore(const Batch& batch, const Place& place, DocumentLocation& location) const;
    [[noreturn]] void RefuseText() const;

    Checker& checker_;
    std::string name_;
    const RecordSink& sink_;
    const CheckOptions& options_;
    Batch batches_[2];
    int filling_ = 0;
    std::uint64_t units_ = 0;
    std::uint64_t textBytes_ = 0;  // given by the document so far
    const ZipArchive* zip_ = nullptr;
    std::string prefix_;
    PictureReader* pictures_ = nullptr;
    std::vector<std::string> pictureProblems_;
    // The names units refer to; added to while the second thread reads them.
    mutable std::mutex namesLock_;
    std::vector<std::unique_ptr<const std::string>> names_;
    // The check was cancelled, or the sink said stop, while a batch was checked.
    std::atomic<bool> stopped_{false};
    bool checking_ = false;              // batches_[1 - filling_] is being checked
    // Last, so that it is gone, its batch done, before the batches are.
    std::unique_ptr<HelperThread> checker2_;
};

}  // namespace verbalint::formats
