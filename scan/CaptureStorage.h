#pragma once
// Where the captures of the scan window go, checked before each one and
// after a failed one: the storage folder present and writable, and the key
// text that tells the user why a capture was not kept.
#include <string>

enum class StorageFault { None, Gone, NotWritable };

// The folder's state at a capture. A folder that was removed is made again
// when the folder that held it still exists (a drive taken away is not
// rebuilt on another disk).
StorageFault PrepareStorageFolder(const std::string& folder);

// The key text for a capture that was not kept: the folder's fault first,
// then no room for it (a full disk, a quota, a file size limit), else the
// plain write failure.
const char* CaptureNotKeptText(StorageFault fault, bool noRoom);
