// The limits: the work of each hot path done the simplest fast way, with
// nothing of the program's own code, so that every figure can be compared
// with what this machine can do in the same run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace limits {

// The display names of every file under `dataFolder` in search order: in
// each folder its files first, as getdents64 returns them, then each
// subfolder depth first. Relative paths, one ".txt" removed at the end.
std::vector<std::string> walkNames(const std::string& dataFolder);

// The whole file in one read.
std::string readWhole(const std::string& path);

// Every line followed by `lineBreak`, a line ending at CR LF, LF or CR; the
// text ends at the first Ctrl-Z.
std::string normaliseLines(std::string_view raw, std::string_view lineBreak);

// The whole file as normaliseLines(…, "\r\n") gives it, handed back as read
// when it already is so (every line ends in CR LF, no Ctrl-Z).
std::string readLinesCrLf(const std::string& path);

// The whole file with every line ending in LF, converted in place (what a
// text box takes): CR LF and lone CRs become LF; the text ends at the first
// Ctrl-Z.
std::string readLinesForEditor(const std::string& path);

// A durable replace: a temporary file in `folder` written, fsync'ed, closed
// and renamed over folder/name, then the folder fsync'ed.
void durableWrite(const std::string& folder, const std::string& name, std::string_view text);

} // namespace limits
