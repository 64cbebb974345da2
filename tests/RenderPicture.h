// Pictures of listing copy drawn from text with Debian's CJK fonts
// (fonts-noto-cjk, fonts-wqy-zenhei) by ImageMagick's convert, for the tests
// and the bench of the text in pictures.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace verbalint::test {

inline const std::string kNotoSans = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline const std::string kNotoSansBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
inline const std::string kWqyZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// An area of the picture: a colour ("#e0e0e0"), a gradient from top to
// bottom ("gradient:#c03030-#f09030"), or from left to right with across,
// or, with noise, a colour under grey Gaussian noise.
struct PictureArea {
    std::string fill;
    int x = 0, y = 0, width = 0, height = 0;
    bool noise = false;
    bool across = false;
};

// A line of text whose baseline starts at x, y.
struct PictureText {
    std::string text;
    int x = 0, y = 0;
    int size = 22;  // in pixels
    std::string colour = "#000000";
    std::string font = kNotoSans;
};

struct Picture {
    int width = 750, height = 400;
    std::string background = "white";  // "none" for a transparent one
    std::vector<PictureArea> areas;
    std::vector<PictureText> lines;
};

// The convert command that draws picture into path; extra options go
// before the output's name (-colorspace CMYK, -depth 16...).
inline std::string RenderCommand(const Picture& p, const std::string& path, const std::string& extra = "")
{
    std::string cmd = "convert -seed 7 -size " + std::to_string(p.width) + "x" + std::to_string(p.height) + " xc:'" +
                      p.background + "'";
    for (const PictureArea& a : p.areas) {
        const std::string size = a.across ? std::to_string(a.height) + "x" + std::to_string(a.width)
                                          : std::to_string(a.width) + "x" + std::to_string(a.height);
        cmd += " \\( -size " + size + " ";
        cmd += a.noise ? "xc:'" + a.fill + "' -attenuate 1.0 +noise Gaussian"
                       : "'" + (a.fill[0] == '#' ? "xc:" + a.fill : a.fill) + "'";
        if (a.across) cmd += " -rotate -90";
        cmd += " \\) -geometry +" + std::to_string(a.x) + "+" + std::to_string(a.y) + " -composite";
    }
    for (const PictureText& t : p.lines) {
        cmd += " -font '" + t.font + "' -pointsize " + std::to_string(t.size) + " -fill '" + t.colour +
               "' -annotate +" + std::to_string(t.x) + "+" + std::to_string(t.y) + " '" + t.text + "'";
    }
    return cmd + " " + extra + " '" + path + "'";
}

// Draws picture into path (its extension names the format); false when
// convert failed.
inline bool RenderPicture(const Picture& p, const std::string& path, const std::string& extra = "")
{
    // -pointsize counts points at convert's 72 dots an inch: a pixel each.
    return std::system(("LC_ALL=C.UTF-8 " + RenderCommand(p, path, extra)).c_str()) == 0;
}

}  // namespace verbalint::test
