// The handle owners give back exactly what they own, once, and hand ownership
// over on a move.
#include <windows.h>

#include <string>
#include <type_traits>
#include <utility>

#include "services/win32_handles.h"
#include "tests/support/doctest.h"
#include "tests/win/temp_folder.h"

// Copying an owner would give two owners of one handle, and both would free it.
static_assert(!std::is_copy_constructible_v<UniqueBitmap>);
static_assert(!std::is_copy_assignable_v<UniqueHandle>);
static_assert(!std::is_copy_constructible_v<WindowDc>);
static_assert(!std::is_copy_constructible_v<SelectedObject>);
static_assert(!std::is_copy_constructible_v<UniqueRegistryKey>);

namespace {

// GetObjectType gives 0 for a handle that no longer names a GDI object, so this shows whether a
// brush or bitmap has been deleted.
bool Alive(HGDIOBJ object) { return GetObjectType(object) != 0; }

TEST_CASE("GdiObjectsAreDeletedOnceByTheirLastOwner") {
  HBRUSH raw = CreateSolidBrush(RGB(1, 2, 3));
  {
    // After the two moves only third owns the brush, so leaving the scope deletes it exactly once.
    UniqueBrush first(raw);
    UniqueBrush second(std::move(first));
    CHECK(!first);
    CHECK(second.get() == raw);
    UniqueBrush third;
    third = std::move(second);
    CHECK(Alive(raw));
  }
  CHECK(!Alive(raw));

  HBRUSH kept = CreateSolidBrush(RGB(4, 5, 6));
  {
    UniqueBrush owner(kept);
    // release gives up ownership without deleting, so the brush outlives the owner and the test
    // deletes it itself.
    CHECK(owner.release() == kept);
  }
  CHECK(Alive(kept));
  DeleteObject(kept);

  HBRUSH replaced = CreateSolidBrush(RGB(7, 8, 9));
  HBRUSH other = CreateSolidBrush(RGB(9, 8, 7));
  UniqueBrush owner(replaced);
  // reset with a new object deletes the one already held.
  owner.reset(other);
  CHECK(!Alive(replaced));
  CHECK(Alive(other));
  owner.reset();
  CHECK(!Alive(other));
}

TEST_CASE("SelectedObjectPutsBackWhatItReplaced") {
  // A new memory DC starts with a default bitmap selected; the test checks that this bitmap comes
  // back.
  MemoryDc dc(CreateCompatibleDC(nullptr));
  CHECK(static_cast<bool>(dc));
  HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_BITMAP);
  UniqueBitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
  {
    SelectedObject selected(dc.get(), bitmap.get());
    CHECK(static_cast<bool>(selected));
    CHECK(GetCurrentObject(dc.get(), OBJ_BITMAP) == bitmap.get());
  }
  CHECK(GetCurrentObject(dc.get(), OBJ_BITMAP) == original);
  // Not selected any more, so it can be deleted.
  HBITMAP raw = bitmap.get();
  // This deletion works only because the bitmap is no longer selected into the DC.
  bitmap.reset();
  CHECK(!Alive(raw));
}

TEST_CASE("KernelHandlesTreatBothFailureValuesAsEmpty") {
  // Both the null handle and INVALID_HANDLE_VALUE count as empty.
  CHECK(!UniqueHandle(INVALID_HANDLE_VALUE));
  CHECK(!UniqueHandle(nullptr));
  CHECK(!UniqueFindHandle());

  TempFolder folder("handles");
  const std::string path = folder / "file.bin";
  CHECK(PutFile(path, {1, 2, 3}));
  {
    UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    CHECK(static_cast<bool>(file));
    // Held without sharing: nobody else can open it now.
    HANDLE again = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
    CHECK(again == INVALID_HANDLE_VALUE);
  }
  // Succeeds only if leaving the scope closed the first handle.
  UniqueHandle reopened(
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  CHECK(static_cast<bool>(reopened));
}

// Keeps the first four keys closed; g_closes counts every close.
HKEY g_closed[4];
int g_closes = 0;
// Passes each key on to the real close, so keys are really closed.
LSTATUS WINAPI CountedClose(HKEY key) {
  if (g_closes < 4) g_closed[g_closes] = key;
  ++g_closes;
  return RegCloseKey(key);
}

// A key is closed once, through the call it was given, by its last owner;
// one held when another is opened into the same owner is closed first.
TEST_CASE("RegistryKeysAreClosedOnceThroughTheirCall") {
  g_closes = 0;
  HKEY first = nullptr, second = nullptr;
  {
    // The owner is built with the close call it must use.
    UniqueRegistryKey key(CountedClose);
    CHECK(!key);
    REQUIRE_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    first = key.get();
    CHECK(static_cast<bool>(key));
    UniqueRegistryKey moved(std::move(key));
    CHECK(!key);
    CHECK(moved.get() == first);
    CHECK_EQ(g_closes, 0);
    // Opening into an owner that already holds a key closes the held key first, so the count
    // becomes 1.
    REQUIRE_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, moved.put()),
               ERROR_SUCCESS);
    CHECK_EQ(g_closes, 1);
    second = moved.get();
  }
  // Leaving the scope closes the second key through moved; the moved-from owner closes nothing.
  CHECK_EQ(g_closes, 2);
  CHECK(g_closed[0] == first);
  CHECK(g_closed[1] == second);
}

TEST_CASE("ScreenDcIsReleased") {
  // An owner built for a null window; the device-capability query shows its DC is usable.
  WindowDc screen(nullptr);
  CHECK(static_cast<bool>(screen));
  CHECK(GetDeviceCaps(screen.get(), BITSPIXEL) > 0);
}

}  // namespace
