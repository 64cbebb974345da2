// verbalint-scan's entry point on POSIX systems.
#include "Console.h"
#include "Scan.h"

#include <clocale>
#include <sys/resource.h>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Messages from the system follow the user's language; the code page of
    // the files is taken from the locale too, unless --encoding names one.
    std::setlocale(LC_ALL, "");
    // A walk holds one descriptor for each folder down to the one it reads:
    // allow as many as the system lets this process have.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto console = verbalint::cli::MakeSystemConsole();
    return verbalint::cli::RunScan(args, *console);
}
