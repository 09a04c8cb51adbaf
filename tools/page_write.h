// The viewer's web page for a set of resources. The build writes its own
// page with it (page-write), and orna-pack the page of another art pack, so
// the two are made one way: the built-in pack through orna-pack gives the
// build's page byte for byte.
//
// The page is made from a kit: the folder the web build leaves beside the
// page (orna-viewer-page/), holding the program (orna-viewer.js, .wasm,
// .worker.js), the page's scripts (page.js, audio.js), _headers, the two
// icons (icon-48.png, icon-256.png) and the templates index.html.in,
// sw.js.in and manifest.webmanifest.in. To it the page adds:
//   data/NAME.gz   each resource, gzipped, NAME from page_resource_name()
//   index.html     the resource list in the order given ([type, id, file,
//                  later], later = 1 for the gallery's pictures after the
//                  first), a preload for each resource not later, the title
//   manifest.webmanifest   the title, a short name, the picture count
//   sw.js          the service worker: its cache named after the contents of
//                  every file, the files it keeps at once and later, and the
//                  SHA-256 of each (and of each .gz's unpacked bytes)
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/resource_pack_write.h"

// The file a resource goes into on the page (before its .gz).
std::string page_resource_name(uint32_t type, uint32_t id);

// A page's files by their path in its folder ("data/x.gz", "index.html").
using PageFiles = std::map<std::string, std::vector<uint8_t>>;

// The page of `resources` (which hold the gallery and the title) from the kit
// in `kit_dir`; `icon48`/`icon256` are PNG files in place of the kit's
// icons, or empty. False with one line in `error` when the kit is not whole
// or the resources lack what the page needs.
bool page_files(const std::string& kit_dir, const std::vector<PackResource>& resources,
                const std::vector<uint8_t>& icon48, const std::vector<uint8_t>& icon256, PageFiles* files,
                std::string* error);

// A folder `dir` is written whole or not at all: write_page_folder() puts
// `files` into the partial folder beside it (DIR.partial), and
// commit_page_folder() moves that into place, the folder that was there
// going (`keep` true), or removes it (`keep` false). False when a file or
// folder cannot be written or moved.
bool write_page_folder(const std::string& dir, const PageFiles& files);
bool commit_page_folder(const std::string& dir, bool keep);
