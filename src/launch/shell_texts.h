#pragma once
// Texts shared by the two shell runners: the optional settings as the shell takes them, and
// what a failed ShellExecute code means.

#include <windows.h>

#include <optional>
#include <string>

// The text's characters, or null when it was never set (the shell then uses its default).
inline const wchar_t* OrNull(const std::optional<std::wstring>& text) { return text ? text->c_str() : nullptr; }

// Whose texts a failure is told in: the launcher tells a missing file and a missing association
// in Japanese, the simple runner tells every code in English.
enum class ShellErrorTexts {
  kSimpleRunner,
  kLauncher,
};

// The text for a ShellExecute result of 32 or less; null for a code without one.
inline const wchar_t* ShellErrorText(INT_PTR code, ShellErrorTexts texts) {
  const bool launcher = texts == ShellErrorTexts::kLauncher;
  switch (code) {
    case 0: return L"The operating system is out of memory or resources.";
    case 2: return launcher ? L"ファイルが見つかりませんでした" : L"The specified file was not found.";
    case 3: return L"The specified path was not found.";
    case 5: return L"The operating system denied access to the specified file.";
    case 8: return L"There was not enough memory to complete the operation.";
    case 11: return L"The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26: return L"A sharing violation occurred.";
    case 27: return L"The filename association is incomplete or invalid.";
    case 28: return L"The DDE transaction could not be completed because the request timed out.";
    case 29: return L"The DDE transaction failed.";
    case 30: return L"The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31:
      return launcher ? L"指定されたファイル拡張子に関連付けされたプログラムがありません"
                      : L"There is no application associated with the given file name extension.";
    case 32: return L"The specified dynamic-link library was not found.";
    default: return nullptr;
  }
}
