// CompletePackage on recovered trees: a lost or stale manifest made to list exactly the files
// present (keeping what the recovered one says about them), a lost mimetype written, and intact
// trees left byte for byte as they were.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/package/manifest.h"
#include "engine/package/package_completion.h"
#include "extraction_fixtures.h"
#include "xml_check.h"

namespace velmora {
namespace {

using extraction_test::Join;
using extraction_test::ReadBytes;
using extraction_test::ScratchFolder;
using extraction_test::WriteBytes;

using Tree = std::map<std::string, std::string>;  // package path → content

// Every case's mimetype holds this type unless the case says otherwise. The manifest's "/" entry
// is expected to carry it too, and Replace swaps it inside kOfficeManifest to build a manifest
// that names another type.
const char kSheetType[] = "application/vnd.oasis.opendocument.spreadsheet";

// The manifest LibreOffice writes for a sheet with a thumbnail.
const std::string kOfficeManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.3\" "
    "xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"Configurations2/\" "
    "manifest:media-type=\"application/vnd.sun.xml.ui.configuration\"/>\n"
    " <manifest:file-entry manifest:full-path=\"manifest.rdf\" "
    "manifest:media-type=\"application/rdf+xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>\n"
    " <manifest:file-entry manifest:full-path=\"Thumbnails/thumbnail.png\" "
    "manifest:media-type=\"image/png\"/>\n"
    "</manifest:manifest>\n";

// A minimal content.xml whose root carries office:version="1.3" in the office namespace. A
// manifest written anew is expected to carry that "1.3", and the picture test splits this text at
// "<office:body/>" to put in a body of its own.
const std::string kContent =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "office:version=\"1.3\"><office:body/></office:document-content>";

// Every part of the package kOfficeManifest describes.
Tree OfficeTree() {
  // Keys are package paths with '/' separators. "META-INF/manifest.xml" is one of them, so
  // MakeTree writes the manifest as well. The parts match the file entries of kOfficeManifest
  // except the "Configurations2/" folder entry, which has no file.
  return {
      {"mimetype", kSheetType},
      {"manifest.rdf", "<rdf/>"},
      {"meta.xml", "<meta/>"},
      {"styles.xml", "<styles/>"},
      {"content.xml", kContent},
      {"settings.xml", "<settings/>"},
      {"Thumbnails/thumbnail.png", "\x89PNG"},
      {"META-INF/manifest.xml", kOfficeManifest},
  };
}

// Each byte is widened to one wchar_t on its own, and '/' becomes the platform separator. A
// multi-byte name would therefore not come out as its characters; every package path used here is
// ASCII. The caller passes a folder that already ends in a separator.
std::wstring NativePath(const std::wstring& folder, const std::string& package_path) {
  std::wstring path = folder;
  for (char c : package_path) {
    // Going through uint8_t stops bytes above 0x7F from sign-extending into large wchar_t values
    // where char is signed.
    path += c == '/' ? platform::kSeparator : static_cast<wchar_t>(static_cast<uint8_t>(c));
  }
  return path;
}

// Each parent folder is made in turn, shortest prefix first, so "META-INF" exists before
// "META-INF/manifest.xml" is written. MakeDirectory's result is ignored because two files of one
// folder ask for the same folder twice.
void MakeTree(const std::wstring& folder, const Tree& tree) {
  for (const auto& [name, content] : tree) {
    // For "a/b/c.xml" the loop stops at the slashes at 1 and 3, making "a" and then "a/b".
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      platform::MakeDirectory(NativePath(folder + platform::kSeparator, name.substr(0, slash)));
    }
    ASSERT_TRUE(WriteBytes(NativePath(folder + platform::kSeparator, name), content));
  }
}

// What the folder holds, by package path.
Tree ReadTree(const std::wstring& folder, const std::string& prefix = "") {
  // The listing is collected first and recursion happens only after ListDirectory has returned, so
  // no nested listing runs inside the outer callback.
  Tree tree;
  std::vector<platform::DirItem> items;
  platform::ListDirectory(folder, [&](const platform::DirItem& item) {
    items.push_back(item);
    return true;
  });
  for (const platform::DirItem& item : items) {
    // Each wchar_t is narrowed back to one char, the inverse of NativePath for ASCII names. The
    // prefix carries the folder's package path, so a file in "Pictures" comes back as
    // "Pictures/a.png".
    const std::string name = prefix + std::string(item.name.begin(), item.name.end());
    // Folders get no key of their own, so an empty folder leaves no trace in the Tree.
    if (item.is_directory) {
      for (auto& entry : ReadTree(Join(folder, item.name), name + "/")) tree.insert(entry);
    } else {
      tree[name] = ReadBytes(Join(folder, item.name));
    }
  }
  return tree;
}

// Only the first occurrence of `from` is replaced. If `from` is absent, EXPECT_NE fails the test
// and the text comes back unchanged, so a mistyped fixture cannot pass as an altered manifest.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One scenario for CompletePackage: the tree laid down beforehand and the package paths the call
// must report as written. It also holds the text "mimetype" must hold afterwards ("<missing>" when
// no such file may exist) and the manifest listing.
struct CompletionCase {
  const char* what;
  Tree tree;
  // Compared as a vector, so order counts: in the "only content.xml" case, mimetype must come
  // before the manifest.
  std::vector<std::wstring> written;
  std::string mimetype;  // what "mimetype" holds afterwards
  // Entries the manifest must have afterwards (full path → media type): exactly these files
  // and "/", folder entries aside. Empty when the manifest must be the one in the tree.
  std::map<std::string, std::string> listed;
};

std::vector<CompletionCase> Cases() {
  // The file entries of kOfficeManifest, less the "Configurations2/" folder entry that the test
  // skips through IsFolder. Cases that end with a rewritten manifest start from this map and add
  // or drop whatever their tree adds or drops.
  const std::map<std::string, std::string> office_listed = {
      {"/", kSheetType},
      {"manifest.rdf", "application/rdf+xml"},
      {"meta.xml", "text/xml"},
      {"styles.xml", "text/xml"},
      {"content.xml", "text/xml"},
      {"settings.xml", "text/xml"},
      {"Thumbnails/thumbnail.png", "image/png"},
  };
  std::vector<CompletionCase> cases;

  // Empty `written` and empty `listed` mean nothing may be touched, and the manifest must stay
  // byte for byte as laid down.
  cases.push_back({"intact package: untouched", OfficeTree(), {}, kSheetType, {}});

  Tree lost = OfficeTree();
  lost.erase("META-INF/manifest.xml");
  // The expected types below require several things of the rewrite. An upper-case extension still
  // maps ("Photo.JPG" gives image/jpeg), a '&' in a name survives, ObjectReplacements get the
  // metafile type, and a nested content.xml gets text/xml.
  lost["Pictures/Photo.JPG"] = "jpeg";
  lost["Pictures/a&b.png"] = "png";
  lost["ObjectReplacements/Object 1"] = "metafile";
  lost["Object 1/content.xml"] = "<chart/>";
  auto lost_listed = office_listed;
  lost_listed["Pictures/Photo.JPG"] = "image/jpeg";
  lost_listed["Pictures/a&b.png"] = "image/png";
  lost_listed["ObjectReplacements/Object 1"] =
      "application/x-openoffice-gdimetafile;windows_formatname=\"GDIMetaFile\"";
  lost_listed["Object 1/content.xml"] = "text/xml";
  cases.push_back({"manifest lost to truncation: written, listing every file",
                   lost,
                   {L"META-INF/manifest.xml"},
                   kSheetType,
                   lost_listed});

  // The recovered manifest still lists settings.xml and the thumbnail, which are gone. The rewrite
  // must drop exactly those two entries and keep the rest.
  Tree missing = OfficeTree();
  missing.erase("settings.xml");
  missing.erase("Thumbnails/thumbnail.png");
  auto missing_listed = office_listed;
  missing_listed.erase("settings.xml");
  missing_listed.erase("Thumbnails/thumbnail.png");
  cases.push_back({"manifest lists missing files: rewritten without them",
                   missing,
                   {L"META-INF/manifest.xml"},
                   kSheetType,
                   missing_listed});

  // notes.bin is expected with an empty media type: a file whose type is not told is still listed,
  // with media-type "".
  Tree unlisted = OfficeTree();
  unlisted["Pictures/b.gif"] = "gif";
  unlisted["notes.bin"] = "?";
  auto unlisted_listed = office_listed;
  unlisted_listed["Pictures/b.gif"] = "image/gif";
  unlisted_listed["notes.bin"] = "";
  cases.push_back({"files the manifest does not list: added",
                   unlisted,
                   {L"META-INF/manifest.xml"},
                   kSheetType,
                   unlisted_listed});

  // An absent mimetype and an empty one are both treated as lost. Both come back as kSheetType,
  // and the manifest is left as it was.
  Tree no_mimetype = OfficeTree();
  no_mimetype.erase("mimetype");
  cases.push_back({"mimetype lost: written", no_mimetype, {L"mimetype"}, kSheetType, {}});

  Tree empty_mimetype = OfficeTree();
  empty_mimetype["mimetype"] = "";
  cases.push_back({"mimetype empty: written", empty_mimetype, {L"mimetype"}, kSheetType, {}});

  // With no mimetype file, the type written is the one the manifest's "/" entry gives. The
  // manifest here says the template type, so mimetype must come out as that type, not as
  // kSheetType.
  const std::string template_type = "application/vnd.oasis.opendocument.spreadsheet-template";
  Tree template_tree = OfficeTree();
  template_tree.erase("mimetype");
  template_tree["META-INF/manifest.xml"] = Replace(kOfficeManifest, kSheetType, template_type);
  cases.push_back({"mimetype lost: the type the manifest gives the package",
                   template_tree,
                   {L"mimetype"},
                   template_type,
                   {}});

  Tree garbled = OfficeTree();
  // The explicit length of 8 keeps the two leading NUL bytes; constructing from the literal alone
  // would stop at the first NUL and give an empty string.
  garbled["mimetype"] = std::string("\0\0\x01 junk", 8);
  cases.push_back({"mimetype garbled: written", garbled, {L"mimetype"}, kSheetType, {}});

  // Here mimetype is intact and the manifest disagrees with it. Mimetype wins: the manifest is
  // rewritten with its "/" entry back to kSheetType, listing the same files as before.
  Tree other_type = OfficeTree();
  other_type["META-INF/manifest.xml"] =
      Replace(kOfficeManifest, kSheetType, "application/vnd.oasis.opendocument.text");
  cases.push_back({"manifest names another type than mimetype: rewritten",
                   other_type,
                   {L"META-INF/manifest.xml"},
                   kSheetType,
                   office_listed});

  Tree cut = OfficeTree();
  // Half of kOfficeManifest is an unfinished document. The manifest is written from the files
  // present and must list office_listed.
  cut["META-INF/manifest.xml"] = kOfficeManifest.substr(0, kOfficeManifest.size() / 2);
  cases.push_back({"manifest cut short: written anew",
                   cut,
                   {L"META-INF/manifest.xml"},
                   kSheetType,
                   office_listed});

  // Here both missing files are written, mimetype first. The signatures file under META-INF is
  // present but must stay unlisted.
  Tree bare = {{"content.xml", kContent}, {"META-INF/documentsignatures.xml", "<s/>"}};
  cases.push_back({"only content.xml: mimetype and manifest written, META-INF files unlisted",
                   bare,
                   {L"mimetype", L"META-INF/manifest.xml"},
                   kSheetType,
                   {{"/", kSheetType}, {"content.xml", "text/xml"}}});

  // Without content.xml or styles.xml, CompletePackage writes nothing at all, not even mimetype.
  cases.push_back({"neither content.xml nor styles.xml: nothing to complete",
                   {{"meta.xml", "<meta/>"}, {"Pictures/a.png", "png"}},
                   {},
                   "<missing>",
                   {}});
  return cases;
}

// Each case gets its own folder under one scratch folder, so cases never see each other's files.
// Manifests that get parsed are collected and checked for well-formedness together at the end.
TEST(PackageCompletionTest, ManifestListsExactlyTheFilesPresent) {
  ScratchFolder scratch;
  std::vector<std::wstring> manifests;
  int n = 0;
  for (const CompletionCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = scratch.Path(L"case" + std::to_wstring(n++));
    // kCreated asserts the folder is new, so no file left from an earlier case can sit in the
    // tree.
    ASSERT_EQ(platform::MakeDirectory(folder), platform::MakeDirResult::kCreated);
    MakeTree(folder, c.tree);
    // The baseline is the tree read back from disk rather than c.tree, so comparisons see what the
    // file system actually holds.
    const Tree before = ReadTree(folder);

    EXPECT_EQ(CompletePackage(folder), c.written);

    const Tree after = ReadTree(folder);
    const auto mimetype = after.find("mimetype");
    EXPECT_EQ(mimetype == after.end() ? "<missing>" : mimetype->second, c.mimetype);
    // Nothing else changed: every other file as it was, no file added or lost.
    for (const auto& [name, content] : before) {
      if (name == "mimetype" || name == "META-INF/manifest.xml") continue;
      EXPECT_TRUE(after.count(name) == 1 && after.at(name) == content) << name;
    }
    for (const auto& [name, content] : after) {
      EXPECT_TRUE(before.count(name) == 1 || name == "mimetype" || name == "META-INF/manifest.xml")
          << name;
    }
    if (c.listed.empty()) {
      // Comparing counts also covers the case with no manifest at all, where none may be created.
      EXPECT_TRUE(before.count("META-INF/manifest.xml") == after.count("META-INF/manifest.xml"));
      if (after.count("META-INF/manifest.xml") == 1) {
        EXPECT_EQ(after.at("META-INF/manifest.xml"), before.at("META-INF/manifest.xml"));
      }
      continue;
    }
    ASSERT_EQ(after.count("META-INF/manifest.xml"), 1u);
    Manifest manifest;
    ASSERT_TRUE(ParseManifest(after.at("META-INF/manifest.xml"), &manifest));
    std::map<std::string, std::string> listed;
    for (const ManifestEntry& entry : manifest.entries) {
      if (entry.IsFolder()) continue;
      // Folder entries are skipped before this check. Each file path must appear once, because the
      // map would otherwise hide a second entry.
      EXPECT_EQ(listed.count(entry.full_path), 0u) << "listed twice: " << entry.full_path;
      listed[entry.full_path] = entry.media_type;
    }
    EXPECT_EQ(listed, c.listed);
    // The "/" entry must come first, not merely be present, which the map comparison alone would
    // not show.
    EXPECT_EQ(manifest.entries.front().full_path, "/");
    manifests.push_back(NativePath(folder + platform::kSeparator, "META-INF/manifest.xml"));
  }
  // The skip comes after every case has run, so only the well-formedness check is lost when no
  // parser is present.
  if (!xml_check::HaveParser()) GTEST_SKIP() << xml_check::kNoParser;
  EXPECT_TRUE(xml_check::AreWellFormedFiles(manifests));
}

// The recovered manifest carries an entry with child elements and an attribute under its own
// prefix with an escaped '&'. The rewrite that drops settings.xml must keep all of this unchanged,
// so the expected text is the input less exactly one line.
TEST(PackageCompletionTest, RewriteKeepsWhatTheRecoveredManifestSays) {
  ScratchFolder scratch;
  // An encrypted part and attributes of the writer's own: all kept for the files present.
  const std::string encrypted =
      " <manifest:file-entry manifest:full-path=\"Basic/lib.xml\" manifest:media-type=\"text/xml\" "
      "manifest:size=\"120\"><manifest:encryption-data manifest:checksum=\"abc=\">"
      "<manifest:algorithm manifest:algorithm-name=\"Blowfish CFB\"/></manifest:encryption-data>"
      "</manifest:file-entry>\n";
  std::string manifest_xml =
      Replace(kOfficeManifest, "</manifest:manifest>", encrypted + "</manifest:manifest>");
  manifest_xml = Replace(manifest_xml, "full-path=\"meta.xml\"",
                         "full-path=\"meta.xml\" loext:flag=\"a &amp; b\"");
  Tree tree = OfficeTree();
  tree["META-INF/manifest.xml"] = manifest_xml;
  // Basic/lib.xml exists on disk, so its entry with encryption data describes a file that is
  // present and must be kept.
  tree["Basic/lib.xml"] = "encrypted bytes";
  tree.erase("settings.xml");
  MakeTree(scratch.path(), tree);

  EXPECT_EQ(CompletePackage(scratch.path()), std::vector<std::wstring>{L"META-INF/manifest.xml"});

  // The same manifest, less the line of the missing file.
  const std::string expected = Replace(manifest_xml,
                                       " <manifest:file-entry manifest:full-path=\"settings.xml\" "
                                       "manifest:media-type=\"text/xml\"/>\n",
                                       "");
  EXPECT_EQ(ReadBytes(NativePath(scratch.path() + platform::kSeparator, "META-INF/manifest.xml")),
            expected);
}

// A manifest written anew takes its version from content.xml's root only when the attribute is in
// the office namespace, under any prefix. Otherwise neither the manifest root nor the "/" entry
// gets manifest:version. A declaration and a comment before the root do not get in the way.
TEST(PackageCompletionTest, ManifestWrittenAnewCarriesTheDocumentVersion) {
  struct Case {
    const char* what;
    std::string content;
    std::string version;
  };
  const Case cases[] = {
      {"office:version of content.xml", kContent, "1.3"},
      {"another prefix for the office namespace",
       "<?xml version=\"1.0\"?><!-- x --><o:document-content "
       "xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" o:version=\"1.2\"/>",
       "1.2"},
      {"no version: none claimed", "<office:document-content/>", ""},
      {"a version of the wrong namespace", "<a xmlns:v=\"urn:v\" v:version=\"9\"/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    MakeTree(scratch.path(), {{"content.xml", c.content}, {"mimetype", kSheetType}});
    CompletePackage(scratch.path());
    Manifest manifest;
    ASSERT_TRUE(ParseManifest(
        ReadBytes(NativePath(scratch.path() + platform::kSeparator, "META-INF/manifest.xml")),
        &manifest));
    // The qualified name is compared, so these lookups also require the new manifest to use the
    // prefix "manifest".
    const std::string version_attribute = "manifest:version";
    // Stays empty when the attribute is absent, which is what the cases without a version expect.
    std::string root_version = "";
    for (const XmlAttribute& attribute : manifest.root_attributes) {
      if (attribute.name == version_attribute) root_version = attribute.value;
    }
    EXPECT_EQ(root_version, c.version);
    std::string entry_version = "";
    for (const XmlAttribute& attribute : manifest.entries.front().attributes) {
      if (attribute.name == version_attribute) entry_version = attribute.value;
    }
    EXPECT_EQ(entry_version, c.version);
  }
}

// A reader refuses a package whose document embeds a picture it lacks, even with every sheet
// there. No empty file stands in for it: the element that embeds it is taken out, children and
// all, and everything else stays byte for byte (links, objects, names that are no picture's).
TEST(PackageCompletionTest, ElementsEmbeddingLostPicturesAreTakenOut) {
  ScratchFolder scratch;
  // `image` gives the empty-element form when nothing is inside, otherwise the element with those
  // children. `frame` wraps anything in draw:frame, so frame("") in the expected text marks where
  // a lost image stood.
  auto image = [](const std::string& href, const std::string& inside = "") {
    return "<draw:image xlink:href=\"" + href + "\" draw:mime-type=\"image/png\"" +
           (inside.empty() ? "/>" : ">" + inside + "</draw:image>");
  };
  auto frame = [](const std::string& body) { return "<draw:frame>" + body + "</draw:frame>"; };
  // Every element here must survive. These are a picture present, an absolute URL, a path leading
  // outside the package, an object, a name under Pictures that is no picture's, and a text link to
  // the lost picture, which is no embedding.
  const std::string kept_links =
      frame(image("Pictures/kept.png")) + frame(image("http://example.com/web.png")) +
      frame(image("../outside.png")) + frame(image("./Object 1")) +
      frame(image("Pictures/notes.txt")) +
      "<text:p><text:a xlink:href=\"Pictures/lost.png\">see</text:a></text:p>";
  const std::string lost_inside = "<text:p>caption <draw:image/></text:p>";
  // The lost image has children, which must go with it. "./Pictures/dot.gif" must be read as the
  // package path Pictures/dot.gif, which is absent.
  std::string body = kept_links + frame(image("Pictures/lost.png", lost_inside)) +
                     frame(image("./Pictures/dot.gif"));
  // A reference cut by the reader's 256 KiB chunks, in an element that ends in the next one.
  const std::string head = Replace(kContent, "<office:body/>", "<office:body>");
  // The filler places the across.jpg href just before the 256 KiB mark. The 8, 9, 12 and 12 bytes
  // of "<text:p>", "</text:p>", "<draw:frame>" and "<draw:image " add 41, so "xlink" starts at
  // 262144 - 60 + 41 = 262125. That is 19 bytes before the boundary.
  const size_t filler = (256 << 10) - head.size() - body.size() - 60;
  body += "<text:p>" + std::string(filler, 'x') + "</text:p>" +
          frame(image("Pictures/across.jpg", "<text:p>" + std::string(70000, 'y') + "</text:p>"));
  const std::string content =
      head + body + "</office:body>" + kContent.substr(kContent.find("<office:body/>") + 14);
  const size_t across = content.find("xlink:href=\"Pictures/across.jpg");
  ASSERT_LT(across, 256u << 10);
  ASSERT_GT(across + 30, 256u << 10);
  // style:background-image also embeds a picture. Its child office:binary-data goes with it,
  // leaving graphic-properties empty.
  const std::string styles =
      "<office:document-styles><style:style><style:graphic-properties>"
      "<style:background-image xlink:href=\"Pictures/background.png\"><office:binary-data/>"
      "</style:background-image></style:graphic-properties></style:style>"
      "</office:document-styles>";
  MakeTree(scratch.path(), {{"mimetype", kSheetType},
                            {"content.xml", content},
                            {"styles.xml", styles},
                            {"Pictures/kept.png", "png"}});

  const std::vector<std::wstring> written = CompletePackage(scratch.path());
  // Both changed parts are reported before the manifest, which is written because the tree has
  // none.
  EXPECT_EQ(written,
            (std::vector<std::wstring>{L"content.xml", L"styles.xml", L"META-INF/manifest.xml"}));
  const Tree after = ReadTree(scratch.path());
  // The five are mimetype, content.xml, styles.xml, kept.png and the manifest.
  EXPECT_EQ(after.size(), 5u);  // no stand-in: the four files given and the manifest
  // The draw:frame around each lost image stays as an empty shell; only the draw:image element and
  // its children go.
  std::string expected = head + kept_links + frame("") + frame("") + "<text:p>" +
                         std::string(filler, 'x') + "</text:p>" + frame("") + "</office:body>" +
                         kContent.substr(kContent.find("<office:body/>") + 14);
  EXPECT_TRUE(after.at("content.xml") == expected);
  EXPECT_EQ(after.at("styles.xml"),
            "<office:document-styles><style:style><style:graphic-properties>"
            "</style:graphic-properties></style:style></office:document-styles>");
  Manifest manifest;
  ASSERT_TRUE(ParseManifest(after.at("META-INF/manifest.xml"), &manifest));
  std::set<std::string> listed;
  for (const ManifestEntry& entry : manifest.entries) listed.insert(entry.full_path);
  EXPECT_EQ(listed, (std::set<std::string>{"/", "content.xml", "styles.xml", "Pictures/kept.png"}));

  // With nothing lost, neither part is rewritten.
  ScratchFolder whole;
  // With every referenced picture present, only the missing manifest is written. content.xml,
  // though it crosses the chunk boundary, comes back unchanged.
  MakeTree(whole.path(), {{"mimetype", kSheetType},
                          {"content.xml", content},
                          {"styles.xml", styles},
                          {"Pictures/kept.png", "png"},
                          {"Pictures/lost.png", "png"},
                          {"Pictures/dot.gif", "gif"},
                          {"Pictures/across.jpg", "jpg"},
                          {"Pictures/background.png", "png"}});
  EXPECT_EQ(CompletePackage(whole.path()), (std::vector<std::wstring>{L"META-INF/manifest.xml"}));
  EXPECT_TRUE(ReadTree(whole.path()).at("content.xml") == content);

  // A manifest that agrees with the files present, and a reference that a changed byte renamed
  // in a content.xml kept as decoded: the element goes, the manifest stays as it was.
  ScratchFolder renamed;
  // OfficeTree's manifest already lists exactly the files present, so only content.xml, which
  // refers to the absent gone.png, is written.
  Tree tree = OfficeTree();
  tree["content.xml"] = head + frame(image("Pictures/gone.png")) + "</office:body>" +
                        kContent.substr(kContent.find("<office:body/>") + 14);
  MakeTree(renamed.path(), tree);
  EXPECT_EQ(CompletePackage(renamed.path()), (std::vector<std::wstring>{L"content.xml"}));
  const Tree renamed_after = ReadTree(renamed.path());
  EXPECT_EQ(
      renamed_after.at("content.xml"),
      head + frame("") + "</office:body>" + kContent.substr(kContent.find("<office:body/>") + 14));
  EXPECT_EQ(renamed_after.at("META-INF/manifest.xml"), kOfficeManifest);
}

// kOfficeManifest parsed and written back must give the same text. Refused inputs return false.
// Element and attribute prefixes are recorded separately, so an entry made by NewManifestEntry is
// written in the parsed style and read back with escapes undone.
TEST(ManifestTest, ParseAndWrite) {
  Manifest manifest;
  ASSERT_TRUE(ParseManifest(kOfficeManifest, &manifest));
  ASSERT_EQ(manifest.entries.size(), 8u);
  EXPECT_EQ(manifest.entries[0].full_path, "/");
  EXPECT_EQ(manifest.entries[1].full_path, "Configurations2/");
  // "Configurations2/" counts as a folder but "/" does not, though both end in a slash.
  EXPECT_TRUE(manifest.entries[1].IsFolder());
  EXPECT_FALSE(manifest.entries[0].IsFolder());
  EXPECT_EQ(manifest.entries[7].media_type, "image/png");
  // Written back, it is the very same text.
  EXPECT_EQ(WriteManifest(manifest), kOfficeManifest);

  struct Case {
    const char* what;
    std::string xml;
  };
  const Case refused[] = {
      {"cut short", kOfficeManifest.substr(0, 300)},
      {"another root element", "<a:manifest xmlns:a=\"urn:other\"/>"},
      {"not XML", "manifest"},
      {"empty", ""},
  };
  for (const Case& c : refused) {
    // The same Manifest is reused across refused inputs; only the return value is checked, not
    // what is left in it.
    EXPECT_FALSE(ParseManifest(c.xml, &manifest)) << c.what;
  }

  // The default namespace on the elements, another prefix on the attributes.
  ASSERT_TRUE(ParseManifest(
      "<manifest xmlns=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "xmlns:m=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
      "<file-entry m:full-path=\"a&amp;b.xml\" m:media-type=\"text/xml\"/></manifest>",
      &manifest));
  ASSERT_EQ(manifest.entries.size(), 1u);
  EXPECT_EQ(manifest.entries[0].full_path, "a&b.xml");
  // The default namespace on elements gives an empty element prefix while attributes keep "m", so
  // the two recorded prefixes can differ.
  EXPECT_EQ(manifest.element_prefix, "");
  EXPECT_EQ(manifest.attribute_prefix, "m");
  // "x<y>.png" needs escaping when written. Reading it back must give the raw path, as
  // "a&amp;b.xml" gave "a&b.xml" above.
  const ManifestEntry added = NewManifestEntry(manifest, "x<y>.png", "image/png");
  manifest.entries.push_back(added);
  Manifest again;
  ASSERT_TRUE(ParseManifest(WriteManifest(manifest), &again));
  ASSERT_EQ(again.entries.size(), 2u);
  EXPECT_EQ(again.entries[1].full_path, "x<y>.png");
  EXPECT_EQ(again.entries[1].media_type, "image/png");
}

}  // namespace
}  // namespace velmora
