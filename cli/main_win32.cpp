// verbalint-scan's entry point on Windows: arguments come as UTF-16 and go on
// as UTF-8, and wildcards in them are expanded here, since the Windows shell
// leaves that to each program.
#include "Console.h"
#include "Options.h"
#include "Scan.h"
#include "Walk.h"
#include "WinText.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using verbalint::win32::Narrow;

struct Argument {
    std::wstring text;
    bool unquotedWildcard = false;  // a * or ? outside quotes
};

// Splits the command line as the C run-time does (CommandLineToArgvW's
// rules), noting which arguments hold a wildcard outside quotes: a quoted
// "*.txt" is meant literally, as with the run-time's own expansion.
std::vector<Argument> SplitCommandLine(const wchar_t* line)
{
    std::vector<Argument> args;
    const wchar_t* p = line;
    // The program's name ends at the next blank, or at its closing quote.
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
    }
    for (;;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (*p == L'\0') break;
        Argument arg;
        bool quoted = false;
        while (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) {
            if (*p == L'\\') {
                std::size_t slashes = 0;
                while (*p == L'\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == L'"') {
                    arg.text.append(slashes / 2, L'\\');
                    if (slashes % 2 == 1) {
                        arg.text += L'"';
                        ++p;
                    }
                } else {
                    arg.text.append(slashes, L'\\');
                }
                continue;
            }
            if (*p == L'"') {
                if (quoted && p[1] == L'"') {
                    arg.text += L'"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            if (!quoted && (*p == L'*' || *p == L'?')) arg.unquotedWildcard = true;
            arg.text += *p++;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// The files and folders a pattern names, in the order a folder walk takes a
// folder's entries; the pattern itself when nothing matches, so that the scan
// reports it as missing. Wildcards work in the last part of a path, as
// FindFirstFileW has them.
std::vector<std::string> Expand(const std::wstring& pattern)
{
    const std::size_t cut = pattern.find_last_of(L"\\/:");
    const std::string folder = cut == std::wstring::npos ? std::string() : Narrow(pattern.substr(0, cut + 1));
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            names.push_back(Narrow(name));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (names.empty()) return {Narrow(pattern)};
    std::sort(names.begin(), names.end(), verbalint::cli::NameOrder);
    for (std::string& name : names) name.insert(0, folder);
    return names;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<Argument> split = SplitCommandLine(GetCommandLineW());
    // Should the two splits ever disagree, the system's wins, unexpanded.
    if (split.size() != static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)) {
        split.clear();
        for (int i = 1; i < argc; ++i) split.push_back({argv[i], false});
    }
    std::vector<std::string> given;
    for (const Argument& arg : split) given.push_back(Narrow(arg.text));
    // Only a FILE is expanded, never an option's value (--include *.txt), as
    // the parser that runs on the expanded arguments tells them apart.
    std::vector<bool> file(split.size(), false);
    for (const std::size_t i : verbalint::cli::ParseOptions(given).fileArguments) file[i] = true;
    std::vector<std::string> args;
    for (std::size_t i = 0; i < split.size(); ++i) {
        if (split[i].unquotedWildcard && file[i]) {
            for (std::string& path : Expand(split[i].text)) args.push_back(std::move(path));
        } else {
            args.push_back(std::move(given[i]));
        }
    }
    const auto console = verbalint::cli::MakeSystemConsole();
    return verbalint::cli::RunScan(args, *console);
}
