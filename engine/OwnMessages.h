// The reasons the program words itself: a few that stand next to the
// system's own (a missing file, a denied access...) and so are given in the
// same language, and what is wrong with a line of a user's list. In English
// or Chinese, in UTF-8: the user's language is Chinese where the user's
// locale (on Windows, the user's interface language) is Chinese, English
// otherwise; the windows, whose every other text is Chinese, ask for
// Chinese.
#pragma once

#include <string>
#include <vector>

namespace verbalint {

enum class OwnMessage {
    NotRegularFile,   // a FIFO, device or socket where a file was expected
    IsADirectory,     // errno EISDIR, where the C run-time has only English
    InvalidArgument,  // errno EINVAL, likewise
    FileShrank,       // a file cut short while it was being checked

    // A line of a user's list. Details, where there are any, fill the
    // places {1}, {2}, {3} in order.
    ListLine,             // {1} the list, {2} the line, {3} what is wrong
    ListNoEquals,         // a words list's line without "="
    ListEmptyWord,        // nothing before the "="
    ListWordNotUtf8,      // the word before the "=" is not UTF-8
    ListCategoryNotUtf8,  // the category after it is not
    ListPhraseNotUtf8,    // an allowed phrase is not
    ListWordTooLong,      // {1} its characters, {2} the most allowed
    ListPhraseTooLong,    // likewise
    ListEntryRepeated,    // {1} the entry, {2} the list that has it already
    ListWordRepeated,     // {1} the word, {2} the list, {3} the entry there
    BuiltInList,          // the list named as {2} above for the built-in one
    ListUnknownRisk,      // {1} the risk a words list's line gives

    // An input read with bytes that did not decode: {1} their count, {2}
    // the encoding it was read in.
    UndecodableBytes,
};

enum class Language { English, Chinese };

// The user's language for the program's own reasons.
Language UserLanguage();

// The text of message in the user's language.
std::string OwnMessageText(OwnMessage message);
// The text of message in language, with its details in place.
std::string OwnMessageText(OwnMessage message, Language language, const std::vector<std::string>& details = {});

// The text for an errno value that has an OwnMessage; empty for the others.
std::string OwnErrnoText(int err);

}  // namespace verbalint
