#include "Scan.h"

#include "ByteSource.h"
#include "Checker.h"
#include "CodePage.h"
#include "Console.h"
#include "Format.h"
#include "Knowledge.h"
#include "Options.h"
#include "TextScan.h"
#include "UserLists.h"
#include "Walk.h"
#include "WordList.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace verbalint::cli {
namespace {

constexpr char kProgram[] = "verbalint-scan";
constexpr char kVersion[] = "1.0.20200101";
constexpr char kStandardInputName[] = "(standard input)";

const char kUsage[] =
    "Usage: verbalint-scan [OPTION]... FILE|FOLDER...\n"
    "       verbalint-scan --list\n"
    "Check text files for words that Chinese advertising rules forbid or restrict.\n"
    "\n"
    "Every line that holds a listed word is printed once per word, as\n"
    "  【word=category】  line\n"
    "in UTF-8, in file order and then in list order. With more than one FILE,\n"
    "or a FOLDER, each result starts with the file's name and a colon. FILE -\n"
    "is standard input, read once however often it is named. A FILE that is a\n"
    "pipe (a FIFO, <(...), /dev/stdin) is read too; other devices are refused.\n"
    "A FOLDER is checked recursively: every file under it, each folder's\n"
    "entries in the byte order of their names; symbolic links inside it are not\n"
    "followed, and FIFOs and devices inside it are reported, never opened. A line ends at LF, CR or CR LF. Bytes that are\n"
    "not valid in the code page are shown as U+FFFD. A UTF-8 byte-order mark at\n"
    "the start of a file is skipped when the code page is UTF-8. Several files\n"
    "are checked at once, one per processor; a file of 1 MiB or more is checked\n"
    "on two, in its turn unless processors are to spare. The output is the same\n"
    "as if they were checked one by one, in the order given.\n"
    "\n"
    "A file name that holds a control character (a line break, a tab...) or\n"
    "starts with a double quote is written in double quotes with C escapes\n"
    "(\\n, \\t, \\\\, \\\", \\xHH), so that a result never names the wrong file.\n"
    "\n"
    "  -e, --encoding NAME  code page of the files (any name iconv knows, such as\n"
    "                       GBK, GB18030, BIG5, UTF-8); the default is the code\n"
    "                       set of the current locale, or UTF-8 where that is ASCII\n"
    "      --include GLOB   check only the files of a FOLDER whose name matches\n"
    "                       GLOB (such as '*.txt'); may be given several times;\n"
    "                       files named as arguments are always checked\n"
    "  -n, --line-number    start each result with its line number and a colon\n"
    "  -c, --count          print only the number of results of each file\n"
    "  -l, --files-with-matches\n"
    "                       print only the names of files with results\n"
    "      --json           print JSON Lines instead (see below)\n"
    "      --explain        under each result, indented lines with the legal\n"
    "                       basis and penalty (\xE4\xBE\x9D\xE6\x8D\xAE), the severity (\xE9\xA3\x8E\xE9\x99\xA9), a suggested\n"
    "                       rewrite (\xE5\xBB\xBA\xE8\xAE\xAE) and, where the use looks allowed, a\n"
    "                       hint (\xE6\x8F\x90\xE7\xA4\xBA)\n"
    "      --hide-hinted    leave out results that carry a hint (such as the\n"
    "                       ordinal in \xE7\xAC\xAC\xE4\xB8\x80\xE6\xAC\xA1); how many goes to standard\n"
    "                       error, or into the JSON summary; they do not count\n"
    "                       for -c, -l or the exit status\n"
    "      --words FILE     also check the entries of FILE, one a line, each\n"
    "                       word=category as --list prints them (a new category\n"
    "                       is fine), after the built-in ones; a line starting\n"
    "                       with # is a comment; UTF-8 unless -e names the code\n"
    "                       page; may be given several times. A word is at most\n"
    "                       64 characters; a bad line is an error, a word already\n"
    "                       listed a warning\n"
    "      --no-builtin     leave the built-in list out (with --words)\n"
    "      --allow FILE     phrases, one a line, inside which a word does not\n"
    "                       count (such as \xE7\xAC\xAC\xE4\xB8\x80\xE6\xAC\xA1 for \xE7\xAC\xAC\xE4\xB8\x80); a line is reported\n"
    "                       only for the occurrences outside them; may be given\n"
    "                       several times\n"
    "      --color[=WHEN], --colour[=WHEN]\n"
    "                       mark the entry and the word in colour: never (the\n"
    "                       default), always, or auto (only on a terminal, and\n"
    "                       not when NO_COLOR is set); --color alone means auto\n"
    "      --list           print the built-in list of words, one entry a line;\n"
    "                       with --json, the whole advice table (see below)\n"
    "  -h, --help           print this help and exit\n"
    "  -V, --version        print the version and exit\n"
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
    "never changes or removes a result). path is \"-\"\n"
    "for standard input. A file name that is not valid UTF-8 has U+FFFD in\n"
    "path, and path_bytes holds the name's exact bytes as an array of numbers.\n"
    "The entries of --words lists go on from the built-in list's entry_index,\n"
    "and their results have a \"list\" field after category: the FILE given.\n"
    "Last comes one object:\n"
    "  {\"type\":\"summary\",\"files_checked\":...,\"files_with_results\":...,\n"
    "   \"results\":...,\"hinted\":...,\"hidden_hinted\":...,\n"
    "   \"results_per_category\":{...},\"errors\":...}\n"
    "With --allow it has \"allowed\":{...} before errors: each allowed phrase\n"
    "and the occurrences of words inside it that did not count.\n"
    "--json cannot be combined with --count or --files-with-matches, nor\n"
    "--explain with any of the three. --list --json prints one\n"
    "{\"type\":\"category\",...} object per category (severity, basis, penalty,\n"
    "rule), then one {\"type\":\"entry\",...} object per entry (also suggestion\n"
    "and allowed_when).\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found, 2 a file could not be\n"
    "read, standard output failed, or the options are wrong.\n";

int UsageError(Console& console, const std::string& message)
{
    std::string text;
    if (!message.empty()) text = std::string(kProgram) + ": " + message + "\n";
    console.WriteError(text + kUsage);
    return kExitTrouble;
}

// Standard output through one large buffer: results can run to millions of
// lines, and a write error must not go unnoticed.
class Output {
public:
    explicit Output(Console& console)
        : console_(console)
    {
        buffer_.reserve(kSize + 4096);
    }

    void Append(std::string_view text)
    {
        if (failed_) return;
        if (buffer_.size() + text.size() <= kSize) {
            buffer_.append(text);
            return;
        }
        // A large piece goes out as it is rather than through the buffer,
        // which keeps its size.
        if (!Flush()) return;
        if (text.size() < kSize) {
            buffer_.append(text);
        } else {
            failed_ = !console_.WriteOut(text, error_);
        }
    }

    // Returns false once standard output has refused data.
    bool Flush()
    {
        if (!failed_ && !buffer_.empty()) failed_ = !console_.WriteOut(buffer_, error_);
        buffer_.clear();
        return !failed_;
    }

    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 18;
    Console& console_;
    std::string buffer_;
    bool failed_ = false;
    std::string error_;
};

enum class Mode { Results, Json, Count, FilesWithMatches };

struct Settings {
    Mode mode = Mode::Results;
    bool prefixed = false;
    bool lineNumbers = false;
    bool explain = false;     // advice lines under each result
    bool hideHinted = false;  // leave out results that carry a hint
    Colours colours;
    // With allowed phrases: what each allowed, added to by every worker.
    std::vector<std::atomic<std::uint64_t>>* allowedCounts = nullptr;
};

// Thrown from a sink to end a file's check early.
struct StopFile {};

// One input on its way from a worker to standard output.
struct Job {
    std::uint64_t index = 0;
    Input input;
    std::uint64_t standardInputTurn = 0;  // for standard input: how many came before
    std::string pending;      // output not yet taken by the writer
    bool done = false;        // the worker has finished with it
    bool checked = false;     // it was read to the end (or as far as needed)
    std::uint64_t results = 0;
    std::uint64_t hinted = 0;  // results written with a hint
    std::uint64_t hidden = 0;  // hinted results left out
    std::string message;      // for standard error, after the output
    // A result too long to copy, for the writer to write in pieces while the
    // worker waits inside the sink, where the result stays valid.
    const std::function<void(TextOut&)>* direct = nullptr;
    bool directTaken = false;  // the writer is writing it
};

// Output as a TextOut, for results written in pieces.
class OutputText final : public TextOut {
public:
    explicit OutputText(Output& out)
        : out_(out)
    {
    }
    void Put(std::string_view text) override { out_.Append(text); }

private:
    Output& out_;
};

// Checks the inputs on several threads and writes their output in the order
// of the inputs, exactly as one thread checking them one by one would.
//
// Workers take inputs in order and buffer each one's output. The writer (the
// caller's thread) writes the output of the oldest unfinished input as it
// arrives, so a large file streams, and the finished ones after it in turn.
// Workers stay at most kAheadFiles inputs and kAheadBytes of output ahead of
// the writer, besides a chunk of the oldest input's. A result of a very long
// line is not copied at all: its worker waits for its input's turn and the
// writer writes it in pieces from the engine's line. A failed write cancels
// the run.
class OrderedRun {
public:
    OrderedRun(const Checker& checker, InputWalk& walk, const Settings& settings, Console& console, Output& out)
        : checker_(checker)
        , walk_(walk)
        , settings_(settings)
        , console_(console)
        , out_(out)
    {
    }

    // Returns the totals; out_.failed() tells whether it was cut short.
    Totals Run(unsigned workers)
    {
        workers_ = workers;
        std::vector<std::vector<std::uint64_t>> perEntry(workers);
        std::vector<std::thread> threads;
        try {
            for (unsigned i = 0; i < workers; ++i) {
                threads.emplace_back([this, &counts = perEntry[i]] { Work(counts); });
            }
            Write();
        } catch (...) {
            Cancel();
            for (std::thread& t : threads) t.join();
            throw;
        }
        for (std::thread& t : threads) t.join();
        if (workerFailure_) std::rethrow_exception(workerFailure_);

        const std::vector<std::string>& entries = checker_.entries();
        for (const auto& counts : perEntry) {
            for (std::size_t i = 0; i < counts.size(); ++i) {
                if (counts[i] == 0) continue;
                const std::string_view entry = entries[i];
                const std::size_t eq = entry.find('=');
                const std::string category(eq == std::string_view::npos ? std::string_view() : entry.substr(eq + 1));
                totals_.perCategory[category] += counts[i];
            }
        }
        return totals_;
    }

private:
    static constexpr std::uint64_t kAheadFiles = 256;
    static constexpr std::size_t kAheadBytes = std::size_t{4} << 20;
    static constexpr std::size_t kChunk = std::size_t{64} << 10;
    static constexpr std::uintmax_t kLargeFile = std::uintmax_t{1} << 20;
    // A result of a line at least this long is not copied: the writer writes
    // it in pieces from the engine's own line once its input's turn comes.
    static constexpr std::size_t kDirectLine = std::size_t{256} << 10;

    void Cancel()
    {
        std::lock_guard lock(mutex_);
        CancelLocked();
    }

    // Cancel, with mutex_ held.
    void CancelLocked()
    {
        cancelled_ = true;
        workerWake_.notify_all();
        writerWake_.notify_all();
    }

    void Work(std::vector<std::uint64_t>& perEntry)
    {
        try {
            Checker checker = checker_.Clone();
            JsonResults json;
            HintFinder hints;
            if (settings_.mode == Mode::Json) perEntry.assign(checker.entries().size(), 0);
            for (;;) {
                Job* job = nullptr;
                {
                    std::unique_lock lock(mutex_);
                    workerWake_.wait(lock, [&] { return cancelled_ || nextIndex_ < headIndex_ + kAheadFiles; });
                    if (cancelled_ || walkDone_) return;
                    Input input;
                    if (!walk_.Next(input)) {
                        walkDone_ = true;
                        writerWake_.notify_all();
                        workerWake_.notify_all();
                        return;
                    }
                    auto fresh = std::make_unique<Job>();
                    fresh->index = nextIndex_++;
                    fresh->input = std::move(input);
                    if (fresh->input.kind == Input::Kind::StandardInput) {
                        fresh->standardInputTurn = standardInputJobs_++;
                    }
                    job = fresh.get();
                    jobs_.push_back(std::move(fresh));
                }
                StandardInputTurn turn(*this, *job);
                LargeCheck large(*this, *job);
                Check(checker, *job, perEntry, json, hints);
            }
        } catch (...) {
            // Out of memory, say: stop everything and let the caller report it.
            std::lock_guard lock(mutex_);
            if (!workerFailure_) workerFailure_ = std::current_exception();
            CancelLocked();
        }
    }

    // Standard input can be named more than once. It is one stream: each
    // naming reads on from where the one before stopped (after the first,
    // usually nothing is left), so they take their turns, in order.
    class StandardInputTurn {
    public:
        StandardInputTurn(OrderedRun& run, const Job& job)
            : run_(run)
        {
            if (job.input.kind != Input::Kind::StandardInput) return;
            std::unique_lock lock(run_.mutex_);
            run_.workerWake_.wait(lock, [&] {
                return run_.cancelled_ || run_.standardInputDone_ == job.standardInputTurn;
            });
            counted_ = true;
        }
        ~StandardInputTurn()
        {
            if (!counted_) return;
            std::lock_guard lock(run_.mutex_);
            ++run_.standardInputDone_;
            run_.workerWake_.notify_all();
        }
        StandardInputTurn(const StandardInputTurn&) = delete;
        StandardInputTurn& operator=(const StandardInputTurn&) = delete;

    private:
        OrderedRun& run_;
        bool counted_ = false;
    };

    // The check of a large file runs on two threads, its worker and the
    // engine's helper. Such a check starts once its file is the oldest not
    // yet written, or before that only while there is a pair of processors
    // for it, for each such check under way and for the oldest file's.
    // Started ahead on fewer, it took the processors from the oldest file's
    // check while only a little of its output could be held: on two
    // processors, four 100 MB files went a quarter slower side by side than
    // one by one. Small files still go side by side, one per worker.
    class LargeCheck {
    public:
        LargeCheck(OrderedRun& run, const Job& job)
            : run_(run)
        {
            if (job.input.kind != Input::Kind::File || job.input.size < kLargeFile) return;
            std::unique_lock lock(run_.mutex_);
            run_.workerWake_.wait(lock, [&] {
                return run_.cancelled_ || job.index == run_.headIndex_ ||
                       (run_.largeChecks_ + 2) * 2 <= run_.workers_;
            });
            ++run_.largeChecks_;
            counted_ = true;
        }
        ~LargeCheck()
        {
            if (!counted_) return;
            std::lock_guard lock(run_.mutex_);
            --run_.largeChecks_;
            run_.workerWake_.notify_all();
        }
        LargeCheck(const LargeCheck&) = delete;
        LargeCheck& operator=(const LargeCheck&) = delete;

    private:
        OrderedRun& run_;
        bool counted_ = false;
    };

    // Hands output to the writer. Unless final, it waits first: the oldest
    // input until the writer has taken what it handed over before, so that a
    // slow reader of the output slows the check down instead of filling
    // memory; any other input while the output held ahead is at its limit.
    //
    // The oldest input's worker writes the output itself when none of it is
    // waiting and nobody else is writing. With one large file the writer
    // then sleeps, instead of waking for every chunk and taking a processor
    // from the check at a time the check cannot foresee.
    bool Publish(Job& job, std::string& local, bool final)
    {
        std::unique_lock lock(mutex_);
        if (!final) {
            workerWake_.wait(lock, [&] {
                if (cancelled_) return true;
                if (job.index == headIndex_) return job.pending.empty();
                return heldBytes_ + local.size() <= kAheadBytes;
            });
        }
        if (cancelled_) return false;
        if (job.index == headIndex_ && job.pending.empty() && !writing_ && !local.empty()) {
            writing_ = true;
            lock.unlock();
            out_.Append(local);
            local.clear();
            const bool failed = out_.failed();
            lock.lock();
            writing_ = false;
            if (failed) {
                CancelLocked();
                return false;
            }
        }
        heldBytes_ += local.size();
        // Usually the writer has taken everything before: hand the buffer
        // over instead of copying it, and go on in the one it left.
        if (job.pending.empty()) {
            job.pending.swap(local);
        } else {
            job.pending += local;
        }
        local.clear();
        if (final) job.done = true;
        if (job.index == headIndex_ && (job.done || !job.pending.empty())) writerWake_.notify_all();
        return true;
    }

    // Has the writer write a result in pieces, in its place in the output,
    // and waits until it has. The result is never copied whole; the worker
    // holds nothing of it while it waits for its input's turn.
    void WriteInTurn(Job& job, std::string& local, const std::function<void(TextOut&)>& write)
    {
        if (!local.empty() && !Publish(job, local, false)) throw StopFile{};
        std::unique_lock lock(mutex_);
        workerWake_.wait(lock, [&] { return cancelled_ || (job.index == headIndex_ && job.pending.empty()); });
        if (cancelled_) throw StopFile{};
        job.direct = &write;
        writerWake_.notify_all();
        // Once taken, the writer is reading the result: wait for it even when
        // the run is cancelled meanwhile.
        workerWake_.wait(lock, [&] { return job.direct == nullptr || (cancelled_ && !job.directTaken); });
        if (job.direct != nullptr) {
            job.direct = nullptr;
            throw StopFile{};
        }
    }

    void Check(Checker& checker, Job& job, std::vector<std::uint64_t>& perEntry, JsonResults& json,
               HintFinder& hints)
    {
        const bool standardInput = job.input.kind == Input::Kind::StandardInput;
        const std::string shown = standardInput ? kStandardInputName : job.input.path;
        std::string local;
        if (job.input.kind == Input::Kind::Failed) {
            job.message = std::string(kProgram) + ": " + ShownName(job.input.path) + ": " + job.input.reason + "\n";
            Publish(job, local, true);
            return;
        }

        const std::string prefix = settings_.prefixed ? MakePrefix(ShownName(shown), settings_.colours) : "";
        JsonName jsonName;
        if (settings_.mode == Mode::Json) jsonName = MakeJsonName(standardInput ? "-" : job.input.path);
        std::uint64_t results = 0;
        // Hints are worked out only for the results that are reported, and
        // only where the output shows them or they decide what is shown.
        const bool wantHints = settings_.mode == Mode::Json || settings_.explain || settings_.hideHinted;
        const RecordSink sink = [&](const ScanResult& result) {
            if (cancelled_.load(std::memory_order_relaxed)) throw StopFile{};
            std::optional<Hint> hint;
            if (wantHints) {
                hint = hints.Find(result);
                if (hint && settings_.hideHinted) {
                    ++job.hidden;
                    return;
                }
                if (hint) ++job.hinted;
            }
            ++results;
            switch (settings_.mode) {
            case Mode::FilesWithMatches: throw StopFile{};  // one result is enough
            case Mode::Count: return;
            case Mode::Json:
                ++perEntry[result.entryIndex];
                if (result.line.size() >= kDirectLine) {
                    WriteInTurn(job, local, [&](TextOut& out) { json.Write(out, jsonName, result, hint); });
                    return;
                }
                json.Append(local, jsonName, result, hint);
                break;
            case Mode::Results:
                if (result.line.size() >= kDirectLine) {
                    WriteInTurn(job, local, [&](TextOut& out) {
                        WriteTextResult(out, prefix, result, settings_.lineNumbers, settings_.colours);
                        if (settings_.explain) {
                            std::string explanation;
                            AppendExplanation(explanation, result, hint);
                            out.Put(explanation);
                        }
                    });
                    return;
                }
                AppendTextResult(local, prefix, result, settings_.lineNumbers, settings_.colours);
                if (settings_.explain) AppendExplanation(local, result, hint);
                break;
            }
            if (local.size() >= kChunk && !Publish(job, local, false)) throw StopFile{};
        };
        CheckOptions options;
        options.cancel = &cancelled_;
        options.allowedCounts = settings_.allowedCounts;
        try {
            if (standardInput) {
                const std::unique_ptr<ByteSource> source = StandardInputSource();
                checker.CheckSource(*source, kStandardInputName, sink, options);
            } else {
                CheckFile(checker, job, sink, options);
            }
            job.checked = true;
        } catch (const StopFile&) {
            job.checked = true;
        } catch (const ScanError& e) {
            job.checked = e.kind() == ScanError::Kind::Read;
            job.message =
                std::string(kProgram) + ": " + ShownName(shown) + ": " + console_.FromUtf8(e.reason()) + "\n";
        } catch (const std::exception& e) {
            // Out of memory on a huge line, say: this file fails, the rest go on.
            job.message = std::string(kProgram) + ": " + ShownName(shown) + ": " + e.what() + "\n";
        }
        job.results = results;
        if (settings_.mode == Mode::Count && (job.checked || results > 0)) {
            local += prefix;
            local += std::to_string(results);
            local += '\n';
        } else if (settings_.mode == Mode::FilesWithMatches && results > 0) {
            local += settings_.colours.fileName();
            local += ShownName(shown);
            local += settings_.colours.end();
            local += '\n';
        }
        Publish(job, local, true);
    }

    // Checks a file by its path, or through a descriptor where the engine
    // would not open it by its path (see OpenInput).
    void CheckFile(Checker& checker, const Job& job, const RecordSink& sink, const CheckOptions& options)
    {
        std::string error;
        const int fd = OpenInput(job.input, error, [this](const std::error_code& ec) { return console_.ErrorText(ec); });
        if (fd < 0 && error.empty()) {
            checker.CheckFile(job.input.path, sink, options);
            return;
        }
        if (fd < 0) throw ScanError(ScanError::Kind::Open, job.input.path, error);
        struct Closer {
            int fd;
            ~Closer() { CloseInput(fd); }
        } closer{fd};
        const std::unique_ptr<ByteSource> source = DescriptorByteSource(fd);
        checker.CheckFile(*source, job.input.path, sink, options);
    }

    // Writes a worker's result in pieces, then lets the worker go on, also
    // when writing throws.
    void WriteDirect(Job& job, const std::function<void(TextOut&)>& write)
    {
        struct Release {
            OrderedRun& run;
            Job& job;
            ~Release()
            {
                std::lock_guard lock(run.mutex_);
                job.direct = nullptr;
                job.directTaken = false;
                run.workerWake_.notify_all();
            }
        } release{*this, job};
        OutputText text(out_);
        write(text);
    }

    // The writer's loop, on the caller's thread.
    void Write()
    {
        std::string data;
        for (;;) {
            std::unique_ptr<Job> finished;
            {
                std::unique_lock lock(mutex_);
                writerWake_.wait(lock, [&] {
                    return cancelled_ || (walkDone_ && jobs_.empty()) ||
                           (!writing_ && !jobs_.empty() &&
                            (jobs_.front()->done || !jobs_.front()->pending.empty() ||
                             (jobs_.front()->direct != nullptr && !jobs_.front()->directTaken)));
                });
                if (cancelled_ || jobs_.empty()) return;
                Job& head = *jobs_.front();
                writing_ = true;
                if (head.direct != nullptr) {
                    // The worker set it once all its earlier output was taken.
                    head.directTaken = true;
                    const std::function<void(TextOut&)>& write = *head.direct;
                    lock.unlock();
                    WriteDirect(head, write);
                    if (out_.failed()) {
                        Cancel();
                        return;
                    }
                    DoneWriting();
                    continue;
                }
                data.clear();
                data.swap(head.pending);
                heldBytes_ -= data.size();
                if (head.done) {
                    finished = std::move(jobs_.front());
                    jobs_.pop_front();
                    ++headIndex_;
                }
                workerWake_.notify_all();
            }
            out_.Append(data);
            // The output held ahead of the writer comes in one piece when its
            // input's turn comes; do not keep a buffer of that size around.
            if (data.capacity() > kChunk * 4) std::string().swap(data);
            if (finished) {
                if (finished->checked) ++totals_.filesChecked;
                if (finished->results > 0) ++totals_.filesWithResults;
                totals_.results += finished->results;
                totals_.hinted += finished->hinted;
                totals_.hiddenHinted += finished->hidden;
                if (!finished->message.empty()) {
                    ++totals_.errors;
                    // What was found so far goes before the message.
                    out_.Flush();
                    console_.WriteError(finished->message);
                }
            }
            if (out_.failed()) {
                Cancel();
                return;
            }
            DoneWriting();
        }
    }

    void DoneWriting()
    {
        std::lock_guard lock(mutex_);
        writing_ = false;
    }

    const Checker& checker_;
    InputWalk& walk_;
    const Settings& settings_;
    Console& console_;
    Output& out_;

    std::mutex mutex_;
    std::condition_variable workerWake_;
    std::condition_variable writerWake_;
    std::atomic<bool> cancelled_{false};
    bool walkDone_ = false;
    std::deque<std::unique_ptr<Job>> jobs_;  // from the oldest unwritten one on
    std::uint64_t headIndex_ = 0;            // index of jobs_.front()
    std::uint64_t nextIndex_ = 0;
    std::size_t heldBytes_ = 0;
    bool writing_ = false;  // the writer or the oldest input's worker is using out_
    unsigned workers_ = 1;
    unsigned largeChecks_ = 0;  // checks of large files under way
    std::uint64_t standardInputJobs_ = 0;  // namings of standard input so far
    std::uint64_t standardInputDone_ = 0;  // of which checked
    std::exception_ptr workerFailure_;
    Totals totals_;
};

int WriteFailure(Console& console, const Output& out)
{
    console.WriteError(std::string(kProgram) + ": standard output: " + out.error() + "\n");
    return kExitTrouble;
}

// Reads the lists of --words and --allow into lists. Writes every error and
// warning to standard error; returns false after an error.
bool ReadLists(const Options& o, ListSetup& lists, Console& console)
{
    // A list is in UTF-8 unless an encoding is given.
    const std::string codePage = o.encoding ? *o.encoding : std::string();
    const auto read = [&](const std::vector<std::string>& paths, bool words) {
        for (const std::string& path : paths) {
            try {
                const std::string text = ReadListFile(path, codePage);
                if (words) {
                    lists.AddWords(text, path);
                } else {
                    lists.AddAllowed(text, path);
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
                           std::to_string(problem.line) + ": " + console.FromUtf8(problem.what) + "\n");
    };
    for (const ListProblem& warning : lists.warnings()) write(warning, "warning: ");
    for (const ListProblem& error : lists.errors()) write(error, "");
    return lists.errors().empty();
}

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
        out.Append(o.help ? kUsage : std::string(kVersion) + "\n");
        return out.Flush() ? kExitNothingFound : WriteFailure(console, out);
    }
    if (o.list) {
        if (!o.files.empty()) return UsageError(console, "--list takes no FILE");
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
    if (o.files.empty()) return UsageError(console, "no FILE given");
    if (o.json && (o.count || o.filesWithMatches)) {
        return UsageError(console, "--json cannot be combined with --count or --files-with-matches");
    }
    if (o.explain && (o.json || o.count || o.filesWithMatches)) {
        return UsageError(console, "--explain cannot be combined with --json, --count or --files-with-matches");
    }

    const std::string codePage = o.encoding ? *o.encoding : SystemCodePage();
    if (!IsKnownCodePage(codePage)) return UsageError(console, "unknown encoding: " + codePage);
    if (o.noBuiltIn && o.wordLists.empty()) return UsageError(console, "--no-builtin leaves no words: give --words FILE");
    ListSetup lists(!o.noBuiltIn);
    if (!ReadLists(o, lists, console)) return kExitTrouble;
    CheckSetup setup = lists.Setup(codePage);
    std::vector<std::atomic<std::uint64_t>> allowedCounts(setup.allowed.size());

    Settings settings;
    settings.mode = o.json               ? Mode::Json
                    : o.filesWithMatches ? Mode::FilesWithMatches
                    : o.count            ? Mode::Count
                                         : Mode::Results;
    settings.lineNumbers = o.lineNumbers;
    settings.explain = o.explain;
    settings.hideHinted = o.hideHinted;
    settings.allowedCounts = &allowedCounts;
    settings.colours.on = !o.json && (o.colour == ColourWhen::Always ||
                                      (o.colour == ColourWhen::Auto && !NoColourRequested() &&
                                       console.OutputIsColourTerminal()));
    const bool oneFile = o.files.size() == 1 && !IsFolderArgument(o.files.front());
    settings.prefixed = !oneFile;

    try {
        const Checker checker(std::move(setup));
        InputWalk walk(o.files, o.includes, [&console](const std::error_code& ec) { return console.ErrorText(ec); });
        OrderedRun run(checker, walk, settings, console, out);
        const unsigned workers = oneFile ? 1 : ProcessorsAvailable();
        Totals totals = run.Run(workers);
        if (!o.allowLists.empty()) {
            const std::vector<std::string>& phrases = lists.Setup().allowed;
            totals.allowed.emplace();
            for (std::size_t p = 0; p < phrases.size(); ++p) totals.allowed->emplace_back(phrases[p], allowedCounts[p].load());
        }
        if (settings.mode == Mode::Json && !out.failed()) out.Append(MakeJsonSummary(totals));
        if (!out.Flush()) return WriteFailure(console, out);
        if (settings.mode != Mode::Json && totals.hiddenHinted > 0) {
            console.WriteError(std::string(kProgram) + ": " + std::to_string(totals.hiddenHinted) +
                               " hinted results left out (--hide-hinted)\n");
        }
        if (totals.errors > 0) return kExitTrouble;
        return totals.results > 0 ? kExitFound : kExitNothingFound;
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
