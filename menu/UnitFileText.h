// The whole text of a small unit file read through the platform (kernel
// tables, settings files), in chunks, for the menus that parse one.
#pragma once

#include <string>

// False (text unspecified) when the file cannot be opened or read.
bool readUnitFileText(const std::string& unitPath, std::string& text);
