#include "InputReader.h"

#include "WordMatcher.h"

namespace verbalint {

void InputReader::ReadMore(ByteBuffer& buf, std::size_t& len)
{
    buf.Reserve(len + readSize_ + WordMatcher::kPadding);
    if (stopped_) return;
    ByteSource::ReadResult got = source_.Read(buf.data() + len, readSize_);
    if (got.failed) {
        atEnd_ = true;
        failed_ = true;
        error_ = std::move(got.error);
    } else if (got.bytes == 0) {
        atEnd_ = true;
    } else {
        len += got.bytes;
        bytesRead_ += got.bytes;
    }
    if (options_.progress) options_.progress(bytesRead_, size_);
}

}  // namespace verbalint
