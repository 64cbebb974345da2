#include "Recognizer.h"

#include "ByteSource.h"
#include "ScanError.h"
#include "platform/ExecutableFolder.h"
#include "platform/PictureLibrary.h"
#ifdef _WIN32
#include "WinText.h"
#endif


#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

namespace verbalint::ocr {
namespace {

// The model's bytes, read through the engine's own file calls, which take
// any name (a narrow fopen on Windows takes only the ANSI code page's). Each
// read error is a reason in error.
bool ReadModel(const std::string& path, std::vector<char>& bytes, std::string& error)
{
    try {
        const std::unique_ptr<ByteSource> source = OpenFileSource(path);
        bytes.clear();
        std::vector<char> buffer(std::size_t{1} << 20);
        for (;;) {
            const ByteSource::ReadResult r = source->Read(buffer.data(), buffer.size());
            if (r.failed) {
                error = "read failed: " + r.error;
                return false;
            }
            if (r.bytes == 0) break;
            bytes.insert(bytes.end(), buffer.data(), buffer.data() + r.bytes);
        }
    } catch (const ScanError& e) {
        error = e.reason();
        return false;
    }
    return true;
}

// $VERBALINT_TESSDATA in UTF-8: on Windows through the wide call, as the
// narrow one gives only what the ANSI code page can hold.
std::string ModelFolderVariable()
{
#ifdef _WIN32
    std::wstring wide(kModelFolderVariable, kModelFolderVariable + sizeof kModelFolderVariable - 1);
    const wchar_t* named = _wgetenv(wide.c_str());
    return named != nullptr ? win32::Narrow(named) : std::string();
#else
    const char* named = std::getenv(kModelFolderVariable);
    return named != nullptr ? std::string(named) : std::string();
#endif
}

bool HasModel(const std::string& folder)
{
    try {
        OpenFileSource(folder + "/" + kModelFile);
    } catch (const ScanError&) {
        return false;
    }
    return true;
}

}  // namespace

ModelSearch FindModel()
{
    ModelSearch search;
    std::vector<std::string> folders;
    if (const std::string named = ModelFolderVariable(); !named.empty()) {
        folders.push_back(named);
    } else {
        const std::string beside = platform::ExecutableFolder();
        if (!beside.empty()) {
            folders.push_back(beside);
            folders.push_back(beside + "/tessdata");
        }
        folders.emplace_back(kSystemModelFolder);
    }
    for (const std::string& folder : folders) {
        if (HasModel(folder)) {
            search.folder = folder;
            return search;
        }
        search.looked.push_back(folder);
    }
    return search;
}

Recognizer::Recognizer(const std::string& folder)
{
    // The library first: without it the model's tens of megabytes would be
    // read for nothing.
    std::string error;
    const platform::PictureLibrary* pictures = platform::Pictures(error);
    if (pictures == nullptr) throw std::runtime_error(error);
    // Tesseract is handed the model's bytes rather than its folder, which it
    // would open by a narrow name.
    const std::string path = folder + "/" + kModelFile;
    std::vector<char> model;
    if (!ReadModel(path, model, error)) {
        throw std::runtime_error("the text recognition model " + path + " could not be read: " + error);
    }
    reader_ = pictures->newTextReader(model, error);
    if (!reader_) throw std::runtime_error("the text recognition model " + path + " could not be loaded");
}

Recognizer::~Recognizer() = default;

std::vector<TextLine> Recognizer::Read(const platform::DecodedImage& image)
{
    return reader_->Read(image);
}

}  // namespace verbalint::ocr
