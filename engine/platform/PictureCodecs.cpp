// The picture library as the code that holds the codecs and Tesseract
// builds it.
#include "platform/PictureLibrary.h"

namespace verbalint::platform {

const PictureLibrary& BuiltPictureLibrary()
{
    static const PictureLibrary library{kPictureLibraryVersion, DecodePicture, EncodePicturePng,
                                        ocr::NewTesseractReader};
    return library;
}

}  // namespace verbalint::platform
