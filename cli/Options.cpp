#include "Options.h"

#include <string_view>

namespace verbalint::cli {
namespace {

enum class Id {
    Encoding, List, Help, Version, LineNumber, Json, Colour, Count, FilesWithMatches, Include, Explain, HideHinted,
    Words, Allow, NoBuiltIn, WithFileName, Null, Report, Variants, Title, Settings, Quiet, FailOn,
    Supplement, Longest, Platform
};

enum class Value { None, Required, Optional };

struct LongOption {
    const char* name;
    Id id;
    Value value;
};

constexpr LongOption kLong[] = {
    {"encoding", Id::Encoding, Value::Required},
    {"list", Id::List, Value::None},
    {"help", Id::Help, Value::None},
    {"version", Id::Version, Value::None},
    {"line-number", Id::LineNumber, Value::None},
    {"json", Id::Json, Value::None},
    {"color", Id::Colour, Value::Optional},
    {"colour", Id::Colour, Value::Optional},
    {"count", Id::Count, Value::None},
    {"files-with-matches", Id::FilesWithMatches, Value::None},
    {"include", Id::Include, Value::Required},
    {"explain", Id::Explain, Value::None},
    {"hide-hinted", Id::HideHinted, Value::None},
    {"words", Id::Words, Value::Required},
    {"allow", Id::Allow, Value::Required},
    {"no-builtin", Id::NoBuiltIn, Value::None},
    {"with-filename", Id::WithFileName, Value::None},
    {"null", Id::Null, Value::None},
    {"report", Id::Report, Value::Required},
    {"variants", Id::Variants, Value::None},
    {"title", Id::Title, Value::Required},
    {"settings", Id::Settings, Value::None},
    {"quiet", Id::Quiet, Value::None},
    {"silent", Id::Quiet, Value::None},
    {"fail-on", Id::FailOn, Value::Required},
    {"supplement", Id::Supplement, Value::None},
    {"longest", Id::Longest, Value::None},
    {"platform", Id::Platform, Value::Required},
};

struct ShortOption {
    char letter;
    Id id;
    bool takesValue;
};

constexpr ShortOption kShort[] = {
    {'e', Id::Encoding, true},          {'h', Id::Help, false},  {'V', Id::Version, false},
    {'n', Id::LineNumber, false},       {'c', Id::Count, false}, {'l', Id::FilesWithMatches, false},
    {'H', Id::WithFileName, false},     {'Z', Id::Null, false},
    {'q', Id::Quiet, false},
};

// Applies one option; returns an error text or "".
std::string Apply(Options& o, Id id, const std::string& name, const std::optional<std::string>& value)
{
    switch (id) {
    case Id::Encoding:
        if (value->empty()) return "the encoding name is empty";
        o.encoding = *value;
        break;
    case Id::List: o.list = true; break;
    case Id::Help: o.help = true; break;
    case Id::Version: o.version = true; break;
    case Id::LineNumber: o.lineNumbers = true; break;
    case Id::Json: o.json = true; break;
    case Id::Explain: o.explain = true; break;
    case Id::HideHinted: o.hideHinted = true; break;
    case Id::Variants: o.variants = true; break;
    case Id::Supplement: o.supplement = true; break;
    case Id::Longest: o.longest = true; break;
    case Id::Platform:
        if (value->empty()) return "the --platform name is empty";
        o.platforms.push_back(*value);
        break;
    case Id::Count: o.count = true; break;
    case Id::FilesWithMatches: o.filesWithMatches = true; break;
    case Id::Words:
        if (value->empty()) return "the --words file name is empty";
        o.wordLists.push_back(*value);
        break;
    case Id::Allow:
        if (value->empty()) return "the --allow file name is empty";
        o.allowLists.push_back(*value);
        break;
    case Id::NoBuiltIn: o.noBuiltIn = true; break;
    case Id::WithFileName: o.withFileName = true; break;
    case Id::Null: o.nullAfterName = true; break;
    case Id::Report:
        if (value->empty()) return "the --report file name is empty";
        o.report = *value;
        break;
    case Id::Title: o.title = *value; break;
    case Id::Settings: o.settings = true; break;
    case Id::Quiet: o.quiet = true; break;
    case Id::FailOn:
        if (*value == "critical") {
            o.failOn = Severity::Critical;
        } else if (*value == "high") {
            o.failOn = Severity::High;
        } else if (*value == "medium") {
            o.failOn = Severity::Medium;
        } else {
            return "invalid argument '" + *value + "' for " + name + " (use critical, high or medium)";
        }
        break;
    case Id::Include:
        if (value->empty()) return "the --include pattern is empty";
        o.includes.push_back(*value);
        break;
    case Id::Colour:
        // A bare --color means auto, as in grep.
        if (!value || *value == "auto" || *value == "tty" || *value == "if-tty") {
            o.colour = ColourWhen::Auto;
        } else if (*value == "always" || *value == "yes" || *value == "force") {
            o.colour = ColourWhen::Always;
        } else if (*value == "never" || *value == "no" || *value == "none") {
            o.colour = ColourWhen::Never;
        } else {
            return "invalid argument '" + *value + "' for " + name + " (use auto, always or never)";
        }
        break;
    }
    return {};
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args)
{
    ParseResult r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            for (++i; i < args.size(); ++i) {
                o.files.push_back(args[i]);
                r.fileArguments.push_back(i);
            }
            break;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const std::size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            // An exact name wins; otherwise an unambiguous beginning of one.
            const LongOption* match = nullptr;
            int matches = 0;
            for (const LongOption& option : kLong) {
                const std::string_view full = option.name;
                if (full == name) {
                    match = &option;
                    matches = 1;
                    break;
                }
                if (!name.empty() && full.substr(0, name.size()) == name) {
                    // --colo matches both spellings of one option.
                    if (match == nullptr || match->id != option.id) ++matches;
                    if (match == nullptr) match = &option;
                }
            }
            if (matches == 0) {
                r.error = "unknown option: --" + name;
                return r;
            }
            if (matches > 1) {
                r.error = "ambiguous option: --" + name;
                return r;
            }
            const std::string shown = std::string("--") + match->name;
            std::optional<std::string> value;
            if (eq != std::string::npos) {
                if (match->value == Value::None) {
                    r.error = "option takes no value: " + shown;
                    return r;
                }
                value = arg.substr(eq + 1);
            } else if (match->value == Value::Required) {
                if (i + 1 >= args.size()) {
                    r.error = "option needs a value: " + shown;
                    return r;
                }
                value = args[++i];
            }
            r.error = Apply(o, match->id, shown, value);
            if (!r.error.empty()) return r;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const ShortOption* match = nullptr;
                for (const ShortOption& option : kShort) {
                    if (option.letter == arg[k]) match = &option;
                }
                if (match == nullptr) {
                    r.error = std::string("unknown option: -") + arg[k];
                    return r;
                }
                std::optional<std::string> value;
                if (match->takesValue) {
                    if (k + 1 < arg.size()) {
                        value = arg.substr(k + 1);
                    } else if (i + 1 < args.size()) {
                        value = args[++i];
                    } else {
                        r.error = std::string("option needs a value: -") + arg[k];
                        return r;
                    }
                    k = arg.size();
                }
                r.error = Apply(o, match->id, std::string("-") + match->letter, value);
                if (!r.error.empty()) return r;
            }
            continue;
        }
        o.files.push_back(arg);
        r.fileArguments.push_back(i);
    }
    return r;
}

}  // namespace verbalint::cli
