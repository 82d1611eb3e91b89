/*
 * Writes and reads ZIP archives through libzip. For writing, ZipFiles opens the archive, keeps the
 * handle in m_pZip while ZipFolder, AddFile and AddFolder add entries to it, and closes it at the
 * end. Adding only registers a source: libzip reads and compresses the files in zip_close, so they
 * must still be there at that moment. For reading, both public functions open an archive, from a
 * file or from memory, and leave the entries to ReadAll.
 */
#include "online/ZipMaker.h"

#include "core/LogWriter.h"
#include "platform/base/FileReplace.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The name an item gets in the archive: "/data/logs/" gives "logs", and a path without a slash is
// returned whole. Trimming stops at one character, so "/" gives an empty name.
std::string LastPart(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Tells by the ending, in any letter case, whether compressing again would gain little: "x.ZIP" is
// stored, "a.jpg" is not in the list and is deflated.
bool StoredAsIs(const std::string& name) {
    static const std::array<const char*, 8> packed = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
    std::string lower = name;
    // tolower is undefined for negative values, so the bytes of UTF-8 names are passed as unsigned
    // char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(packed.begin(), packed.end(), [&](const char* ext) {
        std::string e(ext);
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    });
}

// Replaces the contents of entries. On false it holds the entries read before the one that failed,
// so callers must not take it for the whole archive.
bool ReadAll(zip_t* archive, std::vector<ZipEntryInfo>& entries, std::size_t maxEntryBytes) {
    entries.clear();
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return false;
        ZipEntryInfo entry;
        entry.name = st.name;
        entry.folder = !entry.name.empty() && entry.name.back() == '/';
        entry.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        // An entry that declares too large a size is refused before any of it is unpacked. The
        // loop below counts the unpacked bytes as well, because the declared size may be absent.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > maxEntryBytes) return false;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file) return false;
        char buf[16384];
        zip_int64_t n;
        bool ok = true;
        while ((n = zip_fread(file, buf, sizeof(buf))) > 0) {
            // Checked before appending, so data never grows beyond maxEntryBytes.
            if (entry.data.size() + static_cast<std::size_t>(n) > maxEntryBytes) {
                ok = false;
                break;
            }
            entry.data.append(buf, static_cast<std::size_t>(n));
        }
        // zip_fread gives 0 at the end and a negative value on a read error. After the break above
        // n is positive and ok is already false.
        if (n < 0) ok = false;
        zip_fclose(file);
        if (!ok) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

// A name already in the archive gets " (2)", " (3)", ... before its extension.
static std::string UniqueEntryName(zip_t* archive, const std::string& name) {
    if (zip_name_locate(archive, name.c_str(), 0) < 0) return name;
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // Without an extension the number goes at the end. That covers a dot that belongs to a folder,
    // as in "a.b/readme", and a name that starts with its only dot, as in ".hidden", which becomes
    // ".hidden (2)".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0) dot = name.size();
    for (int n = 2;; ++n) {
        std::string candidate = name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
        if (zip_name_locate(archive, candidate.c_str(), 0) < 0) return candidate;
    }
}

void CZipMaker::AddFile(const std::string& path, const std::string& requestedName) {
    // libzip reads the file only when the archive is closed; a file that
    // cannot be read then would cost the whole archive.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0) {
        LOG_ERROR("zip: cannot read %s", path.c_str());
        return;
    }
    const std::string entryName = UniqueEntryName(m_pZip, requestedName);
    // Start 0 and length -1 mean the whole file.
    zip_source_t* source = zip_source_file(m_pZip, path.c_str(), 0, -1);
    if (!source) {
        LOG_ERROR("zip: cannot read %s", path.c_str());
        return;
    }
    zip_int64_t index = zip_file_add(m_pZip, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
    // zip_file_add takes over the source only on success; after a failure it still belongs to this
    // method and has to be freed.
    if (index < 0) {
        zip_source_free(source);
        LOG_ERROR("zip: cannot add %s", entryName.c_str());
        return;
    }
    zip_set_file_compression(m_pZip, static_cast<zip_uint64_t>(index),
                             StoredAsIs(entryName) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
}

void CZipMaker::AddFolder(const std::string& entryName) {
    // zip_dir_add appends the final slash itself and refuses a name that already exists. Two
    // folders of the same name therefore share one folder entry, and their files go in under it.
    if (zip_dir_add(m_pZip, entryName.c_str(), ZIP_FL_ENC_UTF_8) < 0)
        LOG_ERROR("zip: cannot add %s/", entryName.c_str());
}

// Walks one folder and calls itself for each subfolder. Links to folders are left out, which keeps
// a link to a parent from causing an endless walk; a link to a regular file is added as that file.
// A folder that cannot be listed simply ends its loop.
void CZipMaker::ZipFolder(const std::string& folderPath, const std::string& prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(folderPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string entry = prefix + "/" + name;
        // Kept apart from ec so that an entry whose type cannot be read is skipped without ending
        // the walk.
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            AddFolder(entry);
            ZipFolder(folderPath + "/" + name, entry);
        } else if (it->is_regular_file(typeError)) {
            AddFile(folderPath + "/" + name, entry);
        }
    }
}

void CZipMaker::ZipFiles(const std::string& archivePath, const std::vector<std::string>& items) {
    int error = 0;
    m_pZip = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_pZip) {
        LOG_ERROR("zip: cannot create %s, error %d", archivePath.c_str(), error);
        return;
    }
    for (const std::string& item : items) {
        std::error_code ec;
        const bool folder = fs::is_directory(item, ec);
        std::string path = item;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const std::string name = LastPart(path);
        if (folder) {
            AddFolder(name);
            if (!fs::is_empty(path, ec)) ZipFolder(path, name);
        } else {
            AddFile(path, name);
        }
    }
    // An empty archive is still written (libzip skips empty ones).
    const bool empty = zip_get_num_entries(m_pZip, 0) == 0;
    // A failed zip_close leaves the handle open, so it must be discarded. The entry count was
    // taken beforehand because a successful close frees the handle.
    if (zip_close(m_pZip) != 0) {
        LOG_ERROR("zip: cannot write %s: %s", archivePath.c_str(), zip_strerror(m_pZip));
        zip_discard(m_pZip);
    } else if (empty) {
        // The end-of-central-directory record by itself, which is a valid archive with no entries:
        // its four-byte signature followed by 18 zero bytes.
        static const char kEmptyZip[22] = {'P', 'K', 5, 6};
        if (!yp::base::WriteFileAtomically(archivePath, std::string_view(kEmptyZip, sizeof(kEmptyZip))))
            LOG_ERROR("zip: cannot write %s, errno = %d", archivePath.c_str(), errno);
    }
    m_pZip = nullptr;
}

void ZipFiles(const std::string& archivePath, const std::vector<std::string>& items) {
    CZipMaker maker;
    maker.ZipFiles(archivePath, items);
}

bool ReadZipArchive(const std::string& path, std::vector<ZipEntryInfo>& entries, std::size_t maxEntryBytes) {
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the headers with each other and refuse an archive that
    // contradicts itself.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return false;
    bool ok = ReadAll(archive, entries, maxEntryBytes);
    zip_discard(archive);
    return ok;
}

bool ReadZipArchiveFromMemory(const void* data, std::size_t size, std::vector<ZipEntryInfo>& entries,
                              std::size_t maxEntryBytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, so data stays with the caller and must live until
    // this function returns.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) return false;
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    // The archive owns the source only once it has been opened; until then the source is freed
    // here.
    if (!archive) {
        zip_source_free(source);
        return false;
    }
    bool ok = ReadAll(archive, entries, maxEntryBytes);
    zip_discard(archive);
    return ok;
}
