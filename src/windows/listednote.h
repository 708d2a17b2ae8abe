// A note as the list hands it to a window: the entry's text and the file it
// stands for.
#pragma once

#include "store/notestore.h"

#include <string>

struct ListedNote {
    std::string displayName;
    notestore::FoundPath file;
};
