#include "script/command_arguments.h"

#include <string>
#include <vector>

#include "script/command_table.h"
#include "script/services.h"

namespace {

struct NeededArguments {
  std::string_view name;
  int32_t count;
};

// Kept in step with the call forms of docs/commands/ by a test: the
// arguments before the first optional one, the smallest of a command's forms.
constexpr NeededArguments kNeededArguments[] = {
    {"AlreadyIndicatePreceding", 4}, {"AreaSetAlreadySkip", 5}, {"AreaSetAutoMode", 5}, {"AreaSetAutoModeExecute", 5},
    {"AreaSetHistoryExit", 5}, {"AreaSetHistoryHead", 5}, {"AreaSetHistoryIndicate", 6}, {"AreaSetHistoryLast", 5},
    {"AreaSetHistoryMode", 5}, {"AreaSetHistoryMouseR", 5}, {"AreaSetHistoryNext", 5}, {"AreaSetHistoryPageNext", 5},
    {"AreaSetHistoryPagePrev", 5}, {"AreaSetHistoryPrev", 5}, {"AreaSetHistoryScrollBarH", 5},
    {"AreaSetHistoryScrollBarV", 5}, {"AreaSetIndicate", 6}, {"AreaSetKeyInScript", 5}, {"AreaSetMouseAreaScript", 7},
    {"AreaSetMouseLeftScript", 7}, {"AreaSetSkip", 5}, {"AreaSetWindowErase", 5}, {"AutoModeCharactorWaitSet", 1},
    {"AutoSpeedSet", 1}, {"CD", 1}, {"CDNameSet", 1}, {"CDPlayMode", 1}, {"CDSilentSet", 1}, {"CDWait", 1},
    {"Case", 1}, {"Case2", 2}, {"Confirmation", 1}, {"CursorLoad", 1}, {"DefaultFontEffect", 1},
    {"DefaultFontSet", 3}, {"DefaultTextBorderColor", 1}, {"DefaultTextShadowColor", 1},
    {"DefaultTextWindowGroup", 1}, {"Effect", 1}, {"Execute", 1}, {"FileExistCheck", 1}, {"FileExistCheckFromZVC", 1},
    {"FileExtract", 1}, {"FileExtractDialog", 1}, {"FontSet", 2}, {"FullScreenMode", 1}, {"FullScreenModeSet", 1},
    {"GamePart_PlayMusic", 1}, {"GraphicAddColor", 2}, {"GraphicCache", 1}, {"GraphicCopy", 8}, {"GraphicCopy2", 8},
    {"GraphicCreateSaveData", 4}, {"GraphicDelete", 1}, {"GraphicFilter", 2}, {"GraphicFont", 1},
    {"GraphicFontSet", 1}, {"GraphicHide", 1}, {"GraphicLoad", 2}, {"GraphicLoadADD", 2}, {"GraphicLoadHide", 2},
    {"GraphicLoadHideADD", 2}, {"GraphicLoadHideSUB", 2}, {"GraphicLoadSUB", 2}, {"GraphicMonochrome", 2},
    {"GraphicMove", 3}, {"GraphicNegaposi", 2}, {"GraphicPositionX", 1}, {"GraphicPositionY", 1},
    {"GraphicRasterScroll", 1}, {"GraphicRotate", 2}, {"GraphicRotateCenter", 3}, {"GraphicRotateScroll", 3},
    {"GraphicRotateScrollLoop", 1}, {"GraphicScale", 3}, {"GraphicScaleCenter", 3}, {"GraphicScaleScroll", 4},
    {"GraphicScroll", 1}, {"GraphicScrollLoop", 7}, {"GraphicScrollWait", 1}, {"GraphicSepia", 2}, {"GraphicShow", 1},
    {"GraphicSubColor", 2}, {"GraphicSwap", 2}, {"GraphicTextNoWait", 1}, {"GraphicTextRect", 5},
    {"GraphicTransmittance", 2}, {"GraphicTransmittanceScroll", 3}, {"GraphicTransmittanceScrollWait", 1},
    {"GraphicVisible", 1}, {"HistoryRecord", 1}, {"HistorySoundIconSet", 3}, {"HistoryTextColor", 1},
    {"IconSetAlready", 5}, {"IconSetAlreadySkip", 5}, {"IconSetAutoMode", 5}, {"IconSetSkip", 5}, {"If", 1},
    {"IndicateCase", 4}, {"IndicateString", 3}, {"IndicateStringC", 3}, {"IntervalInterrupt", 1}, {"KeySetScript", 5},
    {"KeyTableCase", 1}, {"KeyWaitFunctionSet", 1}, {"KeyWaitIcon", 1}, {"KeyWaitIconNumber", 1},
    {"KeyWaitIconPositionSet", 4}, {"LoadEnableMode", 1}, {"MIDIPlay", 1}, {"MouseCase", 4}, {"MouseCase2", 5},
    {"MouseCase2Already", 15}, {"MouseKeyCase", 1}, {"MousePointSet", 2}, {"MouseSelectFunctionSet", 1},
    {"MoviePlay", 1}, {"NameOut", 1}, {"NameWindowSet", 1}, {"NumberToString", 1}, {"OriginalFont", 1},
    {"OriginalFontSet", 1}, {"RGB", 1}, {"SaveDataCheck", 1}, {"SaveDataCommentChange", 2}, {"SaveDataCopy", 2},
    {"SaveDataDelete", 1}, {"SaveDataSave", 1}, {"SaveDataThumbnailChange", 2}, {"SaveEnableMode", 1},
    {"ScriptCall", 1}, {"ScriptJump", 1}, {"ScriptSkipMode", 1}, {"SelectFunctionSet", 1}, {"SelectMode", 1},
    {"SelectPosition", 1}, {"SoundDelete", 1}, {"SoundDeleteToFade", 1}, {"SoundGroupAutomodeSkipGet", 1},
    {"SoundGroupAutomodeSkipSet", 1}, {"SoundGroupRestrainTarget", 1}, {"SoundGroupSet", 3},
    {"SoundGroupSilentGet", 1}, {"SoundGroupSilentSet", 1}, {"SoundGroupSilentSetToFade", 2},
    {"SoundGroupVolumeGet", 1}, {"SoundGroupVolumeSet", 1}, {"SoundGroupVolumeSetToFade", 2}, {"SoundLoad", 2},
    {"SoundLoadStream", 2}, {"SoundLoopGet", 1}, {"SoundLoopSet", 2}, {"SoundPlay", 1}, {"SoundPlayCheck", 1},
    {"SoundPlayLoop", 1}, {"SoundPlayOneOnly", 1}, {"SoundPlayWait", 1}, {"SoundSilentGet", 1}, {"SoundSilentSet", 2},
    {"SoundStop", 1}, {"SoundStopToFade", 1}, {"SoundVolume", 2}, {"SoundVolumeToFade", 2}, {"SpriteCreate", 6},
    {"SpriteCreateHide", 6}, {"SpriteDelete", 2}, {"SpriteHide", 2}, {"SpriteIs", 2}, {"SpriteMotionWait", 2},
    {"SpriteMove", 4}, {"SpriteShow", 2}, {"StrIn", 1}, {"StrOut", 1}, {"StrOutNW", 1}, {"StrOutNWC", 1},
    {"StringLength", 1}, {"SubMenuEnableMode", 1}, {"SystemKeySetAutoMode", 1}, {"SystemKeySetDecide", 1},
    {"SystemKeySetHistoryMode", 1}, {"SystemKeySetKeyInSkip", 1}, {"SystemKeySetSelectNext", 1},
    {"SystemKeySetSelectPrev", 1}, {"SystemKeySetSkip", 1}, {"SystemKeySetWindowErase", 1}, {"TTE", 1},
    {"TextBorderColor", 1}, {"TextBoxSet", 4}, {"TextBoxStringSet", 1}, {"TextColor", 1},
    {"TextColorFromGlobalFlag", 1}, {"TextShadowColor", 1}, {"TextSpeedSet", 1}, {"TextWindowSet", 1},
    {"TimeInterrupt", 1}, {"TimerGet", 1}, {"TimerStart", 1}, {"TimerWait", 2}, {"Transition", 1},
    {"TransitionSkip", 1}, {"TransitionSkipSet", 1}, {"UserTransition", 2}, {"Wait", 1}, {"WindowAutoRegionMode", 1},
    {"WindowIconChange", 1}, {"WindowMessageCase", 1}, {"WindowNameSet", 1}, {"WindowSizeSet", 2}, {"cos", 1},
    {"if", 1}, {"sin", 1}, {"tan", 1},
};

// The needed count of every command, by table index (made at first use).
const std::vector<int32_t>& NeededByIndex() {
  static const std::vector<int32_t> needed = [] {
    std::vector<int32_t> v(size_t(kCommandCount), 0);
    for (const NeededArguments& n : kNeededArguments) {
      const int32_t index = CommandFind(std::string(n.name));
      if (index >= 0 && index < kCommandCount) v[size_t(index)] = n.count;
    }
    return v;
  }();
  return needed;
}

}  // namespace

int32_t CommandArgumentsNeeded(std::string_view name) {
  for (const NeededArguments& n : kNeededArguments)
    if (n.name == name) return n.count;
  return 0;
}

void CommandArgumentsCheck(const classScriptEngine& engine, int32_t index, int32_t argc) {
  if (index < 0 || index >= kCommandCount) return;
  const int32_t needed = NeededByIndex()[size_t(index)];
  if (argc >= needed) return;
  ScriptErrorLog(engine, std::string("Command Parameter Error: ") + CommandTable()[size_t(index)].name + " needs at least " +
                             std::to_string(needed) + (needed == 1 ? " argument" : " arguments") + " and has " +
                             std::to_string(argc));
}
