#include "Report.h"

#include "ReportParts.h"
#include "Utf8.h"
#include "Writer.h"
#include "simd/Cpu.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace verbalint::report {

// Each report's writer, in its own file.
std::unique_ptr<Writer> MakeHtmlReport(const Metadata& metadata);
std::unique_ptr<Writer> MakeCsvReport(const Metadata& metadata);

namespace {

constexpr std::string_view kHtmlExtensions[] = {"html", "htm"};
constexpr std::string_view kCsvExtensions[] = {"csv"};

// The reports, one row each, in the order a save dialog offers them.
constexpr ReportFormat kFormats[] = {
    {"html", kHtmlExtensions, "网页报告 (*.html)", "*.html;*.htm", MakeHtmlReport},
    {"csv", kCsvExtensions, "CSV 表格 (*.csv)", "*.csv", MakeCsvReport},
};

// The metadata's names, in the page's and the table's order (and
// parts::kTitleLabel first).
constexpr char kMadeLabel[] = "\xE7\x94\x9F\xE6\x88\x90\xE6\x97\xB6\xE9\x97\xB4";  // 生成时间
constexpr char kVersionLabel[] = "\xE7\xA8\x8B\xE5\xBA\x8F";                          // 程序
constexpr char kSettingsLabel[] = "\xE8\xAE\xBE\xE7\xBD\xAE";                         // 设置
constexpr char kListsLabel[] = "\xE8\xAF\x8D\xE8\xA1\xA8";                            // 词表
constexpr char kListSeparator[] = "\xEF\xBC\x9B";                                      // ；

std::size_t CharacterCount(std::string_view text)
{
    return CountUtf8Chars(text.data(), text.data() + text.size());
}

#if defined(__SSE2__)
// A mask of the bytes of the sixteen at p that are any of the bytes given.
template <char... Bytes>
unsigned MaskOf(const char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The first byte in [p, end) that special gives a bit for, in a mask of 64
// bytes at a time; the last ones are loaded under a mask, which reads
// nothing past end, and count as zeros.
template <typename Special>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline const char* FindAvx512(const char* p,
                                                                                        const char* const end,
                                                                                        Special special)
{
    for (; end - p >= 64; p += 64) {
        if (const std::uint64_t mask = special(_mm512_loadu_si512(p)); mask != 0) return p + std::countr_zero(mask);
    }
    if (p == end) return end;
    const std::uint64_t held = (std::uint64_t{1} << (end - p)) - 1;
    const std::uint64_t mask = held & special(_mm512_maskz_loadu_epi8(held, p));
    return mask != 0 ? p + std::countr_zero(mask) : end;
}

__attribute__((target("avx512f,avx512bw"))) const char* FindCsvSpecialAvx512(const char* p, const char* const end)
{
    const __m512i comma = _mm512_set1_epi8(',');
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i quote = _mm512_set1_epi8('"');
    return FindAvx512(p, end, [&](__m512i v) __attribute__((target("avx512f,avx512bw"))) {
        return _mm512_cmpeq_epi8_mask(v, comma) | _mm512_cmpeq_epi8_mask(v, cr) | _mm512_cmpeq_epi8_mask(v, lf) |
               _mm512_cmpeq_epi8_mask(v, quote);
    });
}

// A control character (tab included), &, <, >, ", ' or DEL: told by two
// look-ups, one by a byte's low four bits, of the high halves that make a
// byte to look at with them, and one by its high four bits, of its own bit
// (none for bytes from 0x80 on).
__attribute__((target("avx512f,avx512bw"))) const char* FindHtmlSpecialAvx512(const char* p, const char* const end)
{
    constexpr auto kByLow = [] {
        std::array<char, 16> t{};
        for (int c = 0; c < 0x80; ++c) {
            if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == 0x7F) {
                t[c & 15] = static_cast<char>(t[c & 15] | 1 << (c >> 4));
            }
        }
        return t;
    }();
    static constexpr std::array<char, 16> kLow = kByLow;
    static constexpr std::array<char, 16> kHigh = {1, 2, 4, 8, 16, 32, 64, static_cast<char>(0x80)};
    const __m512i byLow = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLow.data())));
    const __m512i byHigh = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHigh.data())));
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    return FindAvx512(p, end, [&](__m512i v) __attribute__((target("avx512f,avx512bw"))) {
        const __m512i low = _mm512_shuffle_epi8(byLow, _mm512_and_si512(v, nibble));
        const __m512i high = _mm512_shuffle_epi8(byHigh, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
        return _mm512_test_epi8_mask(low, high);
    });
}
#endif

// The first comma, CR, LF or double quote in [p, end), or end; sixteen
// bytes at a time where the processor allows, or 64, as lines are long and
// seldom hold one.
const char* FindCsvSpecial(const char* p, const char* const end)
{
#if defined(__x86_64__) || defined(__i386__)
    if (simd::WidestHere() == simd::Wide::kAvx512Bw) return FindCsvSpecialAvx512(p, end);
#endif
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = MaskOf<',', '\r', '\n', '"'>(p); mask != 0) return p + std::countr_zero(mask);
    }
#endif
    for (; p != end; ++p) {
        if (*p == ',' || *p == '\r' || *p == '\n' || *p == '"') return p;
    }
    return end;
}

// What AppendHtmlEscapedLine does with each byte: 0 copies it, 1 escapes it
// as an entity, 2 writes U+FFFD (a control character other than tab).
constexpr std::array<unsigned char, 256> MakeHtmlClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = 2;
    classes['\t'] = 0;
    classes[0x7F] = 2;
    for (const unsigned char c : {'&', '<', '>', '"', '\''}) classes[c] = 1;
    return classes;
}
constexpr std::array<unsigned char, 256> kHtmlClasses = MakeHtmlClasses();

void AppendHtmlEntity(std::string& out, unsigned char c)
{
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += "&#39;"; break;
    }
}

// The first byte in [p, end) that AppendHtmlEscapedLine looks at: a
// control character (a tab, which stays, among them) or one that it
// escapes; end when there is none. Sixteen or 64 bytes at a time where the
// processor allows, past those that stand as they are.
const char* FindHtmlSpecial(const char* p, const char* const end)
{
#if defined(__x86_64__) || defined(__i386__)
    if (simd::WidestHere() == simd::Wide::kAvx512Bw) return FindHtmlSpecialAvx512(p, end);
#endif
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(control)) | MaskOf<'&', '<', '>', '"', '\'', 0x7F>(p);
        if (mask != 0) return p + std::countr_zero(mask);
    }
#endif
    for (; p != end; ++p) {
        if (kHtmlClasses[static_cast<unsigned char>(*p)] != 0 || *p == '\t') return p;
    }
    return end;
}

}  // namespace

std::span<const ReportFormat> ReportFormats()
{
    return kFormats;
}

const ReportFormat* ReportFormatFor(std::string_view path)
{
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string_view::npos || path[dot] != '.') return nullptr;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const ReportFormat& format : kFormats) {
        for (const std::string_view extension : format.extensions) {
            if (ext == extension) return &format;
        }
    }
    return nullptr;
}

std::string ReportExtensionsText()
{
    std::vector<std::string_view> all;
    for (const ReportFormat& format : kFormats) all.insert(all.end(), format.extensions.begin(), format.extensions.end());
    std::string text;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) text += i + 1 == all.size() ? " or " : ", ";
        text += '.';
        text += all[i];
    }
    return text;
}

void AppendHtmlEscaped(std::string& out, std::string_view text)
{
    // Nearly all text is valid UTF-8, which is told at a glance and then
    // escaped in runs.
    if (FindIllFormedUtf8(text.data(), text.data() + text.size()) == text.data() + text.size()) {
        AppendHtmlEscapedLine(out, text);
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            std::size_t subpart = 1;
            const std::size_t len = Utf8SequenceAt(p, end, &subpart);
            if (len == 0) {
                out += kReplacementUtf8;
                p += std::max<std::size_t>(subpart, 1);
            } else {
                out.append(reinterpret_cast<const char*>(p), len);
                p += len;
            }
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\t': out += '\t'; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += kReplacementUtf8;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++p;
    }
}

void AppendHtmlEscapedLine(std::string& out, std::string_view line)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    const char* run = p;
    for (;; ++p) {
        p = FindHtmlSpecial(p, end);
        if (p == end) break;
        const unsigned char kind = kHtmlClasses[static_cast<unsigned char>(*p)];
        if (kind == 0) continue;  // a tab
        out.append(run, static_cast<std::size_t>(p - run));
        if (kind == 1) {
            AppendHtmlEntity(out, static_cast<unsigned char>(*p));
        } else {
            out += kReplacementUtf8;
        }
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void AppendCsvCell(std::string& out, std::string_view text)
{
    if (FindIllFormedUtf8(text.data(), text.data() + text.size()) == text.data() + text.size()) {
        AppendCsvLineCell(out, text);
        return;
    }
    std::string cell;
    AppendSanitizedUtf8(cell, text);
    if (!cell.empty() && (cell.front() == '=' || cell.front() == '+' || cell.front() == '-' || cell.front() == '@' ||
                          cell.front() == '\t' || cell.front() == '\r')) {
        cell.insert(cell.begin(), '\'');
    }
    const bool quoted = cell.find_first_of(",\"\r\n") != std::string::npos ||
                        (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quoted) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvLineCell(std::string& out, std::string_view line)
{
    // Valid UTF-8 needs no mending: one pass tells whether the cell needs
    // quotes (a comma, a quote, a line break) and whether quotes are to be
    // doubled, and the line then goes out in one piece when they are not.
    const bool formula = !line.empty() && (line.front() == '=' || line.front() == '+' || line.front() == '-' ||
                                           line.front() == '@' || line.front() == '\t' || line.front() == '\r');
    const char* const special = FindCsvSpecial(line.data(), line.data() + line.size());
    const bool quote = special != line.data() + line.size() &&
                       std::string_view(special, static_cast<std::size_t>(line.data() + line.size() - special))
                               .find('"') != std::string_view::npos;
    const bool quoted = special != line.data() + line.size() ||
                        (!line.empty() && ((!formula && line.front() == ' ') || line.back() == ' '));
    if (quoted) out += '"';
    if (formula) out += '\'';
    if (!quote) {
        out.append(line);
    } else {
        std::string_view rest = line;
        for (std::size_t at; (at = rest.find('"')) != std::string_view::npos; rest.remove_prefix(at + 1)) {
            out.append(rest.substr(0, at + 1));
            out += '"';
        }
        out.append(rest);
    }
    if (quoted) out += '"';
}

void Tally::Count(const ScanResult& item, bool hinted)
{
    if (item.entryIndex >= perEntry_.size()) {
        perEntry_.resize(item.entryIndex + 1, 0);
        entries_.resize(item.entryIndex + 1);
    }
    if (perEntry_[item.entryIndex]++ == 0) entries_[item.entryIndex] = *item.row;
    ++results_;
    if (hinted) ++hinted_;
}

void Tally::FileDone(std::string_view path, std::uint64_t results)
{
    if (results > 0) files_.emplace_back(std::string(path), results);
}

void Tally::Add(const Tally& other)
{
    if (other.perEntry_.size() > perEntry_.size()) {
        perEntry_.resize(other.perEntry_.size(), 0);
        entries_.resize(other.perEntry_.size());
    }
    for (std::size_t i = 0; i < other.perEntry_.size(); ++i) {
        if (other.perEntry_[i] == 0) continue;
        if (perEntry_[i] == 0) entries_[i] = other.entries_[i];
        perEntry_[i] += other.perEntry_[i];
    }
    results_ += other.results_;
    hinted_ += other.hinted_;
    files_.insert(files_.end(), other.files_.begin(), other.files_.end());
}

namespace parts {

void MakeExcerpt(const ScanResult& item, bool withMarks, Excerpt& x)
{
    x.begin = 0;
    x.cutBefore = x.cutAfter = false;
    x.marks.clear();
    // Only a line of more bytes than the shown characters can hold can be
    // too long: most lines are not counted at all.
    const std::size_t chars = item.line.size() > kShownLineChars ? CharacterCount(item.line) : item.line.size();
    x.end = chars;
    if (chars > kShownLineChars) {
        const std::size_t first = item.columns.empty() ? 0 : item.columns.front() - 1;
        x.begin = first > kShownContextChars ? std::min(first - kShownContextChars, chars - kShownLineChars) : 0;
        x.end = x.begin + kShownLineChars;
        x.cutBefore = x.begin > 0;
        x.cutAfter = x.end < chars;
    }
    x.inBytes = false;
    if (!withMarks) return;
    // A line shown whole whose occurrences' bytes the check handed along is
    // marked by those, without walking it.
    x.inBytes = !x.cutBefore && !x.cutAfter && item.columnBytes.size() == item.columns.size() &&
                !item.columns.empty();
    const std::string_view line = item.line;
    const std::size_t wordLength = x.inBytes && item.lengths.empty() ? 0 : CharacterCount(item.row->word);
    for (std::size_t i = 0; i < item.columns.size(); ++i) {
        const std::uint32_t column = item.columns[i];
        if (column == 0) continue;
        std::size_t from = column - 1;
        std::size_t to = from + (i < item.lengths.size() ? item.lengths[i] : wordLength);
        if (x.inBytes) {
            // Found as it stands, an occurrence is the word's bytes.
            from = std::min<std::size_t>(item.columnBytes[i], line.size());
            to = i < item.lengths.size() ? from + ColumnSeeker(line.substr(from)).ByteOf(item.lengths[i])
                                         : std::min(from + item.row->word.size(), line.size());
            if (to <= from) continue;
        }
        if (!x.marks.empty() && from <= x.marks.back().second) {
            x.marks.back().second = std::max(x.marks.back().second, to);
        } else {
            x.marks.emplace_back(from, to);
        }
    }
}

std::string Lead(std::string_view hint)
{
    return HintedLead({{}, std::string(hint)});
}

std::vector<std::pair<std::string, std::string>> MetadataRows(const Metadata& m)
{
    std::vector<std::pair<std::string, std::string>> rows;
    if (!m.title.empty()) rows.emplace_back(kTitleLabel, m.title);
    if (!m.made.empty()) rows.emplace_back(kMadeLabel, m.made);
    if (!m.version.empty()) rows.emplace_back(kVersionLabel, m.version);
    std::string settings;
    for (const auto& [name, value] : m.settings) {
        if (!settings.empty()) settings += kListSeparator;
        settings += name;
        if (!value.empty()) settings += " " + value;
    }
    if (!settings.empty()) rows.emplace_back(kSettingsLabel, settings);
    std::string lists;
    for (const std::string& list : m.lists) {
        if (!lists.empty()) lists += kListSeparator;
        lists += list;
    }
    if (!lists.empty()) rows.emplace_back(kListsLabel, lists);
    return rows;
}

}  // namespace parts

std::string LocalTimeText(std::int64_t t)
{
    const auto time = static_cast<std::time_t>(t);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    if (::localtime_s(&local, &time) != 0 || ::gmtime_s(&utc, &time) != 0) return {};
#else
    if (::localtime_r(&time, &local) == nullptr || ::gmtime_r(&time, &utc) == nullptr) return {};
#endif
    // The offset from UTC, worked out rather than taken from %z, which not
    // every C library writes as a number.
    std::tm utcAsLocal = utc;
    utcAsLocal.tm_isdst = local.tm_isdst;
    const std::int64_t offset = static_cast<std::int64_t>(time - std::mktime(&utcAsLocal)) / 60;
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    if (n == 0) return {};
    const std::int64_t minutes = offset < 0 ? -offset : offset;
    char zone[16];
    std::snprintf(zone, sizeof zone, " %c%02d%02d", offset < 0 ? '-' : '+', static_cast<int>(minutes / 60),
                  static_cast<int>(minutes % 60));
    return std::string(text, n) + zone;
}

}  // namespace verbalint::report
