#include "outputs/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "asm/diagnostics.h"
#include "outputs/hex_text.h"
#include "pass/records.h"

namespace asm180 {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kFF = 12;

constexpr std::string_view kListingDiskFull = "disk full cannot finish listing";
constexpr std::string_view kSymbolFileDiskFull = "disk full cannot finish symbol file";

// The columns of a listing line: the line number and a blank, the address field and a blank,
// the code field (two places for each of its bytes) and a blank; the source follows.
constexpr size_t kNumberField = 0;
constexpr size_t kAddressField = 7;
constexpr size_t kCodeField = 12;
constexpr size_t kCodeFieldWidth = 2 * kCodeFieldBytes;
constexpr size_t kPrefixLength = kCodeField + kCodeFieldWidth + 1;

// Where a diagnostic's caret stands: under its column of the source.
constexpr int kCaretOffset = static_cast<int>(kPrefixLength) - 1;

// An entry of the symbol table, NNNNNNNN=VVVV and two blanks, and the width a column of the
// table takes on the page.
constexpr size_t kNameWidth = sizeof(SymbolName);
constexpr size_t kEntryValue = kNameWidth + 1;
constexpr size_t kTableEntryLength = kEntryValue + 4 + 2;
constexpr int kTableColumnWidth = 16;

// A line of the symbol file: VVVV NNNNNNNN CR LF.
constexpr size_t kSymbolLineName = 4 + 1;
constexpr size_t kSymbolLineLength = kSymbolLineName + kNameWidth + 2;

// Writes one block; a short write is a full disk. The message is shown once for a run of
// failing blocks, not once per 8192 bytes, but every later block is still tried. A lost
// part of a file also makes the exit status report a problem (not a diagnostic, so the
// summary's count stays a count of diagnostics), so a script does not take the cut listing
// for a good one.
void writeBlock(OutputContext& context, host::File& file, const char* data, size_t count,
                bool& failing, std::string_view message) {
  if (count == 0) return;
  size_t written = file.write(data, count);
  if (written < count) {
    if (!failing) {
      context.host.console.line(message);
      context.outputLost = true;
    }
    failing = true;
  } else {
    failing = false;
  }
}

// Address field (positions 8-11): an equate's value, otherwise the listing address.
void putAddressField(const InputLine& line, char* out) {
  putHexWord(out, line.address);
}

// Code field (positions 13-28): eight two-character places. A record stream can deliver more
// bytes than a line shows; only the first eight are listed, the object file gets all of them.
void putCodeField(const InputLine& line, char* out) {
  const size_t shown = std::min<size_t>(line.codeCount, kCodeFieldBytes);
  std::memset(out, ' ', kCodeFieldWidth);
  for (size_t k = 0; k < shown; ++k) putHexByte(out + 2 * k, line.code[k]);
}

}  // namespace

// The line number and a blank (positions 1-7); the next line gets the next number.
void ListingFile::putLineNumber(char* out) {
  std::memcpy(out + kNumberField, numberText_.data(), numberText_.size());
  out[kAddressField - 1] = ' ';
  advanceNumber();
}

void ListingFile::advanceNumber() {
  for (size_t k = numberText_.size(); k-- > 0;) {
    char& digit = numberText_[k];
    if (digit == '9') {
      digit = '0';
    } else {
      ++digit;
      break;
    }
  }
}

OutputTakes ListingFile::start(OutputContext& context) {
  context_ = &context;
  if (!context.switches.listingRequested) return {};
  pageHeading_.clear();
  const std::string& title = context.program.listingTitle;
  if (!title.empty()) pageHeading_ = "Title: " + title + context.runStamp;
  lineOnPage_ = 1;
  numberText_ = {'0', '0', '0', '0', '0', '1'};
  fill_ = 0;
  file_ = context.host.fs.createOutput(context.names.listingName);
  if (!file_) {
    context.diagnostics.add(MsgCannotOpenListing, 0);
    return {};
  }
  return OutputTakes{.code = false, .lines = true};
}

void ListingFile::begin() {
  if (!file_) return;
  reader_.file = std::move(context_->input);
  reader_.rewind();
  writePageHeading();
  reader_.take();
}

void ListingFile::writeOut() {
  if (file_) writeBlock(*context_, *file_, buffer_.data(), fill_, diskFull_, kListingDiskFull);
  fill_ = 0;
}

void ListingFile::listChar(char c) {
  if (!file_) return;
  if (fill_ == kListingBufferSize) writeOut();
  buffer_[fill_++] = c;
}

void ListingFile::listChars(const char* text, size_t count) {
  if (!file_) return;
  // The blocks break where listChar would break them.
  while (count > 0) {
    if (fill_ == kListingBufferSize) writeOut();
    size_t n = std::min(count, kListingBufferSize - fill_);
    std::memcpy(buffer_.data() + fill_, text, n);
    fill_ += n;
    text += n;
    count -= n;
  }
}

// listChars for the pieces of a line: copied straight into the block where they fit in it,
// which they nearly always do; the blocks break as listChars breaks them.
[[gnu::always_inline]] inline void ListingFile::listPiece(const char* text, size_t count) {
  if (fill_ + count <= kListingBufferSize) {
    std::memcpy(buffer_.data() + fill_, text, count);
    fill_ += count;
    return;
  }
  listChars(text, count);
}

void ListingFile::listBlanks(int count) {
  static constexpr char kBlanks[] = "                                ";
  for (; count > 0; count -= 32) listChars(kBlanks, static_cast<size_t>(std::min(count, 32)));
}

void ListingFile::listLineEnd() {
  listChar(kCR);
  listChar(kLF);
  countPageLine();
}

void ListingFile::newPage() {
  listChar(kFF);
  lineOnPage_ = 1;
  writePageHeading();
}

void ListingFile::writePageHeading() {
  if (context_->program.listingTitle.empty()) return;
  listText(pageHeading_);
  listLineEnd();
}

// Counts one more line on the page and starts the next page when this one is full.
void ListingFile::countPageLine() {
  int length = pageModelLength(context_->switches, context_->program);
  if (length == 0) return;
  if (lineOnPage_ < length - 1)
    ++lineOnPage_;
  else
    newPage();
}

// Consumes the current line and its line end; with `write`, copies both to the listing, a
// line end in the listing's own form: CR and LF, and a form feed where the source has one.
// Returns nothing at the end of the input (character 26 stays current).
void ListingFile::consumeSourceLine(bool write) {
  SourceReader& r = reader_;
  // The text of the line goes whole, or a buffer's worth at a time where it runs over the end
  // of the block: the current character, then the bytes after it up to the line end.
  while (!isLineEndChar(r.current) && r.current != kEndOfInput) {
    const size_t from = r.position - 1;  // the current character
    const size_t end = lineTextEnd(r.buffer.data(), r.position, r.last);
    if (write) listPiece(reinterpret_cast<const char*>(r.buffer.data() + from), end - from);
    r.position = end;
    r.take();
  }
  const LineEnd form = takeLineEnd(r);
  if (!write) return;
  // The characters as they came, except that a lone CR gets its LF and a line end that
  // begins with LF or FF gets CR LF before it.
  static constexpr std::string_view kListed[] = {
      "",          // None: the end of the input; the last line has no line end
      "\r\n",      // CR
      "\r\n",      // CR LF
      "\r\n\f",    // CR LF FF
      "\r\f",      // CR FF
      "\r\f\n",    // CR FF LF
      "\r\n",      // LF
      "\r\n\f",    // LF FF
      "\r\n\f",    // FF
      "\r\n\f\n",  // FF LF
  };
  static constexpr auto kStartsPage = [] {
    std::array<bool, std::size(kListed)> feeds{};
    for (size_t f = 0; f < feeds.size(); ++f) feeds[f] = kListed[f].find(kFF) != kListed[f].npos;
    return feeds;
  }();
  const auto f = static_cast<size_t>(form);
  // The usual line end goes as a copy of known length.
  if (kListed[f] == "\r\n")
    listPiece("\r\n", 2);
  else if (form == LineEnd::None && !context_->diagnostics.empty())
    // The last line, without a line end: the caret and the banners after it need lines of
    // their own, as on every other line.
    listPiece("\r\n", 2);
  else
    listText(kListed[f]);
  if (kStartsPage[f]) lineOnPage_ = 1;
}

// After the prefix: the source line and its line end.
void ListingFile::copySourceText() {
  consumeSourceLine(true);
  countPageLine();
}

// Each form's prefix is put together first and listed whole.
void ListingFile::listFullLine(const InputLine& line) {
  char prefix[kPrefixLength];
  putLineNumber(prefix);
  putAddressField(line, prefix + kAddressField);
  prefix[kCodeField - 1] = ' ';
  putCodeField(line, prefix + kCodeField);
  prefix[kPrefixLength - 1] = ' ';
  listPiece(prefix, sizeof prefix);
  copySourceText();
}

void ListingFile::listCodeOnlyLine(const InputLine& line) {
  char prefix[kPrefixLength - 1];
  std::memset(prefix, ' ', kAddressField);
  putAddressField(line, prefix + kAddressField);
  prefix[kCodeField - 1] = ' ';
  putCodeField(line, prefix + kCodeField);
  listPiece(prefix, sizeof prefix);
  listLineEnd();
}

void ListingFile::listSourceOnlyLine() {
  char prefix[kPrefixLength];
  putLineNumber(prefix);
  std::memset(prefix + kAddressField, ' ', kPrefixLength - kAddressField);
  listPiece(prefix, sizeof prefix);
  copySourceText();
}

void ListingFile::lineEnd(const InputLine& line) {
  switch (line.form) {
    case LineForm::Full: listFullLine(line); return;
    case LineForm::CodeOnly: listCodeOnlyLine(line); return;
    case LineForm::SourceOnly: listSourceOnlyLine(); return;
    case LineForm::Skipped:
      advanceNumber();
      consumeSourceLine(false);
      return;
    case LineForm::Dropped: return;
  }
}

void ListingFile::diagnostic(unsigned message, unsigned column) {
  if (column != 0) {
    listBlanks(static_cast<int>(column) + kCaretOffset);
    listChar('^');
    listLineEnd();
  }
  std::string_view text = storedText(message);
  std::string_view banner =
      text[0] == 'E' ? "  ******  Error  ****** " : "  *****  Warning  ***** ";
  listChars(banner.data(), banner.size());
  listChars(text.data() + 1, text.size() - 1);
  listLineEnd();
}

void ListingFile::listSymbolTable() {
  const std::vector<ListedSymbol> symbols = tableSymbols(context_->symbols);
  layOutTable(
      tableLayout(context_->switches, context_->program, symbols.size()), symbols.size(),
      [&] { newPage(); },
      [&](size_t k) {
        const ListedSymbol& symbol = symbols[k];
        char entry[kTableEntryLength];
        std::memcpy(entry, symbol.name.data(), kNameWidth);
        entry[kNameWidth] = '=';
        putHexWord(entry + kEntryValue, symbol.value);
        entry[kTableEntryLength - 2] = entry[kTableEntryLength - 1] = ' ';
        listPiece(entry, sizeof entry);
      },
      [&] { listLineEnd(); });
}

void ListingFile::end() {
  if (!file_) return;
  listLineEnd();
  if (context_->switches.symbolTableListed) listSymbolTable();
}

void ListingFile::complete() {
  if (!file_) return;
  writeOut();
  file_->close();
}

void ListingFile::commit() {
  // A file cut short by a full disk (already reported) never replaces the one before it.
  if (file_) file_->commit();
  file_.reset();
}

OutputTakes SymbolFile::start(OutputContext& context) {
  context_ = &context;
  // The symbol file is written with the listing, from its table.
  if (!context.switches.listingRequested || !context.switches.symbolFileEnabled) return {};
  buffer_.clear();
  file_ = context.host.fs.createOutput(context.names.symbolFileName);
  if (!file_) context.diagnostics.add(MsgCannotOpenListing, 0);
  return {};
}

void SymbolFile::writeOut() {
  if (file_)
    writeBlock(*context_, *file_, buffer_.data(), buffer_.size(), diskFull_, kSymbolFileDiskFull);
  buffer_.clear();
}

// One line for each symbol of the table that the symbol file takes, in the order the table
// lists them.
void SymbolFile::end() {
  if (!file_ || !context_->switches.symbolTableListed) return;
  const std::vector<ListedSymbol> symbols = tableSymbols(context_->symbols);
  layOutTable(
      tableLayout(context_->switches, context_->program, symbols.size()), symbols.size(), [] {},
      [&](size_t k) {
        const ListedSymbol& symbol = symbols[k];
        if (!symbol.inSymbolFile) return;
        char line[kSymbolLineLength];
        putHexWord(line, symbol.value);
        line[kSymbolLineName - 1] = ' ';
        std::memcpy(line + kSymbolLineName, symbol.name.data(), kNameWidth);
        line[kSymbolLineLength - 2] = kCR;
        line[kSymbolLineLength - 1] = kLF;
        buffer_.append(line, sizeof line);
        if (buffer_.size() >= kListingBufferSize) writeOut();
      },
      [] {});
}

void SymbolFile::complete() {
  if (!file_) return;
  writeOut();
  file_->close();
}

void SymbolFile::commit() {
  if (file_) file_->commit();
  file_.reset();
}

std::vector<ListedSymbol> tableSymbols(SymbolTable& table) {
  const std::vector<SymbolRecord*> order = table.listedInOrder();
  std::vector<ListedSymbol> symbols;
  symbols.reserve(order.size());
  for (const SymbolRecord* r : order) symbols.push_back({r->name, r->value, r->inSymbolFile});
  return symbols;
}

// Switch H accepts values the page model cannot hold: 0 (also +H without digits) and
// negative values after 16-bit wrapping mean one endless page; 1 and 2 are raised to the
// smallest page that holds the heading (if any) and one line, so a heading never starts a
// page of its own and the symbol table always has a row per page.
int pageModelLength(const settings::Options& switches, const Program& program) {
  int length = switches.pageLength;
  if (length <= 0) return 0;
  return std::max(length, program.listingTitle.empty() ? 2 : 3);
}

TableLayout tableLayout(const settings::Options& switches, const Program& program, size_t symbols) {
  // A width below 16 still gets one column.
  const size_t columns = static_cast<size_t>(std::max(switches.pageWidth / kTableColumnWidth, 1));
  const int length = pageModelLength(switches, program);
  // Without page breaks the whole table is one page, as few rows as its columns allow.
  const size_t rows = length == 0 ? std::max<size_t>((symbols + columns - 1) / columns, 1)
                                  : static_cast<size_t>(length - 1);
  return TableLayout{columns, rows};
}

}  // namespace asm180
