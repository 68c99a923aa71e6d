/*
 * One constant table of Command rows drives the system menu, the main window's keys and the
 * full-screen view's keys; the functions here only read it. AppendCommandItems builds the menu in
 * table order. UpdateCommandItems greys and checks those items through each row's callbacks.
 * CommandOfMenuId maps a system-menu id back to its row. RunCommandKey maps a key press in a place
 * to a row, filters repeats and disabled commands, and runs it. A system-menu row with no text
 * becomes a separator; a row without kInSystemMenu is reachable only by its key.
 */
#include "app/commands.h"

#include <string>

#include "app/main_window.h"

namespace {

using W = MainWindow;

// The system menu's items in their order, then the commands of keys alone.
constexpr Command kCommands[] = {
    {.places = kInSystemMenu},  // apart from the system's own commands
    {.id = W::kFullScreenCommand,
     .text = W::kFullScreenText,
     .places = kInSystemMenu,
     .run = [](W& w) { w.OnFullScreenChosen(); }},
    {.id = W::kGalleryCommand,
     .text = W::kGalleryText,
     .shortcut = "Ctrl+F",
     .key = 'F',
     .control = true,
     .places = kInSystemMenu | kInWindowKeys | kInViewKeys,
     .run = [](W& w) { w.OnGalleryChosen(); }},
    {.id = W::kStoryLinkCommand,
     .text = W::kStoryLinkText,
     .places = kInSystemMenu,
     .enabled = [](const W& w) { return w.ShownStoryHasLink(); },
     .run = [](W& w) { w.OnStoryLinkChosen(); }},
    {.places = kInSystemMenu},
    {.id = W::kSaveAllPicturesCommand,
     .text = W::kSaveAllPicturesText,
     .places = kInSystemMenu,
     .run = [](W& w) { w.OnSaveAllPicturesChosen(); }},
    {.id = W::kOpenAssetFolderCommand,
     .text = W::kOpenAssetFolderText,
     .places = kInSystemMenu,
     .run = [](W& w) { w.OnOpenAssetFolderChosen(); }},
    {.id = W::kDesktopSpotlightCommand,
     .text = W::kDesktopSpotlightText,
     .places = kInSystemMenu,
     .checked = [](const W& w) { return w.with_desktop_pictures(); },
     .run = [](W& w) { w.OnDesktopSpotlightChosen(); }},
    {.id = W::kIncludeKeptCommand,
     .text = W::kIncludeKeptText,
     .places = kInSystemMenu,
     .enabled = [](const W& w) { return w.folder_remembered(); },
     .checked = [](const W& w) { return w.include_kept(); },
     .run = [](W& w) { w.OnIncludeKeptChosen(); }},
    {.id = W::kKeepAtStartCommand,
     .text = W::kKeepAtStartText,
     .places = kInSystemMenu,
     .enabled = [](const W& w) { return w.folder_remembered(); },
     .checked = [](const W& w) { return w.keep_at_start(); },
     .run = [](W& w) { w.OnKeepAtStartChosen(); }},
    // Held down, Delete asks once.
    {.id = W::kDeletePictureCommand,
     .text = W::kDeletePictureText,
     .key = VK_DELETE,
     .places = kInSystemMenu | kInWindowKeys | kInViewKeys,
     .enabled = [](const W& w) { return w.PictureOnShow(); },
     .run = [](W& w) { w.OnDeletePictureChosen(); }},
    {.id = W::kRestoreDeletedCommand,
     .text = W::kRestoreDeletedText,
     .places = kInSystemMenu,
     .enabled = [](const W& w) { return w.PicturesLeftOut(); },
     .run = [](W& w) { w.OnRestoreDeletedChosen(); }},
    {.id = W::kFavouriteCommand,
     .text = W::kFavouriteText,
     .shortcut = "Ctrl+D",
     .key = 'D',
     .control = true,
     .places = kInSystemMenu | kInWindowKeys | kInViewKeys,
     .enabled = [](const W& w) { return w.PictureOnShow(); },
     .checked = [](const W& w) { return w.shown_favourite(); },
     .run = [](W& w) { w.OnFavouriteChosen(); }},
    {.id = W::kSignInWallpaperCommand,
     .text = W::kSignInWallpaperText,
     .places = kInSystemMenu,
     .checked = [](const W& w) { return w.signs_in_wallpaper(); },
     .run = [](W& w) { w.OnSignInWallpaperChosen(); }},
    // The picture on show as a file and a bitmap.
    {.key = 'C',
     .control = true,
     .places = kInWindowKeys | kInViewKeys,
     .enabled = [](const W& w) { return w.PictureOnShow(); },
     .run = [](W& w) { w.OnCopyChosen(); }},
    // The steps, as 取上一次推送, 取下一次推送 and 取最近推送 take them,
    // whichever control has the focus.
    {.key = VK_LEFT,
     .repeats = true,
     .places = kInWindowKeys | kInViewKeys,
     .run = [](W& w) { w.OnPreviousClicked(); }},
    {.key = VK_RIGHT,
     .repeats = true,
     .places = kInWindowKeys | kInViewKeys,
     .run = [](W& w) { w.OnNextClicked(); }},
    {.key = VK_HOME,
     .repeats = true,
     .places = kInViewKeys,
     .run = [](W& w) { w.OnLatestClicked(); }},
};

// Separators (no text) and key-only rows fail this test, so their id of 0 is never matched against
// a menu id or greyed.
bool IsItem(const Command& command) {
  return (command.places & kInSystemMenu) != 0 && command.text != nullptr;
}

}  // namespace

// The span views the static table, so it stays valid for the program's whole run.
std::span<const Command> Commands() { return kCommands; }

const Command* CommandOfMenuId(UINT id) {
  for (const Command& command : kCommands) {
    // The low four bits are masked off before comparing, so 0x0123 is looked up as 0x0120. The
    // first item row with that id wins.
    if (IsItem(command) && command.id == (id & 0xFFF0)) return &command;
  }
  return nullptr;
}

const Command* CommandOfKey(UINT key, bool control, bool shift, bool alt, CommandPlace place) {
  // Any press with Shift or Alt held matches no row.
  if (shift || alt) return nullptr;
  for (const Command& command : kCommands) {
    // Ctrl must match exactly, so plain F runs nothing and Ctrl+Left does not step. Rows with key
    // 0 never match, and the first match in table order wins.
    if ((command.places & place) != 0 && command.key != 0 && command.key == key &&
        command.control == control)
      return &command;
  }
  return nullptr;
}

void AppendCommandItems(HMENU menu) {
  for (const Command& command : kCommands) {
    if ((command.places & kInSystemMenu) == 0) continue;
    if (command.text == nullptr) {
      // Separator rows add a separator with no id.
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::string text = command.text;
    // The text after a tab is shown in the menu's right-hand shortcut column.
    if (command.shortcut != nullptr) text += std::string("\t") + command.shortcut;
    AppendMenuA(menu, MF_STRING, command.id, text.c_str());
  }
}

void UpdateCommandItems(HMENU menu, const MainWindow& window) {
  // A null menu is skipped.
  if (menu == nullptr) return;
  for (const Command& command : kCommands) {
    if (!IsItem(command)) continue;
    // A row with no enabled callback is always enabled.
    const bool enabled = command.enabled == nullptr || command.enabled(window);
    EnableMenuItem(menu, command.id,
                   UINT{MF_BYCOMMAND} | (enabled ? UINT{MF_ENABLED} : UINT{MF_GRAYED}));
    // Only rows with a checked callback have their check mark set or cleared here.
    if (command.checked != nullptr) {
      CheckMenuItem(
          menu, command.id,
          UINT{MF_BYCOMMAND} | (command.checked(window) ? UINT{MF_CHECKED} : UINT{MF_UNCHECKED}));
    }
  }
}

bool RunCommandKey(MainWindow& window, UINT key, LPARAM lparam, CommandPlace place) {
  // The modifier state comes from the high bit of GetKeyState for Ctrl, Shift and Alt.
  const Command* command = CommandOfKey(key, (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                                        (GetKeyState(VK_SHIFT) & 0x8000) != 0,
                                        (GetKeyState(VK_MENU) & 0x8000) != 0, place);
  if (command == nullptr) return false;
  // An auto-repeat of a row that does not repeat is swallowed: it reports true so the caller goes
  // no further, but runs nothing. This is how a held Delete asks only once.
  if (!command->repeats && (lparam & ViewOwner::kKeyWasDown) != 0) return true;
  // A disabled command is swallowed the same way, so its key is still reported as handled.
  if (command->enabled != nullptr && !command->enabled(window)) return true;
  command->run(window);
  return true;
}
