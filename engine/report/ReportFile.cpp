#include "ReportFile.h"

namespace verbalint::report {

std::error_code File::Open(const std::string& path)
{
    return file_.Open(path);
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
