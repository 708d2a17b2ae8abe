// The search field's typing script, shared by the keystroke benchmark and
// the program that computes its expected answers: words typed key by key
// and taken back with Backspace, from one that matches a tenth of the names
// to one that matches none.
#pragma once

#include <string>
#include <vector>

namespace typingscript {

inline constexpr const char* queries[] = {"vakantie", "notitie 0042", "ideeen", "map 07 archief", "zzz"};

// What the search field holds after each key of one round, in order: each
// query's keys typed one by one, then taken back to an empty field.
inline std::vector<std::string> fieldTexts()
{
    std::vector<std::string> texts;
    for (const std::string query : queries) {
        for (std::size_t typed = 1; typed <= query.size(); ++typed)
            texts.push_back(query.substr(0, typed));
        for (std::size_t left = query.size(); left-- > 0;)
            texts.push_back(query.substr(0, left));
    }
    return texts;
}

} // namespace typingscript
