#include "TextScan.h"

#include "CodePage.h"
#include "Utf8.h"
#include "WordList.h"
#include "WordMatcher.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verbalint {
namespace {

constexpr char kOpenBracket[] = "\xE3\x80\x90";   // 【
constexpr char kCloseBracket[] = "\xE3\x80\x91";  // 】
constexpr char kBom[] = "\xEF\xBB\xBF";

std::string ErrnoText(int err)
{
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not be buf.
    return std::string(strerror_r(err, buf, sizeof buf));
}

class Fd {
public:
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void AppendResult(std::string& out, std::string_view entry, std::string_view line)
{
    out += kOpenBracket;
    out += entry;
    out += kCloseBracket;
    out += "  ";
    out += line;
}

bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The first line break in [p, end), or end.
const char* FindBreak(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    return std::find_if(p, end, IsBreak);
}

// The start of the line that holds p: just after the last break in
// [begin, p), or begin.
const char* FindLineStart(const char* begin, const char* p)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; p - begin >= 16; p -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits != 0) return p - 16 + (32 - __builtin_clz(static_cast<unsigned>(hits)));
    }
#endif
    while (p > begin && !IsBreak(p[-1])) --p;
    return p;
}

// A second thread that runs one job at a time for the scan that owns it, so
// that a large file does not start a thread for every piece.
class Helper {
public:
    Helper()
        : thread_([this] { Loop(); })
    {
    }

    ~Helper()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    void Start(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
            busy_ = true;
            error_ = nullptr;
        }
        wake_.notify_all();
    }

    // True when the job is done already, without waiting.
    bool Done()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !busy_;
    }

    // Waits for the job and passes on what it threw.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            auto job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            busy_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void()> job_;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last, so that it starts after the rest is ready
};

// Minimum size of a piece of input worth handing half of to a second thread.
constexpr std::size_t kParallelMin = std::size_t{64} << 10;

// The hits in one piece of text, kept until they can be reported in order.
struct Found {
    struct Line {
        std::size_t begin;  // offsets into the piece's text
        std::size_t end;
        std::uint32_t firstHit;
        std::uint32_t hitCount;
        std::int32_t mended;  // index into mendedLines, or -1
        bool formatted;       // its results are in results, ending at resultEnds
    };
    const char* text = nullptr;
    std::vector<char> decoded;  // the piece's text when it had to be decoded
    std::vector<WordMatcher::Match> matches;
    std::vector<Line> lines;
    std::vector<std::uint32_t> hits;  // entry indices, grouped by line
    std::vector<std::string> mendedLines;
    std::string results;                 // result lines made ahead, back to back
    std::vector<std::size_t> resultEnds;  // one per hit of a formatted line

    void Clear()
    {
        text = nullptr;
        matches.clear();
        lines.clear();
        hits.clear();
        mendedLines.clear();
        results.clear();
        resultEnds.clear();
    }
};

// How much result text one piece may make ahead; beyond it, results are made
// one at a time as they are reported, so that lines matching many words
// cannot make memory grow without bound.
constexpr std::size_t kFormatBudget = std::size_t{4} << 20;

// One scan of one input: the compiled words, the buffers and the state that
// carries from one read to the next.
//
// Where a line break in the input is always a character of its own (UTF-8
// and the common Chinese code pages), the input is cut after the last break
// of each read, so that each piece holds whole lines; a large piece is cut
// once more near its middle and the halves are decoded and searched on two
// threads, then reported in order. Other code pages are decoded as a stream
// and their lines found in the decoded text.
class Scanner {
public:
    Scanner(const std::string& name, const std::vector<std::string>& entries, const ResultSink& sink,
            const ScanOptions& options)
        : name_(name)
        , entries_(entries)
        , sink_(sink)
        , options_(options)
    {
        const std::string codePage = options.codePage.empty() ? SystemCodePage() : options.codePage;
        utf8_ = IsUtf8Name(codePage);

        // Entries that share a word are reported each; the matcher sees each
        // word once. Words holding a line break can never lie inside a line.
        std::unordered_map<std::string_view, std::uint32_t> wordIndex;
        std::vector<std::string_view> words;
        bool wordsPlain = true;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::string_view word = WordOfEntry(entries[e]);
            if (word.empty() || word.find_first_of("\r\n") != std::string_view::npos) continue;
            auto [it, added] = wordIndex.emplace(word, static_cast<std::uint32_t>(words.size()));
            if (added) {
                words.push_back(word);
                entriesOfWord_.emplace_back();
                wordsPlain = wordsPlain && IsValidUtf8(word) && word.find(kReplacementUtf8) == std::string_view::npos;
            }
            entriesOfWord_[it->second].push_back(static_cast<std::uint32_t>(e));
        }
        matcher_ = std::make_unique<WordMatcher>(words);

        // UTF-8 input is searched as read: a well-formed word only matches
        // whole characters, and mending ill-formed bytes never joins or
        // splits a well-formed character, so the hits are the same as in the
        // mended text and only the reported lines need mending. A word that
        // itself holds U+FFFD or bad bytes needs the text mended first.
        try {
            if (!utf8_) {
                decoder_ = MakeDecoder(codePage);
            } else if (!wordsPlain) {
                decoder_ = MakeUtf8Decoder();
            }
        } catch (const std::invalid_argument&) {
            throw ScanError(ScanError::Kind::Encoding, name, "unknown encoding: " + codePage);
        }
        mendOutput_ = !decoder_;
        inPieces_ = !decoder_ || decoder_->BreaksStandAlone();
        readSize_ = std::max<std::size_t>(options.readSize, 1);
    }

    void Run(int fd, std::uint64_t fileSize)
    {
        fileSize_ = fileSize;
        if (inPieces_) {
            RunPieces(fd);
        } else {
            RunStream(fd);
        }
        // Everything read before a failed read has been reported by now.
        if (readError_ != 0) {
            throw ScanError(ScanError::Kind::Read, name_, "read failed: " + ErrnoText(readError_));
        }
    }

private:
    static void Reserve(std::vector<char>& buf, std::size_t size)
    {
        if (buf.size() < size) buf.resize(std::max(size, buf.size() + buf.size() / 2));
    }

    bool Cancelled() const
    {
        return options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed);
    }

    // One read into buf after its first len bytes. A failed read ends the
    // input; the error is raised once what came before it is reported.
    void ReadMore(int fd, std::vector<char>& buf, std::size_t& len)
    {
        Reserve(buf, len + readSize_ + WordMatcher::kPadding);
        ssize_t n;
        do {
            n = ::read(fd, buf.data() + len, readSize_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            atEnd_ = true;
            if (n < 0) readError_ = errno;
        } else {
            len += static_cast<std::size_t>(n);
            bytesRead_ += static_cast<std::uint64_t>(n);
        }
        if (options_.progress) options_.progress(bytesRead_, fileSize_);
    }

    // Drops a UTF-8 byte-order mark at the very start of the file. Returns
    // false while too few bytes are in to tell.
    bool SkipBom(std::vector<char>& buf, std::size_t& len)
    {
        if (bomDecided_) return true;
        if (!utf8_) {
            bomDecided_ = true;
            return true;
        }
        const std::size_t have = std::min<std::size_t>(len, 3);
        if (std::memcmp(buf.data(), kBom, have) != 0) {
            bomDecided_ = true;
        } else if (have == 3) {
            std::memmove(buf.data(), buf.data() + 3, len - 3);
            len -= 3;
            bomDecided_ = true;
        } else if (atEnd_) {
            bomDecided_ = true;  // the whole file is a cut-off mark
        }
        return bomDecided_;
    }

    // Length of the complete lines at the start of buf[0, len): up to and
    // including the last break. from says how much is known to hold none.
    static std::size_t CompleteLines(const char* buf, std::size_t len, std::size_t from)
    {
        for (std::size_t i = len; i > from; --i) {
            if (IsBreak(buf[i - 1])) return i;
        }
        return 0;
    }

    // Reads into two buffers by turns: while the lines of one are searched,
    // half of them on a second thread, the next read fills the other, which
    // starts with the unfinished last line of the first.
    void RunPieces(int fd)
    {
        std::vector<char> bufs[2];
        std::size_t lens[2] = {0, 0};
        int cur = 0;
        std::size_t breakFreeUpTo = 0;  // bufs[cur][0, this) is known to hold no break
        ReadMore(fd, bufs[cur], lens[cur]);
        for (;;) {
            if (Cancelled()) return;
            std::vector<char>& buf = bufs[cur];
            std::size_t& len = lens[cur];
            if (!SkipBom(buf, len)) {
                ReadMore(fd, buf, len);
                continue;
            }
            const std::size_t cut = atEnd_ ? len : CompleteLines(buf.data(), len, breakFreeUpTo);
            if (cut == 0 && !atEnd_) {
                breakFreeUpTo = len;
                ReadMore(fd, buf, len);
                continue;
            }
            const int next = 1 - cur;
            lens[next] = len - cut;
            Reserve(bufs[next], lens[next] + readSize_ + WordMatcher::kPadding);
            std::memcpy(bufs[next].data(), buf.data() + cut, lens[next]);
            breakFreeUpTo = lens[next];

            const bool last = atEnd_;
            ScanPiece(buf.data(), cut, [&] {
                if (!last) ReadMore(fd, bufs[next], lens[next]);
            });
            if (last) return;
            cur = next;
        }
    }

    // Searches data[0, n) and reports its hits; meanwhile runs alongside.
    void ScanPiece(const char* data, std::size_t n, const std::function<void()>& meanwhile)
    {
        std::size_t first = 0;  // the helper's share, a whole number of lines
        if (n >= kParallelMin) {
            // The helper gets a little more than half: this thread also
            // reads and reports.
            const char* mid = FindBreak(data + static_cast<std::size_t>(static_cast<double>(n) * helperShare_), data + n);
            if (mid != data + n) first = static_cast<std::size_t>(mid + 1 - data);
        }
        if (first != 0 && !helper_) {
            try {
                helper_ = std::make_unique<Helper>();
            } catch (const std::system_error&) {
                first = 0;  // no second thread to be had: all of it here
            }
        }
        if (first != 0) {
            if (decoder_ && !helperDecoder_) helperDecoder_ = decoder_->Clone();
            helper_->Start([this, data, first] { Collect(data, first, helperDecoder_.get(), helperFound_); });
        }
        try {
            Collect(data + first, n - first, decoder_.get(), found_);
            meanwhile();
        } catch (...) {
            // The helper reads data: let it finish before anything unwinds.
            if (first != 0) helper_->Wait();
            throw;
        }
        if (first != 0) {
            // Move the cut so that neither thread waits long for the other.
            helperShare_ = std::clamp(helperShare_ + (helper_->Done() ? 0.01 : -0.01), 0.5, 0.8);
            helper_->Wait();
            Report(helperFound_);
        }
        Report(found_);
    }

    // For code pages whose line breaks cannot be told from the raw bytes:
    // decodes everything read so far and checks the complete lines of the
    // decoded text.
    void RunStream(int fd)
    {
        while (!atEnd_) {
            if (Cancelled()) return;
            ReadMore(fd, in_, inLen_);
            TakeStream(atEnd_);
        }
    }

    // Decodes the whole input so far and checks the complete lines of the
    // decoded text.
    void TakeStream(bool atEnd)
    {
        const char* in = in_.data();
        const char* const inEnd = in + inLen_;
        for (;;) {
            const auto left = static_cast<std::size_t>(inEnd - in);
            Reserve(text_, textLen_ + Decoder::RoomFor(left) + WordMatcher::kPadding);
            char* out = text_.data() + textLen_;
            const char* const inBefore = in;
            decoder_->Decode(in, inEnd, out, text_.data() + text_.size() - WordMatcher::kPadding, atEnd);
            textLen_ = static_cast<std::size_t>(out - text_.data());
            if (in == inEnd || in == inBefore) break;  // all decoded, or an incomplete tail
            ScanText(false);                           // make room and go on
        }
        inLen_ = static_cast<std::size_t>(inEnd - in);
        std::memmove(in_.data(), in, inLen_);
        if (atEnd && inLen_ != 0) {
            throw ScanError(ScanError::Kind::Read, name_, "could not decode the end of the file");
        }
        ScanText(atEnd);
    }

    void ScanText(bool atEnd)
    {
        const std::size_t cut = atEnd ? textLen_ : CompleteLines(text_.data(), textLen_, textBreakFreeUpTo_);
        if (cut != 0) {
            Collect(text_.data(), cut, nullptr, found_);
            Report(found_);
            textLen_ -= cut;
            std::memmove(text_.data(), text_.data() + cut, textLen_);
        }
        textBreakFreeUpTo_ = textLen_;
    }

    // Finds the hits in data[0, n), which starts at a line start and ends
    // after a break or at the end of the input, decoding it first when a
    // decoder is given. Touches nothing but f, so two can run at once.
    //
    // CR LF is taken here as two breaks around an empty line, which matches
    // nothing, so the results are those of taking it as one.
    void Collect(const char* data, std::size_t n, Decoder* decoder, Found& f) const
    {
        f.Clear();
        const char* begin = data;
        const char* end = data + n;
        if (decoder != nullptr) {
            Reserve(f.decoded, Decoder::RoomFor(n) + WordMatcher::kPadding);
            char* out = f.decoded.data();
            const char* in = data;
            decoder->Decode(in, end, out, f.decoded.data() + f.decoded.size() - WordMatcher::kPadding, true);
            begin = f.decoded.data();
            end = out;
        }
        f.text = begin;
        matcher_->Find(begin, end, f.matches);
        const char* lineEnd = nullptr;
        for (const WordMatcher::Match& m : f.matches) {
            const char* at = begin + m.offset;
            if (lineEnd == nullptr || at >= lineEnd) {
                CloseLine(f);
                const char* lineStart = FindLineStart(begin, at);
                lineEnd = FindBreak(at, end);
                f.lines.push_back({static_cast<std::size_t>(lineStart - begin), static_cast<std::size_t>(lineEnd - begin),
                                   static_cast<std::uint32_t>(f.hits.size()), 0, -1, false});
            }
            const auto& owners = entriesOfWord_[m.word];
            f.hits.insert(f.hits.end(), owners.begin(), owners.end());
        }
        CloseLine(f);
        for (Found::Line& line : f.lines) {
            if (f.results.size() >= kFormatBudget) break;
            const std::string_view text = LineText(f, line);
            for (std::uint32_t i = line.firstHit; i < line.firstHit + line.hitCount; ++i) {
                AppendResult(f.results, entries_[f.hits[i]], text);
                f.resultEnds.push_back(f.results.size());
            }
            line.formatted = true;
        }
    }

    static std::string_view LineText(const Found& f, const Found::Line& line)
    {
        if (line.mended >= 0) return f.mendedLines[static_cast<std::size_t>(line.mended)];
        return {f.text + line.begin, line.end - line.begin};
    }

    // Puts the last line's hits in list order, once each, and mends its
    // text if it is to be shown and is not well-formed.
    void CloseLine(Found& f) const
    {
        if (f.lines.empty()) return;
        Found::Line& line = f.lines.back();
        if (line.hitCount != 0 || f.hits.size() == line.firstHit) return;
        const auto first = f.hits.begin() + line.firstHit;
        std::sort(first, f.hits.end());
        f.hits.erase(std::unique(first, f.hits.end()), f.hits.end());
        line.hitCount = static_cast<std::uint32_t>(f.hits.size() - line.firstHit);
        const std::string_view text(f.text + line.begin, line.end - line.begin);
        if (mendOutput_ && !IsValidUtf8(text)) {
            line.mended = static_cast<std::int32_t>(f.mendedLines.size());
            AppendSanitizedUtf8(f.mendedLines.emplace_back(), text);
        }
    }

    void Report(const Found& f)
    {
        std::size_t made = 0;  // index into resultEnds
        std::size_t from = 0;
        for (const Found::Line& line : f.lines) {
            for (std::uint32_t i = line.firstHit; i < line.firstHit + line.hitCount; ++i) {
                if (line.formatted) {
                    const std::size_t to = f.resultEnds[made++];
                    sink_(std::string_view(f.results).substr(from, to - from));
                    from = to;
                } else {
                    result_.clear();
                    AppendResult(result_, entries_[f.hits[i]], LineText(f, line));
                    sink_(result_);
                }
            }
        }
    }

    const std::string& name_;
    const std::vector<std::string>& entries_;
    const ResultSink& sink_;
    const ScanOptions& options_;
    bool utf8_ = false;
    bool mendOutput_ = false;
    bool inPieces_ = true;
    bool bomDecided_ = false;
    std::size_t readSize_ = 0;
    std::unique_ptr<WordMatcher> matcher_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<Decoder> helperDecoder_;
    std::unique_ptr<Helper> helper_;
    double helperShare_ = 0.55;  // of each piece, for the second thread
    std::vector<std::vector<std::uint32_t>> entriesOfWord_;

    bool atEnd_ = false;
    int readError_ = 0;
    std::vector<char> in_;  // bytes read and not yet decoded, when decoding as a stream
    std::size_t inLen_ = 0;
    std::vector<char> text_;         // decoded text, when decoding as a stream
    std::size_t textLen_ = 0;
    std::size_t textBreakFreeUpTo_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t fileSize_ = 0;

    Found found_;
    Found helperFound_;
    std::string result_;
};

}  // namespace

ScanError::ScanError(Kind kind, std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason)
    , kind_(kind)
    , path_(std::move(path))
    , reason_(std::move(reason))
{
}

std::string MakeResultLine(std::string_view entry, std::string_view line)
{
    std::string result;
    result.reserve(entry.size() + line.size() + 8);
    AppendResult(result, entry, line);
    return result;
}

void ScanFileDescriptor(int fd, const std::string& name, const std::vector<std::string>& entries,
                        const ResultSink& sink, const ScanOptions& options)
{
    Scanner scanner(name, entries, sink, options);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    scanner.Run(fd, regular ? static_cast<std::uint64_t>(st.st_size) : 0);
}

void ScanTextFile(const std::string& path, const std::vector<std::string>& entries, const ResultSink& sink,
                  const ScanOptions& options)
{
    // The code page is checked before the file is touched.
    Scanner scanner(path, entries, sink, options);

    if (path.find('\0') != std::string::npos) {
        throw ScanError(ScanError::Kind::Open, path, ErrnoText(EINVAL));
    }
    // Non-blocking, so that opening a FIFO with no writer cannot hang; it is
    // refused below anyway.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        throw ScanError(ScanError::Kind::Open, path, ErrnoText(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw ScanError(ScanError::Kind::Open, path, ErrnoText(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        throw ScanError(ScanError::Kind::Open, path, ErrnoText(EISDIR));
    }
    if (!S_ISREG(st.st_mode)) {
        throw ScanError(ScanError::Kind::Open, path, "not a regular file");
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw ScanError(ScanError::Kind::Open, path, ErrnoText(errno));
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    scanner.Run(fd.get(), static_cast<std::uint64_t>(st.st_size));
}

}  // namespace verbalint
