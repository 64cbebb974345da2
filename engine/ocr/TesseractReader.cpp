#include "ocr/TextReader.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>

namespace verbalint::ocr {
namespace {

// A band of rows that holds text, and the height of its tallest line.
struct Band {
    std::uint32_t top = 0, bottom = 0;  // bottom is past the last row
    std::uint32_t lineHeight = 0;
};

// Each pixel's colour distance from the local background (the median colour
// of the cell of kCell × kCell pixels around it, interpolated between
// cells), at most 255. The pixel's colour is the mean of the 3 × 3 around
// it, so that grain and noise average out while strokes stay.
constexpr std::uint32_t kCell = 32;

std::vector<std::uint8_t> DistanceFromBackground(const platform::DecodedImage& image)
{
    const std::uint32_t w = image.width, h = image.height;
    const std::uint32_t gw = (w + kCell - 1) / kCell, gh = (h + kCell - 1) / kCell;
    // The mean of channel c over the 3 × 3 pixels around x, y.
    const auto mean = [&image, w, h](std::uint32_t x, std::uint32_t y, int c) {
        std::uint32_t sum = 0;
        for (std::uint32_t yy = y == 0 ? 0 : y - 1; yy <= std::min(y + 1, h - 1); ++yy) {
            const std::uint8_t* row = image.rgba.data() + std::size_t{yy} * w * 4;
            for (std::uint32_t xx = x == 0 ? 0 : x - 1; xx <= std::min(x + 1, w - 1); ++xx) sum += row[xx * 4 + c];
        }
        const std::uint32_t n = ((y == 0 || y + 1 == h) ? 2 : 3) * ((x == 0 || x + 1 == w) ? 2 : 3);
        return static_cast<std::uint8_t>((sum + n / 2) / n);
    };
    std::vector<std::array<float, 3>> cells(std::size_t{gw} * gh);
    for (std::uint32_t cy = 0; cy < gh; ++cy) {
        for (std::uint32_t cx = 0; cx < gw; ++cx) {
            std::array<std::array<std::uint32_t, 256>, 3> histogram{};
            std::uint32_t count = 0;
            const std::uint32_t y1 = std::min(h, (cy + 1) * kCell), x1 = std::min(w, (cx + 1) * kCell);
            for (std::uint32_t y = cy * kCell; y < y1; y += 2) {
                for (std::uint32_t x = cx * kCell; x < x1; x += 2) {
                    for (int c = 0; c < 3; ++c) ++histogram[c][mean(x, y, c)];
                    ++count;
                }
            }
            for (int c = 0; c < 3; ++c) {
                std::uint32_t seen = 0;
                int v = 0;
                while (v < 255 && (seen += histogram[c][v]) * 2 < count) ++v;
                cells[std::size_t{cy} * gw + cx][c] = static_cast<float>(v);
            }
        }
    }
    std::vector<std::uint8_t> distance(std::size_t{w} * h);
    std::vector<std::array<float, 3>> row(gw);
    std::vector<std::uint16_t> sums(std::size_t{w} * 3);  // per column and channel, the sum of three rows
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* rows[] = {image.rgba.data() + std::size_t{y == 0 ? 0 : y - 1} * w * 4,
                                      image.rgba.data() + std::size_t{y} * w * 4,
                                      image.rgba.data() + std::size_t{std::min(y + 1, h - 1)} * w * 4};
        for (std::uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = std::size_t{x} * 4 + c;
                sums[std::size_t{x} * 3 + c] = static_cast<std::uint16_t>(rows[0][at] + rows[1][at] + rows[2][at]);
            }
        }
        // The background of this row at each cell's centre, then along it.
        const float fy = std::clamp((static_cast<float>(y) + 0.5f) / kCell - 0.5f, 0.0f, static_cast<float>(gh - 1));
        const std::uint32_t y0 = static_cast<std::uint32_t>(fy), yn = std::min(y0 + 1, gh - 1);
        const float ty = fy - static_cast<float>(y0);
        for (std::uint32_t cx = 0; cx < gw; ++cx) {
            for (int c = 0; c < 3; ++c) {
                row[cx][c] = cells[std::size_t{y0} * gw + cx][c] * (1 - ty) + cells[std::size_t{yn} * gw + cx][c] * ty;
            }
        }
        std::uint8_t* out = distance.data() + std::size_t{y} * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint16_t* left = sums.data() + std::size_t{x == 0 ? 0 : x - 1} * 3;
            const std::uint16_t* mid = sums.data() + std::size_t{x} * 3;
            const std::uint16_t* right = sums.data() + std::size_t{std::min(x + 1, w - 1)} * 3;
            const float fx =
                std::clamp((static_cast<float>(x) + 0.5f) / kCell - 0.5f, 0.0f, static_cast<float>(gw - 1));
            const std::uint32_t x0 = static_cast<std::uint32_t>(fx), xn = std::min(x0 + 1, gw - 1);
            const float tx = fx - static_cast<float>(x0);
            float d = 0;
            for (int c = 0; c < 3; ++c) {
                const float bg = row[x0][c] * (1 - tx) + row[xn][c] * tx;
                const float mean = static_cast<float>(left[c] + mid[c] + right[c]) / 9.0f;
                d = std::max(d, std::abs(mean - bg));
            }
            out[x] = static_cast<std::uint8_t>(std::min(d, 255.0f));
        }
    }
    return distance;
}

// A pixel this far from its background is part of something drawn on it.
constexpr std::uint8_t kInk = 48;

// The bands of text: runs of rows with ink, a gap of a row or two closed,
// then lines of about one size close together taken as one block. An
// image with no band at all is one band.
std::vector<Band> FindBands(const std::vector<std::uint8_t>& distance, std::uint32_t w, std::uint32_t h)
{
    // Scattered noise is not ink: a row needs a few marked pixels. Nor is a
    // long run of them: that is a rule, or the edge of a banner or a block,
    // which the background, taken cell by cell, blurs over a few rows,
    // while a stroke of text is at most a character or two long.
    const std::uint32_t least = std::max<std::uint32_t>(3, w / 100);
    const std::uint32_t longest = std::max<std::uint32_t>(64, w / 5);
    const auto inkOf = [&](const std::uint8_t* d) {
        std::uint32_t ink = 0, run = 0;
        for (std::uint32_t x = 0; x <= w; ++x) {
            if (x < w && d[x] > kInk) {
                ++run;
                continue;
            }
            if (run <= longest) ink += run;
            run = 0;
        }
        return ink;
    };
    std::vector<Band> runs;
    std::uint32_t blank = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* d = distance.data() + std::size_t{y} * w;
        if (inkOf(d) < least) {
            ++blank;
            continue;
        }
        if (!runs.empty() && runs.back().bottom + blank == y && blank <= 2) {
            runs.back().bottom = y + 1;
        } else {
            runs.push_back({y, y + 1, 0});
        }
        blank = 0;
    }
    std::vector<Band> blocks;
    for (Band run : runs) {
        run.lineHeight = run.bottom - run.top;
        if (run.lineHeight < 5) continue;  // a rule or a dot
        if (!blocks.empty()) {
            Band& last = blocks.back();
            const std::uint32_t gap = run.top - last.bottom;
            const std::uint32_t small = std::min(last.lineHeight, run.lineHeight);
            const std::uint32_t large = std::max(last.lineHeight, run.lineHeight);
            if (gap * 5 <= small * 4 && large * 5 <= small * 8 && large < 400) {
                last.bottom = run.bottom;
                last.lineHeight = large;
                continue;
            }
        }
        blocks.push_back(run);
    }
    for (Band& b : blocks) {
        const std::uint32_t pad = std::max<std::uint32_t>(4, b.lineHeight / 4);
        b.top = b.top > pad ? b.top - pad : 0;
        b.bottom = std::min(h, b.bottom + pad);
    }
    if (blocks.empty()) blocks.push_back({0, h, h});
    return blocks;
}

// The lines of the last recognition, with the mean confidence of its words.
double Collect(tesseract::TessBaseAPI& api, std::vector<TextLine>& out)
{
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return 0;
    double sum = 0;
    std::size_t words = 0;
    bool open = false;
    double lineSum = 0;
    std::size_t lineWords = 0;
    const auto close = [&] {
        if (!open) return;
        open = false;
        TextLine& line = out.back();
        if (line.text.empty()) {
            out.pop_back();
            return;
        }
        line.meanConfidence = lineWords == 0 ? 0 : static_cast<int>(lineSum / static_cast<double>(lineWords) + 0.5);
    };
    do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (!open || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            close();
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            TextLine line;
            if (text) {
                std::string_view t(text.get());
                while (!t.empty() && (t.back() == '\n' || t.back() == ' ' || t.back() == '\r')) t.remove_suffix(1);
                while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
                line.text = JoinCjk(t);
            }
            int left = 0, top = 0, right = 0, bottom = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            line.x = static_cast<std::uint32_t>(std::max(left, 0));
            line.y = static_cast<std::uint32_t>(std::max(top, 0));
            line.width = static_cast<std::uint32_t>(std::max(right - left, 0));
            line.height = static_cast<std::uint32_t>(std::max(bottom - top, 0));
            line.lowestConfidence = 100;
            out.push_back(std::move(line));
            open = true;
            lineSum = 0;
            lineWords = 0;
        }
        const float confidence = std::clamp(it->Confidence(tesseract::RIL_WORD), 0.0f, 100.0f);
        sum += confidence;
        ++words;
        lineSum += confidence;
        ++lineWords;
        out.back().lowestConfidence = std::min(out.back().lowestConfidence, static_cast<int>(confidence));
    } while (it->Next(tesseract::RIL_WORD));
    close();
    return words == 0 ? 0 : sum / static_cast<double>(words);
}

// A band read this unsurely is read again on the flattened copy, and a
// line found only there must be read at least this surely.
constexpr double kWeakBand = 80;
constexpr int kNewLine = 50;
// A line whose words are read this unsurely on average is the grain of a
// background (the edge of a noisy area, a photograph's texture), not text:
// text read that badly gives no word right either. A line of text with a
// few unsure words is kept, and flagged.
constexpr int kGrain = 30;

bool SameLine(const TextLine& a, const TextLine& b)
{
    const std::uint32_t top = std::max(a.y, b.y), bottom = std::min(a.y + a.height, b.y + b.height);
    const std::uint32_t left = std::max(a.x, b.x), right = std::min(a.x + a.width, b.x + b.width);
    return bottom > top && right > left && (bottom - top) * 2 >= std::min(a.height, b.height);
}

class TesseractReader final : public TextReader {
public:
    bool Load(const std::vector<char>& model);
    std::vector<TextLine> Read(const platform::DecodedImage& image) override;

private:
    tesseract::TessBaseAPI api_;
};

}  // namespace

std::unique_ptr<TextReader> NewTesseractReader(const std::vector<char>& model, std::string& error)
{
    auto reader = std::make_unique<TesseractReader>();
    if (!reader->Load(model)) {
        error = "tesseract could not load the model";
        return nullptr;
    }
    return reader;
}

bool TesseractReader::Load(const std::vector<char>& model)
{
    // Tesseract keeps some of its parameters, its debug file among them, in
    // globals that every instance reads: they are set once, before any
    // model is loaded, and never while another thread recognises.
    static std::once_flag once;
    std::call_once(once, [this] {
        // Tesseract's notes go to its debug file; the caller says what matters.
#ifdef _WIN32
        api_.SetVariable("debug_file", "NUL");
#else
        api_.SetVariable("debug_file", "/dev/null");
#endif
    });
    if (model.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        api_.Init(model.data(), static_cast<int>(model.size()), "chi_sim", tesseract::OEM_LSTM_ONLY, nullptr, 0,
                  nullptr, nullptr, false, nullptr) != 0) {
        return false;
    }
    api_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return true;
}

std::vector<TextLine> TesseractReader::Read(const platform::DecodedImage& image)
{
    std::vector<TextLine> lines;
    const std::uint32_t w = image.width, h = image.height;
    if (w < 3 || h < 3) return lines;
#ifdef _OPENMP
    // Tesseract spreads parts of a recognition over a few OpenMP threads,
    // which spin while they wait. Pictures are checked one per worker, a
    // worker per processor, so each recognition keeps to its own thread
    // (a setting of the calling thread's).
    omp_set_max_active_levels(0);
#endif
    const std::vector<std::uint8_t> distance = DistanceFromBackground(image);
    const std::vector<Band> bands = FindBands(distance, w, h);
    tesseract::TessBaseAPI& api = api_;

    // Each band is handed over as a picture of its own rows: Tesseract's
    // rectangle within a whole picture thresholds and segments worse.
    const auto recognize = [&api, w](const std::uint8_t* pixels, int bytesPerPixel, const Band& band,
                                     std::vector<TextLine>& out) -> double {
        const std::uint32_t rows = band.bottom - band.top;
        api.SetImage(pixels + std::size_t{band.top} * w * bytesPerPixel, static_cast<int>(w), static_cast<int>(rows),
                     bytesPerPixel, static_cast<int>(w) * bytesPerPixel);
        // As for a file that states no resolution.
        api.SetSourceResolution(70);
        if (api.Recognize(nullptr) != 0) return -1;
        const std::size_t before = out.size();
        const double confidence = Collect(api, out);
        for (std::size_t i = before; i < out.size(); ++i) out[i].y += band.top;
        return out.size() == before ? -1 : confidence;
    };
    std::vector<const Band*> weak;
    for (const Band& band : bands) {
        if (recognize(image.rgba.data(), 4, band, lines) < kWeakBand) weak.push_back(&band);
    }
    if (!weak.empty()) {
        // Dark where the picture differs from its background, white elsewhere.
        std::vector<std::uint8_t> flat(distance.size());
        std::transform(distance.begin(), distance.end(), flat.begin(), [](std::uint8_t d) {
            return static_cast<std::uint8_t>(255 - std::min(255, d * 2));
        });
        std::vector<TextLine> again;
        for (const Band* band : weak) recognize(flat.data(), 1, *band, again);
        // A line read both times is kept as read the surer time.
        for (TextLine& line : again) {
            bool surer = true;
            bool overlaps = false;
            for (const TextLine& first : lines) {
                if (!SameLine(first, line)) continue;
                overlaps = true;
                if (first.meanConfidence >= line.meanConfidence) surer = false;
            }
            if (!overlaps) {
                // A line found only on the copy is taken when it reads as text,
                // not as the grain of a background.
                if (line.meanConfidence >= kNewLine) lines.push_back(std::move(line));
            } else if (surer) {
                std::erase_if(lines, [&](const TextLine& first) { return SameLine(first, line); });
                lines.push_back(std::move(line));
            }
        }
    }
    api.Clear();
    std::erase_if(lines, [](const TextLine& line) { return line.meanConfidence < kGrain; });
    std::sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return lines;
}

}  // namespace verbalint::ocr
