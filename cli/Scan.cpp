#include "Scan.h"

#include "ByteSource.h"
#include "Checker.h"
#include "CheckFile.h"
#include "CodePage.h"
#include "Console.h"
#include "Format.h"
#include "Knowledge.h"
#include "Options.h"
#include "OrderedOutput.h"
#include "Printers.h"
#include "Report.h"
#include "ReportFile.h"
#include "Schedule.h"
#include "Supplement.h"
#include "UserLists.h"
#include "Version.h"
#include "Walk.h"
#include "WordList.h"
#include "platform/FileSafety.h"
#include "SettingsFiles.h"
#include "UserSettings.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace verbalint::cli {
namespace {

constexpr char kProgram[] = "verbalint-scan";
constexpr char kVersion[] = VERBALINT_VERSION;
// Serves both as the path shown for standard input and as the name the engine is given. JSON
// output does not show it: that printer looks at PrintedFile::standardInput and writes "-".
constexpr char kStandardInputName[] = "(standard input)";

// The help, which states from the engine how large a file is when its check
// takes two threads.
std::string Usage()
{
    return std::string(
    "Usage: verbalint-scan [OPTION]... FILE|FOLDER...\n"
    "       verbalint-scan --list\n"
    "Check text files, Word and Excel documents, CSV tables and web pages for\n"
    "words that Chinese advertising rules forbid or restrict.\n"
    "\n"
    "Every line that holds a listed word is printed once per word, as\n"
    "  【word=category】  line\n"
    "in UTF-8, in file order and then in list order. With more than one FILE,\n"
    "or a FOLDER, each result starts with the file's name and a colon. FILE -\n"
    "is standard input, read once however often it is named. A FILE that is a\n"
    "pipe (a FIFO, <(...), /dev/stdin) is read too, and /dev/null as an empty\n"
    "file; other devices are refused.\n"
    "A FOLDER is checked recursively: every file under it, each folder's\n"
    "entries in the byte order of their names; symbolic links inside it are not\n"
    "followed, and FIFOs and devices inside it are reported, never opened.\n"
    "File names are decoded from the locale's code set (GBK under zh_CN.GBK)\n"
    "and written in UTF-8 like the rest of a result. A line ends at LF, CR or\n"
    "CR LF. Bytes that are not valid in the code page are shown as U+FFFD.\n"
    "With -e, a UTF-8 byte-order mark at the start of a file is skipped only\n"
    "when the code page is UTF-8; without it a mark always names the encoding\n"
    "and is not text. Several files are checked at once, one per processor;\n"
    "a file of ") + std::to_string(kTwoThreadPieceMin >> 10) + std::string(
    " KiB or more is checked on two (one in UTF-16), in its turn\n"
    "unless processors are to spare. The output is the same as if they were\n"
    "checked one by one, in the order given.\n"
    "\n"
    "A file name that holds a control character (a line break, a tab...) or\n"
    "starts with a double quote is written in double quotes with C escapes\n"
    "(\\n, \\t, \\\\, \\\", \\xHH), so that a result never names the wrong file.\n"
    "So is a document's location after -n (a CSV column's header, a sheet's\n"
    "name), where a name longer than 200 characters is cut with an ellipsis.\n"
    "\n") + OptionHelp() + std::string(
    "\n"
    "With --json each result is one JSON object on a line of its own:\n"
    "  {\"type\":\"result\",\"path\":...,\"line_number\":...,\"line_offset\":...,\n"
    "   \"columns\":[...],\"entry_index\":...,\"entry\":...,\"word\":...,\n"
    "   \"category\":...,\"severity\":...,\"basis\":...,\"penalty\":...,\n"
    "   \"suggestion\":...,\"hint\":...,\"line\":...}\n"
    "line_offset is the byte offset of the line in the file, columns the places\n"
    "of the word in the line counted in characters from 1, entry_index the\n"
    "entry's place in the list from 0, and line the decoded line. severity is\n"
    "critical, high or medium; basis and penalty name the articles; hint is\n"
    "null, or {\"rule\":...,\"reason\":...} when the use looks allowed (a hint\n"
    "never changes or removes a result). With --variants, \"matched\" follows\n"
    "columns: each occurrence as written in the line, then \"variant\", true\n"
    "when the result was found only through folding or skipping. path is \"-\"\n"
    "for standard input. A file name that is not valid UTF-8 has U+FFFD in\n"
    "path, and path_bytes holds the name's exact bytes as an array of numbers.\n"
    "The entries of --words lists go on from the built-in list's entry_index,\n"
    "and their results have a \"list\" field after category: the FILE given.\n"
    "A file with bytes that did not decode gets, after its results,\n"
    "  {\"type\":\"file\",\"path\":...,\"encoding\":...,\"undecodable_bytes\":...}\n"
    "Last comes one object:\n"
    "  {\"type\":\"summary\",\"files_checked\":...,\"files_with_results\":...,\n"
    "   \"results\":...,\"hinted\":...,\"hidden_hinted\":...,\n"
    "   \"results_per_category\":{...},\"results_per_severity\":{\"critical\":...,\n"
    "   \"high\":...,\"medium\":...},\"errors\":...}\n"
    "With --fail-on it has \"fail_on\" and \"results_failing\" after\n"
    "results_per_severity: the severity given and the results that count for\n"
    "the exit status.\n"
    "With --allow it has \"allowed\":{...} before errors: each allowed phrase\n"
    "and the occurrences of words inside it that did not count.\n"
    "--json cannot be combined with --count or --files-with-matches, nor\n"
    "--explain or --report with any of the three. --list --json prints one\n"
    "{\"type\":\"category\",...} object per category (severity, basis, penalty,\n"
    "rule), then one {\"type\":\"entry\",...} object per entry (also suggestion\n"
    "and allowed_when).\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found (with --fail-on: something\n"
    "that grave and without a hint), 2 a file could not be read, standard\n"
    "output failed, or the options are wrong; a wrong option is told in one\n"
    "line on standard error, with a pointer to --help.\n");
}

// Bytes of path that did not decode, as a warning line on standard error.
std::string UndecodableWarning(Console& console, const std::string& path, const DecodeReport& report)
{
    const std::string what = OwnMessageText(OwnMessage::UndecodableBytes, UserLanguage(),
                                            {std::to_string(report.undecodableBytes), report.encoding});
    return std::string(kProgram) + ": warning: " + ShownName(path) + ": " + console.FromUtf8(what) + "\n";
}

// What is wrong, in one line, and where the help is: the help itself would
// bury the reason.
int UsageError(Console& console, const std::string& message)
{
    console.WriteError(std::string(kProgram) + ": " + message + "\nTry '" + kProgram +
                       " --help' for more information.\n");
    return kExitTrouble;
}

// Checks files with a Checker and a writer of its own, and counts what it
// finds.
class CheckWorker final : public Worker {
public:
    CheckWorker(const Checker& checker, const Settings& settings, OrderedOutput& output, Console& console)
        : checker_(checker.Clone())
        , writer_(MakeWriter(settings, *checker.catalogue()))
        , settings_(settings)
        , output_(output)
        , console_(console)
    {
    }

    void OpenNow(Job& job)
    {
        job.opened = true;
        job.fd = OpenInput(
            job.input, job.openError, [this](const std::error_code& ec) { return console_.ErrorText(ec); },
            &job.regularSize);
    }

    void Open(Job& job) override
    {
        if (job.input.kind != Input::Kind::File || job.input.sizeKnown) return;
        OpenNow(job);
        if (job.regularSize >= 0) job.input.size = static_cast<std::uintmax_t>(job.regularSize);
        job.input.sizeKnown = true;
    }

    void Check(Job& job) override
    {
        FileOutput out(output_, *job.slot);
        if (job.input.kind == Input::Kind::Failed) {
            ++totals_.errors;
            out.Finish(std::string(kProgram) + ": " + ShownName(job.input.path) + ": " + job.input.reason + "\n");
            return;
        }
        const bool standardInput = job.input.kind == Input::Kind::StandardInput;
        PrintedFile file{standardInput ? kStandardInputName : job.input.path, standardInput, {}, {}};
        // Text output is UTF-8 throughout: the name too, decoded from the
        // locale's code set (messages keep the locale's code set).
        file.decoded = console_.NameToUtf8(file.path);
        writer_->BeginInput(out, file);

        std::uint64_t results = 0;
        // Hints are worked out only for the results that are reported, and
        // only where the output shows them or they decide what is shown.
        const bool wantHints = NeedsHints(settings_);
        const auto sink = [&](const ScanResult& result) {
            if (out.cancelled()) return SinkAction::Stop;
            std::optional<Hint> hint;
            if (wantHints) {
                hint = hints_.Find(result);
                if (hint && settings_.hideHinted) {
                    ++totals_.hiddenHinted;
                    return SinkAction::Continue;
                }
                if (hint) ++totals_.hinted;
            }
            ++results;
            const bool fails = !settings_.failOn || (!hint && SeverityOf(result) <= *settings_.failOn);
            if (settings_.failOn && fails) ++totals_.failing;
            // Quiet: one result that decides the status is all a file needs.
            if (settings_.mode == Mode::Quiet && fails) return SinkAction::Stop;
            const SinkAction action = writer_->Finding(out, result, hint);
            // -l needs one result, but under --fail-on one that does not
            // count leaves a later one to decide the status.
            if (settings_.mode == Mode::FilesWithMatches && !fails) return SinkAction::Continue;
            return action;
        };
        CheckOptions options;
        DecodeReport decoded;
        options.decodeReport = &decoded;
        ImageCounts images;
        options.images = &images;
        options.readers = settings_.readers;
        options.cancel = &output_.cancelFlag();
        options.allowedCounts = settings_.allowedCounts;
        options.lineHeads = TakesLineHeads(settings_);
        if (settings_.mode == Mode::Report) options.units = &totals_.units;
        // Only -n, JSON and the report show line numbers.
        options.lineNumbers =
            settings_.lineNumbers || settings_.mode == Mode::Json || settings_.mode == Mode::Report;
        bool checked = false;
        std::string message;
        try {
            if (standardInput) {
                const std::unique_ptr<ByteSource> source = StandardInputSource();
                verbalint::CheckStream(checker_, *source, kStandardInputName, sink, options);
            } else {
                CheckFile(job, sink, options);
            }
            checked = true;
        } catch (const ScanError& e) {
            checked = e.kind() == ScanError::Kind::Read;
            message = std::string(kProgram) + ": " + ShownName(file.path) + ": " + console_.FromUtf8(e.reason()) + "\n";
        } catch (const std::exception& e) {
            // Out of memory on a huge line, say: this file fails, the rest go on.
            message = std::string(kProgram) + ": " + ShownName(file.path) + ": " + e.what() + "\n";
        }
        // Bytes that did not decode are said, so that what could not be
        // read never passes as clean.
        std::string warning;
        if (decoded.undecodableBytes > 0) {
            file.decode = decoded;
            warning = UndecodableWarning(console_, file.path, decoded);
        }
        // A picture with no text found in it is said, never passed as clean.
        for (const std::string& picture : images.withoutText) {
            warning += std::string(kProgram) + ": " + ShownName(file.path) + ": no text found in the picture" +
                       (picture.empty() ? std::string() : " " + ShownName(console_.FromUtf8(picture))) + "\n";
        }
        if (images.notFetched > 0) {
            warning += std::string(kProgram) + ": warning: " + ShownName(file.path) + ": " +
                       std::to_string(images.notFetched) +
                       (images.notFetched == 1 ? " picture is" : " pictures are") +
                       " named by a URL or from a root, and not read (only a page's local pictures are)\n";
        }
        totals_.images += images.images;
        totals_.imagesWithoutText += images.withoutText.size();
        writer_->EndInput(out, file, checked, results);
        if (checked) ++totals_.filesChecked;
        if (results > 0) ++totals_.filesWithResults;
        totals_.results += results;
        if (!message.empty()) ++totals_.errors;
        out.Finish(warning + message);
    }

    // Adds what this worker counted to totals.
    void AddTo(Totals& totals) const
    {
        totals.filesChecked += totals_.filesChecked;
        totals.filesWithResults += totals_.filesWithResults;
        totals.results += totals_.results;
        totals.hinted += totals_.hinted;
        totals.hiddenHinted += totals_.hiddenHinted;
        totals.errors += totals_.errors;
        totals.failing += totals_.failing;
        totals.units += totals_.units;
        totals.images += totals_.images;
        totals.imagesWithoutText += totals_.imagesWithoutText;
        writer_->AddTo(totals);
    }

private:
    // Checks a file by its path, or through a descriptor where the engine
    // would not open it by its path (see OpenInput).
    void CheckFile(Job& job, const RecordSink& sink, const CheckOptions& options)
    {
        const Input& input = job.input;
        if (!job.opened) OpenNow(job);
        const int fd = job.fd;
        const std::string& error = job.openError;
        const std::int64_t regularSize = job.regularSize;
        job.fd = -1;
        if (fd < 0 && error.empty()) {
            verbalint::CheckFile(checker_, input.path, sink, options);
            return;
        }
        if (fd < 0) throw ScanError(ScanError::Kind::Open, input.path, error);
        struct Closer {
            int fd;
            ~Closer() { CloseInput(fd); }
        } closer{fd};
        // A regular file's size is known from OpenInput's own check.
        const std::unique_ptr<ByteSource> source = regularSize >= 0
                                                       ? RegularFileByteSource(fd, static_cast<std::uint64_t>(regularSize))
                                                       : DescriptorByteSource(fd);
        verbalint::CheckFile(checker_, *source, input.path, sink, options);
    }

    // An entry's severity, looked up once per entry.
    Severity SeverityOf(const ScanResult& result)
    {
        if (result.entryIndex >= severities_.size()) severities_.resize(result.entryIndex + 1);
        std::optional<Severity>& known = severities_[result.entryIndex];
        if (!known) known = AdviceOf(result).severity;
        return *known;
    }

    Checker checker_;
    HintFinder hints_;
    std::vector<std::optional<Severity>> severities_;  // by entry index
    std::unique_ptr<report::Writer> writer_;
    const Settings& settings_;
    OrderedOutput& output_;
    Console& console_;
    // Touched only by the thread that runs this worker until AddTo reads it, hence plain numbers.
    Totals totals_;
};

// Checks the inputs of walk on workers threads and writes their output in
// their order, exactly as one thread checking them one by one would, between
// the run's beginning and its end; allowed adds the allowed phrases' counts
// to the totals before the end is written.
Totals CheckAll(const Checker& checker, InputWalk& walk, const Settings& settings, unsigned workers,
                Console& console, Output& out, const std::function<void(Totals&)>& allowed)
{
    // The run's beginning and end are written by a writer of their own.
    const std::unique_ptr<report::Writer> run = MakeWriter(settings, *checker.catalogue());
    std::string edge;
    run->BeginRun(edge);
    out.Take(edge);
    OrderedOutput output(out, console);
    Schedule schedule(walk, output, [&checker](const Input& input) { return checker.UsesHelperThread(input.size); });
    std::vector<std::unique_ptr<CheckWorker>> owned;
    std::vector<Worker*> threads;
    for (unsigned i = 0; i < workers; ++i) {
        owned.push_back(std::make_unique<CheckWorker>(checker, settings, output, console));
        threads.push_back(owned.back().get());
    }
    schedule.Run(threads);
    Totals totals;
    for (const auto& worker : owned) worker->AddTo(totals);
    totals.failOn = settings.failOn;
    if (allowed) allowed(totals);
    if (!out.failed()) {
        run->EndRun(edge, totals);
        out.Take(edge);
    }
    return totals;
}

// For a standard output that could not be written. Its status replaces the one for found or not
// found, since the reader did not get the whole result.
int WriteFailure(Console& console, const Output& out)
{
    console.WriteError(std::string(kProgram) + ": standard output: " + out.error() + "\n");
    return kExitTrouble;
}

// The text of a usage error for a platform of --platform without a list,
// or "".
std::string UnknownPlatform(const Options& o)
{
    for (const std::string& id : o.platforms) {
        if (FindPlatformList(id) == nullptr) {
            std::string known;
            for (const PlatformList& p : PlatformLists()) known += (known.empty() ? "" : ", ") + std::string(p.id);
            return "no list for the platform '" + id + "' (there is one for: " + known +
                   "; the rules of taobao, douyin, jd and pdd could not be read from a published text)";
        }
    }
    return {};
}

// The lists a check uses and the window's switches, as a report names them.
struct ListsUsed {
    std::vector<std::string> described;  // each list with its size, for the report
    bool savedVariants = false;          // the window's variant switch, with --settings
    bool savedLongest = false;           // and its longest-only switch
    std::string savedEncoding;           // and its 文件编码 (auto, system or a code page); else empty
    bool anyAllowed = false;             // phrases from any list
    std::string savedFolder;             // with --settings
};

constexpr char kEntries[] = " \xE6\x9D\xA1\xEF\xBC\x89";  // " 条）"

// Reads the window's saved settings (--settings), adds the supplement and
// platform lists that they or the options ask for, then the lists of
// --words and --allow, into lists, made with nothing added yet. Writes every
// error and warning to standard error; returns false after an error. A bad
// line of a saved list is a warning, as the window shows it and checks
// without it.
bool ReadLists(const Options& o, ListSetup& lists, Console& console, ListsUsed& used)
{
    std::optional<window::SettingsPage> page;
    std::string folder;
    if (o.settings) {
        folder = window::SettingsFolder();
        if (folder.empty()) {
            console.WriteError(std::string(kProgram) +
                               ": --settings: no settings folder is known (HOME and XDG_CONFIG_HOME are unset)\n");
            return false;
        }
        page.emplace(folder);
        if (const std::string problem = page->Load(); !problem.empty()) {
            console.WriteError(std::string(kProgram) + ": --settings: " + console.FromUtf8(problem) + "\n");
            return false;
        }
    }
    // The supplement and platform lists come right after the built-in list,
    // before the shop's own; an option adds to what was saved.
    window::UserSettings switched;
    if (page) switched = page->settings();
    switched.supplement = switched.supplement || o.supplement;
    for (const std::string& id : o.platforms) switched.platforms.push_back(id);
    const std::size_t builtIn = lists.entryCount();
    window::AddSwitchedLists(switched, lists);

    std::vector<std::string> savedLists;
    const std::string wordsLabel = "\xE8\x87\xAA\xE5\xAE\x9A\xE8\xAF\x8D ";          // 自定词
    const std::string allowedLabel = "\xE5\x85\x81\xE8\xAE\xB8\xE7\x9F\xAD\xE8\xAF\xAD ";  // 允许短语
    // Adds a list by add, noting its name and how many entries or phrases it brought.
    const auto counted = [&](const std::string& label, const std::string& name, auto&& add) {
        const std::size_t entriesBefore = lists.entryCount();
        const std::size_t allowedBefore = lists.allowedCount();
        add();
        const bool words = &label == &wordsLabel;
        const std::size_t n = words ? lists.entryCount() - entriesBefore : lists.allowedCount() - allowedBefore;
        if (!words) used.anyAllowed = used.anyAllowed || lists.allowedCount() != 0;
        used.described.push_back(label + console.NameToUtf8(name) + "\xEF\xBC\x88" + std::to_string(n) + kEntries);  // （
    };
    if (!o.noBuiltIn) {
        used.described.push_back("\xE5\x86\x85\xE7\xBD\xAE\xE8\xAF\x8D\xE8\xA1\xA8\xEF\xBC\x88" +  // 内置词表（
                                 std::to_string(builtIn) + kEntries);
    }
    if (switched.supplement) {
        used.described.push_back("\xE8\xA1\xA5\xE5\x85\x85\xE8\xAF\x8D\xE8\xA1\xA8\xEF\xBC\x88" +  // 补充词表（
                                 std::to_string(SupplementEntries().size()) + kEntries);
    }
    for (const PlatformList& platform : PlatformLists()) {
        if (std::find(switched.platforms.begin(), switched.platforms.end(), platform.id) == switched.platforms.end()) {
            continue;
        }
        used.described.push_back(std::string(platform.name) + "\xE8\xAF\x8D\xE8\xA1\xA8\xEF\xBC\x88" +  // 词表（
                                 std::to_string(platform.entries.size()) + kEntries);
    }
    if (page) {
        used.savedFolder = folder;
        used.savedVariants = page->settings().variants;
        used.savedLongest = page->settings().longest;
        used.savedEncoding = page->settings().encoding;
        const std::string words = window::SettingsPath(folder, window::kWordsFile);
        const std::string allowed = window::SettingsPath(folder, window::kAllowedFile);
        savedLists = {words, allowed};
        counted(wordsLabel, words, [&] { lists.AddWords(page->settings().words, words); });
        counted(allowedLabel, allowed, [&] { lists.AddAllowed(page->settings().allowed, allowed); });
    }
    // A list's encoding is told from its bytes unless one is given.
    const std::string codePage = o.encoding ? *o.encoding : std::string();
    const auto read = [&](const std::vector<std::string>& paths, bool words) {
        for (const std::string& path : paths) {
            try {
                DecodeReport report;
                const std::string text = ReadListFile(path, codePage, &report);
                if (report.undecodableBytes > 0) console.WriteError(UndecodableWarning(console, path, report));
                if (words) {
                    counted(wordsLabel, path, [&] { lists.AddWords(text, path); });
                } else {
                    counted(allowedLabel, path, [&] { lists.AddAllowed(text, path); });
                }
            } catch (const ScanError& e) {
                console.WriteError(std::string(kProgram) + ": " + ShownName(path) + ": " + console.FromUtf8(e.reason()) +
                                   "\n");
                return false;
            }
        }
        return true;
    };
    if (!read(o.wordLists, true) || !read(o.allowLists, false)) return false;
    const auto write = [&](const ListProblem& problem, const char* kind) {
        console.WriteError(std::string(kProgram) + ": " + kind + ShownName(problem.list) + ":" +
                           std::to_string(problem.line) + ": " + console.FromUtf8(problem.What(UserLanguage())) +
                           "\n");
    };
    const auto saved = [&](const ListProblem& problem) {
        return std::find(savedLists.begin(), savedLists.end(), problem.list) != savedLists.end();
    };
    for (const ListProblem& warning : lists.warnings()) write(warning, "warning: ");
    bool ok = true;
    for (const ListProblem& error : lists.errors()) {
        write(error, saved(error) ? "warning: " : "");
        ok = ok && saved(error);
    }
    if (ok && lists.entryCount() == 0) {
        console.WriteError(std::string(kProgram) + ": --no-builtin leaves no words to check\n");
        return false;
    }
    return ok;
}

// Why a report may not be written at path, or "": it would take the place of
// an input, or lie inside a folder that is checked, where the walk would
// meet it half-written. Files are told by their identity, not their names,
// so that no spelling, link or second name gets past.
std::string ReportClash(const std::string& path, const std::vector<std::string>& files)
{
    const std::optional<FileIdentity> report = IdentityOf(path);
    const std::vector<FileIdentity> holders = FoldersHolding(path);
    for (const std::string& file : files) {
        const std::optional<FileIdentity> input = file == "-" ? IdentityOfStandardInput() : IdentityOf(file);
        if (!input) continue;
        const std::string shown = file == "-" ? std::string(kStandardInputName) : ShownName(file);
        if (report && *report == *input) return "the report would overwrite its input " + shown;
        if (IsFolderArgument(file) && std::find(holders.begin(), holders.end(), *input) != holders.end()) {
            return "the report would lie inside the checked folder " + shown;
        }
    }
    return {};
}

// 2 after trouble; else 1 when something was found that counts: any result,
// or under --fail-on one grave enough and without a hint.
int ExitStatus(const Totals& totals, const Options& o)
{
    if (totals.errors > 0) return kExitTrouble;
    return (o.failOn ? totals.failing : totals.results) > 0 ? kExitFound : kExitNothingFound;
}

// When a report is made: now, or SOURCE_DATE_EPOCH where that is set, so
// that a report can be made again byte for byte.
std::int64_t ReportTime()
{
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        const long long t = std::strtoll(epoch, &end, 10);
        if (end != nullptr && *end == '\0' && t >= 0) return t;
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

// What a report says of itself.
report::Metadata MakeMetadata(const Options& o, const std::string& codePage, bool codePageNamed, bool detected,
                              const CheckSetup& setup, const ListsUsed& used, Console& console)
{
    // Arguments and names are in the locale's code set; a report is UTF-8.
    report::Metadata m;
    if (o.title) m.title = console.NameToUtf8(*o.title);
    m.made = report::LocalTimeText(ReportTime());
    m.version = std::string(kProgram) + " " + kVersion;
    const std::string on = "\xE5\xBC\x80", off = "\xE5\x85\xB3";  // 开 关
    // 编码: 自动（各文件按其字节判断，否则按 X） when told, else the code page,
    // （系统） when it is the system's.
    const std::string encoding =
        detected ? "\xE8\x87\xAA\xE5\x8A\xA8\xEF\xBC\x88\xE5\x90\x84\xE6\x96\x87\xE4\xBB\xB6\xE6\x8C\x89\xE5\x85\xB6"
                   "\xE5\xAD\x97\xE8\x8A\x82\xE5\x88\xA4\xE6\x96\xAD\xEF\xBC\x8C\xE5\x90\xA6\xE5\x88\x99\xE6\x8C\x89 " +
                       codePage + "\xEF\xBC\x89"
        : codePageNamed ? codePage
                        : codePage + "\xEF\xBC\x88\xE7\xB3\xBB\xE7\xBB\x9F\xEF\xBC\x89";
    m.settings.emplace_back("\xE7\xBC\x96\xE7\xA0\x81", encoding);                                      // 编码
    m.settings.emplace_back("\xE5\x8F\x98\xE4\xBD\x93\xE5\x8C\xB9\xE9\x85\x8D", setup.variants ? on : off);  // 变体匹配
    if (setup.longest) {
        m.settings.emplace_back("\xE9\x87\x8D\xE5\x8F\xA0\xE7\x9A\x84\xE8\xAF\x8D\xE5\x8F\xAA\xE6\x8A\xA5\xE6\x9C\x80"
                                "\xE9\x95\xBF\xE7\x9A\x84",  // 重叠的词只报最长的
                                on);
    }
    if (o.hideHinted) m.settings.emplace_back("\xE9\x9A\x90\xE8\x97\x8F\xE6\x9C\x89\xE6\x8F\x90\xE7\xA4\xBA\xE7\x9A\x84\xE7\xBB\x93\xE6\x9E\x9C", "");  // 隐藏有提示的结果
    if (!o.includes.empty()) {
        std::string globs;
        for (const std::string& glob : o.includes) globs += (globs.empty() ? "" : " ") + glob;
        m.settings.emplace_back("\xE5\x8F\xAA\xE6\xA3\x80\xE6\x9F\xA5", globs);  // 只检查
    }
    if (!used.savedFolder.empty()) {
        m.settings.emplace_back("\xE7\xAA\x97\xE5\x8F\xA3\xE8\xAE\xBE\xE7\xBD\xAE", console.NameToUtf8(used.savedFolder));  // 窗口设置
    }
    m.lists = used.described;
    return m;
}

// Set but empty counts as not set. Any other value asks for no colour, even "0", because only the
// first character is looked at.
bool NoColourRequested()
{
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

}  // namespace

int RunScan(const std::vector<std::string>& args, Console& console)
{
    const ParseResult parsed = ParseOptions(args);
    if (!parsed.error.empty()) return UsageError(console, parsed.error);
    const Options& o = parsed.options;

    Output out(console);
    if (o.help || o.version) {
        out.Append(o.help ? Usage() : std::string(kVersion) + "\n");
        return out.Flush() ? kExitNothingFound : WriteFailure(console, out);
    }
    if (o.list) {
        if (!o.files.empty()) return UsageError(console, "--list takes no FILE");
        if (!o.supplement && o.platforms.empty() && o.wordLists.empty() && !o.noBuiltIn) {
            if (o.json) {
                out.Append(MakeJsonList());
            } else {
                for (const std::string& entry : BuiltInEntries()) {
                    out.Append(entry);
                    out.Append("\n");
                }
            }
            return out.Flush() ? kExitNothingFound : WriteFailure(console, out);
        }
        // The entries a check with these lists would use, in its order.
        if (o.noBuiltIn && o.wordLists.empty() && !o.settings && !o.supplement && o.platforms.empty()) {
            return UsageError(console, "--no-builtin leaves no words: give --words FILE");
        }
        if (const std::string unknown = UnknownPlatform(o); !unknown.empty()) return UsageError(console, unknown);
        ListSetup lists(!o.noBuiltIn);
        ListsUsed used;
        if (!ReadLists(o, lists, console, used)) return kExitTrouble;
        const CheckSetup listed = lists.Setup();
        out.Append(o.json ? MakeJsonList(*listed.catalogue) : MakeListLines(*listed.catalogue));
        return out.Flush() ? kExitNothingFound : WriteFailure(console, out);
    }
    if (o.files.empty()) return UsageError(console, "no FILE given");
    if (o.json && (o.count || o.filesWithMatches)) {
        return UsageError(console, "--json cannot be combined with --count or --files-with-matches");
    }
    if (o.explain && (o.json || o.count || o.filesWithMatches)) {
        return UsageError(console, "--explain cannot be combined with --json, --count or --files-with-matches");
    }
    const report::ReportFormat* reportFormat = nullptr;
    if (o.report) {
        reportFormat = report::ReportFormatFor(*o.report);
        if (reportFormat == nullptr) {
            return UsageError(console, "--report FILE must end in " + report::ReportExtensionsText());
        }
        if (o.json || o.count || o.filesWithMatches || o.explain) {
            return UsageError(console,
                              "--report cannot be combined with --json, --count, --files-with-matches or --explain");
        }
    }

    const std::string givenCodePage = o.encoding ? *o.encoding : SystemCodePage();
    if (!IsKnownCodePage(givenCodePage)) return UsageError(console, "unknown encoding: " + givenCodePage);
    if (o.noBuiltIn && o.wordLists.empty() && !o.settings && !o.supplement && o.platforms.empty()) {
        return UsageError(console, "--no-builtin leaves no words: give --words FILE");
    }
    if (o.title && !o.report) return UsageError(console, "--title needs --report");
    if (const std::string unknown = UnknownPlatform(o); !unknown.empty()) return UsageError(console, unknown);
    ListSetup lists(!o.noBuiltIn);
    ListsUsed used;
    if (!ReadLists(o, lists, console, used)) return kExitTrouble;
    // Without --encoding, the window's saved 文件编码 counts: 自动 tells each
    // file by its bytes, 系统默认 and a code page's name decode every file so.
    std::string codePage = givenCodePage;
    bool encodingGiven = o.encoding.has_value();
    bool codePageNamed = encodingGiven;  // not the system's
    if (!encodingGiven && !used.savedEncoding.empty() && used.savedEncoding != window::kAutoEncoding) {
        encodingGiven = true;
        if (used.savedEncoding != window::kSystemEncoding) {
            codePage = used.savedEncoding;
            codePageNamed = true;
        }
        if (!IsKnownCodePage(codePage)) {
            console.WriteError(std::string(kProgram) + ": --settings: this system cannot decode " + codePage + "\n");
            return kExitTrouble;
        }
    }
    CheckSetup setup = lists.Setup(codePage);
    setup.longest = o.longest || used.savedLongest;
    std::vector<std::atomic<std::uint64_t>> allowedCounts(setup.allowed.size());

    Settings settings;
    settings.mode = ModeFor(o);
    settings.lineNumbers = o.lineNumbers;
    settings.explain = o.explain;
    settings.hideHinted = o.hideHinted;
    settings.failOn = o.failOn;
    settings.allowedCounts = &allowedCounts;
    settings.report = reportFormat;
    if (o.images) settings.readers.push_back(kDocumentPictures);
    settings.colours.on = !o.json && (o.colour == ColourWhen::Always ||
                                      (o.colour == ColourWhen::Auto && !NoColourRequested() &&
                                       console.OutputIsColourTerminal()));
    const bool oneFile = o.files.size() == 1 && !IsFolderArgument(o.files.front());
    settings.prefixed = !oneFile || o.withFileName;
    settings.nullAfterName = o.nullAfterName;

    // A report goes to its file, written as the results come; nothing goes
    // to standard output then.
    report::File reportFile;
    if (o.report) {
        if (const std::string clash = ReportClash(*o.report, o.files); !clash.empty()) {
            console.WriteError(std::string(kProgram) + ": " + ShownName(*o.report) + ": " + clash + "\n");
            return kExitTrouble;
        }
        if (const std::error_code ec = reportFile.Open(*o.report)) {
            console.WriteError(std::string(kProgram) + ": " + ShownName(*o.report) + ": " + console.ErrorText(ec) + "\n");
            return kExitTrouble;
        }
    }
    Output reportOut([&](std::string_view data, std::string& error) {
        const std::error_code ec = reportFile.Write(data);
        if (ec) error = console.ErrorText(ec);
        return !ec;
    });
    const auto reportFailure = [&](const std::string& error) {
        console.WriteError(std::string(kProgram) + ": " + ShownName(*o.report) + ": " + error + "\n");
        return kExitTrouble;
    };

    try {
        setup.variants = o.variants || used.savedVariants;
        setup.encoding = encodingGiven ? EncodingChoice::kGiven : EncodingChoice::kDetect;
        const Checker checker(std::move(setup));
        InputWalk walk(o.files, o.includes, [&console](const std::error_code& ec) { return console.ErrorText(ec); });
        const unsigned workers = oneFile ? 1 : ProcessorsAvailable();
        if (reportFormat) {
            settings.metadata = MakeMetadata(o, codePage, codePageNamed, !encodingGiven, setup, used, console);
            const Totals totals = CheckAll(checker, walk, settings, workers, console, reportOut, {});
            if (!reportOut.Flush()) return reportFailure(reportOut.error());
            if (const std::error_code ec = reportFile.Close()) return reportFailure(console.ErrorText(ec));
            if (totals.hiddenHinted > 0) {
                console.WriteError(std::string(kProgram) + ": " + std::to_string(totals.hiddenHinted) +
                                   " hinted results left out (--hide-hinted)\n");
            }
            return ExitStatus(totals, o);
        }
        const auto allowed = [&](Totals& totals) {
            totals.countImages = o.images;
            if (!used.anyAllowed && o.allowLists.empty()) return;
            const std::vector<std::string>& phrases = lists.Setup().allowed;
            totals.allowed.emplace();
            for (std::size_t p = 0; p < phrases.size(); ++p) totals.allowed->emplace_back(phrases[p], allowedCounts[p].load());
        };
        const Totals totals = CheckAll(checker, walk, settings, workers, console, out, allowed);
        if (!out.Flush()) return WriteFailure(console, out);
        if (settings.mode != Mode::Json && totals.hiddenHinted > 0) {
            console.WriteError(std::string(kProgram) + ": " + std::to_string(totals.hiddenHinted) +
                               " hinted results left out (--hide-hinted)\n");
        }
        return ExitStatus(totals, o);
    } catch (const ScanError& e) {
        out.Flush();
        console.WriteError(std::string(kProgram) + ": " + console.FromUtf8(e.what()) + "\n");
        return kExitTrouble;
    } catch (const std::exception& e) {
        out.Flush();
        console.WriteError(std::string(kProgram) + ": " + e.what() + "\n");
        return kExitTrouble;
    }
}

}  // namespace verbalint::cli
