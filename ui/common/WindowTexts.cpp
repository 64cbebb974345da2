/*
 * Builds the two window texts that depend on run-time values: a web link's address and the mark
 * after a cut line.
 */
#include "WindowTexts.h"

namespace verbalint::window {

std::string LinkAddress(std::string_view host, std::string_view appCode, std::string_view version)
{
    std::string address = "https://";
    address += host;
    address += "/?v=";
    address += appCode;
    address += version;
    return address;
}

std::string CutAfter(std::size_t lineChars)
{
    return "…〔此行共" + std::to_string(lineChars) + "字，只显示一部分〕";
}

}  // namespace verbalint::window
