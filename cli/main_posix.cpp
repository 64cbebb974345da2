// verbalint-scan's entry point on POSIX systems.
#include "Console.h"
#include "Scan.h"

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Messages from the system follow the user's language; the code page of
    // the files is taken from the locale too, unless --encoding names one.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto console = verbalint::cli::MakeSystemConsole();
    return verbalint::cli::RunScan(args, *console);
}
