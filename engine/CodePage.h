// Turning the bytes of a file into UTF-8 text, in a legacy code page or UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace verbalint {

// The system's legacy code page: on POSIX systems the code set of the current
// locale (LC_CTYPE taken from the environment), on Windows the ANSI code page.
// Where that is plain ASCII, as in the C locale, UTF-8 stands in for it.
std::string SystemCodePage();

// True when name is a spelling of UTF-8 ("UTF-8", "utf8", ...).
bool IsUtf8Name(std::string_view name);

// Converts a stream of bytes in one code page into UTF-8. Bytes that cannot
// begin a valid character each become one U+FFFD and decoding goes on; a
// character split across two calls is decoded whole.
class Decoder {
public:
    virtual ~Decoder() = default;

    // Decodes from [in, inEnd) into [out, outEnd), advancing both. It stops
    // when the input is used up, when the output has less than kMinRoom bytes
    // left, or when only the start of an incomplete character is left and
    // atEnd is false; that rest must be handed in again with the bytes that
    // follow it. With atEnd, an incomplete character is decoded as invalid.
    virtual void Decode(const char*& in, const char* inEnd, char*& out, char* outEnd, bool atEnd) = 0;

    // True when the bytes LF and CR always stand for themselves, never as a
    // part of another character, so that input can be cut after either and
    // the pieces decoded on their own. False for UTF-16 and for code pages
    // with shift states.
    virtual bool BreaksStandAlone() const = 0;

    // A decoder of the same code page for use on another thread.
    virtual std::unique_ptr<Decoder> Clone() const = 0;

    // Output room that always suffices for the whole of n input bytes.
    static std::size_t RoomFor(std::size_t n) { return n * 3 + kMinRoom; }

    static constexpr std::size_t kMinRoom = 32;
};

// True when MakeDecoder would accept the name. Cheap: it builds no tables.
bool IsKnownCodePage(const std::string& codePage);

// A decoder for the named code page: UTF-8, UTF-16 or UTF-32 with a byte
// order in the name, or any code page the system knows (see
// platform/CodePageApi.h). Throws std::invalid_argument when the code page is
// unknown.
std::unique_ptr<Decoder> MakeDecoder(const std::string& codePage);

// A decoder that passes valid UTF-8 through and replaces each maximal
// ill-formed subpart by one U+FFFD.
std::unique_ptr<Decoder> MakeUtf8Decoder();

}  // namespace verbalint
