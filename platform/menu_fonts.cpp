/*
 * Lists the font families that fontconfig knows for the Japanese language, converts each name with
 * Utf8ToSjis and keeps each one once. The listing runs once, on a background thread, and its
 * result is shared by every later caller. HostJapaneseFontFacesPrefetch only starts that work;
 * HostJapaneseFontFaces waits for it and returns a copy of the list.
 */
#include <future>
#include <mutex>
#include <set>

#include "platform/menu.h"
#include "platform/sjis.h"

#if defined(ZUVO_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace {

std::vector<std::string> ListFaces() {
  std::vector<std::string> faces;
#if defined(ZUVO_HAVE_FONTCONFIG)
  // Without fontconfig, or when its configuration cannot load, the list is empty.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return faces;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
  FcFontSet* set = pat && os ? FcFontList(config, pat, os) : nullptr;
  std::set<std::string> seen;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
    std::string sjis = Utf8ToSjis(reinterpret_cast<const char*>(family));
    // Names that convert to an empty string are dropped, and so are names that convert to one
    // already kept, so the list keeps fontconfig's order.
    if (sjis.empty() || !seen.insert(sjis).second) continue;
    faces.push_back(sjis);
  }
  if (set) FcFontSetDestroy(set);
  if (os) FcObjectSetDestroy(os);
  if (pat) FcPatternDestroy(pat);
  FcConfigDestroy(config);
#endif
  return faces;
}

// The list, made once: it reads fontconfig's configuration and cache.
std::shared_future<std::vector<std::string>>& FacesListed() {
  static std::shared_future<std::vector<std::string>> faces;
  static std::once_flag started;
  // call_once makes the first caller, whichever function it comes from, start the one async task;
  // later calls wait on that same future.
  std::call_once(started, [] { faces = std::async(std::launch::async, ListFaces).share(); });
  return faces;
}

}  // namespace

std::vector<std::string> HostJapaneseFontFaces() { return FacesListed().get(); }

void HostJapaneseFontFacesPrefetch() { FacesListed(); }
