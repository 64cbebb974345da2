// libFuzzer target: documents read from a file, as verbalint-scan reads
// them.
//
// Input: byte 0 picks the form (bit 3), the kind, deflation (bit 6) and
// GBK for tables and pages that are not UTF-8 (bit 5). In the first form
// the rest is a package's parts, "name\ncontent" each, parted by "|#|",
// zipped here and read as a .docx or .xlsx (bit 0): the fuzzer then works
// on the relationships, content types, parts and XML rather than on the
// ZIP layout. In the second the rest is the file's bytes, read as a .docx,
// .xlsx, .csv, .tsv or .html (byte 0 modulo 5). The check must not crash,
// and must throw nothing but ScanError; every result must carry its
// location. tests/fuzz/documents-seeds holds inputs of both forms.
#include "Checker.h"
#include "formats/Readers.h"
#include "ScanError.h"
#include "ScanResult.h"
#include "WordList.h"

#include <zip.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

std::vector<std::pair<std::string, std::string>> Parts(std::string_view rest)
{
    std::vector<std::pair<std::string, std::string>> parts;
    while (!rest.empty() && parts.size() < 64) {
        const std::size_t end = rest.find("|#|");
        const std::string_view part = rest.substr(0, end);
        const std::size_t line = part.find('\n');
        parts.emplace_back(std::string(part.substr(0, line)),
                           line == std::string_view::npos ? std::string() : std::string(part.substr(line + 1)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 3);
    }
    return parts;
}

bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts, bool deflate)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, deflate ? Z_DEFLATED : 0,
                                  deflate ? 1 : 0, 0) != ZIP_OK) {
            continue;
        }
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    static const char* const kExtensions[] = {"docx", "xlsx", "csv", "tsv", "html"};
    const bool parts = (data[0] & 0x08) == 0;
    const char* extension = parts ? kExtensions[data[0] % 2] : kExtensions[data[0] % 5];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = "/tmp/fuzz_documents." + std::to_string(::getpid()) + "." + extension;
    ::unlink(path.c_str());
    if (parts) {
        if (!WriteZip(path, Parts(rest), (data[0] & 0x40) != 0)) return 0;
    } else {
        std::ofstream(path, std::ios::binary).write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }

    // GBK as well, for a table or page that is not UTF-8.
    static verbalint::Checker utf8(verbalint::BuiltInEntries(), "UTF-8");
    static verbalint::Checker gbk(verbalint::BuiltInEntries(), "GBK");
    verbalint::Checker& checker = (data[0] & 0x20) != 0 ? gbk : utf8;
    try {
        verbalint::CheckFile(checker, path, [&](const verbalint::ScanResult& r) {
            if (r.location == nullptr) Fail("a document's result without its location");
            if (r.lineNumber == 0) Fail("a result on line 0");
            return verbalint::SinkAction::Continue;
        });
    } catch (const verbalint::ScanError&) {
        // Refused, with its reason: what bad input should get.
    } catch (const std::exception& e) {
        Fail(std::string("the check threw: ") + e.what());
    }
    ::unlink(path.c_str());
    return 0;
}
