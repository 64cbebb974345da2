// The built-in list's entries as text, made from its rows (BuiltInList.cpp),
// and the helpers that take an entry and a text apart.
#include "WordList.h"

#include "BuiltInList.h"

namespace verbalint {

const std::vector<std::string>& BuiltInEntries()
{
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> list;
        list.reserve(kBuiltInEntryCount);
        for (const builtin::Run& run : builtin::Runs()) {
            for (const builtin::EntryRow& row : run.rows) {
                list.push_back(std::string(row.word) + "=" + std::string(run.category));
            }
        }
        return list;
    }();
    return entries;
}

std::string BuiltInListText()
{
    std::string text;
    for (const std::string& entry : BuiltInEntries()) {
        text += entry;
        text += '\n';
    }
    return text;
}

}  // namespace verbalint
