// The history ring: recording pages, the wrap and read order, and the
// section of a save file.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/save.h"
#include "history_scene.h"

namespace {

// With text speed 0 the one click of the input answers the wait at the automatic page break, so
// the run reaches PF and records both pages.
TEST_F(HistoryScene, TextOutputRecordsEveryFedPageWithTheVoicePlayedOnIt) {
  theAppState.text_speed = 0;
  MessageOutput.pending_voice = "v01.ogg";
  StartUi("click 100 100\n");
  // 35 characters: a full page of 27 is fed at the page break, PF feeds the rest.
  ASSERT_TRUE(run.RunText("StrOut(\"" + TextRepeat(SJ_A, 35) + "\")\nPF()\n"));
  // 35 characters split into one full page of 27 and a remainder of 35 - 27 = 8.
  ASSERT_EQ(HistoryReadableCount(Ring()), 2);
  const HistoryEntry& first = HistoryReadable(Ring(), 0);
  const HistoryEntry& second = HistoryReadable(Ring(), 1);
  EXPECT_EQ(PageText(first), TextRepeat(SJ_A, 27));
  EXPECT_EQ(PageText(second), TextRepeat(SJ_A, 8));
  // The voice goes on over the automatic page break: both pages have it.
  EXPECT_EQ(first.voice, "v01.ogg");
  EXPECT_EQ(second.voice, "v01.ogg");
  // Recording a page does not clear the pending voice by itself; after PF it is empty, so the
  // voice ends with the page that PF closes.
  EXPECT_EQ(MessageOutput.pending_voice, "");
  // Positions relative to the text rectangle: the 10th character starts line 2.
  std::vector<const HistoryTextRecord*> text;
  for (const HistoryTextRecord& r : first.records)
    if (r.kind == kSpriteText) text.push_back(&r);
  ASSERT_EQ(text.size(), 27u);
  EXPECT_EQ(text[1]->x, 24);
  EXPECT_EQ(text[9]->x, 0);
  EXPECT_EQ(text[9]->y, 24);
  EXPECT_EQ(text[9]->layer, 10);
  EXPECT_EQ(text[9]->font_slot, 0u);
  // PF cleared the window.
  EXPECT_EQ(Text(), "");
}

TEST_F(HistoryScene, WhatAPageRecords) {
  struct Case {
    const char* name;
    std::function<void(classGraphicLayer&)> fill;
    int entries;       // entries made
    int records;       // records of the entry
    int recorded;      // the window's page-recorded mark afterwards
  };
  // The styled character's sprite may be null; only a sprite that was made gets its visibility
  // set.
  const auto put = [](classGraphicLayer& l, const char* s, bool visible) {
    if (classSprite* p = LayerPutCharStyled(l, s)) p->visible = visible;
  };
  // The first case gives three records: A, the line marker and B. The second drops the hidden A
  // and keeps the marker and B, giving two.
  const std::vector<Case> cases = {
      {"visible text and a line marker", [&](classGraphicLayer& l) { put(l, "A", true); LayerNewLine(l); put(l, "B", true); }, 1, 3, 1},
      {"hidden text is left out, markers are kept",
       [&](classGraphicLayer& l) { put(l, "A", false); LayerNewLine(l); put(l, "B", true); }, 1, 2, 1},
      {"only hidden text makes no entry", [&](classGraphicLayer& l) { put(l, "A", false); }, 0, 0, 0},
      {"only line feeds make no entry", [&](classGraphicLayer& l) { LayerNewLine(l); LayerNewLine(l); }, 0, 0, 0},
      {"a page recorded already makes no entry", [&](classGraphicLayer& l) { put(l, "A", true); l.pageRecorded = 1; }, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty ring, so `entries` counts only what this case's page made.
    ClearHistory(run.engine());
    {
      CriticalSectionGuard lock(LayerLock);
      LayerClearPage(*window);
      // The page is filled while LayerLock is held, the same lock the recording code works under.
      c.fill(*window);
    }
    RecordHistoryTextWindows(run.engine());
    ASSERT_EQ(HistoryReadableCount(Ring()), c.entries) << c.name;
    if (c.entries) {
      EXPECT_EQ(int(HistoryReadable(Ring(), 0).records.size()), c.records) << c.name;
    }
    // A recorded page sets the mark to 1; a page that makes no entry leaves it at 0, and a mark
    // set beforehand stays 1.
    EXPECT_EQ(window->pageRecorded, c.recorded) << c.name;
  }
}

TEST_F(HistoryScene, HistoryRecordTakesTheLayersGivenAndHistoryResetEmptiesTheRing) {
  classGraphicLayer* other = LayerCreate(Layers(), 12);
  {
    CriticalSectionGuard lock(LayerLock);
    LayerPutCharStyled(*other, "X");
    LayerPutCharStyled(*window, "Y");
  }
  // Only layer 12 is named with a real layer, so the entry holds just its X; the window on layer
  // 10 still holds Y but is left alone.
  ASSERT_TRUE(run.RunText("HistoryRecord(99, 12)\nFlag[1] = 1\n"));
  ASSERT_EQ(HistoryReadableCount(Ring()), 1);
  EXPECT_EQ(PageText(HistoryReadable(Ring(), 0)), "X");
  EXPECT_EQ(HistoryReadable(Ring(), 0).records[0].layer, 12);
  EXPECT_EQ(window->pageRecorded, 0);  // layer 10 was not asked for
  // The voice is set here so the check after HistoryReset shows that the reset clears it too.
  MessageOutput.pending_voice = "v";
  ASSERT_TRUE(run.RunText("HistoryReset()\n"));
  EXPECT_EQ(HistoryReadableCount(Ring()), 0);
  EXPECT_EQ(Ring().write, 0);
  EXPECT_EQ(MessageOutput.pending_voice, "");
}

// Page i is written in colour i, so the colour of a record tells which page it came from.
TEST_F(HistoryScene, AfterTheWrapOnly999PagesAreReadableOldestFirst) {
  for (uint32_t i = 0; i < 999; ++i) Page("A", i);
  EXPECT_EQ(HistoryReadableCount(Ring()), 999);
  EXPECT_EQ(Ring().start, 0);
  // After 999 pages, write is 999 and start is 0. This page goes to index 999, write wraps to 0
  // and start moves to 1, so the slot about to be overwritten is never readable.
  Page("A", 999);  // the 1000th page wraps the write position
  EXPECT_EQ(Ring().write, 0);
  EXPECT_EQ(Ring().start, 1);
  ASSERT_EQ(HistoryReadableCount(Ring()), 999);
  // Pages 1 to 999 are readable; page 0 sits in index 0, which is now the write position.
  EXPECT_EQ(HistoryReadable(Ring(), 0).records[0].text_colour, 1u);  // recorded 999 pages ago
  EXPECT_EQ(HistoryReadable(Ring(), 998).records[0].text_colour, 999u);
  Page("A", 1000);
  // Page 1000 overwrites index 0. Write becomes 1 and start becomes 2, so the oldest readable page
  // is page 2.
  EXPECT_EQ(Ring().write, 1);
  EXPECT_EQ(Ring().start, 2);
  ASSERT_EQ(HistoryReadableCount(Ring()), 999);
  EXPECT_EQ(HistoryReadable(Ring(), 0).records[0].text_colour, 2u);
  EXPECT_EQ(HistoryReadable(Ring(), 998).records[0].text_colour, 1000u);
}

// Writes x little-endian; for example, 0x123456 gives the bytes 56 34 12 00.
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// One record is 28 bytes: layer, kind, x and y, the two character bytes plus two zero bytes, font
// slot, then colour.
void PutRecord(std::vector<uint8_t>& v, int32_t layer, int32_t kind, int32_t x, int32_t y, uint8_t c0, uint8_t c1,
               uint32_t slot, uint32_t colour) {
  PutU32(v, uint32_t(layer));
  PutU32(v, uint32_t(kind));
  PutU32(v, uint32_t(x));
  PutU32(v, uint32_t(y));
  v.insert(v.end(), {c0, c1, 0, 0});
  PutU32(v, slot);
  PutU32(v, colour);
}

TEST_F(HistoryScene, SaveSectionHoldsTheReadablePagesFieldByField) {
  // Record positions are taken relative to this rectangle, so the first character lands at (0, 0)
  // and not at (10, 5).
  window->textRect = SurfaceRect{10, 5, 250, 101};
  MessageOutput.pending_voice = "v\t2";
  Page("A\nB", 0x123456);
  Page("C");
  ByteWriter out;
  HistoryWrite(run.engine(), out);
  std::vector<uint8_t> expected;
  // The first page has 3 records: A, a kind-7 line marker at the start of the next line (y 24),
  // then B. Its voice length of 4 counts the closing zero byte.
  PutU32(expected, 3);
  PutRecord(expected, 10, 3, 0, 0, 'A', 0, 0, 0x123456);
  PutRecord(expected, 10, 7, 0, 24, 0, 0, 0, 0);
  PutRecord(expected, 10, 3, 0, 24, 'B', 0, 0, 0x123456);
  // The voice pending before the first page is attached only to that page.
  PutU32(expected, 4);
  expected.insert(expected.end(), {'v', '\t', '2', 0});
  // The second page has one record in the default colour 0xFFFFFF and a voice length of 0.
  PutU32(expected, 1);
  PutRecord(expected, 10, 3, 0, 0, 'C', 0, 0, 0xFFFFFF);
  PutU32(expected, 0);
  EXPECT_EQ(out.Data(), expected);

  ClearHistory(run.engine());
  ASSERT_TRUE(HistoryRead(run.engine(), out.Data()));
  ASSERT_EQ(HistoryReadableCount(Ring()), 2);
  EXPECT_EQ(PageText(HistoryReadable(Ring(), 0)), "AB");
  EXPECT_EQ(HistoryReadable(Ring(), 0).voice, "v\t2");
  EXPECT_EQ(HistoryReadable(Ring(), 0).records[2].y, 24);
  EXPECT_EQ(HistoryReadable(Ring(), 1).voice, "");
  ByteWriter again;
  HistoryWrite(run.engine(), again);
  // Writing after reading gives the same bytes, so the section survives a round trip unchanged.
  EXPECT_EQ(again.Data(), expected);
}

TEST_F(HistoryScene, AWrappedRingLoadsFromIndexZero) {
  // Of the 1003 pages, the readable 999 are pages 4 to 1002.
  for (uint32_t i = 0; i < 1003; ++i) Page("A", i);
  ByteWriter out;
  HistoryWrite(run.engine(), out);
  ClearHistory(run.engine());
  ASSERT_TRUE(HistoryRead(run.engine(), out.Data()));
  // On load the pages are laid out oldest first from index 0, so start is 0 and write is the
  // count, 999.
  EXPECT_EQ(Ring().start, 0);
  EXPECT_EQ(Ring().write, 999);
  EXPECT_EQ(Ring().entries[0].records[0].text_colour, 4u);
  EXPECT_EQ(Ring().entries[998].records[0].text_colour, 1002u);
}

TEST_F(HistoryScene, HostileSectionsAreRefusedAndLeaveTheRingEmpty) {
  // Byte offsets in this section: count at 0, record at 4 to 31 (kind at 8, character at 20, slot
  // at 24), voice length at 32, voice bytes at 36 to 38.
  std::vector<uint8_t> good;
  PutU32(good, 1);
  PutRecord(good, 10, 3, 0, 0, 'A', 0, 15, 0);
  PutU32(good, 3);
  good.insert(good.end(), {'v', 0, 'x'});  // taken up to its zero byte
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool ok;
    const char* voice;
  };
  // A count past the end, a trailing partial entry, a short length or an out-of-range field
  // refuses the whole section. A kind-5 record skips the font slot check, and a voice with no zero
  // byte is taken up to its length.
  const std::vector<Case> cases = {
      {"good", [](std::vector<uint8_t>&) {}, true, "v"},
      {"empty section", [](std::vector<uint8_t>& v) { v.clear(); }, true, nullptr},
      {"count cut short", [](std::vector<uint8_t>& v) { v.resize(2); }, false, nullptr},
      {"count past the end", [](std::vector<uint8_t>& v) { v[0] = 2; }, false, nullptr},
      {"huge count", [](std::vector<uint8_t>& v) { v[0] = v[1] = v[2] = v[3] = 0xFF; }, false, nullptr},
      {"voice length missing", [](std::vector<uint8_t>& v) { v.resize(4 + 28 + 2); }, false, nullptr},
      {"voice past the end", [](std::vector<uint8_t>& v) { v[32] = 4; }, false, nullptr},
      {"huge voice length", [](std::vector<uint8_t>& v) { v[35] = 0xFF; }, false, nullptr},
      {"font slot 16", [](std::vector<uint8_t>& v) { v[4 + 20] = 16; }, false, nullptr},
      {"font slot far out", [](std::vector<uint8_t>& v) { v[4 + 23] = 0x80; }, false, nullptr},
      {"unknown kind", [](std::vector<uint8_t>& v) { v[4 + 4] = 6; }, false, nullptr},
      {"glyph number of a graphic-font record is not a slot",
       [](std::vector<uint8_t>& v) { v[4 + 4] = 5; v[4 + 20] = 200; }, true, "v"},
      {"voice without its zero byte", [](std::vector<uint8_t>& v) { v[37] = 'w'; }, true, "vwx"},
      {"a trailing partial entry", [](std::vector<uint8_t>& v) { v.push_back(1); }, false, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    // The Z page shows that every read throws away the ring: a success leaves only the loaded
    // page, and a refusal leaves the ring empty.
    Page("Z");  // something to be thrown away
    EXPECT_EQ(HistoryRead(run.engine(), bytes), c.ok) << c.name;
    EXPECT_EQ(HistoryReadableCount(Ring()), c.voice ? 1 : 0) << c.name;
    if (c.voice) {
      EXPECT_EQ(HistoryReadable(Ring(), 0).voice, c.voice) << c.name;
    }
  }
}

}  // namespace

// A save file carries the history: the pages come back after a load.
TEST_F(HistoryScene, ASaveFileCarriesTheHistory) {
  SaveFilesInstall();
  Page("A");
  Page("B");
  ASSERT_NE(run.PushRunningFrame(), nullptr);
  ASSERT_TRUE(SaveDataWriteSlot(3));
  ClearHistory(run.engine());
  ASSERT_EQ(HistoryReadableCount(Ring()), 0);
  ASSERT_TRUE(SaveDataReadSlot(3));
  ASSERT_EQ(HistoryReadableCount(Ring()), 2);
  EXPECT_EQ(PageText(HistoryReadable(Ring(), 0)), "A");
  EXPECT_EQ(PageText(HistoryReadable(Ring(), 1)), "B");
}

// A window recorded while it held no text yet is recorded again once its
// text comes: the page reaches the history.
TEST_F(HistoryScene, AWindowRecordedWhileEmptyIsRecordedWithItsText) {
  struct Row {
    const char* before;  // what the window holds when HistoryRecord runs
    const char* pages;   // the pages in the history after PF
  } rows[] = {
      {"", "AB"},
      {"LF()\n", "AB"},
      {"StrOut(\"C\")\n", "C"},  // a page with text is recorded once
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.before);
    ClearHistory(run.engine());
    {
      CriticalSectionGuard lock(LayerLock);
      LayerClearPage(*window);
    }
    theAppState.text_speed = 0;
    // A window that is empty, or holds only a line feed, gets no entry and no mark from
    // HistoryRecord, so PF records AB. A window holding C is recorded and marked, so the AB typed
    // later adds no second entry.
    ASSERT_TRUE(run.RunText(std::string(r.before) + "HistoryRecord(10)\nStrOut(\"AB\")\nPF()\n"));
    std::string pages;
    for (int32_t i = 0; i < HistoryReadableCount(Ring()); ++i)
      pages += (i ? "|" : "") + PageText(HistoryReadable(Ring(), i));
    EXPECT_EQ(pages, r.pages);
  }
}

// The voice of the page being recorded is kept in the save file and comes
// back with the load, also when the history already holds pages: the next
// page recorded carries it.
TEST_F(HistoryScene, TheVoiceOfThePageBeingRecordedComesBackWithALoad) {
  SaveFilesInstall();
  theAppState.SaveDataDirectory.clear();
  for (const std::string voice : {"v07.ogg", ""}) {
    for (const int32_t pages_before : {0, 1}) {
      SCOPED_TRACE(voice + " after " + std::to_string(pages_before) + " pages");
      ClearHistory(run.engine());
      if (pages_before) Page("Z");
      MessageOutput.pending_voice = voice;
      ASSERT_NE(run.PushRunningFrame(), nullptr);
      ASSERT_TRUE(SaveDataWriteSlot(3));
      // With the save directory cleared, the slot file is read back from the scratch folder.
      const std::string bytes = run.dir().Read("savedata.003");
      ASSERT_GT(bytes.size(), 72u);
      const auto u32 = [&](size_t at) { return LoadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at); };
      // The word at byte 32 gives the offset of a block. Inside it, +296 holds the voice length
      // including its zero byte, and +292 holds where those bytes start; for v07.ogg that is 8
      // bytes.
      const uint32_t state = u32(32);
      if (voice.empty()) {
        EXPECT_EQ(u32(state + 296), 0u);
      } else {
        ASSERT_EQ(u32(state + 296), voice.size() + 1);
        EXPECT_EQ(bytes.substr(u32(state + 292), voice.size() + 1), voice + '\0');
      }
      // A different pending voice before the load shows that the load restores the saved one, and
      // an empty saved voice clears it.
      MessageOutput.pending_voice = "other.ogg";
      ASSERT_TRUE(SaveDataReadSlot(3));
      // The first page recorded after the load carries the restored voice, whether or not the ring
      // already held a page.
      Page("A");
      ASSERT_EQ(HistoryReadableCount(Ring()), pages_before + 1);
      EXPECT_EQ(HistoryReadable(Ring(), pages_before).voice, voice);
    }
  }
}
