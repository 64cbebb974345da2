// The one name the picture module shows: the loader asks it for the
// library's table (platform/posix/PictureLibrary.cpp).
#include "platform/PictureLibrary.h"

extern "C" __attribute__((visibility("default"))) const verbalint::platform::PictureLibrary*
verbalint_picture_library()
{
    return &verbalint::platform::BuiltPictureLibrary();
}
