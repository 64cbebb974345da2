// Everything a check is compiled from: the entries and where they come from,
// the phrases that make an occurrence harmless, how loosely words match, and
// the code page of the inputs.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace verbalint {

class Catalogue;

// How the encoding of each input is chosen.
enum class EncodingChoice {
    // Every input is decoded in codePage, its bytes as they stand.
    kGiven,
    // Each input is read as what it is: a byte-order mark decides (and is
    // not text); else bytes that are valid UTF-8 and not all ASCII are
    // UTF-8; else codePage, or GB18030 when codePage is UTF-8 and the bytes
    // are not valid UTF-8 but decode cleanly as GB18030. A page's declared
    // charset counts when no mark says otherwise.
    kDetect,
};

struct CheckSetup {
    // Entries "word=category", in list order: the built-in list first when it
    // is used, then each of the user's own lists in the order given.
    std::vector<std::string> entries;
    // Per entry, the name of the list it comes from (a file name, say); empty
    // for the built-in list. Either empty, meaning every entry is built in,
    // or as long as entries.
    std::vector<std::string> entryLists;
    // Phrases inside which an occurrence of an entry's word does not count.
    std::vector<std::string> allowed;
    // Also match words as they are written to dodge a plain search: folded
    // forms (width, case, traditional characters) and characters that carry
    // no text between a word's characters.
    bool variants = false;
    // The code page inputs are decoded in; empty means SystemCodePage().
    std::string codePage;
    // Whether codePage is used for every input, or only where an input does
    // not show what it is.
    EncodingChoice encoding = EncodingChoice::kGiven;
    // Leave out a line's result for an entry when every occurrence of its
    // word lies inside an occurrence of a longer word of another entry in
    // that line (第一 inside 全网销量第一).
    bool longest = false;
    // Also read the text of the pictures of documents and pages, for a
    // caller that makes its CheckOptions from the setup (CheckOptions::readers
    // then names kDocumentPictures). The compiled check does not depend on it.
    bool documentPictures = false;
    // The rows of the entries, one per entry in the same order, with what
    // their lists say of them (ListSetup makes it). When it is missing, or
    // does not match entries, the check makes it from entries.
    std::shared_ptr<const Catalogue> catalogue = nullptr;
};

}  // namespace verbalint
