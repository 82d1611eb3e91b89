#pragma once
// Output file names of the export batches.
#include <set>
#include <string>

// Hands out output paths in a folder for one batch: the first picture of a
// title gets "title.ext" (an existing file of that name is replaced, as the
// user confirmed); a title met again gets "title(n).ext" with the first n
// that neither this batch nor an existing file uses. Decided before any
// work item runs, so parallel writers never share a file.
class UniqueOutputNames {
public:
    explicit UniqueOutputNames(std::string folder);
    std::string Next(const std::string& title, const std::string& ext);

private:
    std::string m_folder;
    std::set<std::string> m_taken;
};
