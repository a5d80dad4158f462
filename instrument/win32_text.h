#pragma once
// Texts from Windows as UTF-8, the encoding every message of the programs is carried in. Windows
// only.

#include <windows.h>

#include <string>

// UTF-16 text of the system (a path, a message) as UTF-8.
inline std::string Utf8FromWide(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The system's text for a Win32 error code in the user's language, asked for as UTF-16 and given as
// UTF-8 (so that letters beyond ASCII read right in every box), without the line break that
// FormatMessage ends it with; "" for a code the system has no text for.
inline std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 && text ? Utf8FromWide(text, n) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}
