#include "asm/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/hex_text.h"
#include "asm/pass2.h"
#include "lex/source_reader.h"
#include "pass/records.h"

namespace asm180 {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kFF = 12;

constexpr std::string_view kListingDiskFull = "disk full cannot finish listing";
constexpr std::string_view kSymbolFileDiskFull = "disk full cannot finish symbol file";

// Writes one block; a short write is a full disk. The message is shown once for a run of
// failing blocks, not once per 8192 bytes, but every later block is still tried. A lost
// part of a file also makes the exit status report a problem (not a diagnostic, so the
// summary's count stays a count of diagnostics), so a script does not take the cut listing
// for a good one.
void writeBlock(Pass2& st, host::File& file, const char* data, size_t count, bool& failing,
                std::string_view message) {
  if (count == 0) return;
  size_t written = file.write(data, count);
  if (written < count) {
    if (!failing) {
      st.host.console.line(message);
      st.outputLost = true;
    }
    failing = true;
  } else {
    failing = false;
  }
}

void writeOutListing(Pass2& st) {
  ListingState& l = st.listing;
  if (l.file)
    writeBlock(st, *l.file, l.listingBuffer.data(), l.listingFill, l.listingDiskFull,
               kListingDiskFull);
  l.listingFill = 0;
}

void writeOutSymbolFile(Pass2& st) {
  ListingState& l = st.listing;
  if (l.symbolFile)
    writeBlock(st, *l.symbolFile, l.symbolBuffer.data(), l.symbolBuffer.size(), l.symbolDiskFull,
               kSymbolFileDiskFull);
  l.symbolBuffer.clear();
}

// listChars for the pieces of a line: copied straight into the block where they fit in it,
// which they nearly always do; the blocks break as listChars breaks them.
[[gnu::always_inline]] inline void listPiece(Pass2& st, const char* text, size_t count) {
  ListingState& l = st.listing;
  if (l.listingFill + count <= kListingBufferSize && st.switches.listingRequested &&
      st.switches.listingOn) {
    std::memcpy(l.listingBuffer.data() + l.listingFill, text, count);
    l.listingFill += count;
    return;
  }
  listChars(st, text, count);
}

void listText(Pass2& st, std::string_view text) {
  listPiece(st, text.data(), text.size());
}

// The page length the page model works with, or 0 for a listing without page breaks.
// Switch H accepts values the page model cannot hold: 0 (also +H without digits) and
// negative values after 16-bit wrapping mean one endless page; 1 and 2 are raised to the
// smallest page that holds the heading (if any) and one line, so a heading never starts a
// page of its own and the symbol table always has a row per page.
int pageModelLength(const Pass2& st) {
  int length = st.switches.pageLength;
  if (length <= 0) return 0;
  return std::max(length, st.program.listingTitle.empty() ? 2 : 3);
}

// Counts one more line on the page and starts the next page when this one is full.
void countPageLine(Pass2& st) {
  int length = pageModelLength(st);
  if (length == 0) return;
  if (st.listing.lineOnPage < length - 1)
    ++st.listing.lineOnPage;
  else
    newPage(st);
}

// The prefix of the line forms, positions 1 to 29; the source text starts after it.
constexpr size_t kPrefixLength = 29;

// Address field (positions 8-11): an equate's value once, otherwise the listing address.
void putAddressField(Pass2& st, char* out) {
  if (st.valueShown) {
    putHexWord(out, st.shownValue);
    st.valueShown = false;
  } else {
    putHexWord(out, st.listingAddress);
  }
}

// Code field (positions 13-28): eight two-character places. A record stream can deliver more
// bytes than a line shows; only the first eight are listed, the object file gets all of them.
void putCodeField(Pass2& st, char* out) {
  int shown = std::clamp<int>(st.codeByteCount, 0, static_cast<int>(kCodeFieldBytes));
  std::memset(out, ' ', 16);
  for (int k = 0; k < shown; ++k) putHexByte(out + 2 * k, st.codeBytes[static_cast<size_t>(k)]);
  st.codeByteCount = 0;
}

// The line number and a blank (positions 1-7).
void putLineNumber(const Pass2& st, char* out) {
  std::memcpy(out, st.listing.lineNumberText.data(), st.listing.lineNumberText.size());
  out[6] = ' ';
}

// Consumes the current line and its line end; with `write`, copies both to the listing, a
// line end in the listing's own form: CR and LF, and a form feed where the source has one.
// Returns nothing at the end of the input (character 26 stays current).
void consumeSourceLine(Pass2& st, bool write) {
  // Pass 2 reads the source for the listing alone, and a listing that is not made in pass 2
  // cannot come back.
  if (!st.switches.listingRequested) return;
  SourceReader& r = st.reader;
  // The text of the line goes whole, or a buffer's worth at a time where it runs over the end
  // of the block: the current character, then the bytes after it up to the line end.
  while (!isLineEndChar(r.current) && r.current != kEndOfInput) {
    const size_t from = r.position - 1;  // the current character
    const size_t end = lineTextEnd(r.buffer.data(), r.position, r.last);
    if (write) listPiece(st, reinterpret_cast<const char*>(r.buffer.data() + from), end - from);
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
    listPiece(st, "\r\n", 2);
  else if (form == LineEnd::None && !st.diagnostics.empty())
    // The last line, without a line end: the caret and the banners after it need lines of
    // their own, as on every other line.
    listPiece(st, "\r\n", 2);
  else
    listText(st, kListed[f]);
  if (kStartsPage[f]) st.listing.lineOnPage = 1;
}

// After the prefix: the source line, its line end and its diagnostics.
void copySourceText(Pass2& st) {
  consumeSourceLine(st, true);
  st.listingAddress = st.pass2Counter;
  countPageLine(st);
  // Most lines have none: no call for them.
  if (!st.diagnostics.empty()) reportLineDiagnostics(st);
}

// A symbol as its table entry shows it; the table is laid out from one array of these.
struct ListedSymbol {
  SymbolName name;
  uint16_t value;
  bool inSymbolFile;
};

void writeSymbolFileLine(Pass2& st, const ListedSymbol& symbol) {
  // VVVV NNNNNNNN CR LF
  char line[4 + 1 + 8 + 2];
  putHexWord(line, symbol.value);
  line[4] = ' ';
  std::memcpy(line + 5, symbol.name.data(), symbol.name.size());
  line[13] = kCR;
  line[14] = kLF;
  std::string& out = st.listing.symbolBuffer;
  out.append(line, sizeof line);
  if (out.size() >= kListingBufferSize) writeOutSymbolFile(st);
}

void listSymbolEntry(Pass2& st, const ListedSymbol& symbol) {
  if (symbol.inSymbolFile && st.listing.symbolFile) writeSymbolFileLine(st, symbol);
  // NNNNNNNN=VVVV and two blanks
  char entry[8 + 1 + 4 + 2];
  std::memcpy(entry, symbol.name.data(), symbol.name.size());
  entry[8] = '=';
  putHexWord(entry + 9, symbol.value);
  entry[13] = entry[14] = ' ';
  listPiece(st, entry, sizeof entry);
}

}  // namespace

void buildPageHeading(Pass2& st) {
  ListingState& l = st.listing;
  l.pageHeading.clear();
  const std::string& title = st.program.listingTitle;
  if (!title.empty()) l.pageHeading = "Title: " + title + st.runStamp;
  l.lineNumberText = {'0', '0', '0', '0', '0', '1'};
  l.listedLineText = l.lineNumberText;
  l.lineNumber = l.listedLine = 1;
  l.lineOnPage = 1;
}

void openListing(Pass2& st) {
  ListingState& l = st.listing;
  host::FileSystem& fs = st.host.fs;
  if (st.switches.symbolFileEnabled) {
    l.symbolFile = fs.createOutput(st.names.symbolFileName);
    if (!l.symbolFile) {
      st.diagnostics.add(MsgCannotOpenListing, 0);
      st.switches.symbolFileEnabled = false;
    }
  }
  l.symbolBuffer.clear();
  l.listingFill = 0;
  l.file = fs.createOutput(st.names.listingName);
  if (!l.file) {
    st.diagnostics.add(MsgCannotOpenListing, 0);
    st.switches.listingRequested = false;
  }
}

void listChar(Pass2& st, char c) {
  if (!st.switches.listingRequested || !st.switches.listingOn) return;
  ListingState& l = st.listing;
  if (l.listingFill == kListingBufferSize) writeOutListing(st);
  l.listingBuffer[l.listingFill++] = c;
}

void listChars(Pass2& st, const char* text, size_t count) {
  if (!st.switches.listingRequested || !st.switches.listingOn) return;
  ListingState& l = st.listing;
  // The blocks break where listChar would break them.
  while (count > 0) {
    if (l.listingFill == kListingBufferSize) writeOutListing(st);
    size_t n = std::min(count, kListingBufferSize - l.listingFill);
    std::memcpy(l.listingBuffer.data() + l.listingFill, text, n);
    l.listingFill += n;
    text += n;
    count -= n;
  }
}

void listBlanks(Pass2& st, int count) {
  static constexpr char kBlanks[] = "                                ";
  for (; count > 0; count -= 32) listChars(st, kBlanks, static_cast<size_t>(std::min(count, 32)));
}

void listLineEnd(Pass2& st) {
  listChar(st, kCR);
  listChar(st, kLF);
  countPageLine(st);
}

void newPage(Pass2& st) {
  listChar(st, kFF);
  st.listing.lineOnPage = 1;
  writePageHeading(st);
}

void writePageHeading(Pass2& st) {
  if (st.program.listingTitle.empty()) return;
  listText(st, st.listing.pageHeading);
  listLineEnd(st);
}

void advanceLineNumber(Pass2& st) {
  ListingState& l = st.listing;
  l.listedLineText = l.lineNumberText;
  l.listedLine = l.lineNumber++;
  for (size_t k = l.lineNumberText.size(); k-- > 0;) {
    char& digit = l.lineNumberText[k];
    if (digit == '9') {
      digit = '0';
    } else {
      ++digit;
      break;
    }
  }
}

void listLineNumber(Pass2& st) {
  char text[7];
  putLineNumber(st, text);
  listChars(st, text, sizeof text);
}

// Each form's prefix is put together first and listed whole.
void listFullLine(Pass2& st) {
  char prefix[kPrefixLength];
  putLineNumber(st, prefix);
  putAddressField(st, prefix + 7);
  prefix[11] = ' ';
  putCodeField(st, prefix + 12);
  prefix[28] = ' ';
  st.listingAddress = st.pass2Counter;
  advanceLineNumber(st);
  listPiece(st, prefix, sizeof prefix);
  copySourceText(st);
}

void listCodeOnlyLine(Pass2& st) {
  char prefix[kPrefixLength - 1];
  std::memset(prefix, ' ', 7);
  putAddressField(st, prefix + 7);
  prefix[11] = ' ';
  putCodeField(st, prefix + 12);
  st.listingAddress = st.pass2Counter;
  listPiece(st, prefix, sizeof prefix);
  listLineEnd(st);
  if (!st.diagnostics.empty()) reportLineDiagnostics(st);
}

void listSourceOnlyLine(Pass2& st) {
  char prefix[kPrefixLength];
  putLineNumber(st, prefix);
  std::memset(prefix + 7, ' ', kPrefixLength - 7);
  st.codeByteCount = 0;
  advanceLineNumber(st);
  listPiece(st, prefix, sizeof prefix);
  copySourceText(st);
  st.listingAddress = st.pass2Counter;
}

void copySourceLine(Pass2& st) {
  advanceLineNumber(st);
  listChar(st, ' ');
  copySourceText(st);
}

void skipSourceLine(Pass2& st) {
  advanceLineNumber(st);
  consumeSourceLine(st, false);
  st.listingAddress = st.pass2Counter;
  st.codeByteCount = 0;
}

void listSymbolTable(Pass2& st) {
  // Without a listing to show it or a symbol file to fill, the table is not worth sorting.
  const bool listed = st.switches.listingRequested && st.switches.listingOn;
  if (!listed && !st.listing.symbolFile) return;
  const std::vector<SymbolRecord*> order = st.symbols.listedInOrder();
  std::vector<ListedSymbol> symbols;
  symbols.reserve(order.size());
  for (const SymbolRecord* r : order) symbols.push_back({r->name, r->value, r->inSymbolFile});

  // A width below 16 still gets one column.
  const size_t cols = static_cast<size_t>(std::max(st.switches.pageWidth / 16, 1));
  const int length = pageModelLength(st);
  // Without page breaks the whole table is one page, as few rows as its columns allow.
  const size_t rowsPerPage = length == 0 ? std::max<size_t>((symbols.size() + cols - 1) / cols, 1)
                                         : static_cast<size_t>(length - 1);
  const size_t capacity = cols * rowsPerPage;

  size_t first = 0;
  do {
    const size_t n = std::min(capacity, symbols.size() - first);
    newPage(st);
    const size_t rows = std::min(rowsPerPage, n);
    for (size_t row = 0; row < rows; ++row) {
      for (size_t k = row; k < n; k += rowsPerPage) listSymbolEntry(st, symbols[first + k]);
      listLineEnd(st);
    }
    first += n;
  } while (first < symbols.size());
}

void completeListing(Pass2& st) {
  ListingState& l = st.listing;
  st.switches.listingOn = true;
  if (l.symbolFile) {
    writeOutSymbolFile(st);
    l.symbolFile->close();
  }
  if (st.switches.listingRequested) {
    writeOutListing(st);
    if (l.file) l.file->close();
  }
}

void commitListing(Pass2& st) {
  // A file cut short by a full disk (already reported) never replaces the one before it.
  ListingState& l = st.listing;
  if (l.symbolFile) l.symbolFile->commit();
  if (l.file) l.file->commit();
  l.symbolFile.reset();
  l.file.reset();
}

void closeListing(Pass2& st) {
  completeListing(st);
  commitListing(st);
}

}  // namespace asm180
