// Telling a table's or page's encoding and turning it into UTF-8.
#pragma once

#include "ByteSource.h"
#include "CodePage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace verbalint::formats {

// The encoding a byte-order mark at the start of head names ("UTF-8",
// "UTF-16LE", "UTF-16BE"), or empty; markLength receives its length.
std::string EncodingOfMark(std::string_view head, std::size_t& markLength);

// The same, UTF-32LE and UTF-32BE included.
std::string EncodingOfAnyMark(std::string_view head, std::size_t& markLength);

// How much of an input is looked at to tell its encoding.
inline constexpr std::size_t kDetectHead = std::size_t{16} << 10;

// What an input's first bytes say it is in.
struct DetectedEncoding {
    std::string name;   // a code page ResolveCodePage knows
    std::size_t mark = 0;  // bytes of a byte-order mark, not text
    bool detected = false;  // told from the bytes, not the system's code page
};

// The encoding of an input whose first bytes are head (all of it when whole):
// a byte-order mark; else UTF-16 when its NUL bytes fall as UTF-16's do;
// else UTF-8 when head is valid UTF-8 and not all ASCII; else systemPage, or
// when that is UTF-8 and head is not, GB18030 if it decodes head cleanly.
// decodesCleanly(page, head, whole) answers that last question; by default a
// new decoder is asked.
using CleanDecodeTest = std::function<bool(const std::string&, std::string_view, bool)>;
DetectedEncoding DetectEncoding(std::string_view head, bool whole, const std::string& systemPage,
                                const CleanDecodeTest& decodesCleanly = {});

// True when head decodes in page without a byte that does not decode; a
// character cut off at its end counts only when whole.
bool DecodesCleanly(const std::string& page, std::string_view head, bool whole);

// The name GB18030 has where the system has it, else GBK's.
const std::string& Gb18030Name();

// The encoding a page declares in a <meta charset> or <meta http-equiv
// content="...; charset=..."> within head, as a code page the engine
// knows, or empty. The labels of GBK and GB2312 name GB18030, which reads
// both; UTF-16 labels name UTF-8, as browsers read them.
std::string DeclaredCharset(std::string_view head);

// True when all of source's bytes are valid UTF-8.
bool IsAllUtf8(ByteSource& source);

// Reads source to its end, decodes it from codePage and hands on the UTF-8
// text a piece at a time. skip bytes at the start (a byte-order mark) are
// left out. Throws ScanError of kind Read when a read fails. When
// undecodable is set, the count of bytes that did not decode is added to it.
void DecodeStream(ByteSource& source, const std::string& name, const std::string& codePage, std::size_t skip,
                  const std::function<void(std::string_view)>& piece, std::uint64_t* undecodable = nullptr);

}  // namespace verbalint::formats
