/*
 * Converts text between UTF-8 and the system's ANSI code page, going through UTF-16 in both
 * directions.
 */
#include "platform/os/CodePage.h"

#include "platform/os/win32/Wide.h"

namespace qorvel::os {

unsigned ansiCodePage() {
    return GetACP();
}

std::string decodeAnsi(std::string_view bytes) {
    if (bytes.empty())
        return {};
    // The first call, with no buffer, returns the UTF-16 length needed; the second call fills a
    // string of that length.
    const int n =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return win32::narrow(text);
}

std::string encodeAnsi(std::string_view utf8) {
    return win32::narrow(win32::wide(utf8), CP_ACP);  // the default character is '?'
}

}  // namespace qorvel::os
