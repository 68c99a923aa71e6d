// The sign-in option's value in the user's Run key, in each state it can be
// found in: what it reads as, what registering makes of it, and what
// removing leaves. A value that is not this program's own is never removed;
// it is replaced only by registering, which only the user's check does.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "services/sign_in.h"
#include "services/sign_in_seam.h"
#include "tests/support/doctest.h"

namespace {

std::wstring OwnPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

struct Raw {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
  friend bool operator==(const Raw&, const Raw&) = default;
};

std::optional<Raw> ReadRaw() {
  BYTE data[4096];
  DWORD size = sizeof data;
  Raw raw;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_ANY | RRF_NOEXPAND, &raw.type,
                   data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  raw.bytes.assign(data, data + size);
  return raw;
}

void WriteRaw(const std::optional<Raw>& raw) {
  if (!raw) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
    return;
  }
  RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, raw->type, raw->bytes.data(),
                  static_cast<DWORD>(raw->bytes.size()));
}

Raw TextValue(const std::wstring& text, DWORD type = REG_SZ) {
  const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
  return {type, std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(wchar_t))};
}

// The Run value as it was, put back at the end.
struct SavedRunValue {
  std::optional<Raw> before = ReadRaw();
  ~SavedRunValue() { WriteRaw(before); }
};

}  // namespace

TEST_CASE("EachStateReadsAsItIsAndOnlyOursIsRemoved") {
  const SavedRunValue saved;
  const std::wstring own = OwnPath();
  const Raw ours = TextValue(SignInCommand(own));
  const DWORD number = 1;
  const Raw dword{REG_DWORD, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&number),
                                               reinterpret_cast<const BYTE*>(&number) + 4)};
  struct Row {
    const char* what;
    std::optional<Raw> value;
    SignInValue reads;
  } rows[] = {
      {"absent", std::nullopt, SignInValue::Absent},
      {"ours", ours, SignInValue::Ours},
      {"ours, letter case aside",
       TextValue(L"\"" + std::wstring(own).append(L"\"") + L" /WALLPAPER Newest"),
       SignInValue::Ours},
      {"ours with an old path", TextValue(LR"("C:\Old place\Verandel.exe" /wallpaper newest)"),
       SignInValue::OursMoved},
      {"someone else's", TextValue(LR"("C:\Other\Tool.exe" /start)"), SignInValue::Foreign},
      {"our path with another command", TextValue(L"\"" + own + L"\" /saveall D:\\x"),
       SignInValue::Foreign},
      {"of another type: expandable text", TextValue(SignInCommand(own), REG_EXPAND_SZ),
       SignInValue::OtherType},
      {"of another type: a number", dword, SignInValue::OtherType},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    WriteRaw(row.value);
    CHECK(ReadSignIn() == row.reads);
    // Unchecking removes ours and nothing else.
    unsigned long error = 99;
    CHECK(UnregisterSignIn(&error));
    CHECK_EQ(error, 0UL);
    if (row.reads == SignInValue::Ours) {
      CHECK_FALSE(ReadRaw().has_value());
    } else {
      CHECK(ReadRaw() == row.value);
    }
    // Checking (the user's own choice) makes it ours, with this path.
    WriteRaw(row.value);
    CHECK(RegisterSignIn(&error));
    CHECK_EQ(error, 0UL);
    CHECK(ReadRaw() == ours);
    CHECK(ReadSignIn() == SignInValue::Ours);
  }
}

namespace {
LSTATUS WINAPI RefusedSet(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) {
  return ERROR_ACCESS_DENIED;
}
LSTATUS WINAPI RefusedDelete(HKEY, LPCWSTR) { return ERROR_ACCESS_DENIED; }
}  // namespace

// A write or a removal the system refuses says why and leaves the value as
// it was.
TEST_CASE("ARefusedWriteOrRemovalLeavesTheValue") {
  const SavedRunValue saved;
  SignInPlatform refusing;
  refusing.RegSetValueExW = RefusedSet;
  refusing.RegDeleteValueW = RefusedDelete;
  unsigned long error = 0;

  const Raw foreign = TextValue(LR"("C:\Other\Tool.exe")");
  WriteRaw(foreign);
  CHECK_FALSE(RegisterSignIn(refusing, &error));
  CHECK_EQ(error, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
  CHECK(ReadRaw() == foreign);

  const Raw ours = TextValue(SignInCommand(OwnPath()));
  WriteRaw(ours);
  CHECK_FALSE(UnregisterSignIn(refusing, &error));
  CHECK_EQ(error, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
  CHECK(ReadRaw() == ours);
}
