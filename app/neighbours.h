// The pictures either side of the one on show, made ready on a worker before
// ← or → asks for them: each file read and decoded for the area it is to be
// shown in (for the full-screen view, resized to its place there).
//
// The worker runs below normal priority and never holds a lock the window's
// thread waits for while it reads, decodes or resizes (services/prefetcher.h).
// At most the pictures last wanted are kept: the two neighbours and, once the
// window has been idle, the picture on show at the size the full-screen view
// would show it (given over when the view opens, let go at the next step). A
// picture is handed out only while its file has the size and last-write time
// it had when it was read: a file changed or gone meanwhile is read again by
// the caller, never shown from the bytes read before.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "app/picture_box.h"
#include "services/prefetcher.h"
#include "services/text.h"

// What the worker is asked for: a file, shown in an area.
struct PrepareRequest {
  Text path;
  ShowArea area;
  friend bool operator==(const PrepareRequest&, const PrepareRequest&) = default;
};

// A file's size and last-write time.
struct FileStamp {
  unsigned long long size = 0;
  unsigned long long written = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// Nothing for a file that cannot be looked at (gone, say). The size and
// times are read through `attributes`: the real API unless a test stands in.
std::optional<FileStamp> StampOf(
    const Text& path, decltype(&::GetFileAttributesExA) attributes = ::GetFileAttributesExA);

// What tests stand in for: called on the worker before it reads each file
// (a test holds the worker there, or writes the file). Does nothing by
// default.
struct PrepareSeam {
  std::function<void(const PrepareRequest&)> beforeRead;
  // How the stamps read a file's size and times: a test gives the times
  // Windows gives, which Wine does not (a file rewritten in place keeps the
  // time it was made).
  decltype(&::GetFileAttributesExA) GetFileAttributesExA = ::GetFileAttributesExA;
};

// The picture made ready, as the worker makes it: nothing once cancelled,
// and for a file that cannot be read whole or that changed while it was read.
// A GIF, an icon and a cursor come undecoded (the worker makes no handle of
// the system's: the box decodes them where it shows them).
std::optional<PreparedPicture> PreparePicture(const PrepareRequest& request,
                                              const CancelFlag& cancelled);

class NeighbourPreparer {
 public:
  NeighbourPreparer();
  // For tests: only before the first Want.
  void set_seam(PrepareSeam seam) { seam_ = std::move(seam); }
  // The file's stamp as Take compares it: the window takes the stamp of a
  // picture it reads itself, to Give it back, through this.
  std::optional<FileStamp> Stamp(const Text& path) const {
    return StampOf(path, seam_.GetFileAttributesExA);
  }
  // Whether the pictures made from now on carry their bytes' hash: while
  // there are stories to look it up in.
  void set_hash_wanted(bool wanted) { hashWanted_ = wanted; }

  // The pictures to make ready, in order; work and pictures for any other
  // request are let go. Never waits for the worker.
  void Want(const std::vector<PrepareRequest>& wanted);
  // Lets go of all work and pictures but those wanted, starting nothing.
  void Retain(const std::vector<PrepareRequest>& wanted);
  // The picture made ready for the request, while its file is as it was
  // read (`stamp` gets how it was); nothing otherwise (work on it under way
  // is cancelled).
  std::optional<PreparedPicture> Take(const PrepareRequest& request, FileStamp* stamp = nullptr);
  // A picture made for the request elsewhere (the one a step leaves), from
  // the file as `stamp` says it was read: kept as if made here, and handed
  // out by Take only while the file is still so.
  void Give(const PrepareRequest& request, const FileStamp& stamp, PreparedPicture&& picture);
  // For tests and the bench: waits until the worker has nothing to do.
  void WaitIdle() { prefetcher_.WaitIdle(); }
  bool Idle() { return prefetcher_.Idle(); }
  std::size_t Kept() { return prefetcher_.Kept(); }

 private:
  struct Ready {
    FileStamp stamp;
    PreparedPicture picture;
  };
  PrepareSeam seam_;
  std::atomic<bool> hashWanted_{false};
  // Last, so that it goes first: its end waits for work under way.
  Prefetcher<PrepareRequest, Ready> prefetcher_;
};
