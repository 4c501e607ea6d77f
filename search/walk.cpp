// The search: set-up, the directory walks with their file tests, and the hits sent to the sink.
#include "search/walk.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/letters.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "search/exclusions.h"
#include "search/keyword_scan.h"
#include "search/mask.h"
#include "search/read_ahead.h"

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

// The outcome of a file read ahead, taken in its place in the walk: the sink is asked whether
// to go on as often as the scan in the main flow would have asked it, a failure worth it is
// reported, a hit listed. False when the search is to stop there.
bool take_outcome(const ReadAhead::FileOutcome& outcome, std::string_view directory,
                  const SearchPlan& plan, SearchSink& sink) {
  for (uint32_t i = 0; i < outcome.scan.checks; ++i) {
    sink.flush_when_due();
    if (sink.stop_requested_between_blocks()) return false;
  }
  const bool unreadable = outcome.scan.error != 0 && is_critical(outcome.scan.error);
  if (!unreadable && !outcome.scan.holds) return true;
  std::string line;
  assign_result_line(line, plan.drive_spec, directory, outcome.name);
  const ReportedFile file{line, outcome.name, outcome.host_path};
  if (unreadable) sink.file_unreadable(file, outcome.scan.error);
  return !outcome.scan.holds || sink.file_found(file);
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
  // (CTRL-C typed during it; other keys wait for the next pause); else `take_read` takes back
  // what has been read ahead already, and what waits to be shown goes out when it is due.
  // False from `take_read` ends the walk too: the search was stopped there. `leave` is told
  // whenever the walk leaves the directory it was in, for one below or the one above.
  template <typename FileTest, typename TakeRead, typename Leave>
  SearchEnd run(uint8_t attributes, FileTest test, TakeRead take_read, Leave leave) {
    bool ended = false;
    auto goes_on = [&] {
      ended = sink_.stop_requested() || !take_read();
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
        if (status == kErrorTooManyOpenFiles) report_unlisted_folder(status);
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
  // descriptors, is told of as a file that cannot be opened for that reason is: the search
  // never passes over what it could not see in silence. Its host path comes from the entry that
  // named it, or from its own search.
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
    sink_.file_unreadable({line, name, path}, error);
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
  std::vector<FoundEntry> levels_;
  std::vector<std::size_t> parent_lengths_;  // the directory's length at each level above
  std::string directory_;                    // of the deepest level, "\" to "\"
  std::string line_;
  std::string host_path_;  // of every hit, as its line is
};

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
    return plan.mask.match_all || name_matches(plan.mask, entry.name) ? Verdict::kListed
                                                                      : Verdict::kDropped;
  };
  return Walk(plan, sink).run(kNamesSearch, name_test, nothing_read_ahead, nothing_gathered);
}

// The file tests of the keyword walk; the first that fails drops the file. Each test only drops
// files and none has an effect, so the two tests of the name come before the two that need the
// file's status: the answer is the same, and a file whose name fails is never asked its status.
// With one thread the walk makes every test itself; with reading threads a file whose name
// passes is queued, the threads make the tests of its status and the scan, and its outcome is
// taken in its place: as soon as the walk looks again once it is read (at the next entry, or
// between two reads of a listing), or when the walk must wait for it.
SearchEnd walk_contents(const SearchPlan& plan, SearchSink& sink) {
  auto name_passes = [&plan](const FoundEntry& entry) {
    if (plan.exclusions.excluded_count != 0 &&
        !extension_allowed(plan.exclusions, name_extension(entry.name))) {
      return false;
    }
    return plan.mask.match_all || name_matches(plan.mask, entry.name);
  };
  // A file whose status cannot be had any more (gone since its folder was listed) goes on to its
  // open, which tells why it cannot be read, as on DOS, where the listing holds the status.
  auto passes_before_the_scan = [&](const FoundEntry& entry) {
    if (!name_passes(entry)) return false;
    if (entry.status_error() != 0) return true;
    return !entry.attribute(kReadOnly) && entry.size() >= plan.keyword_tables.key_len;
  };
  // The main flow's own buffer, for the files it scans itself.
  const std::unique_ptr<ScanBuffer> buffer = std::make_unique_for_overwrite<ScanBuffer>();
  auto scan_here = [&](const FoundEntry& entry, std::string_view dir_path) {
    switch (file_contains_keyword(plan, entry, dir_path, *buffer, sink)) {
      case ScanResult::kHolds:
        return Verdict::kListed;
      case ScanResult::kLacks:
        return Verdict::kDropped;
      case ScanResult::kStopped:
        return Verdict::kStopped;
    }
    return Verdict::kDropped;
  };
  // The walk is made before the threads and so outlives them: what the threads were given of
  // its directories is let go last by the main flow, once the threads are gone, or by a thread
  // left behind inside a read, which holds it until it ends. Without room for the files read
  // ahead, the walk reads every file itself.
  Walk walk(plan, sink);
  const int threads = reading_threads();
  std::unique_ptr<ReadAhead> read_ahead;
  try {
    if (threads > 0) {
      read_ahead =
          std::make_unique<ReadAhead>(threads, window_for(threads), plan.keyword_tables, *buffer);
    }
  } catch (const std::bad_alloc&) {
  }
  if (!read_ahead) {
    return walk.run(
        kContentsSearch,
        [&](const FoundEntry& entry, std::string_view dir_path) {
          return passes_before_the_scan(entry) ? scan_here(entry, dir_path) : Verdict::kDropped;
        },
        nothing_read_ahead, nothing_gathered);
  }
  ReadAhead& ahead = *read_ahead;
  // While a reading thread still reads the file whose outcome is next, what waits to be shown
  // goes out, and the sink may stop the search there, as it could have during that file's scan.
  const std::function<bool()> keep_waiting = [&sink] {
    sink.flush_when_due();
    return !sink.stop_requested();
  };
  bool stopped = false;
  auto take_oldest = [&] {
    const ReadAhead::TakenRun* run = ahead.take_oldest(keep_waiting);
    stopped = !run;
    for (std::size_t i = 0; !stopped && i < run->files.size(); ++i) {
      stopped = !take_outcome(run->files[i], run->directory, plan, sink);
    }
    return !stopped;
  };
  // Every run that is read already, in order; the first still being read is left, and one
  // gathered for longer than a moment is handed on.
  auto take_read = [&] {
    while (!ahead.empty() && ahead.oldest_read()) {
      if (!take_oldest()) return false;
    }
    ahead.publish_when_due();
    return true;
  };
  bool listing_asked = false;
  const SearchEnd walked = walk.run(
      kContentsSearch,
      [&](const FoundEntry& entry, std::string_view dir_path) {
        if (!name_passes(entry)) return Verdict::kDropped;
        // A folder whose files threads read by name, or else the file queued on its own.
        std::shared_ptr<const QueuedDirectory> folder = queued_directory(entry);
        std::unique_ptr<QueuedFile> file = folder ? nullptr : queue_for_reading(entry);
        if (!folder && !file) {
          // Tested and scanned here, in its place: after every file queued before it.
          while (!ahead.empty()) {
            if (!take_oldest()) return Verdict::kStopped;
          }
          return passes_before_the_scan(entry) ? scan_here(entry, dir_path) : Verdict::kDropped;
        }
        // Where processors are to spare, the threads list directories ahead of the walk too.
        if (!listing_asked) {
          listing_asked = true;
          if (available_processors() > 4) ahead.list_ahead_with(list_ahead(entry));
        }
        while (!ahead.has_room(folder.get())) {
          if (!take_oldest()) return Verdict::kStopped;
        }
        if (folder) {
          ahead.push(folder, dir_path, entry.name);
        } else {
          ahead.push(std::move(file), dir_path, entry.name);
        }
        return Verdict::kQueued;
      },
      take_read, [&] { ahead.publish(); });
  if (stopped) return SearchEnd::kStopped;
  if (walked == SearchEnd::kStopped) {
    // Stopped at an entry or in a listing: the files queued before it that are read already are
    // taken, in order; the search ends at the first still being read, as if its scan had been
    // stopped there.
    take_read();
    return walked;
  }
  while (!ahead.empty()) {
    if (!take_oldest()) return SearchEnd::kStopped;
  }
  return walked;
}

}  // namespace pwk
