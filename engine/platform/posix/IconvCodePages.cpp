// Code pages on POSIX systems: the locale's code set is the system code page
// and iconv converts.
#include "platform/CodePageApi.h"

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace verbalint::platform {
namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Owns one iconv conversion descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : cd_(iconv_open(to, from))
    {
    }
    ~Iconv()
    {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return cd_ != kNoIconv; }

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

    // Writes out what a pending shift state still holds.
    void Flush(char*& out, char* outEnd)
    {
        std::size_t left = static_cast<std::size_t>(outEnd - out);
        iconv(cd_, nullptr, nullptr, &out, &left);
    }

private:
    iconv_t cd_;
};

Conversion FromErrno(int err)
{
    switch (err) {
    case 0: return Conversion::kOk;
    case E2BIG: return Conversion::kOutputFull;
    case EINVAL: return Conversion::kIncomplete;
    default: return Conversion::kInvalid;
    }
}

class IconvUnitConverter final : public UnitConverter {
public:
    explicit IconvUnitConverter(const std::string& name)
        : iconv_("UTF-8", name.c_str())
    {
    }
    bool ok() const { return iconv_.ok(); }

    Conversion Convert(std::string_view bytes, std::string& utf8) override
    {
        iconv_.Reset();
        char buf[64];
        const char* in = bytes.data();
        const char* const inEnd = in + bytes.size();
        char* o = buf;
        int err = iconv_.Convert(in, inEnd, o, buf + sizeof buf);
        if (err == 0 && in != inEnd) {
            err = EINVAL;
        }
        if (err == 0) {
            iconv_.Flush(o, buf + sizeof buf);
        }
        utf8.assign(buf, o);
        iconv_.Reset();
        return err == E2BIG ? Conversion::kInvalid : FromErrno(err);
    }

private:
    Iconv iconv_;
};

// Bytes per code unit, told by how much longer "AA" is than "A" once
// converted into the code page (a byte-order mark or a shift sequence shows
// up in both and cancels out).
std::size_t MeasureUnitSize(const std::string& name)
{
    Iconv to(name.c_str(), "UTF-8");
    if (!to.ok()) return 1;
    auto length = [&to](const char* text, std::size_t n) -> std::ptrdiff_t {
        to.Reset();
        char buf[32];
        const char* in = text;
        char* o = buf;
        if (to.Convert(in, text + n, o, buf + sizeof buf) != 0) return -1;
        to.Flush(o, buf + sizeof buf);
        return o - buf;
    };
    const std::ptrdiff_t one = length("A", 1);
    const std::ptrdiff_t two = length("AA", 2);
    if (one < 0 || two < 0) return 1;
    const std::ptrdiff_t unit = two - one;
    return unit == 2 || unit == 4 ? static_cast<std::size_t>(unit) : 1;
}

class IconvStreamConverter final : public StreamConverter {
public:
    IconvStreamConverter(const std::string& name, std::size_t unitSize)
        : name_(name)
        , unitSize_(unitSize)
        , iconv_("UTF-8", name.c_str())
    {
    }
    bool ok() const { return iconv_.ok(); }

    Conversion Convert(const char*& in, const char* inEnd, char*& out, char* outEnd) override
    {
        return FromErrno(iconv_.Convert(in, inEnd, out, outEnd));
    }

    std::size_t UnitSize() const override { return unitSize_; }

    std::unique_ptr<StreamConverter> Fresh() const override
    {
        return std::make_unique<IconvStreamConverter>(name_, unitSize_);
    }

private:
    std::string name_;
    std::size_t unitSize_;
    Iconv iconv_;
};

}  // namespace

std::string SystemCodePageName()
{
    // Reading the environment's choice leaves the process locale as it was.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    std::string name;
    if (loc != static_cast<locale_t>(0)) {
        name = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    }
    return name;
}

bool CodePageExists(const std::string& name)
{
    return Iconv("UTF-8", name.c_str()).ok();
}

std::unique_ptr<UnitConverter> OpenUnitConverter(const std::string& name)
{
    auto c = std::make_unique<IconvUnitConverter>(name);
    return c->ok() ? std::move(c) : nullptr;
}

std::unique_ptr<StreamConverter> OpenStreamConverter(const std::string& name)
{
    auto c = std::make_unique<IconvStreamConverter>(name, MeasureUnitSize(name));
    return c->ok() ? std::move(c) : nullptr;
}

}  // namespace verbalint::platform
