#include "Zip.h"

#include "Ascii.h"
#include "ScanError.h"

#include <unzip.h>
#ifdef _WIN32
#include <iowin32.h>
#include "WinText.h"
#endif

#include <algorithm>
#include <cstring>

namespace verbalint::formats {
namespace {

unzFile Handle(void* zip)
{
    return static_cast<unzFile>(zip);
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path, std::string name)
    : name_(std::move(name))
{
#ifdef _WIN32
    // Through the wide-character calls, so that any file name opens.
    zlib_filefunc64_def functions;
    fill_win32_filefunc64W(&functions);
    const std::wstring wide = win32::Widen(path);
    zip_ = unzOpen2_64(wide.c_str(), &functions);
#else
    zip_ = unzOpen64(path.c_str());
#endif
    if (zip_ == nullptr) Fail("not a readable ZIP archive (damaged or cut short)");
    int status = unzGoToFirstFile(Handle(zip_));
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(Handle(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        // minizip fills the buffer without a terminator when the name fills
        // it: the name is read at its own length, however long.
        std::string entryName(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(Handle(zip_), &info, entryName.data(), static_cast<uLong>(entryName.size()),
                                    nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        entryName.resize(std::strlen(entryName.c_str()));
        unz64_file_pos place{};
        if (unzGetFilePos64(Handle(zip_), &place) != UNZ_OK) break;
        entries_.push_back({std::move(entryName), info.compressed_size, info.uncompressed_size});
        places_.push_back({place.pos_in_zip_directory, place.num_of_file});
        status = unzGoToNextFile(Handle(zip_));
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(Handle(zip_));
        zip_ = nullptr;
        Fail("damaged ZIP archive: its list of contents cannot be read");
    }
    // Two entries of one name: one reader shows the first, another the
    // second, so what is checked might not be what is seen.
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const Entry& e : entries_) names.push_back(LowerAscii(e.name));
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end()) {
        std::string shown = *twice;
        for (const Entry& e : entries_) {
            if (SameName(e.name, *twice)) shown = e.name;
        }
        unzClose(Handle(zip_));
        zip_ = nullptr;
        Fail("damaged document: it holds two parts named " + shown +
             ", and programs differ on which they show");
    }
}

ZipArchive::~ZipArchive()
{
    if (zip_ != nullptr) unzClose(Handle(zip_));
}

void ZipArchive::Fail(const std::string& reason) const
{
    throw ScanError(ScanError::Kind::Format, name_, reason);
}

bool ZipArchive::Has(std::string_view entry) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return SameName(e.name, entry); });
}

void ZipArchive::Read(std::string_view entry, const std::function<void(std::string_view)>& chunk)
{
    const std::string name(entry);
    // Without regard to case: names differing only in case are refused above.
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return SameName(e.name, entry); });
    if (found == entries_.end()) Fail("the document lacks its part " + name);
    const Place& at = places_[static_cast<std::size_t>(found - entries_.begin())];
    unz64_file_pos place{at.directory, at.number};
    if (unzGoToFilePos64(Handle(zip_), &place) != UNZ_OK) Fail("damaged ZIP archive at " + name);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(Handle(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        Fail("damaged ZIP archive at " + name);
    }
    if ((info.flag & 1) != 0) Fail("the document's parts are encrypted (" + name + ")");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        Fail("unsupported compression in " + name);
    }
    const auto tooLarge = [&](std::uint64_t size) {
        return (size > kRatioFloor && size / std::max<std::uint64_t>(info.compressed_size, 1) > kMaxRatio) ||
               inflated_ + size > kMaxTotal;
    };
    const std::string bomb = "refused: " + name +
                             " would inflate to far more than it holds (a ZIP bomb); limits: " +
                             std::to_string(kMaxRatio) + " times its compressed size, " +
                             std::to_string(kMaxTotal >> 30) + " GiB in all";
    if (tooLarge(info.uncompressed_size)) Fail(bomb);
    if (unzOpenCurrentFile(Handle(zip_)) != UNZ_OK) Fail("damaged ZIP archive at " + name);
    std::string buffer(std::size_t{64} << 10, '\0');
    std::uint64_t read = 0;
    reading_ = 0;
    try {
        for (;;) {
            const int n = unzReadCurrentFile(Handle(zip_), buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n < 0) Fail("damaged ZIP archive: " + name + " cannot be inflated");
            if (n == 0) break;
            read += static_cast<std::uint64_t>(n);
            reading_ = read;
            // The archive's own sizes are checked above; these guard against
            // a stream that claims one size and inflates past it.
            if (read > info.uncompressed_size || tooLarge(read)) Fail(bomb);
            chunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
    } catch (...) {
        unzCloseCurrentFile(Handle(zip_));
        inflated_ += reading_;
        reading_ = 0;
        throw;
    }
    inflated_ += read;
    reading_ = 0;
    if (unzCloseCurrentFile(Handle(zip_)) != UNZ_OK || read != info.uncompressed_size) {
        Fail("damaged ZIP archive: " + name + " fails its checksum");
    }
}

std::string ZipArchive::ReadAll(std::string_view entry)
{
    std::string out;
    Read(entry, [&](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace verbalint::formats
