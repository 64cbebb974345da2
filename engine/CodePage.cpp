#include "CodePage.h"

#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>
#include <vector>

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

// Owns one iconv conversion descriptor.
class Iconv {
public:
    explicit Iconv(const std::string& from)
        : cd_(iconv_open("UTF-8", from.c_str()))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::invalid_argument("unknown encoding: " + from);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // One conversion step; returns 0 or the errno iconv set.
    int Convert(const char*& in, const char* inEnd, char*& out, char* outEnd)
    {
        char* src = const_cast<char*>(in);
        std::size_t srcLeft = static_cast<std::size_t>(inEnd - in);
        std::size_t dstLeft = static_cast<std::size_t>(outEnd - out);
        const std::size_t rc = iconv(cd_, &src, &srcLeft, &out, &dstLeft);
        in = src;
        return rc == static_cast<std::size_t>(-1) ? errno : 0;
    }

    // Converts exactly the bytes given as one unit from the initial state.
    // Returns 0 and the UTF-8 in out, EINVAL when they are the start of a
    // longer character, or EILSEQ when they are invalid.
    int ConvertWhole(const char* bytes, std::size_t n, std::string& out)
    {
        Reset();
        char buf[64];
        const char* in = bytes;
        char* o = buf;
        int err = Convert(in, bytes + n, o, buf + sizeof buf);
        if (err == 0 && in != bytes + n) {
            err = EINVAL;
        }
        if (err == 0) {
            // Flush any shift state so the output is complete.
            std::size_t left = static_cast<std::size_t>(buf + sizeof buf - o);
            iconv(cd_, nullptr, nullptr, &o, &left);
        }
        out.assign(buf, o);
        Reset();
        return err;
    }

private:
    iconv_t cd_;
};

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
// single-byte pages...). iconv is asked once per byte and per byte pair when
// the decoder is made; decoding is then table look-ups. Longer sequences, as
// in GB18030, go to iconv one at a time.
class TableDecoder final : public Decoder {
public:
    // Each cell: bits 0-23 the UTF-8 bytes, bits 24-25 their count, bits
    // 26-27 the count of input bytes; 0 means invalid, kLonger that the bytes
    // begin a longer or unusual sequence.
    static constexpr std::uint32_t kLonger = 0xFF000000u;

    bool BreaksStandAlone() const override { return breaksStandAlone_; }

    std::unique_ptr<Decoder> Clone() const override
    {
        auto copy = std::unique_ptr<TableDecoder>(new TableDecoder(codePage_));
        copy->single_ = single_;
        copy->grid_ = grid_;
        copy->breaksStandAlone_ = breaksStandAlone_;
        return copy;
    }

    static std::unique_ptr<TableDecoder> TryMake(const std::string& codePage)
    {
        auto d = std::unique_ptr<TableDecoder>(new TableDecoder(codePage));
        return d->Build() ? std::move(d) : nullptr;
    }

    void Decode(const char*& in, const char* inEnd, char*& out, char* outEnd, bool atEnd) override
    {
        auto p = reinterpret_cast<const unsigned char*>(in);
        const auto e = reinterpret_cast<const unsigned char*>(inEnd);
        char* o = out;
        char* const oLimit = outEnd - kMinRoom;
        const std::uint32_t* grid = grid_.data();
        while (p < e && o <= oLimit) {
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
                if (__builtin_expect((cell & 0x0F000000u) == 0x0B000000u, 1)) {
                    std::memcpy(o, &cell, 4);
                    o += 3;
                    p += 2;
                    continue;
                }
            } else {
                cell = single_[b];  // the last byte: a character alone, or cut short
                if (cell == kLonger) {
                    if (!atEnd) break;
                    cell = 0;
                }
            }
            if (__builtin_expect(cell == kLonger, 0)) {
                std::size_t n = 0;
                const int status = DecodeLonger(p, e, o, &n);
                if (status == EINVAL && !atEnd) break;
                if (status == 0) {
                    p += n;
                    continue;
                }
                cell = 0;
            }
            if (cell == 0) {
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
    explicit TableDecoder(const std::string& codePage)
        : codePage_(codePage)
        , iconv_(codePage)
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

    bool Build()
    {
        const std::uint32_t probe = 1;
        unsigned char first = 0;
        std::memcpy(&first, &probe, 1);
        if (first != 1) {
            return false;  // the cell layout assumes little-endian
        }
        std::string utf8;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const int err = iconv_.ConvertWhole(&c, 1, utf8);
            if (b < 0x80) {
                if (err != 0 || utf8.size() != 1 || utf8[0] != c) {
                    return false;  // not ASCII-compatible, or stateful
                }
                continue;
            }
            if (err == 0) {
                single_[b] = Cell(utf8, 1);
                if (single_[b] == kLonger) {
                    return false;  // one byte giving several characters
                }
            } else {
                single_[b] = err == EINVAL ? kLonger : 0;
            }
        }
        grid_.assign(128 * 256, 0);
        for (int b = 0x80; b < 256; ++b) {
            std::uint32_t* row = &grid_[static_cast<std::size_t>(b - 0x80) * 256];
            if (single_[b] != kLonger) {
                std::fill(row, row + 256, single_[b]);  // the byte stands alone
                continue;
            }
            for (int t = 0; t < 256; ++t) {
                const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
                const int err = iconv_.ConvertWhole(two, 2, utf8);
                std::uint32_t cell = 0;
                if (err == 0) {
                    cell = Cell(utf8, 2);
                } else if (err == EINVAL) {
                    cell = kLonger;
                }
                row[t] = cell;
                if (cell != 0 && (t == '\n' || t == '\r')) {
                    breaksStandAlone_ = false;
                }
            }
        }
        return true;
    }

    // Decodes one sequence of three or more bytes (or one whose UTF-8 is
    // longer than the table holds) through iconv. Returns 0 with the bytes
    // used in *n, EINVAL when the input ends inside it, EILSEQ when invalid.
    int DecodeLonger(const unsigned char* p, const unsigned char* e, char*& o, std::size_t* n)
    {
        const std::size_t avail = static_cast<std::size_t>(e - p);
        std::string utf8;
        for (std::size_t len = 2; len <= 8 && len <= avail; ++len) {
            const int err = iconv_.ConvertWhole(reinterpret_cast<const char*>(p), len, utf8);
            if (err == 0) {
                std::memcpy(o, utf8.data(), utf8.size());
                o += utf8.size();
                *n = len;
                return 0;
            }
            if (err != EINVAL) {
                return EILSEQ;
            }
        }
        return avail < 8 ? EINVAL : EILSEQ;
    }

    std::string codePage_;
    Iconv iconv_;
    bool breaksStandAlone_ = true;
    std::array<std::uint32_t, 256> single_{};
    std::vector<std::uint32_t> grid_;  // one cell per pair of bytes from 0x80 on
};

// Any other code page (UTF-16, stateful ones such as ISO-2022): iconv does
// the whole stream, and this mends what it rejects.
class IconvDecoder final : public Decoder {
public:
    explicit IconvDecoder(const std::string& codePage)
        : codePage_(codePage)
        , iconv_(codePage)
    {
    }

    bool BreaksStandAlone() const override { return false; }
    std::unique_ptr<Decoder> Clone() const override { return std::make_unique<IconvDecoder>(codePage_); }

    void Decode(const char*& in, const char* inEnd, char*& out, char* outEnd, bool atEnd) override
    {
        // iconv writes up to limit, which keeps room for a replacement.
        while (in < inEnd && outEnd - out >= static_cast<std::ptrdiff_t>(kMinRoom)) {
            char* const limit = outEnd - kMinRoom / 2;
            const int err = iconv_.Convert(in, inEnd, out, limit);
            if (err == 0) {
                continue;
            }
            if (err == E2BIG || (err == EINVAL && !atEnd)) {
                return;
            }
            // EILSEQ, or an incomplete character at the very end.
            out = PutReplacement(out);
            ++in;
        }
    }

private:
    std::string codePage_;
    Iconv iconv_;
};

}  // namespace

bool IsUtf8Name(std::string_view name)
{
    return NormalizedName(name) == "UTF8";
}

std::string SystemCodePage()
{
    // Reading the environment's choice leaves the process locale as it was.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    std::string name;
    if (loc != static_cast<locale_t>(0)) {
        name = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    }
    const std::string key = NormalizedName(name);
    if (key.empty() || key == "ANSIX341968" || key == "ASCII" || key == "USASCII" || key == "646") {
        return "UTF-8";
    }
    return name;
}

bool IsKnownCodePage(const std::string& codePage)
{
    if (IsUtf8Name(codePage)) return true;
    const iconv_t cd = iconv_open("UTF-8", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

std::unique_ptr<Decoder> MakeUtf8Decoder()
{
    return std::make_unique<Utf8Decoder>();
}

std::unique_ptr<Decoder> MakeDecoder(const std::string& codePage)
{
    if (IsUtf8Name(codePage)) {
        return MakeUtf8Decoder();
    }
    if (auto table = TableDecoder::TryMake(codePage)) {
        return table;
    }
    return std::make_unique<IconvDecoder>(codePage);
}

}  // namespace verbalint
