// The details of a result read from a picture: its text under the part of
// the picture around its line, the word boxed, in a modal box over the
// window, as the message box shows the text of any other result.
#pragma once

#include "platform/ImageDecode.h"

#include <string>

#include <windows.h>

namespace verbalint::win32 {

// The box's window class, registered when it is first shown.
inline constexpr wchar_t kPictureDetailsClass[] = L"TPictureDetails";

// Shows title, crop and text over owner, in font at owner's scale (scale
// turns 96-DPI pixels into the owner's), until 确定, Esc or closing.
void ShowPictureDetailsBox(HWND owner, const std::wstring& title, const std::wstring& text,
                           const platform::DecodedImage& crop, HFONT font, double scale);

}  // namespace verbalint::win32
