// The memory one Checker keeps from one input to the next: read buffers,
// search results, decoders and the helper thread. Never shared.
#pragma once

#include "ByteBuffer.h"
#include "CodePage.h"
#include "HelperThread.h"
#include "PieceSearch.h"

#include <memory>
#include <vector>

namespace verbalint {

struct ScanBuffers {
    ByteBuffer pieces[2];  // read by turns
    PieceHits hits;        // of the part searched on this thread
    PieceHits helperHits[2];  // of the parts searched on the helper, by turns
    std::unique_ptr<HelperThread> helper;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<Decoder> helperDecoder;
    double helperShare = 0.5;  // of each large piece, for the helper

    // A line longer than what has been read: its text so far when it is
    // decoded as it comes, and its matches so far.
    ByteBuffer lineText;
    std::vector<WordMatcher::Match> lineSoFar;
    std::vector<WordMatcher::Match> scratch;
    // The matches of the part of it searched on this thread while the
    // helper searches the part before.
    std::vector<WordMatcher::Match> lineRest;
    std::vector<WordMatcher::Match> lineRestScratch;

    // Decoding as a stream: input not yet decoded, decoded text, and the
    // second decoder that finds where lines start in the input.
    ByteBuffer streamIn;
    ByteBuffer streamText;
    ByteBuffer trackerOut;
    std::unique_ptr<Decoder> trackerDecoder;

    // Gives back buffers that one unusually long line made large.
    void Trim(std::size_t limit)
    {
        for (ByteBuffer& b : pieces) b.Trim(limit);
        hits.decoded.Trim(3 * limit);
        for (PieceHits& h : helperHits) h.decoded.Trim(3 * limit);
        streamIn.Trim(limit);
        lineText.Trim(3 * limit);
        streamText.Trim(3 * limit);
        for (PieceHits* h : {&hits, &helperHits[0], &helperHits[1]}) {
            TrimVector(h->lines, limit);
            TrimVector(h->hits, limit);
            TrimVector(h->matchWords, limit);
            TrimVector(h->matchColumns, limit);
            TrimVector(h->matchBytes, limit);
            TrimVector(h->matchLengths, limit);
            TrimVector(h->matchVariants, limit);
            TrimVector(h->occurrences, limit);
            TrimVector(h->matches, limit);
            TrimVector(h->sortKeys, limit);
        }
        TrimVector(lineSoFar, limit);
        TrimVector(scratch, limit);
        TrimVector(lineRest, limit);
        TrimVector(lineRestScratch, limit);
    }

private:
    template <typename T>
    static void TrimVector(std::vector<T>& v, std::size_t limit)
    {
        if (v.capacity() * sizeof(T) > limit) std::vector<T>().swap(v);
    }
};

}  // namespace verbalint
