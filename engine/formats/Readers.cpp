// The table of readers, and checking a file by it: the dispatch happens once
// per file, from its first 16 KiB and its name.
#include "Readers.h"

#include "Ascii.h"
#include "Checker.h"
#include "Decode.h"
#include "ImagePictures.h"
#include "ScanError.h"

#include <algorithm>
#include <array>
#include <vector>

namespace verbalint::formats {

// The rows each format's file defines.
extern const Reader kOfficeOpenXml;  // Ooxml.cpp: .docx, .xlsx
extern const Reader kCompoundFile;   // Ooxml.cpp: legacy and encrypted Office files, refused
extern const Reader kCsv;            // Csv.cpp
extern const Reader kTsv;            // Csv.cpp
extern const Reader kHtml;           // HtmlPage.cpp
#ifdef VERBALINT_HAVE_OCR
extern const Reader kPicture;  // Picture.cpp: PNG, JPEG, WebP, BMP, GIF
#endif

namespace {

constexpr std::size_t kHead = std::size_t{16} << 10;

// A literal's bytes, as a template argument.
template <std::size_t N>
struct Magic {
    char bytes[N];
    constexpr Magic(const char (&s)[N]) { std::copy_n(s, N, bytes); }  // NOLINT: a literal is a signature
};

// A signature test for a literal, its NUL bytes included (the one that ends
// the literal left out).
template <Magic M>
bool StartsWithMagic(std::string_view head)
{
    return head.substr(0, sizeof M.bytes - 1) == std::string_view(M.bytes, sizeof M.bytes - 1);
}

template <Magic M, Magic... More>
bool StartsWithAny(std::string_view head)
{
    if (StartsWithMagic<M>(head)) return true;
    if constexpr (sizeof...(More) > 0) return StartsWithAny<More...>(head);
    return false;
}

// Formats known only to be refused, by a signature at their start.
constexpr Reader kPdf{.name = "a PDF file", .signature = StartsWithMagic<"%PDF-">};
constexpr Reader kTiff{.name = "a TIFF image", .signature = StartsWithAny<"II*\0", "MM\0*">};
constexpr Reader kSevenZip{.name = "a 7-Zip archive", .signature = StartsWithMagic<"7z\xBC\xAF\x27\x1C">};
constexpr Reader kRar{.name = "a RAR archive", .signature = StartsWithMagic<"Rar!\x1A\x07">};
constexpr Reader kGzip{.name = "a gzip archive", .signature = StartsWithMagic<"\x1F\x8B\x08">};
constexpr Reader kProgram{.name = "a program", .signature = StartsWithMagic<"\x7F" "ELF">};
constexpr Reader kRtf{.name = "an RTF document", .signature = StartsWithMagic<"{\\rtf">};
#ifndef VERBALINT_HAVE_OCR
// Without a recogniser, pictures are refused.
constexpr Reader kPng{.name = "a PNG image", .signature = StartsWithMagic<"\x89PNG\r\n\x1A\n">};
constexpr Reader kJpeg{.name = "a JPEG image", .signature = StartsWithMagic<"\xFF\xD8\xFF">};
constexpr Reader kGif{.name = "a GIF image", .signature = StartsWithAny<"GIF87a", "GIF89a">};
constexpr Reader kWebP{.name = "a WebP image", .signature = [](std::string_view head) {
                           return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP";
                       }};
#endif

// One row per format. Signatures are tried first, in this order, then
// extensions; a format that comes with its reader replaces its refused row.
#ifdef VERBALINT_HAVE_OCR
// Pictures are read (last, so that they are listed after the documents).
constexpr std::array kTable{
    &kOfficeOpenXml, &kCompoundFile, &kPdf, &kTiff, &kSevenZip, &kRar, &kGzip,
    &kProgram,       &kRtf,          &kCsv, &kTsv,  &kHtml,     &kPicture,
};
#else
constexpr std::array kTable{
    &kOfficeOpenXml, &kCompoundFile, &kPdf, &kPng, &kJpeg, &kGif, &kTiff, &kSevenZip,
    &kRar,           &kGzip,         &kProgram, &kRtf, &kWebP, &kCsv, &kTsv, &kHtml,
};
#endif

std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return LowerAscii(std::string_view(path).substr(dot + 1));
}

bool IsWideCodePage(std::string codePage)
{
    for (char& c : codePage) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (std::string_view wide : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4"}) {
        if (codePage.find(wide) != std::string::npos) return true;
    }
    // Windows' numbers for UTF-16 and UTF-32.
    return codePage == "1200" || codePage == "1201" || codePage == "12000" || codePage == "12001" ||
           codePage == "CP1200" || codePage == "CP1201";
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason)
{
    throw ScanError(ScanError::Kind::Format, path, reason);
}

bool TurnedOn(const Reader& reader, const CheckOptions& options)
{
    if (reader.read == nullptr) return false;
    if (reader.option.empty()) return true;
    return std::find(options.readers.begin(), options.readers.end(), reader.option) != options.readers.end();
}

// "only text, .docx, .xlsx, .csv, .tsv and .html are read": what the rows
// turned on are listed as.
std::string WhatIsRead(const CheckOptions& options)
{
    std::vector<std::string_view> names{"text"};
    for (const Reader* reader : kTable) {
        if (TurnedOn(*reader, options)) names.insert(names.end(), reader->listedAs.begin(), reader->listedAs.end());
    }
    std::string list = "only ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return list + " are read";
}

std::string NameOf(const Reader& reader)
{
    std::string name(reader.name);
    if (!reader.examples.empty()) name += ", such as " + std::string(reader.examples);
    return name;
}

// A row read out of order cannot come through a pipe.
[[noreturn]] void RefuseStream(const std::string& name, const Reader& reader)
{
    Refuse(name, NameOf(reader) + ", which cannot be read from a stream: give the file's name instead");
}

std::string ReadHead(ByteSource& source, const std::string& name)
{
    std::string head(kHead, '\0');
    std::size_t have = 0;
    while (have < kHead) {
        const ByteSource::ReadResult r = source.Read(head.data() + have, kHead - have);
        if (r.failed) throw ScanError(ScanError::Kind::Read, name, "read failed: " + r.error);
        if (r.bytes == 0) break;
        have += r.bytes;
    }
    head.resize(have);
    return head;
}

// Reads the input through reader into text units, checked by checker's
// check of UTF-8 text; head was taken from source.
void Read(const Reader& reader, Checker& checker, std::string head, ByteSource& source, const std::string& path,
          const RecordSink& sink, const CheckOptions& options)
{
    Checker& utf8 = checker.Utf8Checker();
    DecodeReport* const report = options.decodeReport;
    // Word and Excel documents are XML in UTF-8; a reader that decodes
    // says otherwise.
    if (report != nullptr) *report = DecodeReport{"UTF-8", true, 0};
    // The text units are UTF-8 of the engine's own making: the check of
    // them has nothing to report.
    CheckOptions unitOptions = options;
    unitOptions.decodeReport = nullptr;
    UnitChecker units(utf8, path, sink, unitOptions);
    units.SetPictures(DocumentPictures(options));
    try {
        const std::unique_ptr<ByteSource> all = ReplaySource(std::move(head), source);
        const ReadContext context{path, *all, checker.codePage(), checker.DetectsEncoding(), options};
        reader.read(context, units);
        units.Finish();
    } catch (const CheckCancelled&) {
        // Stopped quietly, as a text file's check stops.
    }
    if (unitOptions.units != nullptr) *unitOptions.units += units.units();
    RefuseUnreadPictures(units, path);
}

}  // namespace

std::span<const Reader* const> Readers()
{
    return kTable;
}

Recognised Recognise(std::string_view head, const std::string& path, const std::string& codePage, bool detect,
                     const CheckOptions& options)
{
    for (const Reader* reader : kTable) {
        if (reader->signature == nullptr || !reader->signature(head)) continue;
        if (!TurnedOn(*reader, options)) {
            Refuse(path, "not text but " + std::string(reader->name) + "; " + WhatIsRead(options));
        }
        return {reader, false};
    }
    const std::string ext = LowerExtension(path);
    const Reader* byName = nullptr;
    if (!ext.empty()) {
        for (const Reader* reader : kTable) {
            if (!TurnedOn(*reader, options) ||
                std::find(reader->extensions.begin(), reader->extensions.end(), ext) == reader->extensions.end()) {
                continue;
            }
            if (reader->signature != nullptr) {
                Refuse(path, "damaged document: it is not " + std::string(reader->name) + " as ." + ext + " files are");
            }
            byName = reader;
            break;
        }
    }
    if (!IsWideCodePage(codePage) && head.find('\0') != std::string_view::npos) {
        // Text in UTF-16 or UTF-32 holds NUL bytes; anything else with them
        // is not text, whatever its name says.
        std::size_t mark = 0;
        const bool wide = detect ? IsWideCodePage(DetectEncoding(head, head.size() < kHead, codePage).name)
                                 : byName != nullptr && byName->readsMark && !EncodingOfMark(head, mark).empty() &&
                                       mark == 2;
        if (!wide) {
            Refuse(path, "looks binary: it holds NUL bytes (if it is UTF-16 text, give its encoding, such as "
                         "UTF-16LE)");
        }
    }
    return {byName, byName != nullptr};
}

}  // namespace verbalint::formats

namespace verbalint {

void CheckFile(Checker& checker, const std::string& path, const RecordSink& sink, const CheckOptions& options)
{
    const std::unique_ptr<ByteSource> source = OpenFileSource(path);
    CheckFile(checker, *source, path, sink, options);
}

void CheckFile(Checker& checker, ByteSource& source, const std::string& path, const RecordSink& sink,
               const CheckOptions& options)
{
    std::string head = formats::ReadHead(source, path);
    const formats::Recognised found =
        formats::Recognise(head, path, checker.codePage(), checker.DetectsEncoding(), options);
    if (found.reader == nullptr) {
        checker.CheckSource(std::move(head), source, path, sink, options);
        return;
    }
    if (found.reader->randomAccess && !source.CanReadAgain()) formats::RefuseStream(path, *found.reader);
    formats::Read(*found.reader, checker, std::move(head), source, path, sink, options);
}

void CheckStream(Checker& checker, ByteSource& source, const std::string& name, const RecordSink& sink,
                 const CheckOptions& options)
{
    std::string head = formats::ReadHead(source, name);
    const formats::Recognised found =
        formats::Recognise(head, name, checker.codePage(), checker.DetectsEncoding(), options);
    if (found.reader == nullptr || found.byName) {
        checker.CheckSource(std::move(head), source, name, sink, options);
        return;
    }
    if (found.reader->randomAccess) formats::RefuseStream(name, *found.reader);
    formats::Read(*found.reader, checker, std::move(head), source, name, sink, options);
}

}  // namespace verbalint
