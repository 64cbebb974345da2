// What verbalint-scan -n prints for the line picture that
// tests/win32/make_image_fixtures.sh draws, in each format it is drawn in:
// the Linux and the Windows tests expect the same, so that both builds read
// a picture alike.
#pragma once

#include <string>

namespace verbalint::test {

inline const char* const kLinePictureFont = "/usr/share/fonts/truetype/arphic/uming.ttc";
inline const char* const kLinePictureText = "全网销量第一的产品";
// The formats the script draws the line in, besides line.png.
inline const char* const kLinePictureFormats[] = {"png", "jpg", "bmp", "gif", "webp"};

inline std::string LinePictureResults(const std::string& name)
{
    const std::string place = name + "，第 1 行（x 18, y 18, 355×38）:";
    return place + "【第一=严禁使用极限用语】  全网销量第一的产品\n" + place +
           "【全网销量第一=严禁使用极限用语】  全网销量第一的产品\n";
}

}  // namespace verbalint::test
