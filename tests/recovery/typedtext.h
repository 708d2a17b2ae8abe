// What the recovery test's child types, one character after another: the
// parent knows from a count alone what was typed.
#pragma once

#include <string>

namespace typedtext {

inline char at(int index)
{
    static constexpr char characters[] = "abcdefghijklmnopqrstuvwxyz0123456789 ";
    return characters[index % (sizeof characters - 1)];
}

inline std::string first(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += at(i);
    return text;
}

} // namespace typedtext
