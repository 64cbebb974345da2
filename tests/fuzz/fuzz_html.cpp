// libFuzzer target: the HTML reader on any text.
//
// Input: the page, mended to well-formed UTF-8 as the reader always gets it.
// The reader must not crash or hang, and each block it gives must be text
// as the reader promises it: not empty, well-formed UTF-8, without NUL,
// with runs of white space made one blank, none at either end and none
// beside a line break.
#include "Utf8.h"
#include "formats/Html.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what, std::string_view block)
{
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(block.size()), block.data());
    std::abort();
}

void CheckBlock(std::string_view block)
{
    if (block.empty()) Fail("an empty block", block);
    if (!verbalint::IsValidUtf8(block)) Fail("a block that is not UTF-8", block);
    if (block.find('\0') != std::string_view::npos) Fail("NUL in a block", block);
    if (block.find_first_of("\t\r\f") != std::string_view::npos) Fail("white space left as it was", block);
    for (std::string_view pair : {"  ", " \n", "\n ", "\n\n"}) {
        if (block.find(pair) != std::string_view::npos) Fail("white space not made one", block);
    }
    const char first = block.front(), last = block.back();
    if (first == ' ' || first == '\n' || last == ' ' || last == '\n') Fail("white space at an end", block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string page;
    verbalint::AppendSanitizedUtf8(page, std::string_view(reinterpret_cast<const char*>(data), size));
    verbalint::formats::ForEachHtmlBlock(page, CheckBlock);
    return 0;
}
