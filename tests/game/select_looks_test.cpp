// The looks of a selection's display-only cases as the player sees them on
// the screen: IndicateCase and TogetherIndicateCase show their normal
// picture, and their pointed picture while the pointer is on their case.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/select.h"
#include "graphics/frame_sync.h"
#include "graphics/pixels.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "text_scene.h"

namespace {

constexpr uint32_t kNormalColour = 0xC00000;  // pattern 0 of layer 31
constexpr uint32_t kPointedColour = 0x00C000;  // pattern 1
constexpr uint32_t kBackground = 0x102030;
constexpr int32_t kSide = 16;

// The two pictures' points of the frame the window shows, after each
// pointer move.
struct Sample {
  uint32_t together, indicate;
  bool operator==(const Sample&) const = default;
};
std::vector<Sample> g_after_moves;

uint32_t Shown(int32_t x, int32_t y) { return At(theMainWindow.present_surface, x, y) & 0xFFFFFF; }

intptr_t SampleAfterMoves(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const intptr_t answer = theMainWindow.WindowProc(message, wParam, lParam);
  if (message == win::WM_MOUSEMOVE) {
    CriticalSectionGuard lock(LayerLock);
    if (theMainWindow.present_surface.colourBits) g_after_moves.push_back({Shown(405, 105), Shown(405, 205)});
  }
  return answer;
}

class SelectLooks : public TextScene {
 protected:
  void SetUp() override {
    TextScene::SetUp();
    run.engine().mouse_select_function_mask = 0;
    g_after_moves.clear();
    classGraphicLayer* background = LayerCreate(Layers(), 1);
    background->image.Create(640, 480, 32);
    SetPixels(background->image, std::vector<uint32_t>(640 * 480, kBackground));
    LayerSetVisible(*background, 1);
    LayerSetVisible(*LayerCreate(Layers(), 30), 1);  // the pictures are shown here
    PatternLayer(31);
  }
  void OnUiWindowCreated() override { HostSetWindowProc(SampleAfterMoves); }

  // An image with two patterns kSide square: 0 in the normal colour, 1 in
  // the pointed colour.
  void PatternLayer(int32_t number) {
    TwoPatternImage(LayerCreate(Layers(), number)->image, kSide, kNormalColour, kPointedColour);
  }
};

// A mouse case with a TogetherIndicateCase picture at (400, 100), and an
// IndicateCase on its own rectangle with its picture at (400, 200).
TEST_F(SelectLooks, IndicatePicturesShowTheirNormalLookAndThePointedOneUnderThePointer) {
  StartUi("move 10 10\nkey 65\nmove 250 310\nkey 65\nmove 50 310\nkey 65\nclick 550 310\n");
  ASSERT_TRUE(run.RunText("Flag[9] = MouseSelect()\n{\n"
                          "  MouseCase(0, 300, 100, 330)\n  {\n  }\n"
                          "  TogetherIndicateCase(30, 31, 400, 100, 0, 1)\n  {\n  }\n"
                          "  IndicateCase(200, 300, 300, 330, 30, 31, 400, 200, 0, 1)\n  {\n  }\n"
                          "  MouseCase(500, 300, 600, 330)\n  {\n  }\n"
                          "}\n"));
  StopUi();
  EXPECT_EQ(run.Flag(9), 4);  // the click chose the last case
  // Off every case, on the IndicateCase's rectangle, on the first mouse
  // case, and the click's move onto the last case (the focus moves there).
  const std::vector<Sample> want = {{kNormalColour, kNormalColour},
                                    {kNormalColour, kPointedColour},
                                    {kPointedColour, kNormalColour},
                                    {kNormalColour, kNormalColour}};
  ASSERT_EQ(g_after_moves.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_after_moves[i].together, want[i].together);
    EXPECT_EQ(g_after_moves[i].indicate, want[i].indicate);
  }
}

}  // namespace
