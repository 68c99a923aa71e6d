/*
 * Tests PushCatalog's copying, date sort, wrapping navigation and position checks. Each entry
 * built here is named by one letter in listing order ('a', 'b', 'c'…), so an order after a sort or
 * a walk reads as a short string. Positions are 1-based. A failed position check ends in
 * FatalReported, which FatalCode turns into its code: 4 for a position below 1, 1 for one above
 * the count. The sort is observed only through its calls to Count().
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/push_catalog.h"
#include "tests/support/doctest.h"
#include "tests/support/fatal_throw.h"

namespace {

PushEntry Entry(const std::string& name, double date) {
  PushEntry entry;
  entry.name = name;
  entry.path = "C:\\Assets\\" + name;
  entry.height = 1080;
  entry.width = 1920;
  entry.date = date;
  return entry;
}

// The i-th date goes to the entry named 'a' + i, so dates {3, 1, 2} become a=3, b=1, c=2, and a
// correct sort reads "bca".
void Fill(PushCatalog& catalog, const std::vector<double>& dates) {
  for (std::size_t i = 0; i < dates.size(); ++i) {
    catalog.Append(Entry(std::string(1, static_cast<char>('a' + i)), dates[i]));
  }
}

// The names of the entries in catalogue order, read through positions.
std::string Names(const PushCatalog& catalog) {
  std::string names;
  for (std::int32_t p = 1; p <= catalog.Count(); ++p) names += catalog.EntryAt(p).name;
  return names;
}

// Fatal code of an action, or -1 when it returned.
template <typename Action>
int FatalCode(Action action, std::string* message = nullptr) {
  // Only FatalReported is caught; any other exception reaches the test case. -1 can be told apart
  // from the codes 1 and 4 used below.
  try {
    action();
  } catch (const FatalReported& fatal) {
    if (message != nullptr) *message = fatal.message;
    return fatal.code;
  }
  return -1;
}

// Counts how often the catalogue consults its size. The sort asks once for n
// and once for each position check of its reads (two per comparison), so the
// count shows how many passes ran and over how much of the sequence.
class CountingCatalog : public PushCatalog {
 public:
  std::int32_t Count() const override {
    ++calls;
    return PushCatalog::Count();
  }
  // Mutable because Count() is const; tests reset it to 0 after Fill so that only the sort's calls
  // are counted.
  mutable int calls = 0;
};

}  // namespace

// Appending the same scratch entry twice and changing it in between shows that Append keeps its
// own copy: entry 1 keeps its first name and path.
TEST_CASE("AppendCopiesAndCloneIsIndependent") {
  PushEntry scratch = Entry("x", 1.0);
  auto catalog = std::make_unique<PushCatalog>();
  catalog->Append(scratch);
  scratch.name = "reused";
  scratch.path.clear();
  scratch.date = 2.0;
  catalog->Append(scratch);
  catalog->Append(Entry("z", 3.0));
  CHECK_EQ(catalog->Count(), 3);
  CHECK_EQ(catalog->EntryAt(1).name, std::string("x"));
  CHECK_EQ(catalog->EntryAt(1).path, std::string("C:\\Assets\\x"));
  CHECK_EQ(catalog->EntryAt(2).name, std::string("reused"));
  CHECK(catalog->EntryAt(2).path.empty());

  // An entry handed out is the receiver's own copy.
  PushEntry handed = catalog->EntryAt(1);
  handed.name = "changed";
  CHECK_EQ(catalog->EntryAt(1).name, std::string("x"));

  catalog->set_cursor(2);
  std::unique_ptr<PushCatalog> copy = catalog->Clone();
  CHECK_EQ(copy->Count(), 3);
  CHECK_EQ(copy->cursor(), 2);
  // Different buffer addresses show that the clone's strings have storage of their own rather than
  // sharing the original's.
  CHECK(copy->EntryAt(3).name.data() != catalog->EntryAt(3).name.data());
  // The copy must outlive both Destroy on the original, which empties it, and its deletion.
  catalog->Destroy();
  CHECK_EQ(catalog->Count(), 0);
  catalog.reset();
  CHECK_EQ(Names(*copy), std::string("xreusedz"));
  CHECK_EQ(copy->EntryAt(2).date, 2.0);
  CHECK_EQ(copy->EntryAt(3).width, 1920);
  CHECK_EQ(copy->EntryAt(3).height, 1080);
  // The clone kept cursor 2, so Next moves to 3 and returns "z".
  CHECK_EQ(copy->Next().name, std::string("z"));
  CHECK_EQ(copy->cursor(), 3);
}

TEST_CASE("SortByDateOrders") {
  struct Row {
    const char* label;
    std::vector<double> dates;
    std::string order;  // names after the sort; a, b, c... in listing order
  };
  // Negative dates sort by time within the day: -1.25 (06:00) comes before -1.5 (12:00), and -0.25
  // (day 0, 06:00) after -1.75 (day -1, 18:00). Out-of-range dates compare equal to the range's
  // end, so their listing order decides.
  const std::vector<Row> rows = {
      {"3,1,2", {3, 1, 2}, "bca"},
      {"already sorted", {1, 2, 3}, "abc"},
      {"reversed", {5, 4, 3, 2, 1}, "edcba"},
      {"equal dates keep listing order", {7, 7, 1, 7}, "cabd"},
      {"06:00 before 12:00 on a negative day", {-1.5, -1.25}, "ba"},
      {"negative fraction against the day after", {-0.25, -1.75}, "ba"},
      {"beyond the range compares as its end", {3000000.0, 2958465.0}, "ab"},
      {"noon of the last day compares as its start", {2958465.5, kMaxDate, 10.0}, "cab"},
      {"below the range compares as its start", {kMinDate, -1.0e9, 0.0}, "abc"},
      {"single entry", {42.0}, "a"},
      {"empty", {}, ""},
  };
  for (const Row& row : rows) {
    INFO(row.label);
    PushCatalog catalog;
    Fill(catalog, row.dates);
    // Cursor 2 is set even for the empty and single-entry rows, where it lies beyond the entries.
    // The checks below show that the sort leaves the cursor as it is and raises no position fatal.
    catalog.set_cursor(2);
    CHECK_EQ(FatalCode([&] { catalog.SortByDate(); }), -1);
    CHECK_EQ(Names(catalog), row.order);
    CHECK_EQ(catalog.cursor(), 2);
  }
}

TEST_CASE("SortRunsWholePassesAndStopsEarly") {
  struct Row {
    std::vector<double> dates;
    int passes;
  };
  // [3,1,2]: one pass with two exchanges, one without, then the sort stops.
  const std::vector<Row> rows = {
      {{3, 1, 2}, 2}, {{1, 2, 3}, 1}, {{3, 2, 1}, 2}, {{4, 3, 2, 1}, 3}, {{2, 1, 3, 4}, 2},
  };
  for (const Row& row : rows) {
    INFO(
        (std::to_string(row.dates.size()) + " entries, " + std::to_string(row.passes) + " passes"));
    CountingCatalog catalog;
    Fill(catalog, row.dates);
    catalog.calls = 0;
    catalog.SortByDate();
    const int n = static_cast<int>(row.dates.size());
    // [3,1,2] with n = 3: two passes of two comparisons, each comparison reading two positions,
    // plus the one initial read of n: 1 + 2*2*2 = 9.
    CHECK_EQ(catalog.calls, 1 + row.passes * 2 * (n - 1));
  }
}

// Latest sets the cursor to the count, Next past the end wraps to 1, and Previous from 1 wraps to
// the count. Each step's entry and cursor are checked.
TEST_CASE("NavigationWraps") {
  PushCatalog catalog;
  Fill(catalog, {1, 2, 3});
  struct Step {
    const char* operation;
    std::string name;
    std::int32_t cursor;
  };
  const std::vector<Step> steps = {
      {"Latest", "c", 3},   {"Next", "a", 1},  {"Next", "b", 2},     {"Previous", "a", 1},
      {"Previous", "c", 3}, {"First", "a", 1}, {"Previous", "c", 3}, {"Next", "a", 1},
  };
  for (const Step& step : steps) {
    INFO(step.operation);
    const std::string op = step.operation;
    const PushEntry entry = op == "Latest"  ? catalog.Latest()
                            : op == "First" ? catalog.First()
                            : op == "Next"  ? catalog.Next()
                                            : catalog.Previous();
    CHECK_EQ(entry.name, step.name);
    CHECK_EQ(catalog.cursor(), step.cursor);
  }

  // A new catalogue (cursor 0): Previous gives the newest, Next the oldest.
  PushCatalog fresh;
  Fill(fresh, {1, 2, 3});
  CHECK_EQ(fresh.Previous().name, std::string("c"));
  PushCatalog fresh2;
  Fill(fresh2, {1, 2, 3});
  CHECK_EQ(fresh2.Next().name, std::string("a"));

  // A cursor left beyond the entries (a rescan that found fewer): Next wraps
  // to 1, Previous reads one below it and fails the position check.
  PushCatalog shrunk;
  Fill(shrunk, {1, 2});
  shrunk.set_cursor(5);
  CHECK_EQ(shrunk.Next().name, std::string("a"));
  shrunk.set_cursor(5);
  // Previous lowers the cursor from 5 to 4 before reading, so the failed read leaves the cursor at
  // 4.
  CHECK_EQ(FatalCode([&] { shrunk.Previous(); }), 1);
  CHECK_EQ(shrunk.cursor(), 4);
}

// With a single entry, every move ends on position 1. Two rounds show that the result does not
// depend on where the previous round left the cursor.
TEST_CASE("SingleEntryAlwaysReturnsIt") {
  PushCatalog catalog;
  Fill(catalog, {0.0});
  for (int round = 0; round < 2; ++round) {
    CHECK_EQ(catalog.Latest().name, std::string("a"));
    CHECK_EQ(catalog.cursor(), 1);
    CHECK_EQ(catalog.Next().name, std::string("a"));
    CHECK_EQ(catalog.cursor(), 1);
    CHECK_EQ(catalog.Previous().name, std::string("a"));
    CHECK_EQ(catalog.cursor(), 1);
    CHECK_EQ(catalog.First().name, std::string("a"));
    CHECK_EQ(catalog.cursor(), 1);
  }
}

TEST_CASE("PositionCheckIsFatal") {
  struct Row {
    const char* label;
    int (*run)(PushCatalog&);
    int code;
  };
  // On an empty catalogue, Latest and Previous both end on position 0 and fail the lower check
  // with code 4. First and Next go to position 1 and fail the upper check with code 1.
  const std::vector<Row> rows = {
      {"Latest on empty", [](PushCatalog& c) { return FatalCode([&] { c.Latest(); }); }, 4},
      {"Previous on empty", [](PushCatalog& c) { return FatalCode([&] { c.Previous(); }); }, 4},
      {"First on empty", [](PushCatalog& c) { return FatalCode([&] { c.First(); }); }, 1},
      {"Next on empty", [](PushCatalog& c) { return FatalCode([&] { c.Next(); }); }, 1},
      {"position 0", [](PushCatalog& c) { return FatalCode([&] { c.EntryAt(0); }); }, 4},
      {"negative position", [](PushCatalog& c) { return FatalCode([&] { c.EntryAt(-5); }); }, 4},
      {"position 1", [](PushCatalog& c) { return FatalCode([&] { c.EntryAt(1); }); }, 1},
  };
  for (const Row& row : rows) {
    INFO(row.label);
    PushCatalog empty;
    CHECK_EQ(row.run(empty), row.code);
  }

  std::string message;
  // CheckPosition(position, count) fails with 4 and kMessageIndexTooSmall below 1, and with 1 and
  // kMessageIndexTooLarge above count. Both ends of 1..count pass.
  CHECK_EQ(FatalCode([] { CheckPosition(0, 0); }, &message), 4);
  CHECK_EQ(message, std::string(kMessageIndexTooSmall));
  CHECK_EQ(FatalCode([] { CheckPosition(4, 3); }, &message), 1);
  CHECK_EQ(message, std::string(kMessageIndexTooLarge));
  CHECK_EQ(FatalCode([] { CheckPosition(-1, -1); }), 4);  // below 1 is tested first
  CHECK_EQ(FatalCode([] { CheckPosition(3, 3); }), -1);
  CHECK_EQ(FatalCode([] { CheckPosition(1, 3); }), -1);

  PushCatalog three;
  Fill(three, {1, 2, 3});
  CHECK_EQ(FatalCode([&] { three.EntryAt(4); }), 1);
  CHECK_EQ(FatalCode([&] { three.EntryAt(3); }), -1);
}
