#include "CodePage.h"

#include "Utf8.h"
#include "platform/CodePageApi.h"
#include "simd/Cpu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace verbalint {
namespace {

std::string NormalizedName(std::string_view name)
{
    std::string key;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

char* PutReplacement(char* out)
{
    std::memcpy(out, kReplacementUtf8, 3);
    return out + 3;
}

// UTF-8 in, UTF-8 out: checks the input and mends what is ill-formed.
class Utf8Decoder final : public Decoder {
public:
    bool BreaksStandAlone() const override { return true; }
    std::unique_ptr<Decoder> Clone() const override { return std::make_unique<Utf8Decoder>(); }

    void Decode(const char*& in, const char* inEnd, char*& out, char* outEnd, bool atEnd) override
    {
        // Leave a possibly incomplete last character for the next call.
        const char* stop = inEnd;
        if (!atEnd) {
            stop = IncompleteTailStart(in, inEnd);
        }
        const std::size_t room = static_cast<std::size_t>(outEnd - out);
        if (room < kMinRoom) {
            return;
        }
        // Each input byte gives at most three output bytes.
        if (static_cast<std::size_t>(stop - in) > room / 3) {
            // Cut where no character is split; the window is at least ten
            // bytes, so something is always left before the cut.
            stop = IncompleteTailStart(in, in + room / 3);
        }
        if (FindIllFormedUtf8(in, stop) != stop) undecodable_ += CountIllFormedUtf8(in, stop);
        out = CopySanitizedUtf8(out, in, stop);
        in = stop;
    }

private:
    // Start of a trailing run that may be the beginning of a character whose
    // later bytes have not been read yet.
    static const char* IncompleteTailStart(const char* begin, const char* end)
    {
        const char* p = end;
        for (int back = 0; back < 3 && p > begin; ++back) {
            const auto b = static_cast<unsigned char>(*(p - 1));
            if ((b & 0xC0) == 0x80) {
                --p;
                continue;
            }
            if (b >= 0xC0) {
                std::size_t subpart = 0;
                const auto* u = reinterpret_cast<const unsigned char*>(p - 1);
                const auto* ue = reinterpret_cast<const unsigned char*>(end);
                if (Utf8SequenceAt(u, ue, &subpart) == 0 && static_cast<const char*>(p - 1) + subpart == end) {
                    return p - 1;  // a valid start cut short by the end
                }
            }
            break;
        }
        return end;
    }
};

// For stateless code pages that agree with ASCII below 0x80 and whose
// characters are one or two bytes long (GBK, Big5, Shift_JIS, EUC-KR, the
// single-byte pages...). The system is asked once per byte and per byte pair
// when the decoder is made; decoding is then table look-ups. Longer
// sequences, as in GB18030, go to the system one at a time.
inline std::uint32_t LoadBigEndian32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return v;
#else
    return __builtin_bswap32(v);
#endif
}

class TableDecoder final : public Decoder {
public:
    // Each cell: bits 0-23 the UTF-8 bytes, bits 24-25 their count, bits
    // 26-27 the count of input bytes; 0 means invalid, kLonger that the bytes
    // begin a longer or unusual sequence.
    static constexpr std::uint32_t kLonger = 0xFF000000u;
    // The counts of a cell, and their values for two bytes giving three.
    static constexpr std::uint32_t kShapeMask = 0x0F000000u;
    static constexpr std::uint32_t kUsual = 0x0B000000u;

    bool BreaksStandAlone() const override { return tables_->breaksStandAlone; }

    // The tables are read-only once built, so copies share them; the
    // converter for longer sequences is each copy's own.
    std::unique_ptr<Decoder> Clone() const override
    {
        return std::unique_ptr<TableDecoder>(new TableDecoder(codePage_, tables_, nullptr));
    }

    // nullptr when the code page is unknown or does not fit the tables.
    static std::unique_ptr<TableDecoder> TryMake(const std::string& codePage)
    {
        auto converter = platform::OpenUnitConverter(codePage);
        if (!converter) return nullptr;
        auto tables = std::make_shared<Tables>();
        if (!Build(*converter, *tables)) return nullptr;
        return std::unique_ptr<TableDecoder>(new TableDecoder(codePage, std::move(tables), std::move(converter)));
    }

    void Decode(const char*& in, const char* inEnd, char*& out, char* outEnd, bool atEnd) override
    {
        auto p = reinterpret_cast<const unsigned char*>(in);
        const auto e = reinterpret_cast<const unsigned char*>(inEnd);
        char* o = out;
        char* const oLimit = outEnd - kMinRoom;
        const std::uint32_t* grid = tables_->grid.data();
        while (p < e && o <= oLimit) {
            // Runs of the usual characters, two input bytes giving three of
            // UTF-8, the bulk of Chinese text: two at a time, as many pairs
            // as the input holds and the output has room for.
            for (auto pairs = std::min<std::size_t>(static_cast<std::size_t>(e - p) / 4,
                                                    static_cast<std::size_t>(oLimit - o) / 6 + 1);
                 pairs != 0; --pairs) {
                // The four bytes as one number, the first byte highest: each
                // half is a pair's cell index, plus 0x8000 for a lead byte.
                const std::uint32_t four = LoadBigEndian32(p);
                if (((four >> 24) & (four >> 8) & 0x80) == 0) break;  // either is ASCII
                const std::uint32_t c0 = grid[(four >> 16) - 0x8000];
                const std::uint32_t c1 = grid[(four & 0xFFFF) - 0x8000];
                if (((c0 ^ kUsual) | (c1 ^ kUsual)) & kShapeMask) break;
                std::memcpy(o, &c0, 4);
                std::memcpy(o + 3, &c1, 4);
                o += 6;
                p += 4;
            }
            if (p == e || o > oLimit) break;
            const unsigned char b = *p;
            if (b < 0x80) {
                std::uint64_t eight;
                if (e - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080ULL) == 0)) {
                    std::memcpy(o, p, 8);
                    o += 8;
                    p += 8;
                } else {
                    *o++ = static_cast<char>(b);
                    ++p;
                }
                continue;
            }
            std::uint32_t cell;
            if (p + 1 < e) {
                cell = grid[(static_cast<std::size_t>(b - 0x80) << 8) | p[1]];
                // The usual case, two bytes giving a three-byte character, with
                // constant steps so that the next read need not wait for this
                // look-up.
                if (__builtin_expect((cell & kShapeMask) == kUsual, 1)) {
                    std::memcpy(o, &cell, 4);
                    o += 3;
                    p += 2;
                    continue;
                }
            } else {
                cell = tables_->single[b];  // the last byte: a character alone, or cut short
                if (cell == kLonger) {
                    if (!atEnd) break;
                    cell = 0;
                }
            }
            if (__builtin_expect(cell == kLonger, 0)) {
                std::size_t n = 0;
                const platform::Conversion status = DecodeLonger(p, e, o, &n);
                if (status == platform::Conversion::kOk) {
                    p += n;
                    continue;
                }
                if (status == platform::Conversion::kIncomplete) {
                    if (!atEnd) break;
                    // Everything left is the start of one character cut off
                    // by the end of the input: one replacement stands for it,
                    // as for a UTF-8 sequence cut short.
                    undecodable_ += static_cast<std::uint64_t>(e - p);
                    o = PutReplacement(o);
                    p = e;
                    break;
                }
                cell = 0;
            }
            if (cell == 0) {
                ++undecodable_;
                o = PutReplacement(o);
                ++p;
                continue;
            }
            std::memcpy(o, &cell, 4);  // little-endian: bytes 0-2 hold the text
            o += (cell >> 24) & 3;
            p += (cell >> 26) & 3;
        }
        in = reinterpret_cast<const char*>(p);
        out = o;
    }

private:
    struct Tables {
        bool breaksStandAlone = true;
        std::array<std::uint32_t, 256> single{};
        std::vector<std::uint32_t> grid;  // one cell per pair of bytes from 0x80 on
    };

    TableDecoder(const std::string& codePage, std::shared_ptr<const Tables> tables,
                 std::unique_ptr<platform::UnitConverter> converter)
        : codePage_(codePage)
        , tables_(std::move(tables))
        , converter_(std::move(converter))
    {
    }

    static std::uint32_t Cell(const std::string& utf8, std::uint32_t inLen)
    {
        if (utf8.empty() || utf8.size() > 3) {
            return kLonger;
        }
        std::uint32_t cell = static_cast<std::uint32_t>(utf8.size()) << 24 | inLen << 26;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            cell |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
        }
        return cell;
    }

public:
    // Fills the cells of the single bytes; false when the code page does
    // not fit the tables.
    static bool ReadSingles(platform::UnitConverter& converter, std::array<std::uint32_t, 256>& single)
    {
        using platform::Conversion;
        const std::uint32_t probe = 1;
        unsigned char first = 0;
        std::memcpy(&first, &probe, 1);
        if (first != 1) {
            return false;  // the cell layout assumes little-endian
        }
        std::string utf8;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const Conversion r = converter.Convert(std::string_view(&c, 1), utf8);
            if (b < 0x80) {
                if (r != Conversion::kOk || utf8.size() != 1 || utf8[0] != c) {
                    return false;  // not ASCII-compatible, or stateful
                }
                continue;
            }
            if (r == Conversion::kOk) {
                single[b] = Cell(utf8, 1);
                if (single[b] == kLonger) {
                    return false;  // one byte giving several characters
                }
            } else {
                single[b] = r == Conversion::kIncomplete ? kLonger : 0;
            }
        }
        return true;
    }

private:
    static bool Build(platform::UnitConverter& converter, Tables& t)
    {
        using platform::Conversion;
        if (!ReadSingles(converter, t.single)) return false;
        std::string utf8;
        t.grid.assign(128 * 256, 0);
        for (int b = 0x80; b < 256; ++b) {
            std::uint32_t* row = &t.grid[static_cast<std::size_t>(b - 0x80) * 256];
            if (t.single[b] != kLonger) {
                std::fill(row, row + 256, t.single[b]);  // the byte stands alone
                continue;
            }
            for (int u = 0; u < 256; ++u) {
                const char two[2] = {static_cast<char>(b), static_cast<char>(u)};
                const Conversion r = converter.Convert(std::string_view(two, 2), utf8);
                std::uint32_t cell = 0;
                if (r == Conversion::kOk) {
                    cell = Cell(utf8, 2);
                } else if (r == Conversion::kIncomplete) {
                    cell = kLonger;
                }
                row[u] = cell;
                if (cell != 0 && (u == '\n' || u == '\r')) {
                    t.breaksStandAlone = false;
                }
            }
        }
        return true;
    }

    // Decodes one sequence of three or more bytes (or one whose UTF-8 is
    // longer than the table holds). Returns kOk with the bytes used in *n,
    // kIncomplete when all of [p, e) is the start of one character (one that
    // more bytes could complete), kInvalid otherwise.
    platform::Conversion DecodeLonger(const unsigned char* p, const unsigned char* e, char*& o, std::size_t* n)
    {
        using platform::Conversion;
        if (!converter_) {
            converter_ = platform::OpenUnitConverter(codePage_);
            if (!converter_) return Conversion::kInvalid;
        }
        const std::size_t avail = static_cast<std::size_t>(e - p);
        for (std::size_t len = 2; len <= kLongest && len <= avail; ++len) {
            const Conversion r = converter_->Convert(std::string_view(reinterpret_cast<const char*>(p), len), scratch_);
            if (r == Conversion::kOk) {
                // The room Decode keeps bounds what one sequence may give.
                if (scratch_.size() > kMinRoom) return Conversion::kInvalid;
                std::memcpy(o, scratch_.data(), scratch_.size());
                o += scratch_.size();
                *n = len;
                return r;
            }
            if (r != Conversion::kIncomplete) {
                return Conversion::kInvalid;
            }
        }
        if (avail >= kLongest) return Conversion::kInvalid;
        // iconv says "incomplete" for some runs that no byte could go on
        // (GB18030 A6 31 0A); the answer only counts if one can.
        scratch_.assign(reinterpret_cast<const char*>(p), avail);
        scratch_.push_back('\0');
        std::string utf8;
        for (int next = 0; next < 256; ++next) {
            scratch_.back() = static_cast<char>(next);
            if (converter_->Convert(scratch_, utf8) != Conversion::kInvalid) return Conversion::kIncomplete;
        }
        return Conversion::kInvalid;
    }

    // No legacy code page has characters longer than this.
    static constexpr std::size_t kLongest = 8;

    std::string codePage_;
    std::shared_ptr<const Tables> tables_;
    std::unique_ptr<platform::UnitConverter> converter_;  // made when first needed
    std::string scratch_;
};

// UTF-16 and UTF-32 in a stated byte order, done here rather than by the
// system: every platform then has them, and they are simple enough.
class UnicodeDecoder final : public Decoder {
public:
    UnicodeDecoder(std::size_t unit, bool bigEndian)
        : unit_(unit)
        , bigEndian_(bigEndian)
    {
    }

    bool BreaksStandAlone() const override { return false; }
    std::unique_ptr<Decoder> Clone() const override { return std::make_unique<UnicodeDecoder>(unit_, bigEndian_); }

    void Decode(const char*& in, const char* inEnd, char*& out, char* outEnd, bool atEnd) override
    {
        auto p = reinterpret_cast<const unsigned char*>(in);
        const auto e = reinterpret_cast<const unsigned char*>(inEnd);
        char* o = out;
        char* const oLimit = outEnd - kMinRoom;
        while (o <= oLimit) {
            const auto left = static_cast<std::size_t>(e - p);
            if (left < unit_) {
                // Part of a unit: wait for the rest, or at the end one U+FFFD.
                if (left != 0 && atEnd) {
                    undecodable_ += left;
                    o = PutReplacement(o);
                    p = e;
                }
                break;
            }
            std::uint32_t c = Unit(p);
            if (c - 0xD800 < 0x800) {  // a surrogate
                if (unit_ == 2 && c < 0xDC00) {
                    if (left < 4) {
                        if (!atEnd) break;
                        // Cut off by the end: one U+FFFD, unless a byte that
                        // can never begin a low surrogate follows it.
                        if (left == 2 || !bigEndian_ || (p[2] & 0xFC) == 0xDC) {
                            undecodable_ += left;
                            o = PutReplacement(o);
                            p = e;
                            break;
                        }
                    } else if (const std::uint32_t low = Unit(p + 2); low - 0xDC00 < 0x400) {
                        o = PutCodePoint(o, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                        p += 4;
                        continue;
                    }
                }
                c = 0xFFFD;  // a lone surrogate: its unit only
                undecodable_ += unit_;
            } else if (c > 0x10FFFF) {
                c = 0xFFFD;
                undecodable_ += unit_;
            }
            o = PutCodePoint(o, c);
            p += unit_;
        }
        in = reinterpret_cast<const char*>(p);
        out = o;
    }

private:
    std::uint32_t Unit(const unsigned char* p) const
    {
        if (unit_ == 2) {
            return bigEndian_ ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
        }
        return bigEndian_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                          : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
    }

    static char* PutCodePoint(char* o, std::uint32_t c)
    {
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | c >> 6);
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<char>(0xE0 | c >> 12);
            *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | c >> 18);
            *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        return o;
    }

    std::size_t unit_;
    bool bigEndian_;
};

// Any other code page (UTF-16 or UTF-32 with a byte-order mark, UCS-2,
// stateful ones such as ISO-2022): the system converts the whole stream, and
// this mends what it rejects.
class StreamDecoder final : public Decoder {
public:
    StreamDecoder(std::unique_ptr<platform::StreamConverter> converter, std::size_t unit)
        : converter_(std::move(converter))
        , unit_(std::max<std::size_t>(unit, 1))
    {
    }

    bool BreaksStandAlone() const override { return false; }
    std::unique_ptr<Decoder> Clone() const override
    {
        return std::make_unique<StreamDecoder>(converter_->Fresh(), unit_);
    }

    void Decode(const char*& in, const char* inEnd, char*& out, char* outEnd, bool atEnd) override
    {
        using platform::Conversion;
        // The converter writes up to limit, which keeps room for a replacement.
        while (in < inEnd && outEnd - out >= static_cast<std::ptrdiff_t>(kMinRoom)) {
            char* const limit = outEnd - kMinRoom / 2;
            switch (converter_->Convert(in, inEnd, out, limit)) {
            case Conversion::kOk:
                break;
            case Conversion::kOutputFull:
                return;
            case Conversion::kIncomplete:
                if (!atEnd) return;
                // The rest is one character cut off by the end of the input.
                undecodable_ += static_cast<std::uint64_t>(inEnd - in);
                out = PutReplacement(out);
                in = inEnd;
                return;
            case Conversion::kInvalid:
                // Skip the whole code unit, so that the units after it are
                // still read at their own offsets.
                out = PutReplacement(out);
                undecodable_ += std::min(unit_, static_cast<std::size_t>(inEnd - in));
                in += std::min(unit_, static_cast<std::size_t>(inEnd - in));
                break;
            }
        }
    }

private:
    std::unique_ptr<platform::StreamConverter> converter_;
    std::size_t unit_;
};

// The names the engine resolves without asking the system what they are, as
// letters and digits in upper case. UCS-2 and UCS-4 in a stated order are
// still the system's to decode (it refuses the surrogates UTF-16 pairs, and
// takes values UTF-32 does not), but their breaks are units of their own.
struct NamedCodePage {
    std::string_view key;
    CodePageKind kind;
    std::size_t unitWidth;
    ByteOrder order;
};

constexpr NamedCodePage kNamedCodePages[] = {
    {"UTF8", CodePageKind::kUtf8, 1, ByteOrder::kNone},
    {"UTF16LE", CodePageKind::kUnits, 2, ByteOrder::kLittle},
    {"UTF16BE", CodePageKind::kUnits, 2, ByteOrder::kBig},
    {"UTF32LE", CodePageKind::kUnits, 4, ByteOrder::kLittle},
    {"UTF32BE", CodePageKind::kUnits, 4, ByteOrder::kBig},
    {"UCS2LE", CodePageKind::kStream, 2, ByteOrder::kLittle},
    {"UCS2BE", CodePageKind::kStream, 2, ByteOrder::kBig},
    {"UCS4LE", CodePageKind::kStream, 4, ByteOrder::kLittle},
    {"UCS4BE", CodePageKind::kStream, 4, ByteOrder::kBig},
};

// True when the system's converter reads characters of every length as
// UTF-8 does, which only UTF-8 under another name ("UTF-8//IGNORE",
// "ISO-10646/UTF8/", "ISO-IR-193", code page 65001) does.
bool DecodesAsUtf8(platform::UnitConverter& converter)
{
    const std::string_view probe = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    std::string utf8;
    return converter.Convert(probe, utf8) == platform::Conversion::kOk && utf8 == probe;
}

}  // namespace

std::optional<CodePageInfo> ResolveCodePage(const std::string& name)
{
    const std::string key = NormalizedName(name);
    for (const NamedCodePage& named : kNamedCodePages) {
        if (key != named.key) continue;
        if (named.kind == CodePageKind::kStream && !platform::CodePageExists(name)) return std::nullopt;
        return CodePageInfo{name, named.kind, named.unitWidth, named.order};
    }
    if (!platform::CodePageExists(name)) return std::nullopt;
    if (auto unit = platform::OpenUnitConverter(name)) {
        if (DecodesAsUtf8(*unit)) return CodePageInfo{name, CodePageKind::kUtf8, 1, ByteOrder::kNone};
        std::array<std::uint32_t, 256> single{};
        if (TableDecoder::ReadSingles(*unit, single)) return CodePageInfo{name, CodePageKind::kTable, 1, ByteOrder::kNone};
    }
    if (auto stream = platform::OpenStreamConverter(name)) {
        return CodePageInfo{name, CodePageKind::kStream, std::max<std::size_t>(stream->UnitSize(), 1), ByteOrder::kNone};
    }
    return std::nullopt;
}

bool IsUtf8Name(const std::string& name)
{
    const std::optional<CodePageInfo> page = ResolveCodePage(name);
    return page && page->kind == CodePageKind::kUtf8;
}

std::string SystemCodePage()
{
    const std::string name = platform::SystemCodePageName();
    const std::string key = NormalizedName(name);
    if (key.empty() || key == "ANSIX341968" || key == "ASCII" || key == "USASCII" || key == "646") {
        return "UTF-8";
    }
    return name;
}

bool IsKnownCodePage(const std::string& codePage)
{
    return ResolveCodePage(codePage).has_value();
}

namespace {

// Steps past text made only of ASCII and of the characters of three bytes
// that need no look at their second byte (leads E1 to EC, EE and EF), the
// bulk of Chinese text, 32 bytes at a time: in each block every
// continuation byte must be one of the two after such a lead, and no other
// lead may be there. Returns where that first fails, at the start of a
// character (a well-formed one, or where the fault is).
#if defined(__x86_64__) || defined(__i386__)
// One block's masks: true when it holds only what the quick step takes,
// with pending, the continuations wanted from the block before, updated.
inline bool CommonBlock(std::uint32_t cont, std::uint32_t leads, std::uint32_t lead3, std::uint32_t special,
                        std::uint64_t& pending)
{
    const std::uint64_t wanted = (std::uint64_t{lead3} << 1 | std::uint64_t{lead3} << 2) | pending;
    if (((leads & ~lead3) | special) != 0 || cont != static_cast<std::uint32_t>(wanted)) return false;
    pending = wanted >> 32;
    return true;
}

// Back to the lead of a character the last good block cut off: one byte
// back when it wants two more, two when it wants one.
inline const char* CharacterStart(const char* p, std::uint64_t pending)
{
    return pending == 3 ? p - 1 : pending == 1 ? p - 2 : p;
}

// The same for 64 bytes in one.
inline bool CommonBlock64(std::uint64_t cont, std::uint64_t leads, std::uint64_t lead3, std::uint64_t special,
                          std::uint64_t& pending)
{
    const std::uint64_t wanted = lead3 << 1 | lead3 << 2 | pending;
    if (((leads & ~lead3) | special) != 0 || cont != wanted) return false;
    pending = (lead3 >> 62 & 1) | (lead3 >> 63) * 3;
    return true;
}

__attribute__((target("avx2"))) inline void MasksAvx2(const char* at, std::uint64_t& cont, std::uint64_t& leads,
                                                        std::uint64_t& lead3, std::uint64_t& special)
{
    const __m256i c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i x80 = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i f0 = _mm256_set1_epi8(static_cast<char>(0xF0));
    const __m256i e0 = _mm256_set1_epi8(static_cast<char>(0xE0));
    const __m256i ed = _mm256_set1_epi8(static_cast<char>(0xED));
    cont = leads = lead3 = special = 0;
    for (int half = 0; half < 2; ++half) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * half));
        const __m256i top2 = _mm256_and_si256(v, c0);
        const int shift = 32 * half;
        cont |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(top2, x80)))} << shift;
        leads |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(top2, c0)))} << shift;
        lead3 |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, f0), e0)))} << shift;
        special |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, e0), _mm256_cmpeq_epi8(v, ed))))} << shift;
    }
}

__attribute__((target("avx2"))) const char* SkipCommonUtf8Avx2(const char* p, const char* end)
{
    std::uint64_t pending = 0;
    for (; end - p >= 64; p += 64) {
        std::uint64_t cont, leads, lead3, special;
        MasksAvx2(p, cont, leads, lead3, special);
        if (!CommonBlock64(cont, leads, lead3, special, pending)) break;
    }
    return CharacterStart(p, pending);
}

__attribute__((target("avx512bw"))) const char* SkipCommonUtf8Avx512(const char* p, const char* end)
{
    const __m512i c0 = _mm512_set1_epi8(static_cast<char>(0xC0));
    const __m512i x80 = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i f0 = _mm512_set1_epi8(static_cast<char>(0xF0));
    const __m512i e0 = _mm512_set1_epi8(static_cast<char>(0xE0));
    const __m512i ed = _mm512_set1_epi8(static_cast<char>(0xED));
    std::uint64_t pending = 0;
    for (; end - p >= 64; p += 64) {
        const __m512i v = _mm512_loadu_si512(p);
        const __m512i top2 = _mm512_and_si512(v, c0);
        const std::uint64_t cont = _mm512_cmpeq_epi8_mask(top2, x80);
        const std::uint64_t leads = _mm512_cmpeq_epi8_mask(top2, c0);
        const std::uint64_t lead3 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, f0), e0);
        const std::uint64_t special = _mm512_cmpeq_epi8_mask(v, e0) | _mm512_cmpeq_epi8_mask(v, ed);
        if (!CommonBlock64(cont, leads, lead3, special, pending)) break;
    }
    return CharacterStart(p, pending);
}

const char* SkipCommonUtf8Sse2(const char* p, const char* end)
{
    const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i ed = _mm_set1_epi8(static_cast<char>(0xED));
    const auto masks = [&](const char* at, std::uint32_t& cont, std::uint32_t& leads, std::uint32_t& lead3,
                           std::uint32_t& special) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i top2 = _mm_and_si128(v, c0);
        cont = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(top2, x80)));
        leads = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(top2, c0)));
        lead3 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, f0), e0)));
        special = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, e0), _mm_cmpeq_epi8(v, ed))));
    };
    std::uint64_t pending = 0;
    for (; end - p >= 32; p += 32) {
        std::uint32_t c[2], l[2], l3[2], sp[2];
        masks(p, c[0], l[0], l3[0], sp[0]);
        masks(p + 16, c[1], l[1], l3[1], sp[1]);
        if (!CommonBlock(c[0] | c[1] << 16, l[0] | l[1] << 16, l3[0] | l3[1] << 16, sp[0] | sp[1] << 16, pending)) {
            break;
        }
    }
    return CharacterStart(p, pending);
}

const char* SkipCommonUtf8(const char* p, const char* end)
{
    const simd::Wide wide = simd::WidestHere();
    if (wide == simd::Wide::kAvx512Bw) return SkipCommonUtf8Avx512(p, end);
    return wide == simd::Wide::kAvx2 ? SkipCommonUtf8Avx2(p, end) : SkipCommonUtf8Sse2(p, end);
}
#else
const char* SkipCommonUtf8(const char* p, const char*)
{
    return p;
}
#endif

}  // namespace

std::uint64_t CountIllFormedUtf8(const char* begin, const char* end)
{
    std::uint64_t count = 0;
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    const char* p = begin;
    while (p != end) {
        p = SkipCommonUtf8(p, end);
        // What the quick step could not take, a character at a time for a
        // while: a rarer character, or a fault.
        const char* const stop = end - p > 64 ? p + 64 : end;
        while (p < stop) {
            std::size_t subpart = 1;
            const std::size_t n = Utf8SequenceAt(reinterpret_cast<const unsigned char*>(p), e, &subpart);
            if (n != 0) {
                p += n;
                continue;
            }
            subpart = std::max<std::size_t>(subpart, 1);
            count += subpart;
            p += subpart;
        }
    }
    return count;
}

std::unique_ptr<Decoder> MakeUtf8Decoder()
{
    return std::make_unique<Utf8Decoder>();
}

std::unique_ptr<Decoder> MakeDecoder(const CodePageInfo& codePage)
{
    switch (codePage.kind) {
    case CodePageKind::kUtf8:
        return MakeUtf8Decoder();
    case CodePageKind::kUnits:
        return std::make_unique<UnicodeDecoder>(codePage.unitWidth, codePage.order == ByteOrder::kBig);
    case CodePageKind::kTable:
        if (auto table = TableDecoder::TryMake(codePage.name)) return table;
        break;
    case CodePageKind::kStream:
        if (auto stream = platform::OpenStreamConverter(codePage.name)) {
            return std::make_unique<StreamDecoder>(std::move(stream), codePage.unitWidth);
        }
        break;
    }
    throw std::invalid_argument("unknown encoding: " + codePage.name);
}

std::unique_ptr<Decoder> MakeDecoder(const std::string& codePage)
{
    const std::optional<CodePageInfo> page = ResolveCodePage(codePage);
    if (!page) throw std::invalid_argument("unknown encoding: " + codePage);
    return MakeDecoder(*page);
}

}  // namespace verbalint
