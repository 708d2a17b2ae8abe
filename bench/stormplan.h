// What the storm benchmark's three programs share: the tree the storms run
// in, the note that stays open through them, and the storms themselves.
//
// The tree: 100 000 notes of about 100 bytes, most of them in the data
// folder itself (a folder the list reads in the background), 190 in each of
// 50 subfolders, 5 000 in a folder that storm d renames, and one note in a
// folder no storm touches (the note window keeps it open).
#pragma once

#include <string>
#include <string_view>

namespace stormplan {

inline constexpr std::size_t topNotes = 85'499;
inline constexpr std::size_t subfolderNotes = 190; // in each of the 50 "Map NN" and "Map NN/Archief"
inline constexpr std::size_t movingNotes = 5'000;

// The folder storm d renames, from either name to the other.
inline constexpr const char* movingFolder[2] = {"Verhuizing", "Verhuisd"};

// The note the note window keeps open while the storms go on, as the list
// names it; no storm touches its folder.
inline constexpr const char* untouchedFolder = "Vast";
inline constexpr const char* openNote = "Vast/Open notitie";

// The storms, by letter:
//   a  10 000 notes made in 100 folders, 50 made for them and 50 there
//   b  10 000 notes written in place and 10 000 replaced by a rename
//   c  10 000 notes removed and two whole folders with theirs
//   d  the folder of 5 000 notes renamed
inline constexpr std::string_view storms = "abcd";

// The words the notes' names and texts mention, one in ten each.
inline constexpr const char* words[] = {"boodschappen", "vergadering", "ideeën", "recept", "verjaardag",
                                        "werk",         "vakantie",    "boeken", "tuin",   "financiën"};

} // namespace stormplan
