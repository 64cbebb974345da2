/*
 * Appends input to the caller's buffer and treats a failed read, a short re-read and the end of
 * input as one ended state. A successful read advances the caller's length and the running total
 * together. It also refreshes a four-byte tail, from which the closing line break is judged
 * without the buffer.
 */
#include "InputReader.h"

#include "OwnMessages.h"
#include "WordMatcher.h"

namespace verbalint {

void InputReader::ReadQuietly(ByteBuffer& buf, std::size_t& len)
{
    buf.Reserve(len + readSize_ + WordMatcher::kPadding);
    // A stop leaves len and atEnd_ as they were, so a loop must test stopped() as well as atEnd().
    if (stopped()) return;
    ByteSource::ReadResult got = source_.Read(buf.data() + len, readSize_);
    if (got.failed) {
        Fail(std::move(got.error));
    } else if (got.bytes == 0) {
        atEnd_ = true;
    } else {
        // A read of 1 byte keeps three older ones, so a unit split across reads is still whole
        // here.
        for (std::size_t i = got.bytes > 4 ? got.bytes - 4 : 0; i < got.bytes; ++i) {
            tail_[0] = tail_[1];
            tail_[1] = tail_[2];
            tail_[2] = tail_[3];
            tail_[3] = static_cast<unsigned char>(buf.data()[len + i]);
        }
        len += got.bytes;
        bytesRead_ += got.bytes;
    }
}

bool InputReader::ReadAgain(std::uint64_t back, char* buf, std::size_t n)
{
    ByteSource::ReadResult got = source_.ReadAgain(back, buf, n);
    if (got.failed || got.bytes != n) {
        Fail(got.failed ? std::move(got.error) : OwnMessageText(OwnMessage::FileShrank));
        return false;
    }
    return true;
}

void InputReader::Fail(std::string error)
{
    atEnd_ = true;
    failed_ = true;
    error_ = std::move(error);
}

bool InputReader::EndsWithBreak(std::size_t width, bool littleEndian, bool bigEndian) const
{
    const auto isBreak = [](unsigned char c) { return c == '\n' || c == '\r'; };
    if (bytesRead_ < width || width == 0 || width > 4) return false;
    if (width == 1) return isBreak(tail_[3]);
    // With width 2, the bytes 0A 00 are a little-endian LF and 00 0A a big-endian one.
    const unsigned char* unit = tail_ + 4 - width;
    bool restZero = true;
    for (std::size_t i = 0; i + 1 < width; ++i) restZero = restZero && unit[i + 1] == 0;
    const bool little = isBreak(unit[0]) && restZero;
    bool highZero = true;
    for (std::size_t i = 0; i + 1 < width; ++i) highZero = highZero && unit[i] == 0;
    const bool big = isBreak(unit[width - 1]) && highZero;
    return (littleEndian && little) || (bigEndian && big);
}

}  // namespace verbalint
