// Turning the bytes of a file into UTF-8 text, in a legacy code page or UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace verbalint {

// The system's legacy code page: on POSIX systems the code set of the current
// locale (LC_CTYPE taken from the environment), on Windows the ANSI code page.
// Where that is plain ASCII, as in the C locale, UTF-8 stands in for it.
std::string SystemCodePage();

// How the bytes of a code page become text. Worked out once from a name by
// ResolveCodePage; every part of a check that depends on the code page asks
// this, not the name.
enum class CodePageKind {
    kUtf8,    // UTF-8, under any name the engine or the system gives it
    kUnits,   // UTF-16 or UTF-32 in a byte order the name states: decoded here
    kTable,   // agrees with ASCII below 0x80 and has no shift states (GBK,
              // Big5, the single-byte pages...): decoded through tables
    kStream,  // anything else the system knows (a byte-order mark, shift
              // states, UCS-2): decoded by the system as one stream
};

enum class ByteOrder {
    kNone,    // single bytes, or an order that a mark in the input decides
    kLittle,  // stated in the name: the low byte first
    kBig,     // the high byte first
};

struct CodePageInfo {
    std::string name;  // as it was asked for
    CodePageKind kind = CodePageKind::kUtf8;
    // Bytes in one code unit: 1, or 2 for UTF-16 and UCS-2, 4 for UTF-32 and
    // UCS-4. Bad input is skipped a whole unit at a time.
    std::size_t unitWidth = 1;
    // Wider units in an order the name states: a line break is then a unit
    // of its own, found in the raw bytes.
    ByteOrder order = ByteOrder::kNone;
};

// What name stands for, or nothing when neither the engine nor the system
// knows it. Cheap enough for every name a user types: it opens the system's
// converter and asks it about a few hundred bytes, and builds no tables.
std::optional<CodePageInfo> ResolveCodePage(const std::string& name);

// True when name resolves to UTF-8 ("UTF-8", "utf8", and the system's other
// names for it).
bool IsUtf8Name(const std::string& name);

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

    // Input bytes that did not decode (each run replaced by U+FFFD) since
    // the decoder was made or last reset. A clone starts from none.
    std::uint64_t undecodable() const { return undecodable_; }
    void ResetUndecodable() { undecodable_ = 0; }

protected:
    std::uint64_t undecodable_ = 0;
};

// The bytes of ill-formed UTF-8 in [begin, end), a cut-off last character
// included.
std::uint64_t CountIllFormedUtf8(const char* begin, const char* end);

// True when ResolveCodePage knows the name, and so MakeDecoder accepts it.
bool IsKnownCodePage(const std::string& codePage);

// A decoder for a resolved code page. Throws std::invalid_argument when the
// system no longer has it.
std::unique_ptr<Decoder> MakeDecoder(const CodePageInfo& codePage);

// The same for a name: UTF-8, UTF-16 or UTF-32 with a byte order in the
// name, or any code page the system knows (see platform/CodePageApi.h).
// Throws std::invalid_argument when the code page is unknown.
std::unique_ptr<Decoder> MakeDecoder(const std::string& codePage);

// A decoder that passes valid UTF-8 through and replaces each maximal
// ill-formed subpart by one U+FFFD.
std::unique_ptr<Decoder> MakeUtf8Decoder();

}  // namespace verbalint
