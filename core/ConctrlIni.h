#pragma once
// The settings store on "config.ini" in the info folder. Every read names its
// default; before EnsureIniFile has run every read yields it.
#include <functional>
#include <string>

class ConctrlIni {
public:
    // Called once per process, on the first write that fails (any thread),
    // with the file's path; the program tells the user there.
    static void SetWriteFailedHandler(std::function<void(const std::string& path)> handler);

    // 0 when the file existed or was copied from the program folder, -1 when
    // the default copy failed.
    int EnsureIniFile(const std::string& programFolder, const std::string& infoFolder, const std::string& fileName);

    int ReadIniInt(const std::string& section, const std::string& key, int defaultValue) const;
    std::string ReadIniString(const std::string& section, const std::string& key,
                              const std::string& defaultValue) const;
    int WriteIniInt(const std::string& section, const std::string& key, int value) const;
    int WriteIniString(const std::string& section, const std::string& key, const std::string& value) const;

    const std::string& Path() const { return m_strPath; }
    // The folder of the settings file, ending in "/" ("" before EnsureIniFile).
    std::string InfoFolder() const;

private:
    std::string m_strPath;
    std::string m_strFileName;
};

extern ConctrlIni g_ConctrlIni;

// Small secrets of the online services, kept enciphered in the info folder
// with the installation's data-file key ([Install] DataFileKey).
int EncryptString(const std::string& plain, std::string& enciphered);
int DecryptString(const std::string& enciphered, std::string& plain);
// 0 written; 1 enciphering failed; 2 the file cannot be opened.
int WriteEncryptedFile(const std::string& plain, const std::string& fileName);
// 0 read; 2 the file cannot be opened; otherwise the deciphering error code.
int ReadEncryptedFile(const std::string& fileName, std::string& plain);
