// Diagnostics in the form that editors, make and CI logs read (--diagnostics=gnu): one line
// FILE:LINE:COLUMN: SEVERITY: TEXT on standard error, at the place in the user's own file,
// with the include chain before it and the macro expansions after it, as GCC writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "linemap/line_map.h"
#include "settings/settings.h"

namespace asm180::report {

// A diagnostic that fails the run is an Error, whatever the classic form calls it; Warning is
// for one that does not, and a Note only explains the diagnostic before it.
enum class Severity : uint8_t { Error, Warning, Note };

// Takes the lines of the gnu form in place of standard error, as a place and a text each: a
// diagnostic (an error or a warning), then its notes. A program that shows the diagnostics
// itself gets exactly the lines the command line writes, without the include chains, which
// follow from the places.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // The place is kNowhere for a line of no file; withColumn false for one without a column.
  // The text is what follows the severity, without colours.
  virtual void line(const linemap::Place& place, bool withColumn, Severity severity,
                    std::string_view text) = 0;
  // After a hint's note: the edit that does what it says, the bytes of one opening of a file
  // from the first place up to the second becoming the text. It comes only where all those
  // bytes were copied from the file; a program that applies edits (a quick fix) takes it.
  virtual void edit(const linemap::Place&, const linemap::Place&, std::string_view) {}
};

// A note after a diagnostic that names what to write, as GCC writes its hints: plain text and
// quoted code in turn ("did you mean ", ".ORG", "?"); the quoted parts are bold in colour.
struct Hint {
  std::vector<std::string> parts;
  // The same as an edit of the statement's line of the assembler's input: the bytes from
  // column `from` up to `to` (from 1) become `text`; none when `from` is 0. Only a line sink
  // is told of it.
  struct Edit {
    uint32_t from = 0;
    uint32_t to = 0;
    std::string text;
  } edit{};
  bool empty() const { return parts.empty(); }
};
Hint didYouMean(std::string_view suggestion);

class Reporter {
 public:
  Reporter(host::Console& console, const Settings& settings, const linemap::LineMap& map);
  // The lines go to the sink instead of the console.
  void setSink(LineSink* sink) { sink_ = sink; }

  const Settings& settings() const { return settings_; }
  const linemap::LineMap& map() const { return map_; }
  bool gnu() const { return settings_.diagnostics == DiagnosticsForm::Gnu; }
  bool colored() const { return colored_; }

  // Every phase counts each diagnostic it shows, in either form: under --quiet the error
  // count is shown only after one.
  void count() { ++shown_; }
  uint64_t shown() const { return shown_; }

  // A diagnostic that has no place in any file: "asm180: SEVERITY: TEXT".
  void unplaced(Severity severity, std::string_view text);
  // A diagnostic at the place text came from (without its column if withColumn is false),
  // and its hint, if any, as a note there.
  void at(const linemap::Origin& origin, Severity severity, std::string_view text,
          const Hint& hint = {}, bool withColumn = true);
  // A diagnostic at a line and column (0: none) of the assembler's input.
  void atInput(uint32_t line, uint32_t column, Severity severity, std::string_view text,
               const Hint& hint = {});

 private:
  // One line at a place; `quoted` goes between quotes after text, then `tail`.
  void placedLine(const linemap::Place& place, bool withColumn, Severity severity,
                  std::string_view text, std::string_view quoted = {}, std::string_view tail = {});
  void includeChain(const linemap::Place& place);
  std::string bold(std::string_view text) const;
  void editAt(uint32_t line, const Hint::Edit& edit);

  host::Console& console_;
  const Settings& settings_;
  const linemap::LineMap& map_;
  bool colored_;
  LineSink* sink_ = nullptr;
  uint64_t shown_ = 0;
  uint32_t lastInclusion_ = linemap::kNowhere;  // of the last line with a place in a file
};

}  // namespace asm180::report
