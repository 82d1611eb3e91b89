/*
 * Builds paths from folder, title and extension, and remembers each one handed out, so a result
 * depends on the earlier calls on the same object.
 */
#include "output/OutputNames.h"

#include <sys/stat.h>

UniqueOutputNames::UniqueOutputNames(std::string folder) : m_folder(std::move(folder)) {
    while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
}

std::string UniqueOutputNames::Next(const std::string& title, const std::string& ext) {
    std::string path = m_folder + "/" + title + ext;
    if (m_taken.insert(path).second) return path;
    for (int n = 1;; ++n) {
        path = m_folder + "/" + title + "(" + std::to_string(n) + ")" + ext;
        struct stat st {};
        // Both checks are needed: a path handed out earlier may not exist on disk yet.
        if (m_taken.count(path) == 0 && ::stat(path.c_str(), &st) != 0) {
            m_taken.insert(path);
            return path;
        }
    }
}
