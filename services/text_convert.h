// Conversions between the program's texts (code page 936 bytes), UTF-16 for
// the wide API, and UTF-8 as other programs write it. The one place the
// program converts texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/text.h"

// The text in the ANSI code page, exactly: nothing where a character has no
// spelling there (no look-alike, no '?').
std::optional<Text> TextFromWide(std::wstring_view wide);
// The same for showing only: a character with no spelling there is "?".
Text ShownTextFromWide(std::wstring_view wide);
// The wide form of a text.
std::wstring WideFromText(const Text& text);
// UTF-8 as UTF-16; each invalid sequence becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
// UTF-8 in the ANSI code page, exactly; nothing where it cannot be spelled
// there or is no valid UTF-8.
std::optional<Text> TextFromUtf8(std::string_view utf8);
// UTF-16 as UTF-8, exactly; nothing for a lone surrogate.
std::optional<std::string> Utf8FromWide(std::wstring_view wide);
