#include "report/report.h"

#include <vector>

#include "report/display_column.h"

namespace asm180::report {

namespace {

// The colours GCC gives its diagnostics.
constexpr std::string_view kBold = "\33[01m\33[K";
constexpr std::string_view kReset = "\33[m\33[K";

std::string_view severityText(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error: ";
    case Severity::Warning: return "warning: ";
    case Severity::Note: return "note: ";
  }
  return "";
}

std::string_view severityColor(Severity severity) {
  switch (severity) {
    case Severity::Error: return "\33[01;31m\33[K";
    case Severity::Warning: return "\33[01;35m\33[K";
    case Severity::Note: return "\33[01;36m\33[K";
  }
  return "";
}

}  // namespace

Hint didYouMean(std::string_view suggestion) {
  return Hint{{"did you mean ", std::string(suggestion), "?"}};
}

Reporter::Reporter(host::Console& console, const Settings& settings, const linemap::LineMap& map)
    : console_(console),
      settings_(settings),
      map_(map),
      colored_(settings.diagnostics == DiagnosticsForm::Gnu &&
               (settings.color == ColorMode::Always ||
                (settings.color == ColorMode::Auto && console.errorColorsAllowed()))) {}

std::string Reporter::bold(std::string_view text) const {
  if (!colored_) return std::string(text);
  std::string s(kBold);
  s += text;
  s += kReset;
  return s;
}

void Reporter::unplaced(Severity severity, std::string_view text) {
  placedLine(linemap::Place{}, false, severity, text);
}

void Reporter::includeChain(const linemap::Place& place) {
  if (place.inclusion == lastInclusion_) return;
  lastInclusion_ = place.inclusion;
  // The includers, innermost first.
  std::vector<linemap::Place> from;
  for (linemap::Place p = map_.includedFrom(place.inclusion);
       p.inclusion != linemap::kNowhere && p.inclusion != linemap::kCommandLine &&
       from.size() < 100000;
       p = map_.includedFrom(p.inclusion))
    from.push_back(p);
  for (size_t k = 0; k < from.size(); ++k) {
    std::string line = k == 0 ? "In file included from " : "                 from ";
    line += bold(std::string(map_.fileName(from[k].inclusion)) + ":" +
                 std::to_string(map_.lineColumn(from[k], false).line));
    line += k + 1 < from.size() ? ',' : ':';
    console_.errorLine(line);
  }
}

void Reporter::placedLine(const linemap::Place& place, bool withColumn, Severity severity,
                          std::string_view text, std::string_view quoted, std::string_view tail) {
  if (sink_ != nullptr) {
    std::string all(text);
    if (!quoted.empty()) all += "'" + std::string(quoted) + "'";
    all += tail;
    sink_->line(place, withColumn, severity, all);
    return;
  }
  std::string locus;
  if (place.inclusion == linemap::kCommandLine) {
    locus = "<command line>";
  } else if (place.inclusion == linemap::kNowhere) {
    locus = "asm180";
  } else {
    includeChain(place);
    locus = map_.fileName(place.inclusion);
    linemap::LineColumn at = map_.lineColumn(place, withColumn);
    if (at.column != 0 && settings_.columnUnit == ColumnUnit::Display)
      at.column = displayColumn(map_.lineText(place), at.column);
    if (at.line != 0) {
      locus += ':' + std::to_string(at.line);
      if (at.column != 0) locus += ':' + std::to_string(at.column);
    }
  }
  std::string line = bold(locus + ":");
  line += ' ';
  if (colored_) line += severityColor(severity);
  line += severityText(severity);
  if (colored_) line += kReset;
  line += text;
  if (!quoted.empty()) {
    line += '\'';
    line += bold(quoted);
    line += '\'';
  }
  line += tail;
  console_.errorLine(line);
}

void Reporter::at(const linemap::Origin& origin, Severity severity, std::string_view text,
                  const Hint& hint, bool withColumn) {
  placedLine(origin.place, withColumn, severity, text);
  // A deep chain shows its outermost and its innermost five, as GCC shows a long backtrace.
  const std::vector<uint32_t> chain = map_.chainDefinitions(origin.chain);
  constexpr size_t kShown = 5;
  for (size_t k = 0; k < chain.size(); ++k) {
    if (chain.size() > 2 * kShown && k == kShown) {
      const size_t skipped = chain.size() - 2 * kShown;
      placedLine(map_.definitionPlace(chain[k - 1]), true, Severity::Note,
                 "[ skipping " + std::to_string(skipped) +
                     (chain.size() == linemap::LineMap::kChainDepthMax ? " or more" : "") +
                     " expansions of macros ]");
      k = chain.size() - kShown;
    }
    placedLine(map_.definitionPlace(chain[k]), true, Severity::Note, "in expansion of macro ",
               map_.definitionName(chain[k]));
  }
  if (hint.empty()) return;
  std::string note;
  for (size_t k = 0; k < hint.parts.size(); ++k)
    note += k % 2 == 0 ? hint.parts[k] : "'" + bold(hint.parts[k]) + "'";
  placedLine(origin.place, withColumn, Severity::Note, note);
}

void Reporter::atInput(uint32_t line, uint32_t column, Severity severity, std::string_view text,
                       const Hint& hint) {
  at(map_.locate(line, column).origin, severity, text, hint, column != 0);
  if (sink_ != nullptr && hint.edit.from != 0 && !hint.empty()) editAt(line, hint.edit);
}

void Reporter::editAt(uint32_t line, const Hint::Edit& edit) {
  if (edit.to <= edit.from) return;
  const linemap::Location first = map_.locate(line, edit.from);
  const linemap::Location last = map_.locate(line, edit.to - 1);
  const linemap::Place& from = first.origin.place;
  const linemap::Place& to = last.origin.place;
  // Text that a macro made, or that the macro phase joined from two places, is edited where
  // it was written, by hand.
  if (first.produced || last.produced || from.inclusion != to.inclusion ||
      from.inclusion >= map_.inclusionCount() || to.offset < from.offset ||
      to.offset - from.offset != edit.to - 1 - edit.from)
    return;
  sink_->edit(from, linemap::Place{to.inclusion, to.offset + 1}, edit.text);
}

}  // namespace asm180::report
