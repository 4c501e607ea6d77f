// The search: set-up, the directory walks with their file tests, and the hits sent to the sink.
#include "search/walk.h"

#include <deque>
#include <memory>
#include <string>

#include "base/letters.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "search/exclusions.h"
#include "search/hand_off.h"
#include "search/keyword_scan.h"
#include "search/mask.h"

namespace pwk {
namespace {

constexpr uint8_t kNamesSearch = kReadOnly | kHidden | kSystem | kDirectory | kArchive;  // 37h
constexpr uint8_t kContentsSearch = kHidden | kDirectory | kArchive;                     // 32h

// What the file tests of a walk make of one file: it is left out, it is a hit, it is handed to
// the reading threads and taken back later, or the search is to stop there.
enum class Verdict { kDropped, kListed, kQueued, kStopped };

// A walk that reads nothing ahead has nothing to take back, nor to hand on when it leaves a
// directory.
bool nothing_read_ahead() {
  return true;
}
void nothing_gathered() {}

bool is_dot_entry(std::string_view name) {
  return name == "." || name == "..";
}

// One walk from a start directory down, depth first in directory order: a subdirectory is
// walked at once, to its end, where its entry stands among its parent's. The directories being
// listed are a stack of their search records, from the start directory to the deepest; a level
// goes when its listing ends. So the walk needs no room on the machine's stack, and its memory
// grows only with the depth.
class Walk {
 public:
  Walk(const SearchPlan& plan, SearchSink& sink)
      : plan_(plan), sink_(sink), directory_(plan.dir_path) {}
  ~Walk() {
    while (!levels_.empty()) levels_.pop_back();  // the deepest first
  }

  // At every entry, and between two reads of a directory's entries, the sink may stop the walk
  // (CTRL-C typed during it; other keys wait for the next pause); else `take_ready` takes back
  // what has been read ahead already, and what waits to be shown goes out when it is due.
  // False from `take_ready` ends the walk too: the search was stopped there. `leave` is told
  // whenever the walk leaves the directory it was in, for one below or the one above.
  template <typename FileTest, typename TakeReady, typename Leave>
  SearchEnd run(uint8_t attributes, FileTest test, TakeReady take_ready, Leave leave) {
    bool ended = false;
    auto goes_on = [&] {
      ended = sink_.stop_requested() || !take_ready();
      if (!ended) sink_.flush_when_due();
      return !ended;
    };
    const ListingCheck between_reads = goes_on;
    sink_.flush_when_due();
    levels_.emplace_back();
    uint16_t status = find_first(directory_ + "*.*", attributes, levels_.back(), between_reads);
    if (ended) return SearchEnd::kStopped;
    for (;;) {
      if (status != 0) {
        if (status == kErrorTooManyOpenFiles || status == kErrorDamagedImage ||
            is_denial(status)) {
          report_unlisted_folder(status);
        }
        levels_.pop_back();
        if (levels_.empty()) return SearchEnd::kCompleted;
        leave();
        directory_.resize(parent_lengths_.back());
        parent_lengths_.pop_back();
        status = find_next(levels_.back());
        continue;
      }
      if (!goes_on()) return SearchEnd::kStopped;
      FoundEntry& entry = levels_.back();
      if (entry.attribute(kDirectory)) {
        if (!is_dot_entry(entry.name)) {
          leave();
          parent_lengths_.push_back(directory_.size());
          directory_ += entry.name;
          directory_ += '\\';
          FoundEntry below;
          status = find_first_within(entry, attributes, below, between_reads);
          if (ended) return SearchEnd::kStopped;
          levels_.push_back(std::move(below));
          continue;
        }
      } else {
        switch (test(entry, directory_)) {
          case Verdict::kDropped:
          case Verdict::kQueued:
            break;
          case Verdict::kListed:
            if (!report_hit(entry)) return SearchEnd::kStopped;
            break;
          case Verdict::kStopped:
            return SearchEnd::kStopped;
        }
      }
      status = find_next(entry);
    }
  }

 private:
  // The folder of the deepest level, whose listing could not be had or go on for want of
  // descriptors, or was denied, or which is a disk image that cannot be read, is told of as a
  // file that cannot be opened for that reason is: the search never passes over what it could
  // not see in silence. Its host path comes from the
  // entry that named it, or from its own search.
  void report_unlisted_folder(uint16_t error) {
    std::string_view folder = directory_;
    if (folder.size() > 1) folder.remove_suffix(1);
    const std::string_view name = folder.substr(folder.size() > 1 ? folder.rfind('\\') + 1 : 0);
    std::string line(plan_.drive_spec.view());
    line += folder;
    std::string path;
    if (levels_.back().search) {
      path = host_path(levels_.back());
    } else if (levels_.size() > 1) {
      path = host_path(levels_[levels_.size() - 2]);
    }
    if (is_denial(error)) {
      sink_.access_denied({line, name, path}, error);
    } else {
      sink_.file_unreadable({line, name, path}, error);
    }
  }

  // The line and the host path are built in the same texts for every hit, so that listing a hit
  // allocates nothing once they have grown to the longest. False when the search is to stop
  // there.
  bool report_hit(const FoundEntry& entry) {
    assign_result_line(line_, plan_.drive_spec, directory_, entry.name);
    assign_host_path(entry, host_path_);
    return sink_.file_found({line_, entry.name, host_path_});
  }

  const SearchPlan& plan_;
  SearchSink& sink_;
  // In blocks that grow as the walk goes down, not in one that doubles: a deep tree would leave
  // up to half of it unused.
  std::deque<FoundEntry> levels_;
  std::deque<std::size_t> parent_lengths_;  // the directory's length at each level above
  std::string directory_;                    // of the deepest level, "\" to "\"
  std::string line_;
  std::string host_path_;  // of every hit, as its line is
};

// The file tests of the keyword walk, each dropping the files that fail it, in the design's
// order: the read-only bit, the size, the extension, the name; the scan of the contents comes
// last. The read-only bit drops a file whose own bit it is: on a CD every file has the bit, its
// medium's, and the search reads them all, where it would find nothing.
bool not_read_only(const FoundEntry& entry) {
  return !entry.attribute(kReadOnly) || entry.medium_read_only();
}
bool at_least_keyword_long(const SearchPlan& plan, const FoundEntry& entry) {
  return entry.size() >= plan.keyword_tables.key_len;
}
bool extension_passes(const SearchPlan& plan, const FoundEntry& entry) {
  return plan.exclusions.excluded_count == 0 ||
         extension_allowed(plan.exclusions, name_extension(entry.name));
}
bool mask_passes(const SearchPlan& plan, const FoundEntry& entry) {
  return plan.mask.match_all || name_matches(plan.mask, entry.name);
}
Verdict scan_verdict(ScanResult result) {
  switch (result) {
    case ScanResult::kHolds:
      return Verdict::kListed;
    case ScanResult::kLacks:
      return Verdict::kDropped;
    case ScanResult::kStopped:
      return Verdict::kStopped;
  }
  return Verdict::kDropped;
}

// No test has an effect but to drop the file, so the two tests of the name are made before the
// two of the status: the answer is the same, and a file whose name fails is never asked its
// status.
bool name_passes(const SearchPlan& plan, const FoundEntry& entry) {
  return extension_passes(plan, entry) && mask_passes(plan, entry);
}
// A file whose status cannot be had any more (gone since its folder was listed) goes on to its
// open, which tells why it cannot be read, as on DOS, where the listing holds the status.
bool status_passes(const SearchPlan& plan, const FoundEntry& entry) {
  if (entry.status_error() != 0) return true;
  return not_read_only(entry) && at_least_keyword_long(plan, entry);
}

}  // namespace

SearchEnd run_search(const SearchRequest& request, SearchSink& sink) {
  SearchPlan plan;
  plan.drive_spec = request.drive_spec;
  plan.exclusions = request.exclusions;
  FileSpec file_spec(upcase_copy(request.file_spec));
  // The start directory is everything up to the last backslash; the rest is the mask.
  plan.dir_path.assign(1, file_spec[0]);
  file_spec.erase(0, 1);
  for (std::size_t slash; (slash = file_spec.view().find('\\')) != std::string_view::npos;) {
    plan.dir_path += file_spec.view().substr(0, slash + 1);
    file_spec.erase(0, slash + 1);
  }
  plan.mask.file_mask = file_spec.view();
  plan.mask.match_all = file_spec == "*.*";
  if (!plan.mask.match_all) compile_mask(plan.mask);

  if (request.keyword.empty()) return walk_names(plan, sink);
  plan.keyword_tables = build_keyword_tables(Keyword(upcase_copy(request.keyword)));
  return walk_contents(plan, sink);
}

// Directories and result lines are as long as the host's paths: a cut path would name another
// place than the one found.
SearchEnd walk_names(const SearchPlan& plan, SearchSink& sink) {
  auto name_test = [&plan](const FoundEntry& entry, std::string_view) {
    return mask_passes(plan, entry) ? Verdict::kListed : Verdict::kDropped;
  };
  return Walk(plan, sink).run(kNamesSearch, name_test, nothing_read_ahead, nothing_gathered);
}

// The keyword walk. With one thread it makes every file test itself; with reading threads a
// file whose name passes is handed off, the threads make the tests of its status and the scan,
// and its outcome is taken in its place: as soon as the walk looks again once it is read (at
// the next entry, or between two reads of a listing), or when the walk must wait for it.
SearchEnd walk_contents(const SearchPlan& plan, SearchSink& sink) {
  // The main flow's own buffer, for the files it scans itself.
  const std::unique_ptr<ScanBuffer> buffer = std::make_unique_for_overwrite<ScanBuffer>();
  auto tests_after_the_name = [&](const FoundEntry& entry, std::string_view directory) {
    if (!status_passes(plan, entry)) return Verdict::kDropped;
    return scan_verdict(file_contains_keyword(plan, entry, directory, *buffer, sink));
  };
  // The walk is made before the hand-off and so outlives its threads: what the threads were
  // given of its directories is let go last by the main flow, once the threads are gone, or by
  // a thread left behind inside a read, which holds it until it ends.
  Walk walk(plan, sink);
  const std::unique_ptr<HandOff> hand_off = HandOff::start(plan, sink, *buffer);
  if (!hand_off) {
    auto file_tests = [&](const FoundEntry& entry, std::string_view directory) {
      return name_passes(plan, entry) ? tests_after_the_name(entry, directory) : Verdict::kDropped;
    };
    return walk.run(kContentsSearch, file_tests, nothing_read_ahead, nothing_gathered);
  }
  // A file that cannot be handed off is tested and scanned here, in its place: after every file
  // queued before it.
  auto hand_on = [&](const FoundEntry& entry, std::string_view directory) {
    if (!name_passes(plan, entry)) return Verdict::kDropped;
    switch (hand_off->queue(entry, directory)) {
      case HandOff::Queued::kYes:
        return Verdict::kQueued;
      case HandOff::Queued::kStopped:
        return Verdict::kStopped;
      case HandOff::Queued::kNo:
        break;
    }
    return hand_off->take_all() ? tests_after_the_name(entry, directory) : Verdict::kStopped;
  };
  const SearchEnd walked = walk.run(
      kContentsSearch, hand_on, [&] { return hand_off->take_ready(); },
      [&] { hand_off->leave_directory(); });
  return hand_off->finish(walked == SearchEnd::kCompleted) ? SearchEnd::kCompleted
                                                           : SearchEnd::kStopped;
}

}  // namespace pwk
