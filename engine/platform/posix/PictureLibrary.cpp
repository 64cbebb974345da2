// The picture module, loaded with dlopen from where the build and the
// package put it, relative to the program: never from a path that the
// environment or the current folder could change.
#include "platform/PictureLibrary.h"

#include "platform/ExecutableFolder.h"

#include <dlfcn.h>

#include <mutex>

namespace verbalint::platform {
namespace {

struct Loaded {
    const PictureLibrary* library = nullptr;
    std::string error;
};

Loaded Load()
{
    Loaded loaded;
    const std::string folder = ExecutableFolder();
    if (folder.empty()) {
        loaded.error = "the picture module could not be found: the program's own folder is unknown";
        return loaded;
    }
    const std::string path = folder + "/" + VERBALINT_PICTURE_MODULE;
    // RTLD_LOCAL: the module's libraries stay out of the program's way.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        loaded.error = "the picture module could not be loaded: " + std::string(why != nullptr ? why : path);
        return loaded;
    }
    using Entry = const PictureLibrary* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "verbalint_picture_library"));
    const PictureLibrary* library = entry != nullptr ? entry() : nullptr;
    if (library == nullptr || library->version != kPictureLibraryVersion) {
        ::dlclose(module);
        loaded.error = "the picture module " + path + " does not belong to this program";
        return loaded;
    }
    // The module stays loaded: its readers and codecs are in use until the
    // program ends.
    loaded.library = library;
    return loaded;
}

}  // namespace

const PictureLibrary* Pictures(std::string& error)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (loaded.library == nullptr) error = loaded.error;
    return loaded.library;
}

}  // namespace verbalint::platform
