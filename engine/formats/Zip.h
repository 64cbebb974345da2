// Reading the parts of a ZIP container (a .docx or .xlsx), with limits
// against archives made to inflate to far more than they hold.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verbalint::formats {

class ZipArchive {
public:
    struct Entry {
        std::string name;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
    };

    // Opens the archive at path (UTF-8). Throws ScanError of kind Format,
    // labelled name, when it is not a readable ZIP archive, or when two of
    // its entries have the same name: part names are compared without
    // regard to case, and readers differ on which of two they would show.
    ZipArchive(const std::string& path, std::string name);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    // Whether the archive holds entry, its name compared without regard to
    // case (ASCII letters), as part names are; Read finds it the same way.
    bool Has(std::string_view entry) const;

    // Streams the inflated bytes of entry to chunk, a piece at a time.
    // Throws ScanError of kind Format when the entry is missing, encrypted,
    // damaged, or would inflate past the limits.
    void Read(std::string_view entry, const std::function<void(std::string_view)>& chunk);

    // The whole entry, for small parts.
    std::string ReadAll(std::string_view entry);

    // An entry may inflate to at most kMaxRatio times its compressed size
    // once it is larger than kRatioFloor, and a document to kMaxTotal bytes
    // in all. Real XML parts rarely reach 30 times; a bomb is thousands.
    static constexpr std::uint64_t kMaxRatio = 200;
    static constexpr std::uint64_t kRatioFloor = std::uint64_t{16} << 20;
    static constexpr std::uint64_t kMaxTotal = std::uint64_t{8} << 30;

    // The bytes inflated so far, the entry being read included.
    std::uint64_t inflated() const { return inflated_ + reading_; }

private:
    [[noreturn]] void Fail(const std::string& reason) const;

    void* zip_ = nullptr;  // unzFile
    std::string name_;
    std::vector<Entry> entries_;
    // Where each entry's header is, to go to it by its place rather than
    // by a name minizip holds to 256 bytes.
    struct Place {
        std::uint64_t directory = 0;
        std::uint64_t number = 0;
    };
    std::vector<Place> places_;
    std::uint64_t inflated_ = 0;
    std::uint64_t reading_ = 0;  // of the entry being read
};

}  // namespace verbalint::formats
