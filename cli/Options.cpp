/*
 * Turns the command line's arguments into an Options value and writes the help text, both from one
 * table of options. ParseOptions finds each argument's row in the table, settles whether a value
 * belongs to it and where that value comes from, then hands row id and value to Apply, which
 * checks the value and stores it. The first error ends the parse and comes back as text in the
 * result, next to what was stored before it. OptionHelp walks the same table in order, so a row
 * added there is parsed and described at once, but it changes a setting only through a case in
 * Apply.
 */
#include "Options.h"

#include <iterator>
#include <string_view>

namespace verbalint::cli {
namespace {

using Id = OptionId;
using Value = OptionValue;

// The order of the rows is the order of the help. A letter of 0 means there is no short form, and
// a nullptr ends the names early. The value's form is put straight after the name, so it brings
// its own blank or "=". Descriptions break their lines by hand, with no line break at the end, as
// OptionHelp adds the last one. Chinese text is written as UTF-8 bytes; a \x escape takes in every
// hex digit that follows it, so such a character must not be followed directly by a digit or a
// letter from a to f within the same literal.
constexpr OptionSpec kOptions[] = {
    {OptionId::Encoding, 'e', {"encoding", nullptr}, OptionValue::Required, " NAME",
     "code page of the files (any name iconv knows, such as\n"
     "GBK, GB18030, BIG5, UTF-8). Without it each file is\n"
     "read as what it is: a byte-order mark, UTF-16 by its\n"
     "NUL bytes, UTF-8 when valid, a page's charset, else\n"
     "the locale's code set (UTF-8 where that is ASCII) or,\n"
     "under UTF-8, GB18030 when that reads it cleanly.\n"
     "Bytes that do not decode get a warning"},
    {OptionId::Include, 0, {"include", nullptr}, OptionValue::Required, " GLOB",
     "check only the files of a FOLDER whose name matches\n"
     "GLOB (such as '*.txt'); may be given several times;\n"
     "files named as arguments are always checked"},
    {OptionId::LineNumber, 'n', {"line-number", nullptr}, OptionValue::None, "",
     "start each result with its line number and a colon"},
    {OptionId::Count, 'c', {"count", nullptr}, OptionValue::None, "",
     "print only the number of results of each file"},
    {OptionId::FilesWithMatches, 'l', {"files-with-matches", nullptr}, OptionValue::None, "",
     "print only the names of files with results"},
    {OptionId::WithFileName, 'H', {"with-filename", nullptr}, OptionValue::None, "",
     "start each result with the file's name, also when\n"
     "there is only one FILE"},
    {OptionId::Null, 'Z', {"null", nullptr}, OptionValue::None, "",
     "end each file name with a NUL byte instead of the\n"
     "colon (with -l, instead of the line break), and write\n"
     "the name as it is, never quoted, as the NUL already\n"
     "tells where it ends"},
    {OptionId::Json, 0, {"json", nullptr}, OptionValue::None, "",
     "print JSON Lines instead (see below)"},
    {OptionId::Explain, 0, {"explain", nullptr}, OptionValue::None, "",
     "under each result, indented lines with the legal\n"
     "basis and penalty (\xE4\xBE\x9D\xE6\x8D\xAE), the severity (\xE9\xA3\x8E\xE9\x99\xA9), a suggested\n"
     "rewrite (\xE5\xBB\xBA\xE8\xAE\xAE) and, where the use looks allowed, a\n"
     "hint (\xE6\x8F\x90\xE7\xA4\xBA)"},
    {OptionId::HideHinted, 0, {"hide-hinted", nullptr}, OptionValue::None, "",
     "leave out results that carry a hint (such as the\n"
     "ordinal in \xE7\xAC\xAC\xE4\xB8\x80\xE6\xAC\xA1); how many goes to standard\n"
     "error, or into the JSON summary; they do not count\n"
     "for -c, -l or the exit status"},
    {OptionId::Words, 0, {"words", nullptr}, OptionValue::Required, " FILE",
     "also check the entries of FILE, one a line, each\n"
     "word=category as --list prints them (a new category\n"
     "is fine), optionally =risk (\xE4\xB8\xA5\xE9\x87\x8D, \xE9\xAB\x98 or \xE4\xB8\xAD) and\n"
     "=suggestion after it, after the built-in ones; such\n"
     "a word's basis is the list, with no legal penalty,\n"
     "unless its category is a built-in one; a line starting\n"
     "with # is a comment; read as a FILE is unless -e\n"
     "names the code page; may be given several times.\n"
     "A word is at most 64 characters; a bad line is an\n"
     "error, a word already listed a warning"},
    {OptionId::NoBuiltIn, 0, {"no-builtin", nullptr}, OptionValue::None, "",
     "leave the built-in list out (with --words)"},
    {OptionId::Allow, 0, {"allow", nullptr}, OptionValue::Required, " FILE",
     "phrases, one a line, inside which a word does not\n"
     "count (such as \xE7\xAC\xAC\xE4\xB8\x80\xE6\xAC\xA1 for \xE7\xAC\xAC\xE4\xB8\x80); a line is reported\n"
     "only for the occurrences outside them; may be given\n"
     "several times"},
    {OptionId::Report, 0, {"report", nullptr}, OptionValue::Required, " FILE",
     "write a report to FILE instead of printing results:\n"
     "FILE.html is one page, with no links out, that\n"
     "sums up the results by category and severity, the\n"
     "most frequent words and the files with the most\n"
     "results, then has a table per file (place, the line\n"
     "with the word marked, entry, category, severity,\n"
     "suggestion, hint); FILE.csv has a row per result\n"
     "with these and the basis after the file's\n"
     "name, in UTF-8 with a byte-order mark for Excel.\n"
     "The page gives each entry's basis and penalty once,\n"
     "in a legend after the files; the table keeps them\n"
     "in every row. Both say when and by which version\n"
     "they were made, with which settings and lists (the\n"
     "table in name,value rows before a blank row and its\n"
     "head). FILE is written under a temporary name and\n"
     "takes its place once whole; a FILE that is an input\n"
     "or lies inside a FOLDER checked is refused"},
    {OptionId::Title, 0, {"title", nullptr}, OptionValue::Required, " TEXT",
     "with --report: the report's title, such as a\n"
     "client's or a project's name"},
    {OptionId::Settings, 0, {"settings", nullptr}, OptionValue::None, "",
     "also check with the window's saved settings: its own\n"
     "words, allowed phrases, file encoding (unless -e is\n"
     "given), variant, supplement, platform and longest\n"
     "switches (an option adds to them), from\n"
     "$XDG_CONFIG_HOME/verbalint (~/.config/verbalint); a\n"
     "bad line there is a warning, as in the window"},
    {OptionId::Variants, 0, {"variants", nullptr}, OptionValue::None, "",
     "also find words as they are written to dodge a plain\n"
     "search: full-width and compatibility forms, upper\n"
     "case and traditional characters (\xE9\xA0\x82\xE7\xB4\x9A for \xE9\xA1\xB6\xE7\xBA\xA7), and up to\n"
     "two spaces, symbols, emoji or invisible characters\n"
     "between two characters of a word (never a sentence\n"
     "end: \xE3\x80\x82\xEF\xBC\x81\xEF\xBC\x9F\xEF\xBC\x9B!?;); the line is shown as written"},
    {OptionId::Quiet, 'q', {"quiet", "silent"}, OptionValue::None, "",
     "print nothing on standard output: the exit status\n"
     "tells (messages still go to standard error)"},
    {OptionId::FailOn, 0, {"fail-on", nullptr}, OptionValue::Required, "=SEVERITY",
     "exit with 1 only for a result of SEVERITY or graver\n"
     "(critical, high or medium) that has no hint; every\n"
     "result is still shown"},
    {OptionId::Colour, 0, {"color", "colour"}, OptionValue::Optional, "[=WHEN]",
     "mark the entry and the word in colour: never (the\n"
     "default), always, or auto (only on a terminal, and\n"
     "not when NO_COLOR is set); --color alone means auto"},
    {OptionId::List, 0, {"list", nullptr}, OptionValue::None, "",
     "print the built-in list of words, one entry a line;\n"
     "with --json, the whole advice table (see below);\n"
     "with --supplement, --platform, --words or\n"
     "--no-builtin, the\n"
     "entries a check with them uses, own ones written\n"
     "back as word=category=risk=suggestion"},
    {OptionId::Supplement, 0, {"supplement", nullptr}, OptionValue::None, "",
     "also check the supplement list, after the built-in\n"
     "one: claims it lacks (special-cosmetic efficacy,\n"
     "disease and cure, superstition, absolute terms, empty\n"
     "guarantees), each citing its statute and article;\n"
     "its results have \"list\":\"supplement\" in JSON"},
    {OptionId::Platform, 0, {"platform", nullptr}, OptionValue::Required, " NAME",
     "also check the list of a platform's own rules, by\n"
     "name: xiaohongshu (words that steer buyers off the\n"
     "platform, such as \xE5\x8A\xA0\xE5\xBE\xAE\xE4\xBF\xA1 or \xE4\xBA\x8C\xE7\xBB\xB4\xE7\xA0\x81); may be given\n"
     "several times"},
    {OptionId::Images, 0, {"images", nullptr}, OptionValue::None, "",
     "also read the text in the pictures of Word documents\n"
     "and workbooks (their media) and the local pictures a\n"
     "page names in <img src> (never fetched from a\n"
     "network); picture files are always read"},
    {OptionId::Longest, 0, {"longest", nullptr}, OptionValue::None, "",
     "where words overlap, report only the longest: a\n"
     "line's result for an entry is left out when every\n"
     "occurrence of its word lies inside an occurrence of\n"
     "a longer listed word (\xE7\xAC\xAC\xE4\xB8\x80 inside \xE5\x85\xA8\xE7\xBD\x91\xE9\x94\x80\xE9\x87\x8F\xE7\xAC\xAC\xE4\xB8\x80)"},
    {OptionId::Help, 'h', {"help", nullptr}, OptionValue::None, "",
     "print this help and exit"},
    {OptionId::Version, 'V', {"version", nullptr}, OptionValue::None, "",
     "print the version and exit"},
};

// Applies one option; returns an error text or "".
std::string Apply(Options& o, Id id, const std::string& name, const std::optional<std::string>& value)
{
    // Dereferencing value relies on ParseOptions, which calls this for a Required option only once
    // it has a value; the value may still be empty, hence the tests below. There is no default
    // case, so an id without a case would be accepted and change nothing.
    switch (id) {
    case Id::Encoding:
        if (value->empty()) return "the encoding name is empty";
        // A repeated -e replaces the earlier name, whereas options kept in a list, such as
        // --platform and --words, add to it in the order given.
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
    case Id::Images: o.images = true; break;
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
    // Unlike the file names, an empty title is accepted.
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
            // The name is the form ParseOptions resolved, so --fail=low is answered with "invalid
            // argument 'low' for --fail-on".
            return "invalid argument '" + *value + "' for " + name + " (use critical, high or medium)";
        }
        break;
    case Id::Include:
        if (value->empty()) return "the --include pattern is empty";
        o.includes.push_back(*value);
        break;
    // The test for a missing value has to come first, as the comparisons after it dereference
    // value. "--color=" is not a bare --color: its value is there but empty, matches no word below
    // and is an error.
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
    // Empty text means success to ParseOptions, so a failure must return some text.
    return {};
}

}  // namespace

std::span<const OptionSpec> OptionTable()
{
    // The table has static storage, so the span stays valid for the whole run.
    return kOptions;
}

std::string OptionHelp()
{
    // Forms that reach past this column put the description on lines of its
    // own.
    constexpr std::size_t kDescriptionColumn = 23;
    std::string help;
    // Builds each option's forms first, since their width decides whether the description starts
    // on the same line.
    for (const OptionSpec& option : kOptions) {
        // Six blanks stand in for "  -n, ", so that the long names line up whether or not there is
        // a letter.
        std::string forms = option.letter != 0 ? std::string("  -") + option.letter + ", " : std::string(6, ' ');
        for (std::size_t i = 0; i < std::size(option.names) && option.names[i] != nullptr; ++i) {
            if (i != 0) forms += ", ";
            // The value's form follows each name, giving "--color[=WHEN], --colour[=WHEN]".
            forms += std::string("--") + option.names[i] + option.valueForm;
        }
        help += forms;
        // At least two blanks must remain before the description, so forms of up to 21 characters
        // share its line. "  -e, --encoding NAME" has exactly 21 and gets two blanks; "  -l,
        // --files-with-matches" has 26 and stands alone.
        if (forms.size() + 2 <= kDescriptionColumn) {
            help.append(kDescriptionColumn - forms.size(), ' ');
        } else {
            help += '\n';
            help.append(kDescriptionColumn, ' ');
        }
        // Copies the description and indents after each of its line breaks, so its further lines
        // start in the same column as the first.
        for (const char* c = option.description; *c != '\0'; ++c) {
            help += *c;
            if (*c == '\n') help.append(kDescriptionColumn, ' ');
        }
        help += '\n';
    }
    return help;
}

// Options and files may come in any order until "--". Each element is read as an argument, so args
// must not begin with the program's name. Files and fileArguments grow together: the second holds
// the index in args of the file at the same place in the first.
ParseResult ParseOptions(const std::vector<std::string>& args)
{
    ParseResult r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Shares i with the outer loop: it steps past the "--" and takes the rest as files,
            // even those that start with a dash.
            for (++i; i < args.size(); ++i) {
                o.files.push_back(args[i]);
                r.fileArguments.push_back(i);
            }
            break;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            // The first "=" splits name from value, so the value may hold more of them:
            // --title=a=b gives the title "a=b".
            const std::size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            // An exact name wins; otherwise an unambiguous beginning of one
            // (--colo names both long forms of one option).
            const OptionSpec* match = nullptr;
            const char* matchName = nullptr;
            // Counts options, not names, that begin with what was typed. --l begins line-number,
            // list and longest, so it is ambiguous, while --lis leaves only list.
            int matches = 0;
            bool exact = false;
            for (const OptionSpec& option : kOptions) {
                bool begins = false;
                for (const char* longName : option.names) {
                    if (longName == nullptr) break;
                    const std::string_view full = longName;
                    if (full == name) {
                        // Tested before the prefix rule, so that a second name such as "colour"
                        // can still match exactly after the first was passed over. Once one name
                        // of an option begins with the text, its other name is skipped, and
                        // messages for --colo show --color.
                        exact = true;
                    } else if (begins || name.empty() || full.substr(0, name.size()) != name) {
                        continue;
                    }
                    begins = true;
                    // The first beginning found is kept, but an exact name replaces it.
                    if (match == nullptr || exact) {
                        match = &option;
                        matchName = longName;
                    }
                    if (exact) break;
                }
                if (exact) {
                    // Drops the beginnings counted so far, so an exact name can't be called
                    // ambiguous.
                    matches = 1;
                    break;
                }
                if (begins) ++matches;
            }
            if (matches == 0) {
                r.error = "unknown option: --" + name;
                return r;
            }
            if (matches > 1) {
                r.error = "ambiguous option: --" + name;
                return r;
            }
            // Messages show the full name even when a shortened one was typed.
            const std::string shown = std::string("--") + matchName;
            std::optional<std::string> value;
            if (eq != std::string::npos) {
                // Refuses even an empty value, as in --json=.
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
                // The next argument is taken whatever it looks like: --words --json reads a file
                // called "--json". An Optional option never gets here, so in "--color always" the
                // second word is a file.
                value = args[++i];
            }
            r.error = Apply(o, match->id, shown, value);
            if (!r.error.empty()) return r;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            // Letters can be joined, as in -nc. The first one that takes a value ends the group:
            // -neGBK sets line numbers, then the encoding GBK.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const OptionSpec* match = nullptr;
                for (const OptionSpec& option : kOptions) {
                    // The test for 0 keeps rows without a letter from matching.
                    if (option.letter != 0 && option.letter == arg[k]) match = &option;
                }
                if (match == nullptr) {
                    r.error = std::string("unknown option: -") + arg[k];
                    return r;
                }
                std::optional<std::string> value;
                // An Optional row with a letter would be treated as Required here; in the table,
                // only rows without a letter are Optional.
                if (match->value != Value::None) {
                    if (k + 1 < arg.size()) {
                        // The rest of the argument is the value as it stands, with no "=" removed:
                        // -e=GBK gives "=GBK".
                        value = arg.substr(k + 1);
                    } else if (i + 1 < args.size()) {
                        value = args[++i];
                    } else {
                        r.error = std::string("option needs a value: -") + arg[k];
                        return r;
                    }
                    // Ends the loop over the letters, as the value used up the rest. From here
                    // arg[k] no longer names the option, so the call below takes the letter from
                    // match.
                    k = arg.size();
                }
                r.error = Apply(o, match->id, std::string("-") + match->letter, value);
                if (!r.error.empty()) return r;
            }
            continue;
        }
        // A lone "-" and an empty argument also end up here, as both are too short for the tests
        // above.
        o.files.push_back(arg);
        r.fileArguments.push_back(i);
    }
    // Options are not checked against each other here, so --title without --report, for one, comes
    // back without an error.
    return r;
}

}  // namespace verbalint::cli
