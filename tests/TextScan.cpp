#include "TextScan.h"

#include "ByteBuffer.h"
#include "ByteSource.h"
#include "Checker.h"
#include "formats/Readers.h"

#include <cstring>

namespace verbalint {
namespace {

// A Checker for one input, its code page error labelled with that input.
Checker MakeChecker(const std::string& name, const std::vector<std::string>& entries, const ScanOptions& options)
{
    try {
        return Checker(entries, options.codePage, options.readSize);
    } catch (const ScanError& e) {
        throw e.WithPath(name);
    }
}

CheckOptions ToCheckOptions(const ScanOptions& options)
{
    CheckOptions check;
    check.progress = options.progress;
    check.cancel = options.cancel;
    return check;
}

// Formats each record as the result line the sink takes, in a buffer that
// keeps its memory from one result to the next and, for a very long line,
// costs few page faults.
RecordSink LineSink(const ResultSink& sink, ByteBuffer& line)
{
    return [&sink, &line](const ScanResult& result) {
        const std::size_t size = ResultLineSize(result.entry, result.line);
        line.Reserve(size);
        char* p = line.data();
        WriteResultLine(result.entry, result.line, [&p](ResultLinePart, std::string_view part) {
            if (!part.empty()) std::memcpy(p, part.data(), part.size());
            p += part.size();
        });
        sink(std::string_view(line.data(), size));
    };
}

}  // namespace

void ScanTextFile(const std::string& path, const std::vector<std::string>& entries, const ResultSink& sink,
                  const ScanOptions& options)
{
    // The code page is checked before the file is touched.
    Checker checker = MakeChecker(path, entries, options);
    ByteBuffer line;
    verbalint::CheckFile(checker, path, LineSink(sink, line), ToCheckOptions(options));
}

void ScanFileDescriptor(int fd, const std::string& name, const std::vector<std::string>& entries,
                        const ResultSink& sink, const ScanOptions& options)
{
    Checker checker = MakeChecker(name, entries, options);
    const std::unique_ptr<ByteSource> source = DescriptorByteSource(fd);
    ByteBuffer line;
    checker.CheckSource(*source, name, LineSink(sink, line), ToCheckOptions(options));
}

}  // namespace verbalint
