// Resource dialog 220, the screen-size dialog: its control ids and texts
// (Shift-JIS).
#pragma once
#include <cstdint>

// Ids of the three choices in the full-screen size group, labelled by kDialog220Auto,
// kDialog220Keep and kDialog220Choose.
constexpr uint32_t IDC_SIZE_AUTO = 1011;
constexpr uint32_t IDC_SIZE_KEEP = 1012;
// At 1017 rather than 1013, this id leaves the three size choices without a contiguous run of ids,
// so code cannot walk them as one range.
constexpr uint32_t IDC_SIZE_CHOOSE = 1017;
// Id of the dialog's list control in the size group.
constexpr uint32_t IDC_SIZE_LIST = 1020;
// Ids of the two choices in the drawing-mode group, labelled by kDialog220Direct3D and
// kDialog220Dib.
constexpr uint32_t IDC_DRAW_DIRECT3D = 1021;
constexpr uint32_t IDC_DRAW_DIB = 1022;

// 動作画面サイズの設定
inline constexpr char kDialog220Title[] = "\x93\xAE\x8D\xEC\x89\xE6\x96\xCA\x83T\x83\x43\x83Y\x82\xCC\x90\xDD\x92\xE8";
// FullScreen時の画面サイズ
inline constexpr char kDialog220SizeGroup[] = "FullScreen\x8E\x9E\x82\xCC\x89\xE6\x96\xCA\x83T\x83\x43\x83Y";
// AUTO
inline constexpr char kDialog220Auto[] = "AUTO";
// 解像度の変更を行わない
inline constexpr char kDialog220Keep[] = "\x89\xF0\x91\x9C\x93x\x82\xCC\x95\xCF\x8DX\x82\xF0\x8Ds\x82\xED\x82\xC8\x82\xA2";
// 選択
inline constexpr char kDialog220Choose[] = "\x91I\x91\xF0";
// 描写モード
inline constexpr char kDialog220DrawGroup[] = "\x95`\x8E\xCA\x83\x82\x81[\x83h";
// DirectX(9.0c)を使用する
inline constexpr char kDialog220Direct3D[] = "DirectX(9.0c)\x82\xF0\x8Eg\x97p\x82\xB7\x82\xE9";
// DIBを使用する
inline constexpr char kDialog220Dib[] = "DIB\x82\xF0\x8Eg\x97p\x82\xB7\x82\xE9";
// OK
inline constexpr char kDialog220Ok[] = "OK";
// キャンセル
inline constexpr char kDialog220Cancel[] = "\x83L\x83\x83\x83\x93\x83Z\x83\x8B";
// %d×%d
inline constexpr char kDialog220SizeFormat[] = "%d\x81~%d";
