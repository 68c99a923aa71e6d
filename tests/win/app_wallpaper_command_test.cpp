// "/wallpaper CHOICE": which command lines it takes, as Windows splits them
// into arguments (CommandLineToArgvW). Extra words, quotes and trailing
// blanks make the same command as one typed plainly.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/wallpaper_command.h"
#include "tests/support/doctest.h"
#include "tests/support/wide_text.h"

// Checks, row by row, how WallpaperArguments and WallpaperChoiceOf read a whole command line
// together. The first gives the argument words only when the rows call the line a /wallpaper
// command. The second turns the first word after the switch into a choice. The rows expect letter
// case, both spellings of Favourite, quotes, tabs, trailing blanks and extra words to change
// nothing, and a quoted "/wallpaper next" to still count. A missing, empty or unknown first word
// gives no choice, even when a known word follows it.
TEST_CASE("TheChoiceIsTheFirstWordAfterTheSwitch") {
  constexpr auto kNone = std::optional<WallpaperChoice>();
  struct Row {
    const wchar_t* commandLine;
    bool ours;                              // a /wallpaper command at all
    std::optional<WallpaperChoice> choice;  // nothing: exit code 2
  } rows[] = {
      {LR"(Verandel.exe /wallpaper newest)", true, WallpaperChoice::Newest},
      {LR"(Verandel.exe /wallpaper next)", true, WallpaperChoice::Next},
      {LR"(Verandel.exe /wallpaper favourite)", true, WallpaperChoice::Favourite},
      {LR"(Verandel.exe /wallpaper Favorite)", true, WallpaperChoice::Favourite},
      {LR"("C:\Tools\Verandel.exe" /WALLPAPER Newest)", true, WallpaperChoice::Newest},
      {LR"(Verandel.exe /wallpaper newest )", true, WallpaperChoice::Newest},
      {L"Verandel.exe  /wallpaper \t next \t ", true, WallpaperChoice::Next},
      {LR"(Verandel.exe /wallpaper "newest")", true, WallpaperChoice::Newest},
      {LR"(Verandel.exe /wallpaper "newest ")", true, WallpaperChoice::Newest},
      {LR"(Verandel.exe "/wallpaper" "next")", true, WallpaperChoice::Next},
      {LR"(Verandel.exe "/wallpaper next")", true, WallpaperChoice::Next},
      {LR"(Verandel.exe /wallpaper newest please)", true, WallpaperChoice::Newest},
      {LR"(Verandel.exe /wallpaper next "at sign-in")", true, WallpaperChoice::Next},
      {LR"(Verandel.exe /wallpaper)", true, kNone},
      {LR"(Verandel.exe /wallpaper  )", true, kNone},
      {LR"(Verandel.exe /wallpaper "")", true, kNone},
      {LR"(Verandel.exe /wallpaper sideways)", true, kNone},
      {LR"(Verandel.exe /wallpaper sideways newest)", true, kNone},
      {LR"(Verandel.exe /wallpaper newer)", true, kNone},
      {LR"(Verandel.exe /wallpapers newest)", false, kNone},
      {LR"(Verandel.exe newest /wallpaper)", false, kNone},
      {LR"(Verandel.exe /saveall D:\Pictures)", false, kNone},
      {LR"(Verandel.exe)", false, kNone},
  };
  for (const Row& row : rows) {
    // Doctest messages are narrow text, so the wide command line is converted to UTF-8 to name the
    // failing row.
    INFO(fixtures::WideToUtf8(row.commandLine));
    const auto words = WallpaperArguments(row.commandLine);
    CHECK_EQ(words.has_value(), row.ours);
    // Rows that are not a /wallpaper command have nothing more to check.
    if (!words) continue;
    const std::optional<WallpaperChoice> choice = WallpaperChoiceOf(*words);
    CHECK_EQ(choice.has_value(), row.choice.has_value());
    // Presence is compared first, so a missing choice and a wrong choice fail as separate checks;
    // the values are only dereferenced when both sides hold one.
    if (choice && row.choice) CHECK(*choice == *row.choice);
  }
}
