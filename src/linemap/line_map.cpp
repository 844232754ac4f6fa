#include "linemap/line_map.h"

#include <algorithm>
#include <array>

#include "host/byte_scan.h"

namespace asm180::linemap {

void LineIndex::add(const uint8_t* text, size_t count) {
  using host::LineEnd;
  for (size_t k = 0; k < count; ++k) {
    // Most bytes end no line: the next one that may is found sixteen bytes at a time.
    if (form_ == LineEnd::None) {
      k = host::findFirst(text, k, count, [](auto b) { return host::lineEndByte(b); });
      if (k == count) break;
    }
    const uint8_t c = text[k];
    const LineEnd longer = host::kLineEnds.after(form_, c);
    if (longer != LineEnd::None) {
      // c starts a line end, or goes on with the one just read: the next line begins after it.
      if (form_ == LineEnd::None)
        starts_.push_back(size_ + k + 1);
      else
        starts_.back() = size_ + k + 1;
      form_ = longer;
    } else if (host::isLineEndChar(c)) {
      // A line-end character that the line end before cannot take begins the next one.
      starts_.push_back(size_ + k + 1);
      form_ = host::extendLineEnd(LineEnd::None, c);
    } else {
      form_ = LineEnd::None;
    }
  }
  size_ += count;
}

LineColumn LineIndex::at(uint64_t offset) const {
  // The last line that begins at or before the offset. The questions of a run come in the
  // order of the text, mostly: the line of the last answer and the one after it are tried
  // before the search.
  auto holds = [&](size_t k) {
    return k < starts_.size() && starts_[k] <= offset &&
           (k + 1 == starts_.size() || offset < starts_[k + 1]);
  };
  if (holds(lastLine_ + 1)) {
    ++lastLine_;
  } else if (!holds(lastLine_)) {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    lastLine_ = static_cast<size_t>(after - starts_.begin()) - 1;
  }
  return LineColumn{static_cast<uint32_t>(lastLine_ + 1),
                    static_cast<uint32_t>(offset - starts_[lastLine_] + 1)};
}

uint64_t LineIndex::lineStart(uint32_t line) const {
  if (line == 0) return 0;
  return line - 1u < starts_.size() ? starts_[line - 1u] : size_;
}

uint32_t LineMap::addInclusion(std::string_view fileName, const Place& includedFrom) {
  // The number offered is the next index in names_, and everOpened_ grows with it, so one file
  // number serves both. A known name keeps its number, but the call still makes a new inclusion.
  auto [it, added] =
      nameIndex_.try_emplace(std::string(fileName), static_cast<uint32_t>(names_.size()));
  if (added) {
    names_.emplace_back(fileName);
    everOpened_.push_back(false);
  }
  inclusions_.push_back(Inclusion{it->second, includedFrom});
  return static_cast<uint32_t>(inclusions_.size() - 1);
}

void LineMap::fileOpened(uint32_t inclusion) {
  if (inclusion >= inclusions_.size()) return;
  const uint32_t file = inclusions_[inclusion].file;
  if (everOpened_[file]) return;
  everOpened_[file] = true;
  opened_.push_back(names_[file]);
}

std::string_view LineMap::fileName(uint32_t inclusion) const {
  if (inclusion >= inclusions_.size()) return {};
  // The view points into names_, so it must not be kept across an addInclusion that may add a
  // name.
  return names_[inclusions_[inclusion].file];
}

Place LineMap::includedFrom(uint32_t inclusion) const {
  if (inclusion >= inclusions_.size()) return {};
  return inclusions_[inclusion].from;
}

uint32_t LineMap::addDefinition(std::string_view name, const Place& definedAt) {
  definitions_.push_back(Definition{std::string(name), definedAt});
  // Grows in step with definitions_, since extendChain indexes it by definition number; 0 means no
  // chain has been made yet.
  outermostChain_.push_back(0);
  return static_cast<uint32_t>(definitions_.size() - 1);
}

std::string_view LineMap::definitionName(uint32_t definition) const {
  return definition < definitions_.size() ? std::string_view(definitions_[definition].name)
                                          : std::string_view();
}

Place LineMap::definitionPlace(uint32_t definition) const {
  return definition < definitions_.size() ? definitions_[definition].place : Place{};
}

// A chain is a link to its parent plus one definition, so chains with the same beginning share
// links, and the same call from the same chain gets the same number. On a fresh map, definition 3
// called from chain 0 makes chain 1, and definition 5 called inside that makes chain 2 at depth 2.
uint32_t LineMap::extendChain(uint32_t chain, uint32_t definition) {
  if (definition == 0 || definition >= definitions_.size()) return chain;
  if (chain >= chains_.size() || chains_[chain].depth >= kChainDepthMax) return chain;
  // Calls from a file's own text are by far the most: their chains are found without hashing.
  if (chain == 0 && outermostChain_[definition] != 0) return outermostChain_[definition];
  const uint64_t key = uint64_t{chain} << 32 | definition;
  auto [it, added] = chainIndex_.try_emplace(key, static_cast<uint32_t>(chains_.size()));
  if (added) chains_.push_back(ChainLink{chain, definition, chains_[chain].depth + 1});
  if (chain == 0) outermostChain_[definition] = it->second;
  return it->second;
}

std::vector<uint32_t> LineMap::chainDefinitions(uint32_t chain) const {
  std::vector<uint32_t> definitions;
  // A parent is made before its children and has a smaller number, so the walk reaches 0.
  for (; chain != 0 && chain < chains_.size(); chain = chains_[chain].parent)
    definitions.push_back(chains_[chain].definition);
  std::reverse(definitions.begin(), definitions.end());
  return definitions;
}

void LineMap::addPiece(uint64_t outOffset, const Place& place, uint32_t chain) {
  const uint64_t inclusion = place.inclusion < kField24 ? place.inclusion : kField24;
  if (chain > kField24) chain = 0;
  // The offset sits above the low 24 bits: output offset 5 with inclusion 2 packs as 5 * 16777216
  // + 2 = 83886082. Offsets that are too large are clamped so that they cannot spill out of their
  // 40 bits.
  const Piece piece{std::min(outOffset, kOffsetMax) << 24 | inclusion,
                    std::min(place.offset, kOffsetMax) << 24 | chain};
  // A piece that gives way before any of its text was written is replaced.
  if (!pieces_.empty() && pieces_.back().outOffset() >= std::min(outOffset, kOffsetMax))
    pieces_.back() = piece;
  else
    pieces_.push_back(piece);
}

void LineMap::addCopied(uint64_t outOffset, const Place& from) {
  addPiece(outOffset, from, kCopied);
}

void LineMap::addProduced(uint64_t outOffset, const Origin& origin) {
  // A chain number equal to kCopied would make the piece read back as copied text, so it is
  // dropped to 0.
  addPiece(outOffset, origin.place, origin.chain >= kCopied ? 0 : origin.chain);
}

void LineMap::setIdentity(std::string_view sourceName) {
  const uint32_t source = addInclusion(sourceName, Place{});
  fileOpened(source);
  setOutput(sourceName);
  // One copied piece from offset 0 is enough: locate adds the distance into the piece, so each
  // position maps to itself.
  addCopied(0, Place{source, 0});
}

const LineIndex* LineMap::indexOf(const std::string& fileName) const {
  auto found = indexes_.find(fileName);
  if (found != indexes_.end()) return found->second.get();
  // The empty entry is made before the file is tried, so a failure is remembered as null and the
  // file is not tried again.
  std::unique_ptr<LineIndex>& index = indexes_[fileName];
  // A device or a pipe would not give its text again, and might wait for it.
  if (fs_ == nullptr) return nullptr;
  const std::optional<host::FileIdentity> identity = fs_->identify(fileName);
  if (!identity || !identity->regular) return nullptr;
  std::unique_ptr<host::File> file = fs_->openRead(fileName);
  if (!file) return nullptr;
  index = std::make_unique<LineIndex>();
  std::vector<uint8_t> block(65536);
  while (size_t n = file->read(block.data(), block.size())) index->add(block.data(), n);
  return index.get();
}

void LineMap::detachFiles() {
  indexOf(output_);
  for (const std::string& name : names_) indexOf(name);
  fs_ = nullptr;
}

LineColumn LineMap::lineColumn(const Place& place, bool withColumn) const {
  if (place.inclusion >= inclusions_.size()) return {};
  // Each file's index by its number, so that a place costs no lookup of its name.
  const uint32_t file = inclusions_[place.inclusion].file;
  if (indexByFile_.size() <= file) indexByFile_.resize(names_.size(), nullptr);
  if (indexByFile_[file] == nullptr) indexByFile_[file] = indexOf(names_[file]);
  const LineIndex* index = indexByFile_[file];
  if (index == nullptr) return {};
  // A place past the end of its file (the end mark the macro output adds after a last line
  // without a line end) stands at its end.
  LineColumn at = index->at(std::min(place.offset, index->size()));
  if (!withColumn) at.column = 0;
  return at;
}

std::string LineMap::lineText(const Place& place) const {
  if (place.inclusion >= inclusions_.size() || fs_ == nullptr) return {};
  const uint32_t file = inclusions_[place.inclusion].file;
  const LineIndex* index = indexOf(names_[file]);
  if (index == nullptr) return {};
  const uint32_t line = index->at(place.offset).line;
  const uint64_t start = index->lineStart(line);
  if (lastLine_.file == file && lastLine_.start == start) return lastLine_.text;
  std::string text = readRange(names_[file], start, index->lineStart(line + 1) - start);
  lastLine_ = LineText{file, start, text};
  return text;
}

std::string LineMap::readRange(const std::string& name, uint64_t start, uint64_t size) const {
  std::unique_ptr<host::File> input = fs_ != nullptr ? fs_->openRead(name) : nullptr;
  if (!input) return {};
  std::string text(static_cast<size_t>(size), '\0');
  input->seek(start);
  size_t got = 0;
  while (got < text.size()) {
    const size_t n = input->read(text.data() + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  return text;
}

Location LineMap::locate(uint32_t line, uint32_t column, LocateHint* hint) const {
  const LineIndex* output = indexOf(output_);
  if (output == nullptr || pieces_.empty()) return Location{};
  // The offset of the column, kept on its line: the assembler may point at the line end, or
  // on a last line that has none, at the end of the text.
  const uint64_t start = output->lineStart(line);
  const uint64_t next = output->lineStart(line + 1);
  uint64_t at = start + (column > 0 ? column - 1u : 0u);
  if (next > start && at >= next) at = line < output->lineCount() ? next - 1 : next;
  // The last piece that begins at or before it: a few pieces on from the hint, or searched.
  auto after = pieces_.end();
  bool found = false;
  if (hint != nullptr && hint->piece < pieces_.size() && pieces_[hint->piece].outOffset() <= at) {
    size_t k = hint->piece;
    for (int step = 0; step < 4 && k + 1 < pieces_.size() && pieces_[k + 1].outOffset() <= at;
         ++step)
      ++k;
    found = k + 1 == pieces_.size() || pieces_[k + 1].outOffset() > at;
    after = pieces_.begin() + static_cast<std::ptrdiff_t>(k + 1);
  }
  if (!found)
    after =
        std::upper_bound(pieces_.begin(), pieces_.end(), at,
                         [](uint64_t offset, const Piece& p) { return offset < p.outOffset(); });
  if (after == pieces_.begin()) return Location{};
  if (hint != nullptr) hint->piece = static_cast<size_t>(after - pieces_.begin() - 1);
  const Piece& piece = *(after - 1);
  Location where;
  where.origin.place.inclusion = piece.inclusion();
  if (piece.chain() != kCopied) {
    where.produced = true;
    where.origin.chain = piece.chain();
    where.origin.place.offset = piece.offset();
  } else {
    // Copied text stands byte for byte where its file has it.
    where.origin.place.offset = piece.offset() + (at - piece.outOffset());
    const uint64_t pieceEnd = after != pieces_.end() ? after->outOffset() : output->size();
    where.copiedLength = pieceEnd > at ? pieceEnd - at : 0;
  }
  return where;
}

std::string LineMap::outputLine(uint32_t line) const {
  const LineIndex* output = indexOf(output_);
  if (output == nullptr || line == 0) return {};
  const uint64_t start = output->lineStart(line);
  const uint64_t next = output->lineStart(line + 1);
  if (next <= start) return {};
  std::string text = readRange(output_, start, std::min<uint64_t>(next - start, kLineTextMax));
  // Character 26 ends the input.
  text.resize(std::min(text.find('\x1a'), text.size()));
  while (!text.empty() && host::isLineEndChar(static_cast<uint8_t>(text.back()))) text.pop_back();
  return text;
}

}  // namespace asm180::linemap
