// The catalogue's entries, their date order and the cursor over them.
#include "catalog/push_catalog.h"

#include <algorithm>
#include <utility>

#include "catalog/catalog_index.h"
#include "catalog/scan_platform.h"
#include "services/fatal.h"

void CheckPosition(std::int32_t position, std::int32_t count) {
  // Below 1 is tested first: an empty catalogue read at 0 reports code 4.
  if (position < 1) ReportFatalError(4, kMessageIndexTooSmall);
  if (position > count) ReportFatalError(1, kMessageIndexTooLarge);
}

PushCatalog::PushCatalog() : platform_(&NoScanPlatform()) {}
PushCatalog::PushCatalog(const ScanPlatform& platform) : platform_(&platform) {}
PushCatalog::~PushCatalog() = default;

void PushCatalog::Destroy() { std::vector<PushEntry>().swap(entries_); }

std::unique_ptr<PushCatalog> PushCatalog::Clone() const {
  auto copy = std::make_unique<PushCatalog>(*platform_);
  copy->entries_ = entries_;
  copy->cursor_ = cursor_;
  copy->withDesktopPictures_ = withDesktopPictures_;
  copy->keptFolder_ = keptFolder_;
  copy->index_ = index_;
  copy->unwanted_ = unwanted_;
  return copy;
}

std::int32_t PushCatalog::Count() const { return static_cast<std::int32_t>(entries_.size()); }

void PushCatalog::Append(const PushEntry& entry) { entries_.push_back(entry); }

const PushEntry& PushCatalog::CheckedEntry(std::int32_t position) const {
  CheckPosition(position, Count());
  return entries_[static_cast<std::size_t>(position - 1)];
}

PushEntry PushCatalog::EntryAt(std::int32_t position) const { return CheckedEntry(position); }

void PushCatalog::SortByDate() {
  // Bubble sort, oldest first. Every pass runs over the whole sequence and the
  // sort stops after the first pass without an exchange. Only a strictly
  // greater key exchanges, so equal dates keep the listing's order.
  const std::int32_t n = Count();
  for (std::int32_t pass = 1; pass <= n - 1; ++pass) {
    bool swapped = false;
    for (std::int32_t j = 1; j <= n - 1; ++j) {
      const DateValue left = DateSortKey(CheckedEntry(j).date);
      const DateValue right = DateSortKey(CheckedEntry(j + 1).date);
      if (left > right) {
        // Both positions were checked just above.
        const auto at = static_cast<std::size_t>(j - 1);
        PushEntry first = entries_[at];
        entries_[at] = entries_[at + 1];
        entries_[at + 1] = std::move(first);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

PushEntry PushCatalog::Latest() {
  cursor_ = Count();
  return EntryAt(cursor_);
}

PushEntry PushCatalog::First() {
  cursor_ = 1;
  return EntryAt(cursor_);
}

// The wrap tests are written so that no cursor value set from outside can
// overflow: cursor <= 1 is exactly "cursor - 1 <= 0", and cursor >= Count()
// exactly "cursor + 1 > Count()".
PushEntry PushCatalog::Previous() {
  cursor_ = cursor_ <= 1 ? Count() : cursor_ - 1;
  return EntryAt(cursor_);
}

PushEntry PushCatalog::Next() {
  cursor_ = cursor_ >= Count() ? 1 : cursor_ + 1;
  return EntryAt(cursor_);
}

PushEntry PushCatalog::DropCurrent(const std::vector<Text>& paths) {
  const std::int32_t current = cursor_;
  CheckPosition(current, Count());
  std::vector<Text> gone = paths;
  gone.push_back(entries_[static_cast<std::size_t>(current - 1)].path);
  NoteDropped(gone);
  std::vector<PushEntry> kept;
  std::int32_t before = 0;  // entries kept ahead of the one dropped
  for (std::int32_t position = 1; position <= Count(); ++position) {
    PushEntry& entry = entries_[static_cast<std::size_t>(position - 1)];
    if (position == current || std::find(paths.begin(), paths.end(), entry.path) != paths.end())
      continue;
    if (position < current) ++before;
    kept.push_back(std::move(entry));
  }
  entries_ = std::move(kept);
  KeepPlaceholderIfEmpty();
  cursor_ = before >= 1 ? before : Count();
  return EntryAt(cursor_);
}

void PushCatalog::KeepPlaceholderIfEmpty() {
  if (!entries_.empty()) return;
  PushEntry placeholder;
  placeholder.name = kNoPushFound;
  placeholder.path = kNoPushFound;
  entries_.push_back(std::move(placeholder));
}

PushEntry PushCatalog::Drop(const Text& path, const std::vector<Text>& paths) {
  std::int32_t at = 0;
  for (std::int32_t position = 1; position <= Count() && at == 0; ++position) {
    if (entries_[static_cast<std::size_t>(position - 1)].path == path) at = position;
  }
  if (at != 0 && at == cursor_) return DropCurrent(paths);
  std::vector<Text> gone = paths;
  gone.push_back(path);
  NoteDropped(gone);
  // The cursor stays on the entry it is on.
  const Text shown = cursor_ >= 1 && cursor_ <= Count() ? CheckedEntry(cursor_).path : Text();
  std::vector<PushEntry> kept;
  for (PushEntry& entry : entries_) {
    if (std::find(gone.begin(), gone.end(), entry.path) == gone.end())
      kept.push_back(std::move(entry));
  }
  entries_ = std::move(kept);
  KeepPlaceholderIfEmpty();
  for (std::int32_t position = 1; position <= Count(); ++position) {
    if (!shown.empty() && entries_[static_cast<std::size_t>(position - 1)].path == shown)
      cursor_ = position;
  }
  if (cursor_ < 1 || cursor_ > Count()) cursor_ = Count();
  return EntryAt(cursor_);
}
