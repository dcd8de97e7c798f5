/*
 * Checks the argument count of a script command against the counts its call forms take. The table
 * of count texts is parsed once, at first use, into lists of ranges stored by the command's index
 * in CommandTable, found with CommandFind. Lookups by name go through RangesOf, while
 * CommandArgumentsCheck indexes the lists directly. A command with no ranges, such as "=", is not
 * checked: it needs 0, has no most and takes any count. A count outside every range is reported
 * through ScriptErrorLog as a "Command Parameter Error" whose wording depends on how the count
 * misses.
 */
#include "script/command_arguments.h"

#include <string>
#include <vector>

#include "script/command_table.h"
#include "script/services.h"

namespace {

// One table row: a command name and the argument counts its call forms allow, as text that
// ParseCounts reads.
struct ArgumentCounts {
  // Looked up with CommandFind; a name it does not find is dropped when the ranges are built, so
  // that command goes unchecked.
  std::string_view name;
  // The counts taken: "3" one count, "2-5" a range, "7-" that many or more,
  // several of these separated by commas, smallest first.
  std::string_view counts;
};

// Every command but "="; kept in step with the call forms of docs/commands/
// by a test. Where the reference gives no most (a list of layers, keys or
// texts), none is checked.
constexpr ArgumentCounts kArgumentCounts[] = {
    {"AllSkipModeReset", "0"}, {"AlreadyDataWrite", "0"}, {"AlreadyIndicatePreceding", "4,6"},
    {"AlreadyNoWaitModeGet", "0"}, {"AlreadyNoWaitModeSet", "0-1"}, {"AlreadySkipModeCancelLKey", "0-1"},
    {"AlreadySkipModeCheck", "0"}, {"AlreadySkipModeReset", "0"}, {"AlreadySkipModeSet", "0"},
    {"AreaSetAlreadySkip", "0,5,11,12,14-16"}, {"AreaSetAlreadySkipCheck", "0"},
    {"AreaSetAutoMode", "0,5,11,12,14-16"}, {"AreaSetAutoModeExecute", "0,5,11,12,14-16"},
    {"AreaSetHistoryExit", "0,5,11,12,14-16"}, {"AreaSetHistoryHead", "0,5,11,12,14-16"},
    {"AreaSetHistoryIndicate", "2-6,11,12"}, {"AreaSetHistoryLast", "0,5,11,12,14-16"},
    {"AreaSetHistoryMode", "0,5,11,12,14-16"}, {"AreaSetHistoryMouseR", "0,5,11,12,14-16"},
    {"AreaSetHistoryNext", "0,5,11,12,14-16"}, {"AreaSetHistoryPageNext", "0,5,11,12,14-16"},
    {"AreaSetHistoryPagePrev", "0,5,11,12,14-16"}, {"AreaSetHistoryPageSize", "0-1"},
    {"AreaSetHistoryPrev", "0,5,11,12,14-16"}, {"AreaSetHistoryScrollBarH", "0,5,11,12,14-16"},
    {"AreaSetHistoryScrollBarV", "0,5,11,12,14-16"}, {"AreaSetIndicate", "2-6,11,12"}, {"AreaSetKeyInScript", "1-7"},
    {"AreaSetMouseAreaScript", "1-7,13,14,16-18"}, {"AreaSetMouseLeftScript", "1-7,13,14,16-18"},
    {"AreaSetSkip", "0,5,11,12,14-16"}, {"AreaSetSkipCheck", "0"}, {"AreaSetWindowErase", "0,5,11,12,14-16"},
    {"AutoModeCancelLKey", "0-1"}, {"AutoModeCharactorWaitGet", "0"}, {"AutoModeCharactorWaitSet", "1"},
    {"AutoModeCheck", "0"}, {"AutoModeReset", "0"}, {"AutoModeSet", "0"}, {"AutoSpeedGet", "0"},
    {"AutoSpeedSet", "1"}, {"CD", "1-2"}, {"CDNameSet", "1"}, {"CDPlayMode", "1"}, {"CDPlayTime", "0"},
    {"CDSilentGet", "0"}, {"CDSilentSet", "1"}, {"CDWait", "1"}, {"Case", "1-9"}, {"Case2", "2-10"},
    {"Confirmation", "1-3"}, {"CursorAutoHide", "0-1"}, {"CursorHide", "0"}, {"CursorLoad", "1-2"},
    {"CursorShow", "0"}, {"Day", "0"}, {"DebugModeCheck", "0"}, {"DefaultFontEffect", "1"}, {"DefaultFontSet", "4-7"},
    {"DefaultKeyinSoundStopGet", "0"}, {"DefaultKeyinSoundStopSet", "0-1"}, {"DefaultTextBorderColor", "1"},
    {"DefaultTextShadowColor", "1"}, {"DefaultTextWindowGroup", "1-"}, {"DrawStart", "0"}, {"DrawStop", "0"},
    {"Effect", "1-3"}, {"Execute", "1-2"}, {"FileExistCheck", "1"}, {"FileExistCheckFromZVC", "1"},
    {"FileExtract", "1-2"}, {"FileExtractDialog", "1-2"}, {"FlagReset", "0"}, {"FontPopMenu", "0,2"},
    {"FontSet", "2"}, {"FullScreenMode", "1"}, {"FullScreenModeGet", "0"}, {"FullScreenModeSet", "1"},
    {"GamePart_PlayMusic", "1-9"}, {"GraphicAddColor", "2"}, {"GraphicCache", "1"}, {"GraphicCacheDelete", "0"},
    {"GraphicCopy", "8"}, {"GraphicCopy2", "8"}, {"GraphicCreateSaveData", "4"}, {"GraphicDelete", "1"},
    {"GraphicFilter", "2"}, {"GraphicFont", "1"}, {"GraphicFontSet", "1"}, {"GraphicHide", "1"},
    {"GraphicLoad", "2-5"}, {"GraphicLoadADD", "2-5"}, {"GraphicLoadHide", "2-5"}, {"GraphicLoadHideADD", "2-5"},
    {"GraphicLoadHideSUB", "2-5"}, {"GraphicLoadSUB", "2-5"}, {"GraphicMonochrome", "2"}, {"GraphicMove", "3"},
    {"GraphicNegaposi", "2"}, {"GraphicPositionX", "1"}, {"GraphicPositionY", "1"}, {"GraphicRasterScroll", "1,4,5"},
    {"GraphicRefresh", "0"}, {"GraphicRotate", "2"}, {"GraphicRotateCenter", "3"}, {"GraphicRotateScroll", "3"},
    {"GraphicRotateScrollLoop", "1,3"}, {"GraphicScale", "3"}, {"GraphicScaleCenter", "3"},
    {"GraphicScaleScroll", "4"}, {"GraphicScroll", "1,4,5,7,8"}, {"GraphicScrollLoop", "7,8"},
    {"GraphicScrollWait", "1-"}, {"GraphicSepia", "2"}, {"GraphicShow", "1"}, {"GraphicSubColor", "2"},
    {"GraphicSwap", "2"}, {"GraphicTextNoWait", "1-2"}, {"GraphicTextRect", "5"}, {"GraphicTransmittance", "2"},
    {"GraphicTransmittanceScroll", "3"}, {"GraphicTransmittanceScrollWait", "1-"}, {"GraphicVisible", "1-2"},
    {"HistoryExitToNext", "0-1"}, {"HistoryMode", "0"}, {"HistoryRecord", "1-"}, {"HistoryReset", "0"},
    {"HistorySoundGroupSet", "0-"}, {"HistorySoundIconSet", "3"}, {"HistorySoundNumberSet", "0-1"},
    {"HistoryTextColor", "1-2"}, {"HistoryWindowSet", "0,1,5"}, {"Hour", "0"}, {"IconSetAlready", "5"},
    {"IconSetAlreadySkip", "5"}, {"IconSetAutoMode", "5"}, {"IconSetSkip", "5"}, {"If", "1"}, {"Index", "0-1"},
    {"IndicateCase", "4-11"}, {"IndicateString", "3"}, {"IndicateStringC", "3"}, {"IndicateUsualCase", "0-6"},
    {"IndicateUsualTimeCase", "0-7"}, {"IntervalInterrupt", "1"}, {"KeyCase", "0-"}, {"KeyOverNext", "0"},
    {"KeyOverPrev", "0"}, {"KeySetScript", "1-7"}, {"KeyTableCase", "1-16"}, {"KeyVoiceWait", "0"}, {"KeyWait", "0"},
    {"KeyWaitFunctionGet", "0-1"}, {"KeyWaitFunctionSet", "1"}, {"KeyWaitGraphicHide", "0-"},
    {"KeyWaitGraphicShow", "0-"}, {"KeyWaitIcon", "1"}, {"KeyWaitIconNumber", "1"}, {"KeyWaitIconPositionSet", "4"},
    {"KeyWaitNA", "0"}, {"KeyWaitTTE", "0"}, {"KeyWaitTTELoop", "0"}, {"LF", "0-1"}, {"LoadEnableMode", "1"},
    {"LoadPopMenu", "0,2"}, {"MIDIPlay", "1"}, {"MIDIStop", "0"}, {"Millisecond", "0"}, {"Minute", "0"},
    {"ModeExclusive", "0-1"}, {"Month", "0"}, {"MouseCase", "4-13"}, {"MouseCase2", "5-15"},
    {"MouseCase2Already", "15-17"}, {"MouseKeyCase", "1-14"}, {"MousePointSet", "2"}, {"MouseSelect", "0-2"},
    {"MouseSelectFunctionGet", "0-1"}, {"MouseSelectFunctionSet", "1"}, {"MouseSelectTTE", "0-2"},
    {"MouseSelectTTELoop", "0-2"}, {"MouseXPointGet", "0"}, {"MouseYPointGet", "0"}, {"MoviePlay", "1"},
    {"MovieVolumeGet", "0-1"}, {"MovieVolumeSet", "0-1"}, {"NameOut", "1"}, {"NameWindowSet", "1,5"},
    {"NowScriptStateGet", "0"}, {"NumberToString", "1"}, {"OriginalFont", "1"}, {"OriginalFontSet", "1"},
    {"PF", "0-"}, {"PlayTime", "0"}, {"PlayTimeReset", "0"}, {"RGB", "1,3"}, {"Random", "0-2"}, {"Restart", "0-2"},
    {"Return", "0-1"}, {"RubyFontSet", "0-1"}, {"SakuraEffect", "0,3-"}, {"SaveDataCheck", "1"},
    {"SaveDataCommentChange", "2"}, {"SaveDataCopy", "2"}, {"SaveDataDelete", "1"},
    {"SaveDataDisplaySetToComment1", "0,2"}, {"SaveDataDisplaySetToComment1Font", "0-3"},
    {"SaveDataDisplaySetToComment2", "0,2,4"}, {"SaveDataDisplaySetToComment2Font", "0-3"},
    {"SaveDataDisplaySetToDate", "0,2-"}, {"SaveDataDisplaySetToFont", "0-3"},
    {"SaveDataDisplaySetToGraphic", "0,2,4"}, {"SaveDataLoad", "0-1"}, {"SaveDataSave", "1-2"},
    {"SaveDataThumbnailChange", "2"}, {"SaveEnableMode", "1"}, {"SavePopMenu", "0,2"}, {"ScriptCall", "1-2"},
    {"ScriptExit", "0-1"}, {"ScriptJump", "1-2"}, {"ScriptSkipMode", "1"}, {"ScriptSkipReset", "0"}, {"Second", "0"},
    {"Select", "0-1"}, {"SelectFunctionGet", "0-1"}, {"SelectFunctionSet", "1"}, {"SelectID", "0-1"},
    {"SelectMode", "1-5"}, {"SelectPosition", "1,3,5"}, {"SelectTTE", "0-1"}, {"SelectTTELoop", "0-1"},
    {"SelectTransitionSet", "0-2"}, {"SkipModeCancelLKey", "0-1"}, {"SkipModeCheck", "0"}, {"SkipModeReset", "0"},
    {"SkipModeSet", "0"}, {"SkipNoDrawCheck", "0"}, {"SkipNoDrawReset", "0"}, {"SkipNoDrawSet", "0"},
    {"SkipScrollSpeed", "0-1"}, {"Snow", "0,7-"}, {"SnowEffect", "0,7-"}, {"SoundDelete", "1"},
    {"SoundDeleteToFade", "1-2"}, {"SoundGroupAutomodeSkipGet", "1"}, {"SoundGroupAutomodeSkipSet", "1-2"},
    {"SoundGroupRestrainTarget", "1-"}, {"SoundGroupSet", "3"}, {"SoundGroupSilentGet", "1"},
    {"SoundGroupSilentSet", "1-2"}, {"SoundGroupSilentSetToFade", "2-3"}, {"SoundGroupVolumeGet", "1"},
    {"SoundGroupVolumeSet", "1-2"}, {"SoundGroupVolumeSetToFade", "2-3"}, {"SoundLoad", "2"},
    {"SoundLoadStream", "2-3"}, {"SoundLoopGet", "1"}, {"SoundLoopSet", "2"}, {"SoundPlay", "1-2"},
    {"SoundPlayCheck", "1"}, {"SoundPlayLoop", "1-2"}, {"SoundPlayOneOnly", "1-2"}, {"SoundPlayWait", "1"},
    {"SoundSilentGet", "1"}, {"SoundSilentSet", "2"}, {"SoundStop", "1-2"}, {"SoundStopALL", "0"},
    {"SoundStopToFade", "1-2"}, {"SoundVolume", "2"}, {"SoundVolumeToFade", "2-3"}, {"SpriteCreate", "6"},
    {"SpriteCreateHide", "6"}, {"SpriteDelete", "2"}, {"SpriteHide", "2"}, {"SpriteIs", "2"},
    {"SpriteMotionWait", "2"}, {"SpriteMove", "4"}, {"SpriteShow", "2"}, {"StrIn", "1"}, {"StrOut", "1-"},
    {"StrOutNW", "1-"}, {"StrOutNWC", "1-"}, {"StringLength", "1"}, {"SubMenuEnableMode", "1"},
    {"SubMenuScript", "0-2"}, {"SystemDataWrite", "0"}, {"SystemKeySetAutoMode", "1-16"},
    {"SystemKeySetDecide", "1-16"}, {"SystemKeySetHistoryMode", "1-16"}, {"SystemKeySetKeyInSkip", "1-16"},
    {"SystemKeySetSelectNext", "1-16"}, {"SystemKeySetSelectPrev", "1-16"}, {"SystemKeySetSkip", "1-16"},
    {"SystemKeySetWindowErase", "1-16"}, {"TTE", "1"}, {"TabGrurpCheng", "0"}, {"TextAlreadyColor", "0-1"},
    {"TextBorderColor", "1-2"}, {"TextBoxDelete", "0"}, {"TextBoxSet", "4-5"}, {"TextBoxStringGet", "0"},
    {"TextBoxStringSet", "1"}, {"TextColor", "1-2"}, {"TextColorFromGlobalFlag", "1-2"}, {"TextShadowColor", "1-2"},
    {"TextSpeedGet", "0"}, {"TextSpeedSet", "1"}, {"TextWindowInvisible", "0"}, {"TextWindowSet", "1,5"},
    {"TimeInterrupt", "1"}, {"TimerGet", "1"}, {"TimerStart", "1"}, {"TimerWait", "2"},
    {"TogetherIndicateCase", "0-6"}, {"Transition", "1,2,6"}, {"TransitionMode", "0-1"}, {"TransitionModeGet", "0"},
    {"TransitionModeSet", "0-1"}, {"TransitionSkip", "1"}, {"TransitionSkipGet", "0"}, {"TransitionSkipSet", "1"},
    {"UserTransition", "2,3,7"}, {"Wait", "1"}, {"Week", "0"}, {"WindowAutoRegionMode", "1"},
    {"WindowIconChange", "1"}, {"WindowMessageCase", "1"}, {"WindowNameSet", "1"}, {"WindowSizeSet", "2"},
    {"WindowSizeXGet", "0"}, {"WindowSizeYGet", "0"}, {"Year", "0"}, {"cos", "1"}, {"if", "1"}, {"sin", "1"},
    {"tan", "1"},
};

// One range of counts taken; last is kAnyArgumentCount when open.
struct CountRange {
  // Smallest count in the range; a single count such as "3" gives first and last both 3.
  int32_t first = 0;
  // Largest count, or kAnyArgumentCount for a range written with nothing after its dash.
  int32_t last = 0;
};

// Reads the decimal digits starting at at and leaves at on the first non-digit; with no digit
// there it returns 0 and does not move.
int32_t ReadNumber(std::string_view text, size_t& at) {
  int32_t n = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') n = n * 10 + (text[at++] - '0');
  return n;
}

// Splits a count text into ranges in the order written: "0,5,11,12,14-16" gives {0,0}, {5,5},
// {11,11}, {12,12}, {14,16}, and "0,3-" gives {0,0}, {3,kAnyArgumentCount}. An empty text gives no
// ranges, which the lookups treat as unchecked.
std::vector<CountRange> ParseCounts(std::string_view counts) {
  std::vector<CountRange> ranges;
  for (size_t at = 0; at < counts.size();) {
    CountRange r;
    r.first = r.last = ReadNumber(counts, at);
    if (at < counts.size() && counts[at] == '-') {
      ++at;
      // A dash followed by the end or a comma marks an open range, as in "7-"; otherwise the
      // number after the dash is the upper bound.
      r.last = at < counts.size() && counts[at] != ',' ? ReadNumber(counts, at) : kAnyArgumentCount;
    }
    ranges.push_back(r);
    // Skips the comma so the next pass starts at a digit.
    if (at < counts.size() && counts[at] == ',') ++at;
  }
  return ranges;
}

// The ranges of every command, by table index (made at first use); empty
// for "=" and names outside the table.
const std::vector<std::vector<CountRange>>& RangesByIndex() {
  // Built once by a function-local static, so the table is parsed on first use and the result is
  // shared by every later call.
  static const std::vector<std::vector<CountRange>> ranges = [] {
    // One slot per command index, so any index accepted below is within bounds; a slot left empty
    // means the command is unchecked.
    std::vector<std::vector<CountRange>> v(static_cast<size_t>(kCommandCount));
    for (const ArgumentCounts& c : kArgumentCounts) {
      const int32_t index = CommandFind(std::string(c.name));
      // If a name appears twice, the later row's ranges replace the earlier ones.
      if (index >= 0 && index < kCommandCount) v[size_t(index)] = ParseCounts(c.counts);
    }
    return v;
  }();
  return ranges;
}

// Returns null both for names CommandFind does not know and for commands without ranges, so
// callers need only one test for an unchecked command.
const std::vector<CountRange>* RangesOf(std::string_view name) {
  const int32_t index = CommandFind(std::string(name));
  if (index < 0 || index >= kCommandCount) return nullptr;
  const std::vector<CountRange>& r = RangesByIndex()[size_t(index)];
  return r.empty() ? nullptr : &r;
}

// True when argc lies in any range; an open range has no upper bound. With "0,5,11,12,14-16", argc
// 13 is refused and 15 is taken.
bool Taken(const std::vector<CountRange>& ranges, int32_t argc) {
  for (const CountRange& r : ranges)
    if (argc >= r.first && (r.last == kAnyArgumentCount || argc <= r.last)) return true;
  return false;
}

// Gives "1 argument" but "0 arguments" and "3 arguments".
std::string Arguments(int32_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// "1, 2 or 6", "0, 5, 11, 12 or 14 to 16", "2 to 6, 11 or 12".
std::string CountList(const std::vector<CountRange>& ranges) {
  std::string text;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Puts commas between ranges and " or " before the last, so "7,8" reads "7 or 8".
    if (i > 0) text += i + 1 == ranges.size() ? " or " : ", ";
    const CountRange& r = ranges[i];
    text += std::to_string(r.first);
    // An open range reads as "N or more", so "0,7-" becomes "0 or 7 or more".
    if (r.last == kAnyArgumentCount)
      text += " or more";
    else if (r.last != r.first)
      text += " to " + std::to_string(r.last);
  }
  return text;
}

}  // namespace

// Relies on the ranges being written smallest first, so the first range's start is the least
// count: "2-6,11,12" gives 2. An unchecked command needs 0.
int32_t CommandArgumentsNeeded(std::string_view name) {
  const std::vector<CountRange>* r = RangesOf(name);
  return r ? r->front().first : 0;
}

// Returns the last range's end, which is kAnyArgumentCount for an open range: "2-6,11,12" gives
// 12, and "1-" gives kAnyArgumentCount, as does an unchecked command.
int32_t CommandArgumentsMost(std::string_view name) {
  const std::vector<CountRange>* r = RangesOf(name);
  return r ? r->back().last : kAnyArgumentCount;
}

// A command without ranges takes any count.
bool CommandArgumentsTaken(std::string_view name, int32_t argc) {
  const std::vector<CountRange>* r = RangesOf(name);
  return !r || Taken(*r, argc);
}

// Works from the command's table index rather than its name, so no lookup by name is made; an
// index outside the table is ignored.
void CommandArgumentsCheck(const classScriptEngine& engine, int32_t index, int32_t argc) {
  if (index < 0 || index >= kCommandCount) return;
  const std::vector<CountRange>& ranges = RangesByIndex()[size_t(index)];
  // Logs nothing when the command is unchecked or argc fits a range.
  if (ranges.empty() || Taken(ranges, argc)) return;
  // The name in the message comes from CommandTable, not from the count table.
  std::string what = std::string("Command Parameter Error: ") + CommandTable()[size_t(index)].name;
  const int32_t most = ranges.back().last;
  // The first matching case picks the wording. "GraphicCopy" ("8") with 3 gives "needs at least 8
  // arguments"; "CursorHide" ("0") with 1 gives "takes no arguments"; "CD" ("1-2") with 3, a
  // single closed range, gives "takes at most 2 arguments"; "Transition" ("1,2,6") with 4 falls
  // through to the list, "takes 1, 2 or 6 arguments".
  if (argc < ranges.front().first)
    what += " needs at least " + Arguments(ranges.front().first);
  else if (most == 0)
    what += " takes no arguments";
  else if (most != kAnyArgumentCount && argc > most && ranges.size() == 1)
    what += " takes at most " + Arguments(most);
  else
    what += " takes " + CountList(ranges) + " arguments";
  // The count passed is appended, as in "... takes at most 2 arguments and has 3".
  ScriptErrorLog(engine, what + " and has " + std::to_string(argc));
}
