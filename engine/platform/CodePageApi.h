// What the decoders need from the system about legacy code pages. One
// implementation per platform lives beside this file (posix/ on iconv and
// nl_langinfo); the decoders in CodePage.cpp use nothing else, so a platform
// is added by adding an implementation, not by touching them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace verbalint::platform {

// The name of the system's legacy code page as the system spells it, for
// example "GBK", "ANSI_X3.4-1968" or "UTF-8"; empty when it cannot be told.
// A UTF-8 system code page must be given a name IsUtf8Name accepts.
std::string SystemCodePageName();

// True when OpenUnitConverter or OpenStreamConverter would accept the name.
// Called for every name a user types, so it must not build anything large.
bool CodePageExists(const std::string& name);

// The outcome of converting a run of bytes.
enum class Conversion {
    kOk,          // converted
    kIncomplete,  // the bytes are the start of a longer character
    kInvalid,     // the bytes are not valid in the code page
    kOutputFull,  // (streams only) the output has no room for the next character
};

// Converts short runs of bytes of one code page, each on its own from the
// code page's initial state. This is all the table decoder needs: it asks
// once per byte and per byte pair when it is made, then for the rare longer
// sequences as they come. Not for use by two threads at once.
class UnitConverter {
public:
    virtual ~UnitConverter() = default;

    // Converts exactly bytes, as one whole, into utf8 (replacing its
    // content). kOk only when every byte was used and utf8 holds the result;
    // kIncomplete when the bytes end inside a character; kInvalid otherwise.
    virtual Conversion Convert(std::string_view bytes, std::string& utf8) = 0;
};

// nullptr when the code page is unknown.
std::unique_ptr<UnitConverter> OpenUnitConverter(const std::string& name);

// Converts a stream in a code page that cannot be cut into independent units
// (UTF-16, UTF-32, code pages with shift states), keeping its state between
// calls. Not for use by two threads at once.
class StreamConverter {
public:
    virtual ~StreamConverter() = default;

    // Converts from [in, inEnd) into [out, outEnd), advancing both past what
    // was converted. kOk when all input was used; kOutputFull when out has no
    // room for the next character; kIncomplete when the input ends inside a
    // character (in points at its start); kInvalid when the bytes at in are
    // not valid (in points at them, the state is as before them).
    virtual Conversion Convert(const char*& in, const char* inEnd, char*& out, char* outEnd) = 0;

    // Bytes in one code unit: 1, or 2 for UTF-16 and UCS-2, or 4 for UTF-32
    // and UCS-4. Invalid input is skipped a whole unit at a time, so that the
    // units after it are read at their own offsets.
    virtual std::size_t UnitSize() const = 0;

    // A new converter of the same code page in its initial state.
    virtual std::unique_ptr<StreamConverter> Fresh() const = 0;
};

// nullptr when the code page is unknown or the platform converts it only unit
// by unit.
std::unique_ptr<StreamConverter> OpenStreamConverter(const std::string& name);

}  // namespace verbalint::platform
