// Turning bytes into wide text and back: byte-order marks, a guess between Shift_JIS and
// UTF-8 for unmarked bytes, and the conversions. No file is touched here.
#pragma once

#include <string>

// Encoding codes answered by the detectors.
enum TextEncoding : int {
  kEncodingNone = 0,        // decoded with code page 932
  kEncodingUtf8 = 8,
  kEncodingUtf16Le = 16,
  kEncodingUtf16Be = 17,
  kEncodingUtf32Le = 32,
  kEncodingUtf32Be = 33,
  kEncodingAscii = 65,      // 'A': no high lead byte seen; code page 932
  kEncodingShiftJis = 74,   // 'J'
};

// Looks for a byte-order mark that lies wholly inside the bytes and removes it, then appends the zero terminator of the code
// unit's size (4 bytes for UTF-32, 2 for UTF-16, else 1). Without a mark: GuessEncoding.
int DetectEncoding(std::string& bytes);
// 65 for fewer than two bytes or no high lead byte, 74 for a Shift_JIS pair, 8 when the
// bytes are well-formed UTF-8 (IsStrictUtf8Text), else 0.
[[nodiscard]] int GuessEncoding(const std::string& bytes);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF, no sequence cut short) and hold at least one sequence longer than a byte.
[[nodiscard]] bool IsStrictUtf8Text(const std::string& bytes);
// The text of a whole file's bytes, the one decoding of the settings files and LoadText. A
// byte-order mark that lies wholly inside the bytes decides; without one, UTF-8 when
// IsStrictUtf8Text holds, else codePage (the system's ANSI code page for files the platform's
// INI functions read too). At code page 932, bytes whose longest UTF-8 sequence is two bytes
// are UTF-8 only when they are not valid 932 (half-width kana in pairs look like UTF-8). The text ends at its first zero
// character. False when it does not hold every character the bytes do: bytes that are
// invalid in the encoding, or a zero character with more text after it.
bool DecodeFileText(const std::string& bytes, unsigned codePage, std::wstring& text);

// The text the bytes hold, by DetectEncoding; it ends at its first zero character.
[[nodiscard]] std::wstring DecodeText(const std::string& bytes);
// As DecodeText, taking the bytes over (no copy of a large file's content).
[[nodiscard]] std::wstring DecodeOwnedText(std::string&& bytes);

// UTF-8 bytes of the text up to its first zero character, without a terminator.
[[nodiscard]] std::string ToUtf8(const std::wstring& text);
// The text (up to a zero byte) decoded from UTF-8.
[[nodiscard]] std::wstring FromUtf8(const std::string& bytes);
// Code page 932 bytes, up to the first zero byte, as wide text.
[[nodiscard]] std::wstring FromShiftJis(const std::string& bytes);
// Code page 932 bytes up to the first zero byte; characters the code page lacks become "__"
// (never a look-alike: U+00A5 is not turned into a backslash).
[[nodiscard]] std::string ToShiftJis(const std::wstring& text);
// The code page 932 bytes of the whole text; false when a character has no exact form there.
bool ToShiftJisExact(const std::wstring& text, std::string& bytes);
[[nodiscard]] bool FitsShiftJis(const std::wstring& text);
// The UTF-16 little-endian bytes of a wide text, two per unit, without terminator.
[[nodiscard]] std::string Utf16LeBytes(const std::wstring& text);

// The encoding an XML declaration in the first ten CR LF lines names: 8, 16, 74, or 0.
[[nodiscard]] int XmlEncoding(const std::wstring& text);
