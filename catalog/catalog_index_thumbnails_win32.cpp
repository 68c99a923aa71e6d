// Where the thumbnails are kept on Windows: in the catalogue's index.
#include <windows.h>

#include "catalog/catalog_index.h"
#include "catalog/catalog_index_thumbnails.h"
#include "services/text_convert.h"

std::unique_ptr<ThumbnailStore> OpenThumbnailStore() {
  const std::wstring path = CatalogIndexPath();
  if (path.empty()) return nullptr;
  const std::optional<std::string> utf8 = Utf8FromWide(path);
  if (!utf8) return nullptr;
  auto store = std::make_unique<ThumbnailStore>(*utf8, kCatalogIndexWait);
  if (!store->ready()) return nullptr;
  return store;
}
