// CSV and TSV tables: each cell a unit, named by its row and column.
#include "Decode.h"
#include "Html.h"
#include "Reader.h"
#include "ScanError.h"
#include "Utf8.h"

#include <cstring>
#include <vector>

namespace verbalint::formats {
namespace {

bool IsAsciiName(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool HasNonAscii(std::string_view s)
{
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Comma or tab, whichever the first lines hold more of outside quotes.
char DetectSeparator(std::string_view head, bool tabByDefault)
{
    std::size_t commas = 0, tabs = 0, lines = 0;
    bool quoted = false;
    for (char c : head) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ',') ++commas;
        if (c == '\t') ++tabs;
        if (c == '\n' && ++lines == 20) break;
    }
    if (tabs == commas) return tabByDefault ? '\t' : ',';
    return tabs > commas ? '\t' : ',';
}

// Splits UTF-8 text into records and cells as it arrives: a quoted cell may
// hold separators, doubled quotes and line breaks; records end at LF, CR or
// CR LF outside quotes.
class CsvParser {
public:
    CsvParser(UnitChecker& units, bool tabByDefault)
        : units_(units)
        , tabByDefault_(tabByDefault)
    {
        std::memset(special_, 0, sizeof special_);
        special_[static_cast<unsigned char>('"')] = true;
        special_[static_cast<unsigned char>('\r')] = true;
        special_[static_cast<unsigned char>('\n')] = true;
    }

    void Feed(std::string_view data)
    {
        if (separator_ == 0) {
            // Enough of the start to tell the separator.
            head_ += data;
            if (head_.size() < (std::size_t{64} << 10)) return;
            Start();
            return;
        }
        Parse(data);
    }

    void Finish()
    {
        if (separator_ == 0) Start();
        if (state_ == State::PendingCr) state_ = State::Unquoted;
        if (!field_.empty() || fieldsInRecord_ > 0 || state_ != State::Unquoted) {
            EndField();
            EndRecord();
        }
    }

private:
    enum class State { Unquoted, Quoted, QuoteInQuoted, PendingCr };

    void Start()
    {
        // A .tsv is tab-separated whatever its cells hold: commas in its
        // text must not split it.
        separator_ = tabByDefault_ ? '\t' : DetectSeparator(head_, tabByDefault_);
        special_[static_cast<unsigned char>(separator_)] = true;
        std::string head;
        head.swap(head_);
        Parse(head);
    }

    void Parse(std::string_view data)
    {
        const char* p = data.data();
        const char* const end = p + data.size();
        while (p < end) {
            switch (state_) {
            case State::Quoted: {
                const void* q = std::memchr(p, '"', static_cast<std::size_t>(end - p));
                if (q == nullptr) {
                    field_.append(p, end);
                    return;
                }
                const char* at = static_cast<const char*>(q);
                field_.append(p, at);
                p = at + 1;
                state_ = State::QuoteInQuoted;
                continue;
            }
            case State::QuoteInQuoted:
                if (*p == '"') {
                    field_ += '"';
                    ++p;
                    state_ = State::Quoted;
                    continue;
                }
                state_ = State::Unquoted;
                break;
            case State::PendingCr:
                state_ = State::Unquoted;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
                break;
            case State::Unquoted: break;
            }
            const char* q = p;
            while (q < end && !special_[static_cast<unsigned char>(*q)]) ++q;
            field_.append(p, q);
            if (q == end) return;
            const char c = *q;
            p = q + 1;
            if (c == separator_) {
                EndField();
            } else if (c == '"') {
                if (field_.empty() && !fieldQuoted_) {
                    fieldQuoted_ = true;
                    state_ = State::Quoted;
                } else {
                    field_ += '"';
                }
            } else {
                EndField();
                EndRecord();
                if (c == '\r') state_ = State::PendingCr;
            }
        }
    }

    void EndField()
    {
        ++fieldsInRecord_;
        const std::uint64_t column = fieldsInRecord_;
        if (!field_.empty()) {
            location_.row = row_ + 1;
            location_.column = column;
            const bool named = column <= columns_.size() && columns_[column - 1].number != UnitLocation::kNoName;
            location_.columnName = named ? columns_[column - 1].number : UnitLocation::kNoName;
            // Assigned in place, keeping the string's room: a table has a
            // great many cells.
            location_.text.assign("第 ");
            location_.text += std::to_string(location_.row);
            location_.text += " 行，";
            if (!named) {
                location_.text += "第 ";
                location_.text += std::to_string(column);
                location_.text += " 列";
            } else {
                location_.text += columns_[column - 1].label;
            }
            if (LooksLikeHtml(field_)) {
                html_.clear();
                ForEachHtmlBlock(field_, [this](std::string_view b) {
                    if (!html_.empty()) html_ += '\n';
                    html_ += b;
                });
                units_.Add(html_, location_);
            } else {
                units_.Add(field_, location_);
            }
        }
        if (headerStage_ != HeaderStage::Done) record_.push_back(field_);
        field_.clear();
        fieldQuoted_ = false;
    }

    // The header: the first record with two cells or more names the
    // columns. A shop's export has a line before it and two header rows,
    // keys in ASCII and then the names people read: those names win.
    void EndRecord()
    {
        ++row_;
        if (headerStage_ == HeaderStage::Looking) {
            std::size_t filled = 0;
            for (const std::string& f : record_) filled += f.empty() ? 0 : 1;
            if (filled >= 2) {
                Name(record_);
                bool keys = row_ > 1;
                for (const std::string& f : record_) keys = keys && (f.empty() || IsAsciiName(f));
                headerStage_ = keys ? HeaderStage::SecondRow : HeaderStage::Done;
            } else if (row_ >= 10) {
                headerStage_ = HeaderStage::Done;
            }
        } else if (headerStage_ == HeaderStage::SecondRow) {
            bool names = record_.size() == columns_.size();
            bool anyChinese = false;
            for (const std::string& f : record_) {
                names = names && f.size() <= 64 && !LooksLikeHtml(f);
                anyChinese = anyChinese || HasNonAscii(f);
            }
            if (names && anyChinese) Name(record_);
            headerStage_ = HeaderStage::Done;
        }
        record_.clear();
        fieldsInRecord_ = 0;
    }

    // The columns are named by record: each name is kept once for the
    // table, and its label cut short once.
    void Name(const std::vector<std::string>& record)
    {
        columns_.clear();
        for (const std::string& name : record) {
            Column column;
            if (!name.empty()) column.number = units_.KeepName(name);
            column.label = name;
            CapLabel(column.label);
            columns_.push_back(std::move(column));
        }
    }

    enum class HeaderStage { Looking, SecondRow, Done };
    struct Column {
        std::uint32_t number = UnitLocation::kNoName;
        std::string label;
    };

    UnitChecker& units_;
    bool tabByDefault_;
    char separator_ = 0;
    bool special_[256];
    std::string head_;
    State state_ = State::Unquoted;
    std::string field_;
    std::string html_;  // a cell's HTML as text
    bool fieldQuoted_ = false;
    std::uint64_t fieldsInRecord_ = 0;
    std::uint64_t row_ = 0;  // records ended so far
    std::vector<std::string> record_;
    std::vector<Column> columns_;  // named by the header
    HeaderStage headerStage_ = HeaderStage::Looking;
    UnitLocation location_;
};

// Reads the first bytes, up to n, for the byte-order mark.
std::string ReadHead(ByteSource& source, std::size_t n)
{
    std::string head(n, '\0');
    std::size_t have = 0;
    while (have < n) {
        const ByteSource::ReadResult r = source.Read(head.data() + have, n - have);
        if (r.failed || r.bytes == 0) break;
        have += r.bytes;
    }
    head.resize(have);
    return head;
}

// The encoding of a table or page: a byte-order mark, else UTF-8 when the
// bytes are valid UTF-8, else codePage.
std::string ChooseEncoding(std::string_view head, std::size_t& mark,
                           const std::function<std::unique_ptr<ByteSource>()>& reopen, const std::string& codePage)
{
    std::string encoding = EncodingOfMark(head, mark);
    if (!encoding.empty()) return encoding;
    if (IsUtf8Name(codePage)) return codePage;
    if (reopen) {
        const std::unique_ptr<ByteSource> again = reopen();
        if (IsAllUtf8(*again)) return "UTF-8";
    } else if (IsValidUtf8(head)) {
        return "UTF-8";
    }
    return codePage;
}

// A CSV or TSV table read from source. When the file has no byte-order mark
// and reopen is set, the whole file is first read once through reopen to
// tell UTF-8 from codePage; with detect, its first bytes tell its encoding
// as a text file's do. report, when set, gets the encoding used and the
// bytes that did not decode.
void ReadCsv(ByteSource& source, const std::function<std::unique_ptr<ByteSource>()>& reopen,
             const std::string& name, const std::string& codePage, bool tabByDefault, UnitChecker& units,
             bool detect, DecodeReport* report)
{
    std::string head = ReadHead(source, detect ? kDetectHead : 4);
    std::size_t mark = 0;
    std::string encoding;
    bool detected = true;
    if (detect) {
        const DetectedEncoding found = DetectEncoding(head, head.size() < kDetectHead, codePage);
        encoding = found.name;
        mark = found.mark;
        detected = found.detected;
    } else {
        encoding = ChooseEncoding(head, mark, reopen, codePage);
    }
    const std::unique_ptr<ByteSource> all = ReplaySource(std::move(head), source);
    CsvParser parser(units, tabByDefault);
    std::uint64_t undecodable = 0;
    DecodeStream(*all, name, encoding, mark, [&](std::string_view piece) { parser.Feed(piece); }, &undecodable);
    if (report != nullptr) *report = DecodeReport{encoding, detected, undecodable};
    parser.Finish();
}

// A table's separator is told from its first lines; a tie goes to a comma
// in a .csv and a tab in a .tsv.
template <bool tabByDefault>
void ReadTable(const ReadContext& context, UnitChecker& units)
{
    ReadCsv(context.source, [&context] { return context.Reopen(); }, context.path, context.codePage, tabByDefault,
            units, context.detect, context.options.decodeReport);
}

constexpr std::string_view kCsvExtensions[] = {"csv"};
constexpr std::string_view kCsvListed[] = {".csv"};
constexpr std::string_view kTsvExtensions[] = {"tsv"};
constexpr std::string_view kTsvListed[] = {".tsv"};

}  // namespace

extern const Reader kCsv;
constinit const Reader kCsv{
    .name = "a CSV table",
    .extensions = kCsvExtensions,
    .listedAs = kCsvListed,
    .readsMark = true,
    .read = ReadTable<false>,
};

extern const Reader kTsv;
constinit const Reader kTsv{
    .name = "a TSV table",
    .extensions = kTsvExtensions,
    .listedAs = kTsvListed,
    .readsMark = true,
    .read = ReadTable<true>,
};

}  // namespace verbalint::formats
