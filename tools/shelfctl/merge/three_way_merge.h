#pragma once
// A three-way merge of bookmarks: what each side changed since the base is
// applied to the other. Records are matched by content, never by key: a
// section by its title (the n-th of a title with the n-th; one that is gone
// is taken as retitled when a new one stands where it stood and holds what
// it held), a URL by its address (the n-th with the n-th, first among
// those in a section of the same title). Pure: no files, no output.
#include <memory>
#include <string>
#include <vector>

#include "store/bm_store.h"

struct Bookmark {
  std::string url;
  std::string title;
  bool operator==(const Bookmark&) const = default;
};

struct Section {
  std::string title;
  std::vector<Bookmark> urls;
  bool operator==(const Section&) const = default;
};

// The sections in file order, each with its URLs in file order.
using Bookmarks = std::vector<Section>;

struct MergeOutcome {
  Bookmarks merged;
  // One line for each record that both sides retitled or moved differently,
  // and for each list that both sides reordered differently; the merge kept
  // OURS's change.
  std::vector<std::string> conflicts;
};

// Additions from either side are kept; a deletion is applied where the
// other side left the record as it was, and a record deleted on one side
// but changed on the other is kept with the change; a section deleted on
// one side is kept for the URLs the other side filed under it. The
// sections, and the URLs of each section, are in the order of the side
// that changed that order since the base, OURS's when both did or
// neither; a record only the other side places goes after its nearest
// predecessor there that the result holds (or before its nearest
// successor), else at the end of its section.
MergeOutcome merge_bookmarks(const Bookmarks& base, const Bookmarks& ours, const Bookmarks& theirs);

// The same merge over the three files' stores, taken one at a time, so
// that a large merge holds little more than OURS and its result: of the
// base it keeps a 64-bit digest of each text, of THEIRS that and the texts
// of what THEIRS changed. Each store may go once it was handed over.
class StoreMerge {
 public:
  explicit StoreMerge(const BmStore& base);
  ~StoreMerge();
  // Called once, before merge_with.
  void take_theirs(const BmStore& theirs);
  // The result, with one line in `conflicts` for each clash. Called once.
  BmStore merge_with(const BmStore& ours, std::vector<std::string>& conflicts);

 private:
  struct Files;
  std::unique_ptr<Files> files_;
};
