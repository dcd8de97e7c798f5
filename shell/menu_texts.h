// Texts of the pop-up menu's confirmations, as Shift-JIS (CP932) bytes.
#pragma once

// セーブしますか？
inline constexpr char kSaveQuestionText[] = "\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H";
// ロードしますか？
inline constexpr char kLoadQuestionText[] = "\x83\x8D\x81[\x83h\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H";
