// libFuzzer target: the decoders, fed the same bytes whole and in pieces.
//
// Input: byte 0 picks the code page, bytes 1-3 where the input is cut and how
// small the output buffers are, the rest is the text. Checks that
// - decoding in up to three pieces, with small output buffers, gives exactly
//   what decoding everything at once gives (a character split between two
//   reads must come out whole);
// - a decoder whose line breaks stand alone gives the same when the text is
//   cut after a line break and each side decoded on its own, which is how
//   the scan splits its work between threads;
// - the output is well-formed UTF-8, within Decoder::RoomFor, and every
//   input byte is used.
#include "CodePage.h"
#include "Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using verbalint::Decoder;

constexpr const char* kCodePages[] = {"UTF-8",    "GBK",      "GB18030",  "BIG5",   "SHIFT_JIS",
                                      "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-16", "ISO-2022-JP"};
constexpr std::size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

[[noreturn]] void Fail(const char* what, const char* codePage)
{
    std::fprintf(stderr, "%s: %s\n", codePage, what);
    std::abort();
}

// Decodes the pieces one after another, with output buffers of outSize bytes
// (at least kMinRoom), carrying an undecoded tail over to the next piece.
std::string DecodePieces(Decoder& decoder, std::string_view text, const std::size_t* cuts, std::size_t cutCount,
                         std::size_t outSize, const char* codePage)
{
    std::string result;
    std::string pending;
    std::string out(outSize, '\0');
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cutCount; ++i) {
        const bool atEnd = i == cutCount;
        const std::size_t to = atEnd ? text.size() : cuts[i];
        pending.append(text.substr(from, to - from));
        from = to;
        const char* in = pending.data();
        const char* const inEnd = in + pending.size();
        for (;;) {
            char* o = out.data();
            const char* const before = in;
            decoder.Decode(in, inEnd, o, out.data() + out.size(), atEnd);
            if (in < before || in > inEnd || o < out.data() || o > out.data() + out.size()) {
                Fail("pointers moved out of their buffers", codePage);
            }
            result.append(out.data(), o);
            if (in == inEnd || in == before) break;
        }
        pending.erase(0, static_cast<std::size_t>(in - pending.data()));
    }
    if (!pending.empty()) Fail("bytes left undecoded at the end", codePage);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    static std::unique_ptr<Decoder> decoders[kCodePageCount];
    const std::size_t which = data[0] % kCodePageCount;
    const char* codePage = kCodePages[which];
    if (!decoders[which]) decoders[which] = verbalint::MakeDecoder(codePage);
    const Decoder& prototype = *decoders[which];

    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    std::size_t cuts[2] = {text.empty() ? 0 : data[1] % (text.size() + 1),
                           text.empty() ? 0 : data[2] % (text.size() + 1)};
    if (cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
    const std::size_t outSize = Decoder::kMinRoom + data[3] % 64;

    // Everything at once, with room for all of it.
    const std::size_t roomy = Decoder::RoomFor(text.size());
    const std::string whole = DecodePieces(*prototype.Clone(), text, nullptr, 0, roomy, codePage);
    if (whole.size() > roomy - Decoder::kMinRoom) Fail("more output than RoomFor promises", codePage);
    if (!verbalint::IsValidUtf8(whole)) Fail("output is not well-formed UTF-8", codePage);

    const std::string pieces = DecodePieces(*prototype.Clone(), text, cuts, 2, outSize, codePage);
    if (pieces != whole) Fail("decoding in pieces differs from decoding at once", codePage);

    if (prototype.BreaksStandAlone()) {
        const std::size_t cut = text.find_first_of("\r\n", cuts[0]);
        if (cut != std::string_view::npos) {
            auto decoder = prototype.Clone();
            std::string halves = DecodePieces(*decoder, text.substr(0, cut + 1), nullptr, 0, roomy, codePage);
            halves += DecodePieces(*decoder, text.substr(cut + 1), nullptr, 0, roomy, codePage);
            if (halves != whole) Fail("text cut after a line break decodes differently", codePage);
        }
    }
    return 0;
}
