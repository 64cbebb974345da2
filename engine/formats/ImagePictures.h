// The pictures of documents and pages, handed to the check's picture reader.
#pragma once

#include "Units.h"
#include "Zip.h"

#include <string>
#include <vector>

namespace verbalint::formats {

// A picture held in a document or named by a page is read up to this size.
inline constexpr std::size_t kPictureBytes = std::size_t{256} << 20;

// The pictures a package keeps under folder ("word/media/", "xl/media/"),
// in the order of their names.
void ReadPackagePictures(ZipArchive& zip, const std::string& folder, UnitChecker& units);

// The local pictures that the page at path names (each <img>'s src, in
// order, each once), relative to the page's folder. A src with a URL
// scheme (http:, data:, file:...), one that starts at a site's root or a
// network's (/ or //) is never fetched, only counted in
// CheckOptions::images.
void ReadPagePictures(const std::string& path, const std::vector<std::string>& sources, UnitChecker& units);

// This thread's picture reader when the check reads the pictures of
// documents (CheckOptions::readers names kDocumentPictures) and pictures
// can be read here; else null.
PictureReader* DocumentPictures(const CheckOptions& options);

// Throws ScanError of kind Read naming the first picture of the document
// at path that could not be read, and how many others, if any: called
// after the document's other results.
void RefuseUnreadPictures(const UnitChecker& units, const std::string& path);

// The file a page's src names, or empty when it names none to read here.
std::string LocalPicturePath(const std::string& page, std::string_view src);

}  // namespace verbalint::formats
