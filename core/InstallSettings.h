#pragma once
// Facts of the installation, read from "install.ini" in the program folder:
// device serial number, model code, edition, service addresses and the keys
// of the enciphered files. Nothing of this is compiled into the program.
#include <string>

// Points the reader at the installation file (start-up does this once).
void SetInstallFile(const std::string& path);
const std::string& InstallFile();

// [Install] key of the installation file, or the default.
std::string InstallSetting(const std::string& key, const std::string& defaultValue = "");

// The edition the installation records: 1 international, 0 domestic.
int InstallInternationalEdition();
