// Each Windows program is one file: its picture library is linked in.
#include "platform/PictureLibrary.h"

namespace verbalint::platform {

const PictureLibrary* Pictures(std::string&)
{
    return &BuiltPictureLibrary();
}

}  // namespace verbalint::platform
