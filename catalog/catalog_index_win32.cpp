// Where the catalogue's index lives on Windows: Verandel\catalog.sqlite3 in
// the user's local application-data folder.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "catalog/catalog_index.h"

namespace {

// The first call measures the UTF-8 bytes needed and the second fills them. The explicit length
// means no terminating null is counted. Empty input and failure both give an empty string, which
// the caller treats as failure.
std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), length, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

std::wstring CatalogIndexPath() {
  PWSTR local = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) &&
      local != nullptr)
    path = std::wstring(local) + L"\\Verandel\\catalog.sqlite3";
  // Called whether or not the lookup succeeded.
  CoTaskMemFree(local);
  return path;
}

std::unique_ptr<CatalogIndex> OpenCatalogIndex() {
  const std::wstring path = CatalogIndexPath();
  if (path.empty()) return nullptr;
  // Creates only the last folder of the path; a failure here, such as the folder already existing,
  // is ignored.
  CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);  // may exist already
  const std::string utf8 = Utf8FromWide(path);
  if (utf8.empty()) return nullptr;
  auto index = std::make_unique<CatalogIndex>(utf8, kCatalogIndexWait);
  // An index reporting Missing gives no index at all.
  if (index->opening() == CatalogIndex::Opening::Missing) return nullptr;
  return index;
}
