/*
 * Lays out, paints and drives a message box drawn into a pixel buffer. DrawnBoxLayout turns a
 * caption, text and a type's button and icon bits into a DrawnBox holding wrapped lines, a frame
 * size and every rectangle in frame coordinates. The key and mouse handlers change its focus and
 * pressed button and answer a button's code (0 for none), and DrawnBoxPaint draws the current
 * state over an existing picture, keeping each pixel's alpha byte. A process-wide count, raised
 * and lowered by DrawnBoxOpenScope, tells whether any box is open.
 */
#include "platform/drawn_box.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/glyph.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"

namespace {

constexpr int kFontHeight = kDrawnBoxFontHeight;
constexpr int kTitleHeight = 24;
constexpr int kPadding = 16;       // around the text and the buttons
constexpr int kButtonHeight = 26;
constexpr int kButtonMinWidth = 80;
constexpr int kButtonGap = 10;
constexpr int kFocusBorder = 2;
constexpr int kFallbackByteWidth = 8;  // a rasteriser without the font
constexpr const char* kCutLine = "...";
constexpr int kIconSize = kDrawnBoxIconSize;
constexpr int kIconGap = kPadding;  // between the icon and the text
constexpr int kIconSamples = 4;     // a pixel's samples a side, for smooth edges

constexpr uint32_t kBodyColour = 0xF0F0F0;
constexpr uint32_t kBorderColour = 0x808080;
constexpr uint32_t kTitleColour = 0x2B4F81;
constexpr uint32_t kTitleTextColour = 0xFFFFFF;
constexpr uint32_t kTextColour = 0x000000;
constexpr uint32_t kButtonColour = 0xE1E1E1;
constexpr uint32_t kButtonPressedColour = 0xC8C8C8;
constexpr uint32_t kButtonBorderColour = 0x707070;
constexpr uint32_t kFocusColour = 0x0060C8;
constexpr uint32_t kErrorColour = 0xD42A2A;
constexpr uint32_t kWarningColour = 0xF5B800;
constexpr uint32_t kInformationColour = 0x1E64C8;
constexpr uint32_t kIconMarkColour = 0xFFFFFF;
constexpr uint32_t kWarningMarkColour = 0x202020;

// Counts the DrawnBoxOpenScope objects alive; atomic so any thread may ask DrawnBoxIsOpen.
std::atomic<int> g_open{0};

int TextWidth(const std::string& text) { return GlyphLineWidth(kFontHeight, text, kFallbackByteWidth); }

// Splits one line into pieces no wider than `width`, each at least one
// character long, never inside a double-byte character.
void Wrap(const std::string& line, int width, std::vector<std::string>& out) {
  std::string piece;
  for (size_t pos = 0; pos < line.size();) {
    // Taking at least one byte keeps the loop advancing even when the length answered is 0.
    const size_t n = std::max<size_t>(1, SjisCharLength(line, pos));
    const std::string ch = line.substr(pos, n);
    // A character starts a new piece only when the current one is not empty, so a character wider
    // than width still forms its own piece; an empty line adds one empty piece, keeping blank
    // lines.
    if (!piece.empty() && TextWidth(piece + ch) > width) {
      out.push_back(piece);
      piece.clear();
    }
    piece += ch;
    pos += n;
  }
  out.push_back(piece);
}

std::vector<std::string> WrappedLines(const std::string& text, int width) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    // Splits on line feeds and drops a carriage return before one, so LF and CRLF text wrap alike;
    // text ending in a line feed gives a final empty line.
    size_t end = SjisFind(text, '\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Wrap(line, width, out);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

void LayOutButtons(DrawnBox& box, uint32_t type) {
  for (const BoxButton& b : MessageBoxButtonsFor(type)) {
    DrawnBoxButton button;
    button.answer = b.answer;
    button.text = b.text;
    button.rect.w = std::max(kButtonMinWidth, TextWidth(button.text) + 2 * kPadding);
    button.rect.h = kButtonHeight;
    box.buttons.push_back(button);
  }
}

int ButtonsWidth(const DrawnBox& box) {
  int w = 0;
  for (const DrawnBoxButton& b : box.buttons) w += b.rect.w;
  // Gaps lie only between buttons: three 80-wide buttons give 3*80 + 2*10 = 260.
  return w + kButtonGap * static_cast<int>(box.buttons.size() - 1);
}

// Fills the part of a rectangle that lies in the picture.
void Fill(std::vector<uint32_t>& picture, int width, int height, const MenuRect& r, uint32_t colour) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint32_t& p = picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      // Only the colour bytes change; the picture's alpha byte is kept.
      p = (p & 0xFF000000u) | colour;
    }
}

void Border(std::vector<uint32_t>& picture, int width, int height, const MenuRect& r, int thickness,
            uint32_t colour) {
  Fill(picture, width, height, {r.x, r.y, r.w, thickness}, colour);
  Fill(picture, width, height, {r.x, r.y + r.h - thickness, r.w, thickness}, colour);
  // Each edge lies inside the rectangle, with the edges overlapping at the corners.
  Fill(picture, width, height, {r.x, r.y, thickness, r.h}, colour);
  Fill(picture, width, height, {r.x + r.w - thickness, r.y, thickness, r.h}, colour);
}

uint32_t Blend(uint32_t under, uint32_t colour, uint32_t cover) {
  uint32_t out = under & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t a = (under >> shift) & 0xFF, b = (colour >> shift) & 0xFF;
    // Per channel, cover 255 gives the colour and 0 keeps what is under; under 0x00 and colour
    // 0xFF at cover 128 give 255*128/255 = 128.
    out |= ((b * cover + a * (255 - cover)) / 255) << shift;
  }
  return out;
}

void Text(std::vector<uint32_t>& picture, int width, int height, const std::string& text, int x, int y,
          uint32_t colour) {
  GlyphLine line;
  if (!GlyphLineDraw(kFontHeight, text, line)) return;
  const int32_t cx = line.width;
  for (int row = 0; row < line.height; ++row)
    for (int col = 0; col < cx; ++col) {
      const int px = x + col, py = y + row;
      // The glyph coverage is row-major, line.width bytes a row; pixels outside the picture are
      // skipped one by one.
      const uint8_t c = line.cover[static_cast<size_t>(row) * static_cast<size_t>(cx) + static_cast<size_t>(col)];
      if (c == 0 || px < 0 || py < 0 || px >= width || py >= height) continue;
      uint32_t& p = picture[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
      p = Blend(p, colour, c);
    }
}

// The icon a type asks for; 0 for none (or bits no icon answers to).
uint32_t IconOf(uint32_t type) {
  // MB_ICONQUESTION is kept too: it is painted in the information colour with its own mark.
  const uint32_t icon = type & win::MB_ICONMASK;
  switch (icon) {
    case win::MB_ICONERROR:
    case win::MB_ICONQUESTION:
    case win::MB_ICONWARNING:
    case win::MB_ICONINFORMATION: return icon;
    default: return 0;
  }
}

// Shapes in the icon's square, in its own units (0 to kIconSize a side).
bool InDisc(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InBox(double x, double y, double x0, double y0, double x1, double y1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

bool NearSegment(double x, double y, double ax, double ay, double bx, double by, double half) {
  const double dx = bx - ax, dy = by - ay;
  // Projects the point onto the segment, clamped to its ends, and tests its distance to that
  // nearest point, giving a stroke with round caps of radius half.
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return InDisc(x, y, ax + t * dx, ay + t * dy, half);
}

bool InTriangle(double x, double y) {  // point up, the square's width at the foot
  const double top = 2, foot = 30, c = kIconSize / 2.0;
  if (y < top || y > foot) return false;
  // The half-width grows linearly from 0 at the tip to c - 1 at the foot; at y = 16, halfway, it
  // is (c - 1) / 2.
  const double half = (y - top) / (foot - top) * (c - 1);
  return x >= c - half && x <= c + half;
}

// The icon's background shape and its mark.
bool IconShape(uint32_t icon, double x, double y) {
  const double c = kIconSize / 2.0;
  return icon == win::MB_ICONWARNING ? InTriangle(x, y) : InDisc(x, y, c, c, c - 1);
}

bool IconMark(uint32_t icon, double x, double y) {
  const double c = kIconSize / 2.0;
  switch (icon) {
    case win::MB_ICONERROR:
      return NearSegment(x, y, 10, 10, 22, 22, 2.2) || NearSegment(x, y, 22, 10, 10, 22, 2.2);
    case win::MB_ICONWARNING: return InBox(x, y, c - 1.7, 11, c + 1.7, 22) || InDisc(x, y, c, 25.5, 1.9);
    case win::MB_ICONINFORMATION: return InDisc(x, y, c, 8.5, 2.3) || InBox(x, y, c - 1.8, 13, c + 1.8, 25);
    case win::MB_ICONQUESTION: {
      // A hook (a ring open at its lower left), its stem and its dot.
      const double hx = c, hy = 12.5, dx = x - hx, dy = y - hy, d = std::sqrt(dx * dx + dy * dy);
      // The ring spans radii 3.6 to 7 around (c, 12.5); the quarter left of the centre and below
      // it (y grows downward) is cut out to open the hook.
      const bool hook = d >= 3.6 && d <= 7.0 && !(dx < 0 && dy > 0);
      return hook || InBox(x, y, c - 1.7, 16, c + 1.7, 20.5) || InDisc(x, y, c, 24.8, 2.0);
    }
    default: return false;
  }
}

// Paints one part of the icon: each pixel blended by the share of its
// samples the part covers.
template <typename Part>
void IconPart(std::vector<uint32_t>& picture, int width, int height, const MenuRect& at, uint32_t colour, Part part) {
  for (int row = 0; row < at.h; ++row)
    for (int col = 0; col < at.w; ++col) {
      const int px = at.x + col, py = at.y + row;
      if (px < 0 || py < 0 || px >= width || py >= height) continue;
      int in = 0;
      for (int sy = 0; sy < kIconSamples; ++sy)
        for (int sx = 0; sx < kIconSamples; ++sx)
          if (part(col + (sx + 0.5) / kIconSamples, row + (sy + 0.5) / kIconSamples)) ++in;
      if (in == 0) continue;
      uint32_t& p = picture[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
      // Coverage is the share of samples inside: 8 of 16 gives 8*255/16 = 127.
      p = Blend(p, colour, static_cast<uint32_t>(in * 255 / (kIconSamples * kIconSamples)));
    }
}

void Icon(std::vector<uint32_t>& picture, int width, int height, uint32_t icon, const MenuRect& at) {
  if (icon == 0) return;
  const uint32_t colour = icon == win::MB_ICONERROR     ? kErrorColour
                          : icon == win::MB_ICONWARNING ? kWarningColour
                                                        : kInformationColour;
  // The shape goes first and the mark over it; the warning mark is dark on yellow, the others
  // white.
  IconPart(picture, width, height, at, colour, [&](double x, double y) { return IconShape(icon, x, y); });
  IconPart(picture, width, height, at, icon == win::MB_ICONWARNING ? kWarningMarkColour : kIconMarkColour,
           [&](double x, double y) { return IconMark(icon, x, y); });
}

int ButtonAt(const DrawnBox& box, int x, int y) {
  for (size_t i = 0; i < box.buttons.size(); ++i)
    if (box.buttons[i].rect.Contains(x, y)) return static_cast<int>(i);
  return -1;
}

}  // namespace

DrawnBox DrawnBoxLayout(const std::string& caption, const std::string& text, uint32_t type, int room_width,
                        int room_height) {
  DrawnBox box;
  box.caption = caption;
  // Lines are spaced a quarter of the font height apart.
  box.line_height = kFontHeight + kFontHeight / 4;
  LayOutButtons(box, type);
  box.icon = IconOf(type);
  // The icon's room beside the text; the box widens by as much.
  const int icon_room = box.icon ? kIconSize + kIconGap : 0;
  // widest is the frame's limit: kDrawnBoxMaxWidth plus the icon room, but never above the room
  // given nor below 1.
  const int widest = std::max(1, std::min(room_width, kDrawnBoxMaxWidth + icon_room));
  box.lines = WrappedLines(text, std::max(1, widest - 2 * kPadding - icon_room));
  // Room for the lines: what the room's height leaves beside the title and the buttons.
  const int fixed = kTitleHeight + 3 * kPadding + kButtonHeight;
  const int room = std::max(1, (room_height - fixed) / box.line_height);
  // When the lines do not fit, the last kept one becomes the cut marker: room for 5 with 8 wrapped
  // keeps 4 lines and then "...".
  if (static_cast<int>(box.lines.size()) > room) {
    box.lines.resize(static_cast<size_t>(room));
    box.lines.back() = kCutLine;
  }
  int inner = ButtonsWidth(box);
  for (const std::string& l : box.lines) inner = std::max(inner, TextWidth(l) + icon_room);
  // The frame fits the widest line (with icon room) or the button row, at least kDrawnBoxMinWidth;
  // the outer min applies last, so widest beats the minimum.
  box.frame.w = std::min(std::max(inner + 2 * kPadding, kDrawnBoxMinWidth), widest);
  // The caption is shown whole where the room allows it.
  box.frame.w = std::max(box.frame.w, std::min(TextWidth(caption) + 2 * kPadding, room_width));
  box.frame.w = std::max(box.frame.w, 1);
  // The body is as tall as the lines or the icon, whichever is taller.
  box.frame.h = fixed + std::max(static_cast<int>(box.lines.size()) * box.line_height, box.icon ? kIconSize : 0);
  box.title_bar = {0, 0, box.frame.w, kTitleHeight};
  box.text_x = kPadding + icon_room;
  box.text_y = kTitleHeight + kPadding;
  if (box.icon) box.icon_rect = {kPadding, box.text_y, kIconSize, kIconSize};
  // The buttons are centred as one row, left to right with gaps; a row wider than the frame starts
  // at a negative x.
  int x = (box.frame.w - ButtonsWidth(box)) / 2;
  const int y = box.frame.h - kPadding - kButtonHeight;
  for (DrawnBoxButton& b : box.buttons) {
    b.rect.x = x;
    b.rect.y = y;
    x += b.rect.w + kButtonGap;
  }
  return box;
}

int DrawnBoxKey(DrawnBox& box, uint32_t vk, bool shift) {
  const int n = static_cast<int>(box.buttons.size());
  if (n == 0) return 0;
  switch (vk) {
    // Adding n - 1 before the modulo moves left without going negative: focus 0 of 3 becomes 2.
    case win::VK_LEFT: box.focus = (box.focus + n - 1) % n; return 0;
    case win::VK_RIGHT: box.focus = (box.focus + 1) % n; return 0;
    // Shift+Tab moves back and Tab forward, both wrapping.
    case win::VK_TAB: box.focus = (box.focus + (shift ? n - 1 : 1)) % n; return 0;
    case win::VK_RETURN:
    case win::VK_SPACE: return box.buttons[static_cast<size_t>(box.focus)].answer;
    case win::VK_ESCAPE: return DrawnBoxCloseAnswer(box);
    default: return 0;
  }
}

// A press outside every button sets pressed to -1 and leaves the focus as it was.
void DrawnBoxPress(DrawnBox& box, int x, int y) {
  box.pressed = ButtonAt(box, x, y);
  if (box.pressed >= 0) box.focus = box.pressed;
}

int DrawnBoxRelease(DrawnBox& box, int x, int y) {
  const int pressed = box.pressed;
  box.pressed = -1;
  // A click counts only when released over the button it was pressed on; a release always clears
  // the pressed state.
  if (pressed < 0 || ButtonAt(box, x, y) != pressed) return 0;
  return box.buttons[static_cast<size_t>(pressed)].answer;
}

int DrawnBoxCloseAnswer(const DrawnBox& box) { return box.buttons.empty() ? win::IDOK : box.buttons.back().answer; }

void DrawnBoxPaint(const DrawnBox& box, std::vector<uint32_t>& picture, int width, int height) {
  // Nothing is drawn unless the picture holds width*height pixels; every part drawn afterwards
  // clips to width and height.
  if (width <= 0 || height <= 0 || picture.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  Fill(picture, width, height, box.frame, kBodyColour);
  Fill(picture, width, height, box.title_bar, kTitleColour);
  Border(picture, width, height, box.frame, 1, kBorderColour);
  // The caption starts one padding in and is centred vertically in the title bar.
  Text(picture, width, height, box.caption, box.title_bar.x + kPadding, box.title_bar.y + (kTitleHeight - kFontHeight) / 2,
       kTitleTextColour);
  Icon(picture, width, height, box.icon, box.icon_rect);
  for (size_t i = 0; i < box.lines.size(); ++i)
    Text(picture, width, height, box.lines[i], box.text_x, box.text_y + static_cast<int>(i) * box.line_height,
         kTextColour);
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    const DrawnBoxButton& b = box.buttons[i];
    const bool focused = static_cast<int>(i) == box.focus;
    // The pressed button gets a darker fill; the focused one a thicker border in the focus colour,
    // drawn inside its rectangle.
    Fill(picture, width, height, b.rect, static_cast<int>(i) == box.pressed ? kButtonPressedColour : kButtonColour);
    Border(picture, width, height, b.rect, focused ? kFocusBorder : 1, focused ? kFocusColour : kButtonBorderColour);
    // Labels are centred both ways in their buttons.
    Text(picture, width, height, b.text, b.rect.x + (b.rect.w - TextWidth(b.text)) / 2,
         b.rect.y + (b.rect.h - kFontHeight) / 2, kTextColour);
  }
}

bool DrawnBoxIsOpen() { return g_open.load() > 0; }

DrawnBoxOpenScope::DrawnBoxOpenScope() { g_open.fetch_add(1); }

DrawnBoxOpenScope::~DrawnBoxOpenScope() { g_open.fetch_sub(1); }
