// The command line of verbalint-scan, taken apart.
#pragma once

#include "Knowledge.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace verbalint::cli {

enum class ColourWhen { Never, Always, Auto };

struct Options {
    bool help = false;
    bool version = false;
    bool list = false;
    std::optional<std::string> encoding;  // unset: the locale's code set
    bool lineNumbers = false;
    bool json = false;
    bool explain = false;     // advice lines under each result
    bool hideHinted = false;  // leave out results that carry a hint
    bool variants = false;    // also match words written as variants
    bool count = false;
    bool filesWithMatches = false;
    bool withFileName = false;  // the file's name before each result, even for one file
    bool nullAfterName = false;  // a NUL after the file's name, which is written as it is
    ColourWhen colour = ColourWhen::Never;
    std::vector<std::string> includes;  // globs for the files of a walk
    std::vector<std::string> wordLists;   // --words: the user's own entries
    std::vector<std::string> allowLists;  // --allow: allowed phrases
    bool noBuiltIn = false;               // leave the built-in list out
    bool supplement = false;              // --supplement: also the supplement list
    bool longest = false;                 // --longest: of overlapping words only the longest
    bool images = false;                  // --images: also the text in documents' pictures
    std::vector<std::string> platforms;   // --platform: platform lists by id
    std::optional<std::string> report;    // --report: the report's file
    std::optional<std::string> title;     // --title: the report's title
    bool settings = false;                // --settings: the window's saved settings
    bool quiet = false;                   // -q: the exit status only
    std::optional<Severity> failOn;       // --fail-on: the least severity that fails
    std::vector<std::string> files;     // FILE and FOLDER arguments, "-" for standard input
};

enum class OptionId {
    Encoding, List, Help, Version, LineNumber, Json, Colour, Count, FilesWithMatches, Include, Explain, HideHinted,
    Words, Allow, NoBuiltIn, WithFileName, Null, Report, Variants, Title, Settings, Quiet, FailOn,
    Supplement, Longest, Platform, Images
};

enum class OptionValue { None, Required, Optional };

// One option: how it is written and what --help says of it.
struct OptionSpec {
    OptionId id;
    char letter;                    // the short form, or 0 when there is none
    const char* names[2];           // the long forms, the second one or nullptr
    OptionValue value;
    const char* valueForm;          // how --help shows the value after each long form
    const char* description;        // its lines in --help, '\n' between them
};

// Every option, in the order --help gives them.
std::span<const OptionSpec> OptionTable();

// The options' part of --help: each option's forms, then its description
// from column 24, on the same line when the forms leave room.
std::string OptionHelp();

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is good
    // For each of options.files, its place in args; every other argument is
    // an option or an option's value.
    std::vector<std::size_t> fileArguments;
};

// Takes apart args (without the program's name) as GNU tools do: short
// options may be bundled (-nc) and take their value joined or as the next
// argument (-eGBK, -e GBK); long ones may be abbreviated while unambiguous
// and take their value after "=" or as the next argument; options may follow
// the files; "--" ends the options.
ParseResult ParseOptions(const std::vector<std::string>& args);

}  // namespace verbalint::cli
