// Telling a table's or page's encoding and turning it into UTF-8.
#pragma once

#include "ByteSource.h"
#include "CodePage.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace verbalint::formats {

// The encoding a byte-order mark at the start of head names ("UTF-8",
// "UTF-16LE", "UTF-16BE"), or empty; markLength receives its length.
std::string EncodingOfMark(std::string_view head, std::size_t& markLength);

// True when all of source's bytes are valid UTF-8.
bool IsAllUtf8(ByteSource& source);

// Reads source to its end, decodes it from codePage and hands on the UTF-8
// text a piece at a time. skip bytes at the start (a byte-order mark) are
// left out. Throws ScanError of kind Read when a read fails.
void DecodeStream(ByteSource& source, const std::string& name, const std::string& codePage, std::size_t skip,
                  const std::function<void(std::string_view)>& piece);

}  // namespace verbalint::formats
