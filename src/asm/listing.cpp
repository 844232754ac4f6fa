#include "asm/listing.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/pass2.h"
#include "lex/source_reader.h"
#include "pass/records.h"

namespace asm180 {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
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

void listText(Pass2& st, std::string_view text) {
  listChars(st, text.data(), text.size());
}

void putHexByte(char* out, uint8_t byte) {
  out[0] = kHexDigits[byte >> 4];
  out[1] = kHexDigits[byte & 0xF];
}

void listHexWord(Pass2& st, uint16_t value) {
  char text[4];
  putHexByte(text, highByte(value));
  putHexByte(text + 2, lowByte(value));
  listChars(st, text, sizeof text);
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

// Address field: an equate's value once, otherwise the listing address.
void listAddressField(Pass2& st) {
  if (st.valueShown) {
    listHexWord(st, st.shownValue);
    st.valueShown = false;
  } else {
    listHexWord(st, st.listingAddress);
  }
}

// Code field: eight two-character places. A record stream can deliver more bytes than a
// line shows; only the first eight are listed, the object file gets all of them.
void listCodeField(Pass2& st) {
  int shown = std::clamp<int>(st.codeByteCount, 0, static_cast<int>(st.codeBytes.size()));
  char field[16];
  std::memset(field, ' ', sizeof field);
  for (int k = 0; k < shown; ++k) putHexByte(field + 2 * k, st.codeBytes[static_cast<size_t>(k)]);
  listChars(st, field, sizeof field);
  st.codeByteCount = 0;
}

constexpr std::array<bool, 256> kEndsLineText = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<size_t>(c)] = isLineEndChar(static_cast<uint8_t>(c)) || c == kEndOfInput;
  return table;
}();

// Consumes the current line and its line end; with `write`, copies both to the listing, a
// line end in the listing's own form: CR and LF, and a form feed where the source has one.
// Returns nothing at the end of the input (character 26 stays current).
void consumeSourceLine(Pass2& st, bool write) {
  // Pass 2 reads the source for the listing alone, and a listing that is not made in pass 2
  // cannot come back.
  if (!st.switches.listingRequested) return;
  SourceReader& r = st.reader;
  // The text of the line goes a buffer's worth at a time: the current character, then the
  // bytes after it in the buffer up to the line end.
  while (!kEndsLineText[r.current]) {
    if (write) listChar(st, static_cast<char>(r.current));
    size_t k = r.position;
    while (k < r.last && !kEndsLineText[r.buffer[k]]) ++k;
    const size_t n = k - r.position;
    if (write) listChars(st, reinterpret_cast<const char*>(r.buffer.data() + r.position), n);
    r.position = k;
    r.take();
  }
  const LineEnd form = takeLineEnd(r);
  if (!write) return;
  // The characters as they came, except that a lone CR gets its LF and a line end that
  // begins with LF or FF gets CR LF before it.
  static constexpr const char* kListed[] = {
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
  for (const char* c = kListed[static_cast<size_t>(form)]; *c != '\0'; ++c) {
    listChar(st, *c);
    if (*c == kFF) st.listing.lineOnPage = 1;
  }
}

void writeSymbolFileLine(Pass2& st, const SymbolRecord& symbol) {
  std::string& out = st.listing.symbolBuffer;
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(symbol.value >> shift) & 0xF];
  out += ' ';
  out.append(symbol.name.data(), symbol.name.size());
  out += kCR;
  out += kLF;
  if (out.size() >= kListingBufferSize) writeOutSymbolFile(st);
}

void listSymbolEntry(Pass2& st, const SymbolRecord& symbol) {
  if (symbol.inSymbolFile && st.listing.symbolFile) writeSymbolFileLine(st, symbol);
  listText(st, std::string_view(symbol.name.data(), symbol.name.size()));
  listChar(st, '=');
  listHexWord(st, symbol.value);
  listBlanks(st, 2);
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
  listChars(st, st.listing.lineNumberText.data(), st.listing.lineNumberText.size());
  listChar(st, ' ');
}

void listFullLine(Pass2& st) {
  listLineNumber(st);
  listAddressField(st);
  listChar(st, ' ');
  listCodeField(st);
  st.listingAddress = st.pass2Counter;
  copySourceLine(st);
}

void listCodeOnlyLine(Pass2& st) {
  listBlanks(st, 7);
  listAddressField(st);
  listChar(st, ' ');
  listCodeField(st);
  st.listingAddress = st.pass2Counter;
  listLineEnd(st);
  reportLineDiagnostics(st);
}

void listSourceOnlyLine(Pass2& st) {
  listLineNumber(st);
  st.codeByteCount = 0;
  listBlanks(st, 21);
  copySourceLine(st);
  st.listingAddress = st.pass2Counter;
}

void copySourceLine(Pass2& st) {
  advanceLineNumber(st);
  listChar(st, ' ');
  consumeSourceLine(st, true);
  st.listingAddress = st.pass2Counter;
  countPageLine(st);
  reportLineDiagnostics(st);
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
  std::vector<SymbolRecord*> symbols;
  for (SymbolRecord* record : st.symbols.inListingOrder())
    if (record->code == SymbolCode::Symbol && record->defined) symbols.push_back(record);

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
      for (size_t k = row; k < n; k += rowsPerPage) listSymbolEntry(st, *symbols[first + k]);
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
