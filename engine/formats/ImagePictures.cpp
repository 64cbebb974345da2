#include "ImagePictures.h"

#include "ByteSource.h"
#include "ScanError.h"
#ifdef VERBALINT_HAVE_OCR
#include "ocr/PictureText.h"
#endif

#include <algorithm>
#include <set>

namespace verbalint::formats {
namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool HasScheme(std::string_view src)
{
    const std::size_t colon = src.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(src[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = src[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string ReadPicture(const std::string& path, const std::string& label)
{
    const std::unique_ptr<ByteSource> source = OpenFileSource(path);
    std::string bytes;
    std::string buffer(std::size_t{256} << 10, '\0');
    for (;;) {
        const ByteSource::ReadResult r = source->Read(buffer.data(), buffer.size());
        if (r.failed) throw ScanError(ScanError::Kind::Read, label, "read failed: " + r.error);
        if (r.bytes == 0) break;
        if (bytes.size() + r.bytes > kPictureBytes) {
            throw ScanError(ScanError::Kind::Format, label, "image too large: more than 256 MiB");
        }
        bytes.append(buffer.data(), r.bytes);
    }
    return bytes;
}

}  // namespace

PictureReader* DocumentPictures(const CheckOptions& options)
{
#ifdef VERBALINT_HAVE_OCR
    if (std::find(options.readers.begin(), options.readers.end(), kDocumentPictures) != options.readers.end()) {
        return &ocr::ThreadPictureReader();
    }
#else
    (void)options;
#endif
    return nullptr;
}

void RefuseUnreadPictures(const UnitChecker& units, const std::string& path)
{
    const std::vector<std::string>& problems = units.pictureProblems();
    if (problems.empty()) return;
    std::string reason = problems.front();
    if (problems.size() > 1) reason += " (and " + std::to_string(problems.size() - 1) + " more pictures not read)";
    throw ScanError(ScanError::Kind::Read, path, reason);
}

void ReadPackagePictures(ZipArchive& zip, const std::string& folder, UnitChecker& units)
{
    std::vector<std::string> names;
    for (const ZipArchive::Entry& e : zip.entries()) {
        if (e.name.size() > folder.size() && e.name.compare(0, folder.size(), folder) == 0 && e.name.back() != '/') {
            names.push_back(e.name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string bytes;
        try {
            zip.Read(name, [&](std::string_view piece) {
                if (bytes.size() + piece.size() > kPictureBytes) {
                    throw ScanError(ScanError::Kind::Format, name, "image too large: more than 256 MiB");
                }
                bytes += piece;
            });
        } catch (const ScanError& e) {
            units.PictureProblem(name, e.reason());
            continue;
        }
        units.AddPicture(bytes, name);
    }
}

std::string LocalPicturePath(const std::string& page, std::string_view src)
{
    while (!src.empty() && (src.front() == ' ' || src.front() == '\t' || src.front() == '\n' || src.front() == '\r' ||
                            src.front() == '\f')) {
        src.remove_prefix(1);
    }
    while (!src.empty() && (src.back() == ' ' || src.back() == '\t' || src.back() == '\n' || src.back() == '\r' ||
                            src.back() == '\f')) {
        src.remove_suffix(1);
    }
    if (src.empty() || HasScheme(src) || src.front() == '/' || src.front() == '\\') return {};
    src = src.substr(0, src.find_first_of("?#"));
    if (src.empty()) return {};
    std::string relative;
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (src[i] == '%' && i + 2 < src.size() && HexDigit(src[i + 1]) >= 0 && HexDigit(src[i + 2]) >= 0) {
            relative += static_cast<char>(HexDigit(src[i + 1]) * 16 + HexDigit(src[i + 2]));
            i += 2;
        } else {
            relative += src[i];
        }
    }
    if (relative.find('\0') != std::string::npos) return {};
    const std::size_t slash = page.find_last_of("/\\");
    return slash == std::string::npos ? relative : page.substr(0, slash + 1) + relative;
}

void ReadPagePictures(const std::string& path, const std::vector<std::string>& sources, UnitChecker& units)
{
    std::set<std::string> seen;
    for (const std::string& src : sources) {
        const std::string file = LocalPicturePath(path, src);
        if (file.empty()) {
            // Said, so that a page's pictures never pass as read.
            if (ImageCounts* counts = units.options().images; counts != nullptr && !src.empty()) ++counts->notFetched;
            continue;
        }
        if (!seen.insert(file).second) continue;
        std::string bytes;
        try {
            bytes = ReadPicture(file, src);
        } catch (const ScanError& e) {
            units.PictureProblem(src, e.reason());
            continue;
        }
        units.AddPicture(bytes, src);
    }
}

}  // namespace verbalint::formats
