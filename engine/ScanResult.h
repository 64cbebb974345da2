// One result of a check: an entry whose word occurs in a line of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace verbalint {

struct CatalogueEntry;

// Where a result of a document (a Word or Excel file, a CSV table, an HTML
// page) lies, as a person finds it there. Only the fields that apply are set.
struct DocumentLocation {
    std::string text;            // "商品!B12", "第 3 段", "第 12 行，宝贝描述"...
    std::string sheet;           // a workbook's sheet
    std::string cell;            // "B12"
    bool hiddenSheet = false;
    std::uint64_t paragraph = 0;  // a Word paragraph, from 1 in its part
    std::uint64_t table = 0;      // a Word table, from 1 in its part
    std::uint64_t row = 0;        // a CSV record or a Word table's row, from 1
    std::uint64_t column = 0;     // from 1
    std::string columnName;      // a CSV column's header
    std::uint64_t block = 0;      // an HTML page's block of text, from 1
    // A line of text read from a picture: the picture's name (the file's, a
    // document's part, a page's src), the line's number from the top, from
    // 1, and the box it fills there in pixels. name is empty otherwise.
    struct Image {
        std::string name;
        std::uint64_t line = 0;
        std::uint32_t x = 0, y = 0, w = 0, h = 0;
    };
    Image image;
    // Of a line read from a picture whose recognition was unsure: the lowest
    // confidence of its words, 0 to 100; else -1.
    int ocrConfidence = -1;
};

// The first bytes of a line too long to be worth holding whole, which the
// check does not keep: they are read again from the input when they are
// written. They are well-formed UTF-8 and hold no line break.
class LineHead {
public:
    std::uint64_t size() const { return size_; }

    // Hands the bytes to put, in order, in pieces of whole characters, each
    // valid only during the call. False when the input no longer holds them
    // (the file was cut short, say): the check then ends with a read error,
    // and what was handed before is all there is.
    virtual bool Read(const std::function<void(std::string_view)>& put) const = 0;

protected:
    explicit LineHead(std::uint64_t size)
        : size_(size)
    {
    }
    ~LineHead() = default;

private:
    std::uint64_t size_;
};

struct ScanResult {
    std::size_t entryIndex = 0;    // position of the entry in the list, from 0
    // The entry's row in the check's catalogue (Catalogue.h), with its
    // advice; valid as long as the setup's catalogue. entry, word, category
    // and list are its views.
    const CatalogueEntry* row = nullptr;
    std::string_view entry;        // the whole entry, "word=category"
    std::string_view word;         // the text before its first "="
    std::string_view category;     // the text after it; empty when there is none
    std::string_view list;         // the user's list it comes from; empty for the built-in list
    std::uint64_t lineNumber = 0;  // from 1; CR LF, CR and LF each end one line
    std::uint64_t lineOffset = 0;  // byte offset of the line's first byte in the input
    // Where the word occurs in the line, each counted in characters of the
    // decoded line from 1, ascending; overlapping occurrences each count.
    std::span<const std::uint32_t> columns;
    // Where the same occurrences start in line, in bytes, when the check
    // knows it; empty otherwise (a line mended or not held whole), and the
    // columns then tell.
    std::span<const std::uint32_t> columnBytes;
    std::string_view line;  // the decoded line in UTF-8, without its break
    // Only for a sink that takes them (CheckOptions::lineHeads): the line's
    // first bytes, not in `line`, which then holds the rest of it. columns
    // still count from the line's very first character, and lineOffset is
    // where the head starts.
    const LineHead* head = nullptr;
    // With variant matching (CheckSetup::variants), per occurrence as in
    // columns: its length in characters as written, and 1 when it was found
    // only through folding or skipping, 0 when it is the word as it stands.
    // Empty without variant matching: every occurrence is then the word.
    std::span<const std::uint32_t> lengths;
    std::span<const std::uint8_t> variantAt;
    // Set when every occurrence is a variant: a plain search would not have
    // reported this line for this entry.
    bool variant = false;
    // Set for a document's text: where the text lies. lineNumber and
    // lineOffset then count within that text (a cell, a paragraph...).
    const DocumentLocation* location = nullptr;
};

// A line longer than this many characters is shown cut around the word's
// first occurrence, in the reports and the windows alike (a description
// exported as one line can run to megabytes), keeping up to so many
// characters before it.
inline constexpr std::size_t kShownLineChars = 1000;
inline constexpr std::size_t kShownContextChars = 100;

// The parts of a result line, in the order they are written.
enum class ResultLinePart { Open, Entry, Close, Line };

// Writes the result line, "【" entry "】", two blanks, the line, as its parts
// in order: put(part, text) once for each. Every form of the result line, in
// memory, in the window and in verbalint-scan's output, is made by this one
// function; a caller that marks the entry or the word does so part by part.
template <typename Put>
void WriteResultLine(std::string_view entry, std::string_view line, Put&& put)
{
    put(ResultLinePart::Open, std::string_view("\xE3\x80\x90"));    // 【
    put(ResultLinePart::Entry, entry);
    put(ResultLinePart::Close, std::string_view("\xE3\x80\x91  "));  // 】 and two blanks
    put(ResultLinePart::Line, line);
}

// The size in bytes of the result line for entry and line.
std::size_t ResultLineSize(std::string_view entry, std::string_view line);

// Appends the result line: "【" entry "】", two blanks, the line.
void AppendResultLine(std::string& out, const ScanResult& result);

// The result line for one result.
std::string MakeResultLine(const ScanResult& result);

// The result line for one entry and one line.
std::string MakeResultLine(std::string_view entry, std::string_view line);

// Where a document's result lies, as verbalint-scan -n writes it and every
// report and window shows it: the place in the document (a cell, a
// paragraph...), then the line within that text when it is not the first,
// "第 3 段 第 2 行".
std::string DocumentPlace(const DocumentLocation& location, std::uint64_t lineNumber);

// Where a result lies as the reports name it: a document's place as above,
// or for a line of plain text (location null) its number, "第 12 行".
std::string ResultPlace(const DocumentLocation* location, std::uint64_t lineNumber);

// The place of a line read from a picture, its name and box:
// "page.jpg，第 3 行（x 20, y 640, 710×44）".
std::string ImagePlace(const DocumentLocation::Image& image);

}  // namespace verbalint
