#pragma once
// ZIP archives of files and folder trees (deflate; already packed formats
// stored), and a reader of such archives.
#include <cstddef>
#include <string>
#include <vector>

class CZipMaker {
public:
    // Creates archivePath anew (replacing an existing file only once the new
    // archive is complete) and adds the items in order: a file under its
    // name, a folder as "name/" with its whole tree below it. Items that
    // cannot be read are left out.
    void ZipFiles(const std::string& archivePath, const std::vector<std::string>& items);

private:
    void ZipFolder(const std::string& folderPath, const std::string& prefix);
    void AddFile(const std::string& path, const std::string& requestedName);
    void AddFolder(const std::string& entryName);

    struct zip* m_pZip = nullptr;
};

void ZipFiles(const std::string& archivePath, const std::vector<std::string>& items);

struct ZipEntryInfo {
    std::string name;
    bool folder = false;
    bool stored = false;  // not compressed
    std::string data;
};

// Every entry of an archive with its content; false when the archive cannot
// be read or an entry is damaged (entries larger than maxEntryBytes count as
// damaged).
bool ReadZipArchive(const std::string& path, std::vector<ZipEntryInfo>& entries,
                    std::size_t maxEntryBytes = 256u << 20);
bool ReadZipArchiveFromMemory(const void* data, std::size_t size, std::vector<ZipEntryInfo>& entries,
                              std::size_t maxEntryBytes = 256u << 20);
