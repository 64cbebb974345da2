#include "ReportFile.h"

namespace verbalint::report {

std::error_code File::Open(const std::string& path)
{
    // A report can be made again: it is not worth waiting for the disk,
    // which would slow every report down for the sake of a power cut.
    return file_.Open(path, false);
}

std::error_code File::Write(std::string_view data)
{
    return file_.Write(data);
}

std::error_code File::Close()
{
    return file_.Commit();
}

}  // namespace verbalint::report
