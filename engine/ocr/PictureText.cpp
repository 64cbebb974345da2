#include "PictureText.h"

#include "Recognizer.h"
#include "ScanError.h"
#include "platform/ImageDecode.h"

#include <stdexcept>

namespace verbalint::ocr {
namespace {

// A line with a word recognised less surely than this says so.
constexpr int kLowConfidence = 70;

class PictureText final : public formats::PictureReader {
public:
    std::size_t Read(std::string_view bytes, const std::string& name, formats::UnitChecker& units) override
    {
        platform::DecodedImage image;
        std::string error;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (!platform::DecodeImage({data, bytes.size()}, kMaxPixels, image, error)) {
            throw ScanError(ScanError::Kind::Format, name, error);
        }
        const std::vector<TextLine> lines = Loaded(name).Read(image);
        std::vector<std::uint8_t>().swap(image.rgba);
        if (lines.empty()) return 0;
        formats::UnitLocation location;
        location.imageName = units.KeepName(name);
        DocumentLocation::Image place;
        place.name = name;
        formats::CapLabel(place.name);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TextLine& line = lines[i];
            place.line = i + 1;
            place.x = line.x;
            place.y = line.y;
            place.w = line.width;
            place.h = line.height;
            location.text = ImagePlace(place);
            location.imageLine = static_cast<std::uint32_t>(i + 1);
            location.imageX = line.x;
            location.imageY = line.y;
            location.imageWidth = line.width;
            location.imageHeight = line.height;
            location.ocrConfidence = line.lowestConfidence < kLowConfidence ? line.lowestConfidence : -1;
            units.Add(line.text, location);
        }
        return lines.size();
    }

private:
    Recognizer& Loaded(const std::string& name)
    {
        if (recognizer_) return *recognizer_;
        if (failure_.empty()) {
            const ModelSearch model = FindModel();
            if (model.folder.empty()) {
                std::string looked;
                for (const std::string& folder : model.looked) looked += (looked.empty() ? "" : ", ") + folder;
                failure_ = std::string("the text recognition model ") + kModelFile + " is missing (looked in " +
                           looked + "; install tesseract-ocr-chi-sim, or set " + kModelFolderVariable +
                           " to the folder that holds it)";
            } else {
                try {
                    recognizer_ = std::make_unique<Recognizer>(model.folder);
                    return *recognizer_;
                } catch (const std::exception& e) {
                    failure_ = e.what();
                }
            }
        }
        throw ScanError(ScanError::Kind::Format, name, failure_);
    }

    std::unique_ptr<Recognizer> recognizer_;
    std::string failure_;  // why the model could not be loaded, once tried
};

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

formats::PictureReader& ThreadPictureReader()
{
    thread_local PictureText reader;
    return reader;
}

void ReadPictureFile(const formats::ReadContext& context, formats::UnitChecker& units)
{
    std::string bytes;
    std::string buffer(std::size_t{256} << 10, '\0');
    for (;;) {
        const ByteSource::ReadResult r = context.source.Read(buffer.data(), buffer.size());
        if (r.failed) throw ScanError(ScanError::Kind::Read, context.path, "read failed: " + r.error);
        if (r.bytes == 0) break;
        if (bytes.size() + r.bytes > kMaxPictureBytes) {
            throw ScanError(ScanError::Kind::Format, context.path,
                            "image too large: more than " + std::to_string(kMaxPictureBytes >> 20) + " MiB");
        }
        bytes.append(buffer.data(), r.bytes);
    }
    std::string().swap(buffer);
    const std::size_t lines = ThreadPictureReader().Read(bytes, BaseName(context.path), units);
    if (ImageCounts* counts = context.options.images) {
        ++counts->images;
        if (lines == 0) counts->withoutText.emplace_back();
    }
}

}  // namespace verbalint::ocr
