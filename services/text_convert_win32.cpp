// Text conversions through MultiByteToWideChar and WideCharToMultiByte.
#include <windows.h>

#include <climits>

#include "services/text_convert.h"

std::optional<Text> TextFromWide(std::wstring_view wide) {
  // The empty input is a valid empty text, not a failure; the API would return 0 for it.
  if (wide.empty()) return Text();
  // The API takes the length as an int, so a longer input cannot be passed.
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int length = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  // The first call only measures. WC_NO_BEST_FIT_CHARS with usedDefault makes any character
  // without an exact spelling set the flag, so the text is refused instead of getting a look-alike
  // or the default character.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                       0, nullptr, &usedDefault);
  if (size <= 0 || usedDefault) return std::nullopt;
  Text text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, text.data(), size, nullptr,
                      &usedDefault);
  if (usedDefault) return std::nullopt;
  return text;
}

Text ShownTextFromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return Text();
  const int length = static_cast<int>(wide.size());
  // Flags 0 allow best fit and the default character, so this call gives a text whenever the API
  // can convert at all.
  const int size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return Text();
  Text text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring WideFromText(const Text& text) {
  // A text that is too long or cannot be converted gives the empty wide string, the same result as
  // the empty text.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size);
  return wide;
}

namespace {

std::wstring WideFromUtf8With(std::string_view utf8, DWORD flags) {
  if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring();
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, wide.data(), size);
  return wide;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) { return WideFromUtf8With(utf8, 0); }

std::optional<Text> TextFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return Text();
  const std::wstring wide = WideFromUtf8With(utf8, MB_ERR_INVALID_CHARS);
  // Valid non-empty UTF-8 always yields at least one UTF-16 unit. So with MB_ERR_INVALID_CHARS an
  // empty result can only mean invalid input.
  if (wide.empty()) return std::nullopt;
  return TextFromWide(wide);
}

std::optional<std::string> Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  // A UTF-16 unit becomes at most 3 UTF-8 bytes, so this cap keeps the output byte count within an
  // int.
  if (wide.size() > static_cast<std::size_t>(INT_MAX / 4)) return std::nullopt;
  const int length = static_cast<int>(wide.size());
  // WC_ERR_INVALID_CHARS makes a lone surrogate fail the measuring call, so size is 0 and the
  // result is nothing.
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}
