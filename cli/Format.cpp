#include "Format.h"

#include "Columns.h"
#include "Supplement.h"

#include "Utf8.h"
#include "WordList.h"
#include "simd/Cpu.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace verbalint::cli {
namespace {

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// U+0080 to U+009F in UTF-8: C1 controls, which some terminals obey too.
bool IsC1At(std::string_view s, std::size_t i)
{
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

void AppendHex(std::string& out, unsigned char c)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
}

std::string Dump(const nlohmann::json& value)
{
    // The engine hands over valid UTF-8; replacing is only a safety net so
    // that a record is never lost to an exception.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class StringOut final : public TextOut {
public:
    explicit StringOut(std::string& out)
        : out_(out)
    {
    }
    void Put(std::string_view text) override { out_ += text; }

private:
    std::string& out_;
};

#if defined(__x86_64__) || defined(__i386__)
// The same as FindJsonSpecial, 64 bytes at a time, the last ones loaded
// under a mask, which reads nothing past end.
__attribute__((target("avx512f,avx512bw"))) const char* FindJsonSpecialAvx512(const char* p, const char* const end)
{
    const __m512i controlMax = _mm512_set1_epi8(0x1F);
    const __m512i quote = _mm512_set1_epi8('"');
    const __m512i backslash = _mm512_set1_epi8('\\');
    for (; end - p >= 64; p += 64) {
        const __m512i v = _mm512_loadu_si512(p);
        const std::uint64_t special = _mm512_cmple_epu8_mask(v, controlMax) | _mm512_cmpeq_epi8_mask(v, quote) |
                                      _mm512_cmpeq_epi8_mask(v, backslash);
        if (special != 0) return p + std::countr_zero(special);
    }
    if (p == end) return end;
    const std::uint64_t held = (std::uint64_t{1} << (end - p)) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(held, p);
    const std::uint64_t special = held & (_mm512_cmple_epu8_mask(v, controlMax) | _mm512_cmpeq_epi8_mask(v, quote) |
                                          _mm512_cmpeq_epi8_mask(v, backslash));
    return special != 0 ? p + std::countr_zero(special) : end;
}
#endif

// The first byte in [p, end) that JSON escapes: a quote, a backslash or a
// control character; end when there is none. Sixteen bytes at a time where
// the processor allows, or 64.
const char* FindJsonSpecial(const char* p, const char* const end)
{
#if defined(__x86_64__) || defined(__i386__)
    if (simd::WidestHere() == simd::Wide::kAvx512Bw) return FindJsonSpecialAvx512(p, end);
#endif
#if defined(__SSE2__)
    const char* const begin = p;
    const __m128i controlMax = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const auto specials = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Unsigned v <= 0x1F exactly when max(v, 0x1F) is 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, controlMax), controlMax);
        const __m128i special =
            _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        return static_cast<unsigned>(_mm_movemask_epi8(special));
    };
    // Thirty-two bytes a step while nothing is found, as most text holds
    // nothing to escape.
    for (; end - p >= 32; p += 32) {
        const unsigned mask = specials(p) | specials(p + 16) << 16;
        if (mask != 0) return p + std::countr_zero(mask);
    }
    for (; end - p >= 16; p += 16) {
        if (const unsigned mask = specials(p); mask != 0) return p + std::countr_zero(mask);
    }
    if (p != end && end - begin >= 16) {
        // The last bytes, as the end of sixteen already looked at in part.
        const auto rest = static_cast<unsigned>(end - p);
        const unsigned mask = specials(end - 16) >> (16 - rest);
        return mask != 0 ? p + std::countr_zero(mask) : end;
    }
#endif
    for (; p != end; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x20 || b == '"' || b == '\\') return p;
    }
    return end;
}

// Appends the escape sequence of a byte that FindJsonSpecial stops at, as the
// JSON library writes it.
void AppendJsonEscape(std::string& out, unsigned char c)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\f': out += "\\f"; break;
    case '\r': out += "\\r"; break;
    default: {
        const char sequence[] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 15]};
        out.append(sequence, sizeof sequence);
    }
    }
}

// A string's JSON text without its quotes, exactly as the JSON library writes
// it: quotes, backslashes and control characters escaped, all else as it
// stands. Text that is not valid UTF-8 goes through the library, which writes
// U+FFFD for what is wrong. Lines from the engine are valid UTF-8 already (it
// mends what the input had wrong), so validUtf8 spares checking them again.
void AppendJsonStringBody(std::string& out, std::string_view text, bool validUtf8)
{
    if (!validUtf8 && FindIllFormedUtf8(text.data(), text.data() + text.size()) != text.data() + text.size()) {
        const std::string quoted = Dump(std::string(text));
        out.append(quoted, 1, quoted.size() - 2);
        return;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* special = FindJsonSpecial(p, end);
        out.append(p, static_cast<std::size_t>(special - p));
        if (special == end) return;
        AppendJsonEscape(out, static_cast<unsigned char>(*special));
        p = special + 1;
    }
}

// The same for a line from the engine, which is valid UTF-8, put out as it
// stands between the bytes that need escaping, so that a very long line is
// never held whole in another form.
void WriteJsonLineBody(TextOut& out, std::string_view line)
{
    std::string escape;
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        const char* special = FindJsonSpecial(p, end);
        if (special != p) out.Put(std::string_view(p, static_cast<std::size_t>(special - p)));
        if (special == end) return;
        escape.clear();
        AppendJsonEscape(escape, static_cast<unsigned char>(*special));
        out.Put(escape);
        p = special + 1;
    }
}

// What -n puts in front of a result: the line number, or in a document
// where the line lies there (a cell, a paragraph...), and its line within
// that when it is not the first.
//
// The location's text comes from the document (a CSV column's header, a
// sheet's name), so, like a file name, it is quoted with escapes when it
// holds a control character: it can then neither end the result's line nor
// move a terminal's cursor. The reader has already cut a long name short.
std::string LineLabel(const ScanResult& result)
{
    if (result.location == nullptr) return std::to_string(result.lineNumber);
    return ShownName(DocumentPlace(*result.location, result.lineNumber));
}

// The JSON fields of a document's location, each with a leading comma.
void AppendLocationFields(std::string& out, const DocumentLocation& at)
{
    out += ",\"location\":" + Dump(at.text);
    if (!at.sheet.empty()) {
        out += ",\"sheet\":" + Dump(at.sheet) + ",\"cell\":" + Dump(at.cell);
        if (at.hiddenSheet) out += ",\"sheet_hidden\":true";
    }
    if (at.paragraph != 0) out += ",\"paragraph\":" + std::to_string(at.paragraph);
    if (at.table != 0) out += ",\"table\":" + std::to_string(at.table);
    if (at.row != 0) out += ",\"row\":" + std::to_string(at.row) + ",\"column\":" + std::to_string(at.column);
    if (!at.columnName.empty()) out += ",\"column_name\":" + Dump(at.columnName);
    if (at.block != 0) out += ",\"block\":" + std::to_string(at.block);
    if (!at.image.name.empty()) {
        out += ",\"image\":{\"name\":" + Dump(at.image.name) + ",\"x\":" + std::to_string(at.image.x) +
               ",\"y\":" + std::to_string(at.image.y) + ",\"w\":" + std::to_string(at.image.w) +
               ",\"h\":" + std::to_string(at.image.h) + "}";
        if (at.ocrConfidence >= 0) out += ",\"ocr_confidence\":" + std::to_string(at.ocrConfidence);
    }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    AppendJsonStringBody(out, text, false);
    out += '"';
}

std::string ShownName(std::string_view name)
{
    bool needsQuotes = !name.empty() && name.front() == '"';
    for (std::size_t i = 0; i < name.size() && !needsQuotes; ++i) {
        needsQuotes = IsControl(static_cast<unsigned char>(name[i])) || IsC1At(name, i);
    }
    if (!needsQuotes) return std::string(name);

    std::string out = "\"";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (IsControl(c)) {
                AppendHex(out, c);
            } else if (IsC1At(name, i)) {
                AppendHex(out, c);
                AppendHex(out, static_cast<unsigned char>(name[++i]));
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string MakePrefix(std::string_view shownName, const Colours& colours, bool nullAfterName)
{
    std::string prefix;
    prefix += colours.fileName();
    prefix += shownName;
    prefix += colours.end();
    if (nullAfterName) {
        prefix += '\0';
        return prefix;
    }
    prefix += colours.separator();
    prefix += ':';
    prefix += colours.end();
    return prefix;
}

namespace {

// The line with each occurrence of the word marked. The columns are
// ascending, so one cursor walks the line once to find their bytes.
void WriteMarkedLine(TextOut& out, const ScanResult& result, const Colours& colours)
{
    const std::string_view line = result.line;
    ColumnSeeker cursor(line);
    const std::size_t wordLength = CountUtf8Chars(result.word.data(), result.word.data() + result.word.size());
    // An occurrence found as a variant is marked as long as it is written.
    const auto lengthAt = [&](std::size_t i) { return result.lengths.empty() ? wordLength : result.lengths[i]; };
    std::size_t written = 0;  // bytes of line already out
    std::size_t i = 0;
    const auto& columns = result.columns;
    while (i < columns.size()) {
        // Overlapping or touching occurrences make one marked stretch.
        std::size_t first = columns[i];
        std::size_t last = first + lengthAt(i);  // one past the last column
        for (++i; i < columns.size() && columns[i] <= last; ++i) {
            last = std::max<std::size_t>(last, columns[i] + lengthAt(i));
        }
        if (first == 0) continue;
        const std::size_t start = cursor.ByteOf(first - 1);
        if (start == line.size()) continue;  // past the last character
        const std::size_t from = std::max(start, written);
        const std::size_t to = cursor.ByteOf(last - 1);
        if (to <= from) continue;
        out.Put(line.substr(written, from - written));
        out.Put(colours.match());
        out.Put(line.substr(from, to - from));
        out.Put(colours.end());
        written = to;
    }
    out.Put(line.substr(written));
}

}  // namespace

void WriteTextResult(TextOut& out, std::string_view prefix, const ScanResult& result, bool lineNumber,
                     const Colours& colours)
{
    out.Put(prefix);
    if (lineNumber) {
        out.Put(colours.lineNumber());
        out.Put(LineLabel(result));
        out.Put(colours.end());
        out.Put(colours.separator());
        out.Put(":");
        out.Put(colours.end());
    }
    WriteResultLine(result.entry, result.line, [&](ResultLinePart part, std::string_view text) {
        if (part == ResultLinePart::Entry) {
            out.Put(colours.match());
            out.Put(text);
            out.Put(colours.end());
        } else if (part == ResultLinePart::Line && result.head != nullptr) {
            // Never held whole: the head goes out as it is read again. Should
            // the file no longer hold it, the check ends with that error.
            if (result.head->Read([&out](std::string_view piece) { out.Put(piece); })) out.Put(text);
        } else if (part == ResultLinePart::Line && colours.on) {
            WriteMarkedLine(out, result, colours);
        } else {
            out.Put(text);
        }
    });
    out.Put("\n");
}

namespace {

// The text of HintedLead before and after the reason, found once, so that
// each hinted result's lead is put together where it is written; split is
// false should the lead ever be more than the reason between two fixed
// texts.
struct LeadParts {
    std::string before;
    std::string after;
    bool split = false;
};

const LeadParts& HintedLeadParts()
{
    static const LeadParts parts = [] {
        LeadParts made;
        const std::string marker("\x01\x02\x01", 3);
        const std::string probe = HintedLead(Hint{{}, marker});
        const std::size_t at = probe.find(marker);
        if (at == std::string::npos || probe.find(marker, at + 1) != std::string::npos) return made;
        made.before = probe.substr(0, at);
        made.after = probe.substr(at + marker.size());
        made.split = HintedLead(Hint{"rule", marker}) == probe && HintedLead(Hint{}) == made.before + made.after;
        return made;
    }();
    return parts;
}

}  // namespace

void Explanations::Append(std::string& out, const ScanResult& result, const std::optional<Hint>& hint)
{
    // What an entry's explanation says is the same for each of its results:
    // made once per entry and writer.
    if (result.entryIndex >= known_.size()) known_.resize(result.entryIndex + 1);
    Known& mine = known_[result.entryIndex];
    // A result's catalogue row outlives the writer's run: the row tells the
    // entry without reading its text.
    const bool known = !mine.text.empty() && (result.row != nullptr ? mine.row == result.row : mine.entry == result.entry);
    if (!known) {
        const Advice advice = AdviceOf(result);
        std::string& text = mine.text;
        text = "    ";
        text += kBasisLabel;
        text += BasisWithPenalty(advice);
        text += "\n    ";
        text += kRiskLabel;
        text += SeverityLabel(advice.severity);
        text += "\n    ";
        text += kSuggestionLabel;
        text += SuggestionWithAllowed(advice);
        text += '\n';
        mine.entry.assign(result.entry);
        mine.row = result.row;
    }
    if (hint) {
        // A hinted use may well stay: that comes first, and the rule after
        // it is what applies should the use be the claim after all.
        out += "    ";
        const LeadParts& lead = HintedLeadParts();
        if (lead.split) {
            out += lead.before;
            out += hint->reason;
            out += lead.after;
        } else {
            out += HintedLead(*hint);
        }
        out += '\n';
    }
    out += mine.text;
}

void AppendTextResult(std::string& out, std::string_view prefix, const ScanResult& result, bool lineNumber,
                      const Colours& colours)
{
    if (!colours.on) {
        out += prefix;
        if (lineNumber) {
            out += LineLabel(result);
            out += ':';
        }
        AppendResultLine(out, result);
        out += '\n';
        return;
    }
    StringOut sink(out);
    WriteTextResult(sink, prefix, result, lineNumber, colours);
}

JsonName MakeJsonName(std::string_view name)
{
    return MakeJsonName(name, name);
}

JsonName MakeJsonName(std::string_view name, std::string_view decoded)
{
    std::string utf8;
    AppendSanitizedUtf8(utf8, decoded);
    JsonName out;
    out.fields = "\"path\":" + Dump(utf8);
    if (!IsValidUtf8(name)) {
        nlohmann::json bytes = nlohmann::json::array();
        for (unsigned char c : name) bytes.push_back(c);
        out.fields += ",\"path_bytes\":" + Dump(bytes);
    }
    out.recordStart = "{\"type\":\"result\"," + out.fields + ",\"line_number\":";
    return out;
}

void JsonResults::Append(std::string& out, const JsonName& name, const ScanResult& result,
                         const std::optional<Hint>& hint)
{
    AppendHead(out, name, result, hint);
    AppendJsonStringBody(out, result.line, true);
    out += "\"}\n";
}

void JsonResults::Write(TextOut& out, const JsonName& name, const ScanResult& result, const std::optional<Hint>& hint)
{
    head_.clear();
    AppendHead(head_, name, result, hint);
    out.Put(head_);
    WriteJsonLineBody(out, result.line);
    out.Put("\"}\n");
}

// Everything of a result's record up to the text of its line: the fields are
// written one by one so that the keys keep a fixed, readable order. This runs
// once per result, so what is the same for every result of an entry is made
// once, and numbers are written without a string of their own.
void JsonResults::AppendHead(std::string& head, const JsonName& name, const ScanResult& result,
                             const std::optional<Hint>& hint)
{
    if (result.entryIndex >= entryFields_.size()) entryFields_.resize(result.entryIndex + 1);
    EntryFields& entry = entryFields_[result.entryIndex];
    std::string& fields = entry.fields;
    if (fields.empty()) {
        const Advice advice = AdviceOf(result);
        fields = ",\"entry_index\":" + std::to_string(result.entryIndex) + ",\"entry\":" +
                 Dump(std::string(result.entry)) + ",\"word\":" + Dump(std::string(result.word)) +
                 ",\"category\":" + Dump(std::string(result.category)) +
                 (result.list.empty() ? std::string() : ",\"list\":" + Dump(std::string(result.list))) +
                 ",\"severity\":\"" +
                 std::string(SeverityName(advice.severity)) + "\",\"basis\":" + Dump(std::string(advice.basis)) +
                 ",\"penalty\":" + Dump(std::string(advice.penalty)) +
                 ",\"suggestion\":" + Dump(std::string(advice.suggestion));
        entry.unhinted = fields + ",\"hint\":null,\"line\":\"";
    }
    using namespace std::string_view_literals;
    const auto number = [&head](std::uint64_t value) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        head.append(digits, written.ptr);
    };
    head += name.recordStart;
    number(result.lineNumber);
    head += ",\"line_offset\":"sv;
    number(result.lineOffset);
    head += ",\"columns\":["sv;
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        if (i > 0) head += ',';
        number(result.columns[i]);
    }
    head += ']';
    if (!result.lengths.empty()) {
        // With variants: each occurrence as written, and whether the result
        // was found only through folding or skipping.
        head += ",\"matched\":[";
        bool first = true;
        for (const auto& [from, to] : OccurrenceBytes(result)) {
            if (!first) head += ',';
            first = false;
            head += Dump(std::string(result.line.substr(from, to - from)));
        }
        head += "],\"variant\":";
        head += result.variant ? "true" : "false";
    }
    if (result.location != nullptr) AppendLocationFields(head, *result.location);
    if (!hint) {
        head += entry.unhinted;
        return;
    }
    head += fields;
    head += ",\"hint\":{\"rule\":"sv;
    AppendJsonString(head, hint->rule);
    head += ",\"reason\":"sv;
    AppendJsonString(head, hint->reason);
    head += "},\"line\":\""sv;
}

std::string MakeJsonSummary(const Totals& totals)
{
    nlohmann::ordered_json summary;
    summary["type"] = "summary";
    summary["files_checked"] = totals.filesChecked;
    summary["files_with_results"] = totals.filesWithResults;
    summary["results"] = totals.results;
    summary["hinted"] = totals.hinted;
    summary["hidden_hinted"] = totals.hiddenHinted;
    nlohmann::ordered_json perCategory = nlohmann::ordered_json::object();
    for (const auto& [category, n] : totals.perCategory) perCategory[category] = n;
    summary["results_per_category"] = perCategory;
    nlohmann::ordered_json perSeverity = nlohmann::ordered_json::object();
    for (const Severity s : {Severity::Critical, Severity::High, Severity::Medium}) {
        perSeverity[std::string(SeverityName(s))] = totals.perSeverity[static_cast<std::size_t>(s)];
    }
    summary["results_per_severity"] = perSeverity;
    if (totals.failOn) {
        summary["fail_on"] = SeverityName(*totals.failOn);
        summary["results_failing"] = totals.failing;
    }
    if (totals.allowed) {
        nlohmann::ordered_json allowed = nlohmann::ordered_json::object();
        for (const auto& [phrase, count] : *totals.allowed) allowed[phrase] = count;
        summary["allowed"] = allowed;
    }
    if (totals.countImages || totals.images > 0) {
        summary["images"] = totals.images;
        summary["images_without_text"] = totals.imagesWithoutText;
    }
    summary["errors"] = totals.errors;
    return summary.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string MakeJsonList()
{
    return MakeJsonList(*Catalogue::BuiltIn());
}

std::string MakeListLines(const Catalogue& catalogue)
{
    std::string out;
    for (const CatalogueEntry& row : catalogue) {
        out += row.text;
        const bool own = !row.list.empty() && row.list != kSupplementListName && FindPlatformList(row.list) == nullptr;
        if (own) {
            const OwnEntryLine& line = row.own;
            if (line.severity || !line.suggestion.empty()) {
                // A category-less entry still needs its "=" for the parts after it.
                if (row.word.size() == row.text.size()) out += '=';
                out += '=';
                if (line.severity) out += SeverityLabel(*line.severity);
                if (!line.suggestion.empty()) {
                    out += '=';
                    out += line.suggestion;
                }
            }
        }
        out += '\n';
    }
    return out;
}

std::string MakeJsonList(const Catalogue& catalogue)
{
    std::string out;
    const auto line = [&out](const nlohmann::ordered_json& record) {
        out += record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        out += '\n';
    };
    for (const CategoryAdvice& category : BuiltInCategories()) {
        nlohmann::ordered_json record;
        record["type"] = "category";
        record["category"] = category.category;
        record["severity"] = SeverityName(category.severity);
        record["basis"] = category.basis;
        record["penalty"] = category.penalty;
        record["rule"] = category.rule;
        line(record);
    }
    const auto categoryLine = [&line](const SupplementCategory& category, std::string_view list) {
        nlohmann::ordered_json record;
        record["type"] = "category";
        record["category"] = category.name;
        record["list"] = list;
        record["severity"] = SeverityName(category.severity);
        record["basis"] = category.basis;
        record["penalty"] = category.penalty;
        record["rule"] = category.rule;
        line(record);
    };
    std::vector<std::string_view> listed;
    for (const CatalogueEntry& row : catalogue) {
        const std::string_view list = row.list;
        if (list.empty() || std::find(listed.begin(), listed.end(), list) != listed.end()) continue;
        listed.push_back(list);
        if (list == kSupplementListName) {
            for (const SupplementCategory& category : SupplementCategories()) categoryLine(category, list);
        } else if (const PlatformList* platform = FindPlatformList(list)) {
            std::vector<const SupplementCategory*> seen;
            for (const SupplementEntry& e : platform->entries) {
                if (std::find(seen.begin(), seen.end(), e.category) != seen.end()) continue;
                seen.push_back(e.category);
                categoryLine(*e.category, list);
            }
        }
    }
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const CatalogueEntry& row = catalogue[i];
        const Advice& advice = row.advice;
        nlohmann::ordered_json record;
        record["type"] = "entry";
        record["entry_index"] = i;
        record["entry"] = row.text;
        record["word"] = row.word;
        record["category"] = row.category;
        if (!row.list.empty()) record["list"] = row.list;
        record["severity"] = SeverityName(advice.severity);
        record["basis"] = advice.basis;
        record["penalty"] = advice.penalty;
        record["rule"] = advice.rule;
        record["suggestion"] = advice.suggestion;
        record["allowed_when"] = advice.allowedWhen;
        line(record);
    }
    return out;
}

}  // namespace verbalint::cli
