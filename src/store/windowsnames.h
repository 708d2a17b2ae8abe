// The Windows part's rules for names (notestore_windows.cpp), kept apart
// from its Win32 calls: plain standard C++, so that the same code also builds
// on other systems, where the fuzz targets run it exactly as Windows does.
#pragma once

#include <string_view>

namespace notestore::detail::windowsrules {

// Whether two names are one to Windows: equal but for the case of ASCII letters.
bool sameName(std::string_view a, std::string_view b);

// A character no Windows name holds: a byte below 32, or one of : * ? " < > |.
bool isRefusedCharacter(char c);

// A part of a title or found path that Windows refuses: a device name (CON,
// NUL, COM1 ...), whatever follows its first dot and however many spaces end
// it; or, unless it is the last part, one made of dots and spaces only.
bool isRefusedPart(std::string_view part, bool isLast);

} // namespace notestore::detail::windowsrules
