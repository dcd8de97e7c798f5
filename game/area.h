// Screen areas and key bindings: the 16 fixed areas (the mode switches of
// the click waits and the controls of the history view), the numbered areas
// and key bindings that start menu scripts, the right button's menu script,
// the system key lists and the mode icons, with the commands that set them.
// The waits (click waits, selections, the history view) make choice items of
// them with SelectAreaBuild (script/services.h). Game thread only. While a
// menu script serves the right button, the main window's pop-up menu is off.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "script/services.h"

// Indices of the fixed areas.
enum AreaFixedIndex : int {
  kAreaHistoryMode = 0,
  kAreaSkip = 1,
  kAreaAlreadySkip = 2,
  kAreaAutoMode = 3,
  kAreaAutoModeExecute = 4,
  kAreaWindowErase = 5,
  kAreaHistoryNext = 6,
  kAreaHistoryPageNext = 7,
  kAreaHistoryPrev = 8,
  kAreaHistoryPagePrev = 9,
  kAreaHistoryLast = 10,
  kAreaHistoryHead = 11,
  kAreaHistoryExit = 12,
  kAreaHistoryMouseR = 13,
  kAreaHistoryScrollBarH = 14,
  kAreaHistoryScrollBarV = 15,
  kAreaFixedCount = 16,
};

struct AreaTable {
  std::array<AreaDefinition, kAreaFixedCount> fixed;
  std::vector<AreaDefinition> numbered;  // in order of first definition
  int32_t history_page_size = 0;         // AreaSetHistoryPageSize
};
extern AreaTable Areas;

// Forgets every area, the page size and the right button's menu script.
void AreaReset();

// The numbered area with that number; a new one is appended when there is
// none.
AreaDefinition& AreaNumbered(int32_t number);

// Reads an area's argument form (counts 0, 5, 11, 12, 14, 15, 16) into the
// area. 0 switches it off and changes nothing else; any other count first
// sets the 15 values to -1 and the flags to 0. A count of no form shows the
// "error" box naming the command and leaves the area off. Answers whether a
// form other than 0 was read.
bool AreaSetParse(AreaDefinition& area, const int32_t* values, int32_t count, const char* command);

// Installs the handlers of the area, key-list, icon and menu-script commands.
void AreaCommandsRegister();
