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

std::string FailureStatus(std::string_view failure)
{
    return kFailedPrefix + std::string(failure);
}

}  // namespace verbalint::window
