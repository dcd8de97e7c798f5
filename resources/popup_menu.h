// Resource menu 106, sub-menu 0: the main window's pop-up menu, as rows of
// (depth, id, Shift-JIS text, opens a sub-menu). A row of depth 1 belongs to
// the nearest row of depth 0 above it that opens a sub-menu; a null text is a
// separator.
#pragma once
#include <cstdint>

struct ResourceMenuRow {
  int depth;
  uint32_t id;
  const char* text;
  bool popup;
};

inline constexpr ResourceMenuRow kPopupMenu106[] = {
    {0, 40047, "\x83\x8D\x81[\x83h", true},  // ロード
    {0, 40046, "\x83Z\x81[\x83u", true},  // セーブ
    {0, 0, nullptr, false},
    {0, 0, "\x89\xE6\x96\xCA", true},  // 画面
    {1, 40005, "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h", false},  // フルスクリーンモード
    {1, 40006, "\x83\x45\x83\x42\x83\x93\x83h\x83\x45\x83\x82\x81[\x83h", false},  // ウィンドウモード
    {0, 0, "\x95\xB6\x8E\x9A\x91\xAC\x93x", true},  // 文字速度
    {1, 40012, "\x92\xE1\x91\xAC", false},  // 低速
    {1, 40013, "\x92\xCA\x8F\xED", false},  // 通常
    {1, 40014, "\x8D\x82\x91\xAC", false},  // 高速
    {1, 40015, "\x83m\x81[\x83\x45\x83\x46\x83\x43\x83g", false},  // ノーウェイト
    {0, 0, "\x89\xE6\x96\xCA\x8C\xF8\x89\xCA", true},  // 画面効果
    {1, 40021, "\x91\xAC\x93x\x97\x44\x90\xE6", false},  // 速度優先
    {1, 40020, "\x92\xCA\x8F\xED", false},  // 通常
    {1, 40019, "\x89\xE6\x8E\xBF\x97\x44\x90\xE6", false},  // 画質優先
    {0, 0, nullptr, false},
    {0, 40050, "\x83\x65\x83L\x83X\x83g\x83\x45\x83\x42\x83\x93\x83h\x83\x45\x82\xF0\x8F\xC1\x82\xB7", false},  // テキストウィンドウを消す
    {0, 40016, "\x91I\x91\xF0\x8E\x88\x82\xDC\x82\xC5\x93\xC7\x82\xDD\x94\xF2\x82\xCE\x82\xB7", false},  // 選択肢まで読み飛ばす
    {0, 40024, "\x8A\xF9\x93\xC7\x95\x94\x95\xAA\x82\xF0\x93\xC7\x82\xDD\x94\xF2\x82\xCE\x82\xB7", false},  // 既読部分を読み飛ばす
    {0, 40044, "\x83I\x81[\x83g\x83v\x83\x8C\x83\x43", false},  // オートプレイ
    {0, 0, nullptr, false},
    {0, 40023, "\x83^\x83\x43\x83g\x83\x8B\x82\xD6\x96\xDF\x82\xE9", false},  // タイトルへ戻る
    {0, 40010, "\x8FI\x97\xB9", false},  // 終了
};
