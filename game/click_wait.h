// Click waits: holding the script until the player clicks, presses a decide
// key or turns the wheel down, while serving what the player may do then:
// the wait icon, erasing the text window, switching skip and automatic play,
// the key-in-skip keys, and advancing by itself in automatic play.
//
// The wait is a classSelecter on the main window; its items get ids in a
// fixed order by the function mask (KeyWaitFunction bits below). The wait
// icon is a pattern of the system image "system.zvg".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "script/engine.h"

// Function-mask bits.
constexpr uint32_t kWaitHistory = 0x001;
constexpr uint32_t kWaitWindowErase = 0x002;
constexpr uint32_t kWaitSubMenu = 0x004;
constexpr uint32_t kWaitNumberedAreas = 0x008;
constexpr uint32_t kWaitAutoMode = 0x010;
constexpr uint32_t kWaitSkip = 0x020;
constexpr uint32_t kWaitAlreadySkip = 0x040;
constexpr uint32_t kWaitWindowEraseKeys = 0x080;
constexpr uint32_t kWaitWheelUpHistory = 0x100;
constexpr uint32_t kWaitHistoryKeys = 0x200;

struct ClickWaitState {
  std::vector<int32_t> shown_layers;   // KeyWaitGraphicShow (at most 16)
  std::vector<int32_t> hidden_layers;  // KeyWaitGraphicHide (at most 16)
  uint8_t voice_fade = 0;              // the next voice fades the playing ones first
  uint32_t history_closed_at = 0;      // when the history view last closed
  bool history_mark = false;           // history_closed_at is in force
  int32_t waits = 0;                   // click waits that blocked (counted for tests and tools)
  int32_t erases = 0;                  // window erases that hid a window (counted likewise)
  // The right button's menu script (SubMenuScript) and its flag (bit 0: the
  // voices go on playing when the menu starts).
  std::optional<std::string> sub_menu_script;
  uint8_t sub_menu_flag = 0;
  // Writes "savedata.---" before a menu script starts; installed by the save
  // files (null: nothing is written).
  bool (*save_before_menu)(classScriptEngine& engine) = nullptr;
  // Answers whether a key-in-stop voice plays; installed by the sound
  // manager (null: none plays).
  bool (*voice_playing)() = nullptr;
  // Runs the history view for the history item (records the page on screen
  // first and takes it back after); installed by the history (null: the
  // item does nothing).
  void (*history_view)(classScriptEngine& engine) = nullptr;
  // Fades out the key-in-stop voices over ms; installed likewise (null:
  // nothing to fade).
  void (*fade_out_voices)(uint32_t ms) = nullptr;
};
extern ClickWaitState ClickWait;

// The engine's system picture "system.zvg" (the wait icons), loaded by the
// game thread for the whole game.
extern classSurface SystemGraphicSurface;

// The top frame's sub-menu byte (SubMenuEnableMode): the right button may
// run the menu script in this frame.
inline uint8_t& FrameSubMenuEnabled(classScriptFrame& f) { return f.skip_mode_aux; }

// A click wait. allow_scripts false (the page break inside a text) serves
// no menu or area scripts, so no script starts in the middle of a statement.
void KeyWaitLoop(classScriptEngine& engine, bool allow_scripts = true);
// A click wait that also ends as soon as no key-in-stop voice plays.
void KeyVoiceWaitLoop(classScriptEngine& engine);

// Whether a voice of a key-in-stop sound group is playing. The one place the
// waits ask the sound manager (ClickWait.voice_playing; false without it).
bool ClickWaitVoicePlaying();
// Stops the key-in-stop voices with a fade (nothing while there is no sound).
void ClickWaitFadeOutVoices(uint32_t ms);

void ClickWaitCommandsRegister();
