#include "ScanError.h"

#include <utility>

namespace verbalint {

ScanError::ScanError(Kind kind, std::string path, std::string reason)
    : ScanError(kind, std::move(path), std::move(reason), {})
{
}

ScanError::ScanError(Kind kind, std::string path, std::string reason, std::string codePage)
    : std::runtime_error(path.empty() && kind == Kind::Encoding ? reason : path + ": " + reason)
    , kind_(kind)
    , path_(std::move(path))
    , reason_(std::move(reason))
    , codePage_(std::move(codePage))
{
}

ScanError ScanError::UnknownCodePage(const std::string& codePage)
{
    return ScanError(Kind::Encoding, {}, "unknown encoding: " + codePage, codePage);
}

ScanError ScanError::WithPath(std::string path) const
{
    return ScanError(kind_, std::move(path), reason_, codePage_);
}

}  // namespace verbalint
