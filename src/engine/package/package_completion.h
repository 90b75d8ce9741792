// Makes a recovered spreadsheet package whole enough for an office program to open it.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// When the file folder holds content.xml or styles.xml: writes "mimetype" when it is missing
// or empty, and makes META-INF/manifest.xml list exactly the files present. A recovered
// manifest that parses and agrees is kept as it is. When the package is not whole, the elements
// of content.xml and styles.xml that embed a picture it lost are taken out (see
// lost_pictures.h), never stood in for by an empty file. Returns the package names (with "/") of
// the parts written or rewritten; empty when the folder was left untouched.
std::vector<std::wstring> CompletePackage(const std::wstring& folder);

}  // namespace velmora
