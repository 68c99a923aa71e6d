// What MainWindow keeps of the collection: the collection and the platform
// it runs over. Apart from main_window.h, so that the window's users need not
// know the collection's names.
#pragma once

#include <memory>

#include "app/main_window.h"
#include "catalog/collection.h"

struct MainWindow::CollectionHome {
  std::unique_ptr<CollectionPlatform> platform;
  // Made after the platform, and gone before it.
  std::unique_ptr<Collection> collection;
};
