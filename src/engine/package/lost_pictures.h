// Takes out of a recovered XML part the elements that embed a picture the package lost.
//
// Office programs refuse a whole package whose content.xml or styles.xml embeds a picture the
// package does not hold. An empty file in the picture's place would let the package open, but
// it would be a part the original never had; dropping the element that embeds it (a
// draw:image in its frame, a background or fill image, a list bullet's image) leaves every
// cell as it was and the frame empty, and the picture is reported lost.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace velmora {

// Rewrites the XML part at `path` without every element named draw:image, draw:fill-image,
// style:background-image or text:list-level-style-image whose xlink:href names a package
// path (a leading "./" taken off) for which `lost` is true; their children go with them. The
// part is read in chunks, so it may be of any size; an element whose end is not found is kept.
// `dropped` gets the paths whose elements were taken out. Returns false when the part could
// not be read or rewritten (it is then left as it was); true otherwise, also when nothing was
// dropped (the part is then not rewritten).
bool DropLostPictures(const std::wstring& path, const std::function<bool(const std::string&)>& lost,
                      std::set<std::string>* dropped);

}  // namespace velmora
