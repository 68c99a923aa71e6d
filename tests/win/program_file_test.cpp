// The program file as it is handed out: its version resource and its manifest
// carry the project's version, the one the archives are named after.
#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/doctest.h"
#include "verandel_version.h"

namespace {

std::string ProgramInBuild() {
  std::string path = VERANDEL_EXE;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}

// The program's version information block, or empty.
std::string VersionBlock() {
  const std::string path = ProgramInBuild();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::string block(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return {};
  return block;
}

std::string StringValue(const std::string& block, const char* name) {
  const std::string query = std::string("\\StringFileInfo\\080403a8\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), query.c_str(), &value, &length) || value == nullptr) return {};
  return std::string(static_cast<const char*>(value));
}

}  // namespace

TEST_CASE("VersionResourceCarriesTheProjectVersion") {
  const std::string block = VersionBlock();
  CHECK(!block.empty());
  if (block.empty()) return;

  void* fixed = nullptr;
  UINT length = 0;
  CHECK(VerQueryValueA(block.data(), "\\", &fixed, &length));
  CHECK(length >= sizeof(VS_FIXEDFILEINFO));
  if (fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) return;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  const DWORD high = MAKELONG(VERANDEL_VERSION_MINOR, VERANDEL_VERSION_MAJOR);
  const DWORD low = MAKELONG(VERANDEL_VERSION_TWEAK, VERANDEL_VERSION_PATCH);
  CHECK_EQ(info->dwFileVersionMS, high);
  CHECK_EQ(info->dwFileVersionLS, low);
  CHECK_EQ(info->dwProductVersionMS, high);
  CHECK_EQ(info->dwProductVersionLS, low);

  CHECK_EQ(StringValue(block, "FileVersion"), std::string(VERANDEL_VERSION_QUAD_TEXT));
  CHECK_EQ(StringValue(block, "ProductVersion"), std::string(VERANDEL_VERSION_TEXT));
  CHECK_EQ(StringValue(block, "OriginalFilename"), std::string("Verandel.exe"));
}

TEST_CASE("ManifestCarriesTheProjectVersionAndDpiAwareness") {
  HMODULE program = LoadLibraryExA(ProgramInBuild().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  CHECK(program != nullptr);
  if (program == nullptr) return;
  HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  CHECK(found != nullptr);
  std::string manifest;
  if (found != nullptr) {
    HGLOBAL loaded = LoadResource(program, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes != nullptr)
      manifest.assign(static_cast<const char*>(bytes), SizeofResource(program, found));
  }
  FreeLibrary(program);
  const std::string identity =
      std::string("name=\"Verandel\" version=\"") + VERANDEL_VERSION_QUAD_TEXT + "\"";
  CHECK(manifest.find(identity) != std::string::npos);
  // Drawn at each display's own DPI: per-monitor v2, and the older entry for
  // systems without it.
  CHECK(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>") != std::string::npos);
  CHECK(manifest.find(">true/pm</dpiAware>") != std::string::npos);
}

// The optional header of the program file, as the loader reads it: the
// program asks for the real Windows folder on terminal servers (without the
// mark, GetWindowsDirectory gives each user a private copy), and keeps the
// protections a Windows program is built with.
TEST_CASE("ProgramFileIsMarkedAwareOfTerminalServers") {
  HANDLE file = CreateFileA(ProgramInBuild().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  std::string head(4096, '\0');
  DWORD got = 0;
  const BOOL read = ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
  CloseHandle(file);
  REQUIRE(read);
  head.resize(got);
  REQUIRE(head.size() >= sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, head.data(), sizeof dos);
  REQUIRE_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  const auto at = static_cast<std::size_t>(dos.e_lfanew);
  REQUIRE(at + sizeof(IMAGE_NT_HEADERS) <= head.size());
  IMAGE_NT_HEADERS headers;  // of the program's own width, as it is built
  std::memcpy(&headers, head.data() + at, sizeof headers);
  REQUIRE_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
  const WORD flags = headers.OptionalHeader.DllCharacteristics;
  CHECK((flags & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE) != 0);
  CHECK((flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) != 0);
  CHECK((flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) != 0);
}
