// Slot cards: a slot's thumbnail, date and comments drawn into a layer.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "game/message.h"
#include "game/save.h"
#include "game/save_texts.h"
#include "graphics/blit.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/sprite.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "script/services.h"

namespace {

// With the default date fields 1, 3, 4, 12, 13, this prints the year as four digits and the month,
// day, hour and minute as two zero-padded digits each.
constexpr const char* kDefaultDateFormat = "%4.4d/%2.2d/%2.2d %2.2d:%2.2d";
constexpr const char kEllipsis[] = "\x81\x63";  // …
// The comment and the caption or Index text of a card: up to this many
// bytes, the terminating zero included.
constexpr size_t kCardTextSize = 256;

// Gives the value a date-field code picks from the time, and 0 for any unknown code. For example,
// hour 15 gives 3 under code 11 and 15 under code 12.
int32_t DateField(int32_t code, const LocalTime& t) {
  switch (code) {
    case 1: return t.year;
    case 2: return t.year % 100;
    case 3: return t.month;
    case 4: return t.day;
    case 11: return t.hour % 12;
    case 12: return t.hour;
    case 13: return t.minute;
    case 14: return t.second;
    default: return 0;
  }
}

// Draws a text at x, y in the layer with the card's values, shown (a text
// sprite starts hidden).
classSprite* PutText(classGraphicLayer& l, const std::string& text, int32_t slot, int32_t colour, int32_t effect,
                     int32_t x, int32_t y) {
  // The colour is passed as its unsigned bit pattern. Only a sprite the layer actually made is
  // shown; null is returned as it came.
  classSprite* s = LayerPutText(l, text.c_str(), slot, uint32_t(colour), x, y, effect, 0xFFFFFFFFu, 0xFFFFFFFFu);
  if (s) s->visible = 1;
  return s;
}

// Lays a comment out inside the rectangle, one character at a time, with
// line breaks at the right edge; when the rectangle is full, the last
// character drawn gives way to the ellipsis.
void PutTextInRect(classGraphicLayer& l, const std::string& text, const int32_t rect[4], int32_t slot,
                   int32_t colour, int32_t effect) {
  const int32_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  int32_t x = left, y = top;
  std::vector<classSprite*> line;  // the sprites of the current line
  // Sizes a character on a throwaway sprite that never joins the layer. The font slot is raised to
  // 0 here when negative, while PutText passes it as given.
  auto measure = [&](const std::string& ch, int32_t* w, int32_t* h) {
    classSprite probe;
    probe.SetString(ch.c_str(), 0, 0, uint32_t(std::max(slot, 0)), uint32_t(colour), effect, 0xFFFFFFFFu,
                    0xFFFFFFFFu);
    *w = probe.width;
    *h = probe.height;
  };
  for (size_t i = 0; i < text.size();) {
    // Takes the whole character at i, so a two-byte character is never split across lines or
    // sprites.
    const size_t n = SjisCharLength(text, i);
    const std::string ch = text.substr(i, n);
    int32_t w = 0, h = 0;
    measure(ch, &w, &h);
    // Breaks only when the line already holds something and the character passes the right edge. A
    // forbidden line-head character does not break, so it falls into the full case below.
    const bool wrap = x > left && x + w > right && !(n == 2 && LineHeadForbidden(ch.c_str()));
    // The new line must fit whole. With top 0, bottom 50 and h 20, the break from y 0 to 20 passes
    // (40 <= 50), but from y 20 it fails (60 > 50), so the text ends on the second line.
    if (wrap && y + h + h <= bottom) {
      x = left;
      y += h;
      line.clear();
    } else if (wrap || y + h > bottom || x + w > right) {
      // Full: the ellipsis takes the place of the last characters of the
      // last line, as many as it needs.
      if (line.empty()) return;
      int32_t ew = 0, eh = 0;
      measure(kEllipsis, &ew, &eh);
      const int32_t ly = line.back()->y;
      // Starts where the ellipsis would end at the right edge, no further right than the last
      // sprite's x and no further left than the rectangle.
      int32_t ex = std::max(left, std::min(line.back()->x, right - ew));
      // Removes trailing characters whose right edge passes ex, pulling ex back to each one's x.
      // With right 200 and ellipsis width 20, the characters at 190 and 180 (width 10) go and ex
      // stays 180; the one at 170 ends at 180 and stays.
      while (!line.empty() && line.back()->x + line.back()->width > ex) {
        ex = std::min(ex, line.back()->x);
        LayerRemoveSprite(l, line.back());
        line.pop_back();
      }
      // When ex is clamped to the left edge and the ellipsis is wider than the rectangle, nothing
      // is drawn in its place.
      if (ex + ew <= right) PutText(l, kEllipsis, slot, colour, effect, ex, ly);
      return;
    }
    if (classSprite* s = PutText(l, ch, slot, colour, effect, x, y)) line.push_back(s);
    x += w;
    i += n;
  }
}

}  // namespace

// Rebuilds each accepted conversion from its flags, width and precision only, dropping length
// modifiers, so snprintf always gets a plain int or unsigned. Width and precision stop at 64,
// which keeps one field well inside buf.
std::string SaveDataDateText(const std::string& format, const std::vector<int32_t>& fields, const LocalTime& t) {
  std::string out;
  size_t field = 0;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[flags][width][.precision][length]conversion, widths bounded.
    size_t j = i + 1;
    std::string spec = "%";
    while (j < format.size() && std::string("-+ #0").find(format[j]) != std::string::npos) spec += format[j++];
    int width = 0, precision = -1;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') width = std::min(width * 10 + (format[j++] - '0'), 64);
    if (j < format.size() && format[j] == '.') {
      precision = 0;
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9')
        precision = std::min(precision * 10 + (format[j++] - '0'), 64);
    }
    while (j < format.size() && std::string("hlLqjzt").find(format[j]) != std::string::npos) ++j;
    // A format that ends inside a specification leaves conv at zero, and the partial text is
    // copied.
    const char conv = j < format.size() ? format[j] : '\0';
    if (std::string("diuxXo").find(conv) == std::string::npos || conv == '\0') {
      // The bytes up to the conversion character are copied, and that character follows as plain
      // text on the next pass. For example, "%5s" gives "%5" and then "s".
      out += format.substr(i, j - i);  // not a conversion of ours: copied as it stands
      i = j;
      continue;
    }
    if (width) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    // Every accepted conversion takes the next field. Conversions past the list, or past the
    // sixteenth, print 0.
    const int32_t v = field < fields.size() && field < 16 ? DateField(fields[field], t) : 0;
    ++field;
    char buf[160];
    if (conv == 'd' || conv == 'i') {
      spec += 'd';
      std::snprintf(buf, sizeof buf, spec.c_str(), int(v));
    } else {
      spec += conv;
      // x, X, o and u print the 32-bit pattern, so -1 under %x gives ffffffff.
      std::snprintf(buf, sizeof buf, spec.c_str(), unsigned(uint32_t(v)));
    }
    out += buf;
    i = j + 1;
  }
  return out;
}

bool SaveDataCardDraw(classScriptEngine& engine, int32_t layer, int32_t n, int32_t x, int32_t y) {
  LocalTime time;
  // The date shown is the file's last-write time. A slot without a file draws nothing and leaves
  // the layer alone.
  if (!SaveDataFileTime(n, &time)) return false;
  SlotCardLayoutRecord& c = SlotCardLayout;
  // The default is stored back into the shared layout, so later cards see it too.
  if (c.date_format.empty()) c.date_format = kDefaultDateFormat;
  const std::string date = SaveDataDateText(c.date_format, c.date_fields, time);
  std::string comment, text;
  std::vector<uint8_t> thumbnail;
  std::vector<uint8_t> file;
  if (!ReadWholeFile(SaveDataFileName(n), file)) return false;
  // A damaged save shows its date and the mark, and nothing it stores.
  if (SaveDataFileCheck(file))
    SaveDataHeaderTexts(file, &comment, kCardTextSize, &text, kCardTextSize, &thumbnail);
  else
    comment = kSaveDataDamagedMark;
  // The interpreter's manager (the one its saves hold), else the window's.
  classGraphicLayerManager* m = engine.layer_manager ? engine.layer_manager : ScriptLayerManager(engine);
  if (!m) return false;

  // The default text style is swapped for the card's effect while the texts are made. Every return
  // after this point must put it back, as the failure below and the end do.
  CriticalSectionGuard lock(LayerLock);
  AppState& app = theAppState;
  const int32_t saved_style = app.default_text_style;
  app.default_text_style = c.text_effect;
  // Any old layer with this number goes first, so drawing a card again replaces it.
  LayerDelete(*m, layer);
  classGraphicLayer* l = LayerCreate(*m, layer);
  if (!l) {
    app.default_text_style = saved_style;
    return false;
  }
  if ((c.parts & 1) && !thumbnail.empty()) {
    classSurface decoded;
    if (decoded.LoadMemory(thumbnail.data(), thumbnail.size()) && decoded.colourBits) {
      auto s = std::make_unique<classSprite>();
      classSurface* own = s->MakeOwnedSurface();
      const int32_t w = c.thumb_width, h = c.thumb_height;
      if (own->Create(w, h, 32)) {
        SurfacePixelAccess from, to;
        SurfacePixels(decoded, from);
        SurfacePixels(*own, to);
        // A thumbnail of the layout's exact size is copied pixel for pixel; any other size is
        // stretched to it.
        if (decoded.width == w && decoded.height == h && from.bits && to.bits)
          std::copy(from.bits, from.bits + size_t(w) * size_t(h), to.bits);
        else
          SurfaceStretchBlt(own, 0, 0, w, h, &decoded, 0, 0, decoded.width, decoded.height);
        s->kind = kSpriteOwnSurface;
        s->x = c.thumb_x;
        s->y = c.thumb_y;
        s->width = w;
        s->height = h;
        s->source = SurfaceRect{0, 0, w, h};
        s->visible = 1;
        LayerAddSprite(*l, std::move(s));
      }
    }
  }
  if ((c.parts & 2) && !date.empty()) PutText(*l, date, c.font_slot, c.colour, c.text_effect, c.date_x, c.date_y);
  // Font slot and effect fall back to the common value when below 0, but a colour does so only at
  // exactly -1, so -2 is used as it stands.
  auto pick = [&](const int32_t* own, int i, int32_t common) {
    if (i == 2) return own[2] == -1 ? common : own[2];
    return own[i] < 0 ? common : own[i];
  };
  // Comment 1 is the Index text with this many leading bytes skipped, and a negative count counts
  // as 0. For example, a start of 4 on a 10-byte text shows its last 6 bytes.
  const size_t start = size_t(std::max(app.SaveDataIndexCommentStartLength, 0));
  if ((c.parts & 4) && start < text.size()) {
    const int32_t* f = c.comment1_font;
    PutText(*l, text.substr(start), pick(f, 0, c.font_slot), pick(f, 2, c.colour), pick(f, 1, c.text_effect),
            c.comment1_x, c.comment1_y);
  }
  if ((c.parts & 8) && !comment.empty()) {
    const int32_t* f = c.comment2_font;
    const int32_t slot = pick(f, 0, c.font_slot), colour = pick(f, 2, c.colour), effect = pick(f, 1, c.text_effect);
    const int32_t* r = c.comment2_rect;
    // An empty or inverted rectangle, as the all-zero default is, puts comment 2 on one line at
    // its point.
    if (r[2] <= r[0] || r[3] <= r[1])
      PutText(*l, comment, slot, colour, effect, c.comment2_x, c.comment2_y);
    else
      PutTextInRect(*l, comment, r, slot, colour, effect);
  }
  // The card's positions are offsets within the layer, which is moved to x, y.
  LayerSetPosition(*l, x, y);
  LayerSetVisible(*l, 1);
  LayerInvalidate(*l);
  app.default_text_style = saved_style;
  return true;
}
