/*
 * Turns the text of word lists and allowed-phrase lists into a CheckSetup with a matching
 * catalogue, noting bad lines as problems instead of stopping at them. ReadListFile brings a file
 * to UTF-8 text, which AddWords or AddAllowed then takes line by line. An entry's index is its
 * identity: the entry vector, the vector of list names and both hash maps must agree on it. The
 * order of additions matters, since later lists are compared with the entries already there.
 */
#include "UserLists.h"

#include "ByteSource.h"
#include "CodePage.h"
#include "Knowledge.h"
#include "ScanError.h"
#include "Supplement.h"
#include "Utf8.h"
#include "WordList.h"
#include "formats/Decode.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace verbalint {
namespace {

std::string_view TrimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Counts the bytes that are not continuation bytes, so a three-byte character counts as one. This
// holds only for well-formed text, which is why WordFits validates first.
std::size_t CharCount(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Calls line(number, text) for each line of text that is neither blank nor a
// comment, text without its blanks at either end.
template <typename Line>
void ForEachListLine(std::string_view text, Line&& line)
{
    std::uint64_t number = 0;
    for (const std::string& raw : SplitLines(text)) {
        // Skipped lines are counted too, so that a problem's number matches the line in the file.
        ++number;
        // The view points into raw: a callback must copy whatever it keeps.
        const std::string_view trimmed = ListLineText(raw);
        if (!trimmed.empty()) line(number, trimmed);
    }
}

// What is wrong with a word or phrase as a list holds it: false and a
// problem's message and details, or true.
bool WordFits(std::string_view word, bool phrase, ListProblem& problem)
{
    if (!IsValidUtf8(word)) {
        problem.what = phrase ? OwnMessage::ListPhraseNotUtf8 : OwnMessage::ListWordNotUtf8;
        return false;
    }
    const std::size_t chars = CharCount(word);
    // 64 characters still fit, 65 do not, however many bytes they take.
    if (chars > kMaxListWordChars) {
        problem.what = phrase ? OwnMessage::ListPhraseTooLong : OwnMessage::ListWordTooLong;
        problem.details = {std::to_string(chars), std::to_string(kMaxListWordChars)};
        return false;
    }
    return true;
}

}  // namespace

std::string ListProblem::What(Language language) const
{
    std::vector<std::string> shown = details;
    // Both messages carry the list's name in details[1], empty for a built-in entry. It is filled
    // in here, on a copy, because the text depends on the language asked for. Other messages use
    // that place differently: for a word too long it is the limit.
    if ((what == OwnMessage::ListEntryRepeated || what == OwnMessage::ListWordRepeated) && shown.size() > 1 &&
        shown[1].empty()) {
        shown[1] = OwnMessageText(OwnMessage::BuiltInList, language);
    }
    return OwnMessageText(what, language, shown);
}

std::string ListProblem::Text(Language language) const
{
    return OwnMessageText(OwnMessage::ListLine, language, {list, std::to_string(line), What(language)});
}

std::string_view ListLineText(std::string_view line)
{
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') return {};
    return trimmed;
}

std::string ReadListFile(const std::string& path, const std::string& codePage, DecodeReport* report)
{
    const std::unique_ptr<ByteSource> source = OpenFileSource(path);
    // Refuses a large file before reading it; the check in the loop repeats this for a source that
    // yields more than its Size() said.
    if (source->Size() > kMaxListFileBytes) {
        throw ScanError(ScanError::Kind::Open, path,
                        "a list may be at most " + std::to_string(kMaxListFileBytes >> 20) + " MiB");
    }
    std::string bytes;
    for (;;) {
        const std::size_t at = bytes.size();
        // Makes room for 64 KiB, then cuts back to what was read. The cut must come before the end
        // test, or the text would end in NUL padding.
        bytes.resize(at + (std::size_t{64} << 10));
        const ByteSource::ReadResult r = source->Read(bytes.data() + at, bytes.size() - at);
        if (r.failed) throw ScanError(ScanError::Kind::Read, path, "read failed: " + r.error);
        bytes.resize(at + r.bytes);
        if (r.bytes == 0) break;
        if (bytes.size() > kMaxListFileBytes) {
            throw ScanError(ScanError::Kind::Open, path,
                            "a list may be at most " + std::to_string(kMaxListFileBytes >> 20) + " MiB");
        }
    }
    std::size_t mark = 0;
    std::string encoding;
    bool detected = true;
    if (codePage.empty()) {
        // Told from the bytes as a checked file's encoding is; the list is
        // held whole, so all of it tells.
        const formats::DetectedEncoding found = formats::DetectEncoding(bytes, true, SystemCodePage());
        encoding = found.name;
        mark = found.mark;
        detected = found.detected;
    } else {
        // A byte-order mark outranks the code page the caller named; detected then just tells
        // whether there was one.
        encoding = formats::EncodingOfMark(bytes, mark);
        if (encoding.empty()) encoding = codePage;
        detected = mark != 0;
    }
    // Filled before the code page is checked, so the caller learns the encoding's name even when
    // the check below throws.
    if (report) *report = DecodeReport{encoding, detected, 0};
    if (IsUtf8Name(encoding)) {
        if (report) report->undecodableBytes = CountIllFormedUtf8(bytes.data() + mark, bytes.data() + bytes.size());
        return bytes.substr(mark);
    }
    if (!IsKnownCodePage(encoding)) throw ScanError::UnknownCodePage(encoding).WithPath(path);
    std::string text;
    std::uint64_t undecodable = 0;
    const std::unique_ptr<ByteSource> memory = MemorySource(bytes);
    formats::DecodeStream(
        *memory, path, encoding, mark, [&text](std::string_view piece) { text += piece; }, &undecodable);
    if (report) report->undecodableBytes = undecodable;
    return text;
}

ListSetup::ListSetup(bool builtIn)
    : ListSetup(builtIn ? BuiltInEntries() : std::vector<std::string>())
{
}

ListSetup::ListSetup(std::vector<std::string> entries)
{
    setup_.entries = std::move(entries);
    // Compares setup_.entries, as the parameter has been moved from. An unchanged copy of the
    // built-in list gets the built-in catalogue.
    catalogue_ = setup_.entries == BuiltInEntries() ? Catalogue::BuiltIn() : Catalogue::FromEntries(setup_.entries, {});
    for (std::size_t e = 0; e < setup_.entries.size(); ++e) {
        // emplace keeps an existing key: with a=x at 0 and a=y at 1, the word a stays at 0.
        firstOfWord_.emplace(std::string(WordOfEntry(setup_.entries[e])), e);
        entries_.emplace(setup_.entries[e], e);
    }
}

// Gives a catalogue held by this object alone, so that setups already handed out keep the rows
// they had. Several additions in a row copy it at most once, as the copy has a single owner. Use
// the reference at once: a later call may replace the catalogue.
Catalogue& ListSetup::Writable()
{
    // Setups made so far share the catalogue: it is copied before it grows.
    if (catalogue_.use_count() != 1) catalogue_ = std::make_shared<Catalogue>(*catalogue_);
    return const_cast<Catalogue&>(*catalogue_);  // made here, not const
}

void ListSetup::AddWords(std::string_view text, const std::string& name)
{
    // Names are kept only once a list is added. The entries present by then get empty names, so
    // that entryLists[e] belongs to entries[e] from here on.
    if (!anyList_) {
        setup_.entryLists.assign(setup_.entries.size(), std::string());
        anyList_ = true;
    }
    ForEachListLine(text, [&](std::uint64_t number, std::string_view line) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            errors_.push_back({name, number, OwnMessage::ListNoEquals, {}});
            return;
        }
        const std::string_view word = TrimBlanks(line.substr(0, eq));
        // word=category=risk=suggestion: the suggestion takes the rest of the
        // line, "=" and all.
        std::string_view rest = line.substr(eq + 1);
        // For "a==r=x=y" rest is "=r=x=y": the category is empty, the risk text "r" and the
        // suggestion "x=y". Without a second "=" the whole rest is the category.
        const std::size_t second = rest.find('=');
        const std::string_view category = TrimBlanks(rest.substr(0, second));
        std::string_view riskText;
        std::string_view suggestion;
        if (second != std::string_view::npos) {
            rest = rest.substr(second + 1);
            const std::size_t third = rest.find('=');
            riskText = TrimBlanks(rest.substr(0, third));
            if (third != std::string_view::npos) suggestion = TrimBlanks(rest.substr(third + 1));
        }
        if (word.empty()) {
            errors_.push_back({name, number, OwnMessage::ListEmptyWord, {}});
            return;
        }
        // WordFits replaces this message when the word is at fault; otherwise it stands for bad
        // UTF-8 in any of the other three parts.
        ListProblem problem{name, number, OwnMessage::ListCategoryNotUtf8, {}};
        if (!WordFits(word, false, problem) || !IsValidUtf8(category) || !IsValidUtf8(riskText) ||
            !IsValidUtf8(suggestion)) {
            errors_.push_back(std::move(problem));
            return;
        }
        const std::optional<Severity> risk = SeverityFromName(riskText);
        if (!riskText.empty() && !risk) {
            errors_.push_back({name, number, OwnMessage::ListUnknownRisk, {std::string(riskText)}});
            return;
        }
        // Rebuilt from the trimmed parts, so "a = b" equals "a=b". Risk and suggestion are not in
        // the key: a repeat that differs only in them is left out.
        std::string entry(word);
        entry += '=';
        entry += category;
        // The list that has an entry; empty for the built-in one.
        const auto where = [this](std::size_t e) { return setup_.entryLists[e]; };
        if (const auto same = entries_.find(entry); same != entries_.end()) {
            warnings_.push_back({name, number, OwnMessage::ListEntryRepeated, {entry, where(same->second)}});
            return;
        }
        // Registers the index the entry is about to take. A known word keeps its first index and
        // only causes a warning; the entry is still added below.
        const auto [known, added] = firstOfWord_.emplace(std::string(word), setup_.entries.size());
        if (!added) {
            const std::size_t e = known->second;
            warnings_.push_back(
                {name, number, OwnMessage::ListWordRepeated, {std::string(word), where(e), setup_.entries[e]}});
        }
        Writable().AddOwn(word, category, name, risk, suggestion);
        // The index is the size before push_back, and entry is copied here before it is moved
        // from.
        entries_.emplace(entry, setup_.entries.size());
        setup_.entries.push_back(std::move(entry));
        setup_.entryLists.push_back(name);
    });
}

void ListSetup::AddListed(const std::vector<std::string>& entries, std::string_view name)
{
    if (!anyList_) {
        setup_.entryLists.assign(setup_.entries.size(), std::string());
        anyList_ = true;
    }
    for (const std::string& entry : entries) {
        const std::string word(WordOfEntry(entry));
        // Tests and registers the word in one step, so a repeat within the same list is dropped
        // too. Unlike in AddWords, the category plays no part and no warning is given.
        if (!firstOfWord_.emplace(word, setup_.entries.size()).second) continue;
        entries_.emplace(entry, setup_.entries.size());
        setup_.entries.push_back(entry);
        setup_.entryLists.emplace_back(name);
        Writable().AddListed(entry, name);
    }
}

void ListSetup::AddPlatform(const PlatformList& platform)
{
    if (std::find(platforms_.begin(), platforms_.end(), platform.id) != platforms_.end()) return;
    platforms_.emplace_back(platform.id);
    AddListed(PlatformListEntries(platform), platform.id);
}

void ListSetup::AddSupplement()
{
    if (supplement_) return;
    supplement_ = true;
    AddListed(SupplementListEntries(), kSupplementListName);
    for (const std::string_view phrase : SupplementAllowed()) {
        // Searches the phrases themselves, so one that an allowed list already gave is not added
        // again.
        if (std::find(setup_.allowed.begin(), setup_.allowed.end(), phrase) == setup_.allowed.end()) {
            setup_.allowed.emplace_back(phrase);
        }
    }
}

void ListSetup::AddAllowed(std::string_view text, const std::string& name)
{
    ForEachListLine(text, [&](std::uint64_t number, std::string_view phrase) {
        // The message is provisional: WordFits sets the real one whenever it returns false.
        ListProblem problem{name, number, OwnMessage::ListPhraseNotUtf8, {}};
        if (!WordFits(phrase, true, problem)) {
            errors_.push_back(std::move(problem));
            return;
        }
        // Looked up by hash: a search among those taken so far would take
        // minutes for a list of a few hundred thousand phrases.
        if (allowed_.emplace(phrase).second) setup_.allowed.emplace_back(phrase);
    });
}

CheckSetup ListSetup::Setup(std::string codePage) const
{
    CheckSetup setup = setup_;
    setup.codePage = std::move(codePage);
    // Shares the catalogue rather than copying it; the raised use count makes the next Writable()
    // copy first. The object can go on taking lists afterwards.
    setup.catalogue = catalogue_;
    return setup;
}

}  // namespace verbalint
