/*
 * Converts severities to and from text and joins pieces of advice into display strings. Parsing
 * compares against the same two functions that produce the text, so whatever they write can be
 * read back. The joined strings are owned copies, built from UTF-8 bytes written as escapes.
 */
#include "Knowledge.h"


namespace verbalint {

std::string_view SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Critical: return "critical";
    case Severity::High: return "high";
    case Severity::Medium: break;
    }
    // Medium leaves the switch to end here, as would a value outside the enum.
    return "medium";
}

std::string_view SeverityLabel(Severity severity)
{
    switch (severity) {
    case Severity::Critical: return "\xE4\xB8\xA5\xE9\x87\x8D";  // 严重
    case Severity::High: return "\xE9\xAB\x98";                // 高
    case Severity::Medium: break;
    }
    return "\xE4\xB8\xAD";  // 中
}

std::optional<Severity> SeverityFromName(std::string_view name)
{
    // The match is exact: "high" gives High, but "High" or " high" gives nothing.
    for (const Severity severity : {Severity::Critical, Severity::High, Severity::Medium}) {
        if (name == SeverityLabel(severity) || name == SeverityName(severity)) return severity;
    }
    return std::nullopt;
}

namespace {
constexpr char kBetween[] = "\xEF\xBC\x9B";  // ；
}  // namespace

std::string BasisWithPenalty(const Advice& advice)
{
    std::string text(advice.basis);
    text += kBetween;
    text += kPenaltyLabel;
    text += advice.penalty;
    return text;
}

std::string SuggestionWithAllowed(const Advice& advice)
{
    std::string text(advice.suggestion);
    // Without this test an entry that is never allowed would end in a separator and a bare label.
    if (!advice.allowedWhen.empty()) {
        text += kBetween;
        text += kUsableLabel;
        text += advice.allowedWhen;
    }
    return text;
}

std::string HintedLead(const Hint& hint)
{
    // 提示：可保留——
    std::string text = "\xE6\x8F\x90\xE7\xA4\xBA\xEF\xBC\x9A\xE5\x8F\xAF\xE4\xBF\x9D\xE7\x95\x99\xE2\x80\x94\xE2\x80\x94";
    // The reason goes in as it stands, between the fixed opening and the clause that leads on to
    // the rule.
    text += hint.reason;
    // ；如用作宣传说法，适用以下规定
    text += "\xEF\xBC\x9B\xE5\xA6\x82\xE7\x94\xA8\xE4\xBD\x9C\xE5\xAE\xA3\xE4\xBC\xA0\xE8\xAF\xB4\xE6\xB3\x95\xEF\xBC\x8C"
            "\xE9\x80\x82\xE7\x94\xA8\xE4\xBB\xA5\xE4\xB8\x8B\xE8\xA7\x84\xE5\xAE\x9A";
    return text;
}

}  // namespace verbalint
