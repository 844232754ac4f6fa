// The listing file and the symbol file: the listing shows every line with its number, address
// and code beside the source, read again, and ends with the symbol table, whose entries the
// symbol file lists in the same order.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asm/output_sink.h"
#include "host/host.h"
#include "lex/source_reader.h"

namespace asm180 {

constexpr size_t kListingBufferSize = 8192;

class ListingFile : public OutputSink {
 public:
  OutputTakes start(OutputContext& context) override;
  void begin() override;
  void lineEnd(const InputLine& line) override;
  void diagnostic(unsigned message, unsigned column) override;
  void eject() override { newPage(); }
  void end() override;
  void complete() override;
  void commit() override;

  // "Title: " + title + run stamp, or empty without a title.
  const std::string& pageHeading() const { return pageHeading_; }
  int16_t lineOnPage() const { return lineOnPage_; }
  // The symbol table, each entry NNNNNNNN=VVVV, pages and columns as the switches say.
  void listSymbolTable();

 private:
  void listChar(char c);
  void listChars(const char* text, size_t count);
  void listPiece(const char* text, size_t count);
  void listText(std::string_view text) { listPiece(text.data(), text.size()); }
  void listBlanks(int count);
  void listLineEnd();
  void newPage();
  void writePageHeading();
  void countPageLine();
  void writeOut();
  void consumeSourceLine(bool write);
  void copySourceText();
  void putLineNumber(char* out);
  void advanceNumber();
  void listFullLine(const InputLine& line);
  void listCodeOnlyLine(const InputLine& line);
  void listSourceOnlyLine();

  OutputContext* context_ = nullptr;
  std::unique_ptr<host::OutputFile> file_;
  SourceReader reader_;  // the input again, copied into the listing
  std::array<char, kListingBufferSize> buffer_{};
  size_t fill_ = 0;
  int16_t lineOnPage_ = 1;
  // The number of the next source line, in six digits that wrap after 999999.
  std::array<char, 6> numberText_{'0', '0', '0', '0', '0', '1'};
  std::string pageHeading_;
  bool diskFull_ = false;  // the last block was written short
};

class SymbolFile : public OutputSink {
 public:
  OutputTakes start(OutputContext& context) override;
  void end() override;
  void complete() override;
  void commit() override;

 private:
  void writeOut();

  OutputContext* context_ = nullptr;
  std::unique_ptr<host::OutputFile> file_;
  std::string buffer_;     // lines waiting to be written
  bool diskFull_ = false;  // the last block was written short
};

// A symbol as its table entry shows it.
struct ListedSymbol {
  SymbolName name;
  uint16_t value;
  bool inSymbolFile;
};

// The symbols of the listing's table, in its order.
std::vector<ListedSymbol> tableSymbols(SymbolTable& symbols);

// The page length the page model works with, or 0 for a listing without page breaks.
int pageModelLength(const settings::Options& switches, const Program& program);

// How the symbol table is laid out: `columns` entries across a page, `rowsPerPage` down it.
struct TableLayout {
  size_t columns;
  size_t rowsPerPage;
};
TableLayout tableLayout(const settings::Options& switches, const Program& program, size_t symbols);

// Goes through the table as it is listed: page() before each page, entry(k) for each entry of a
// row from left to right, the entries going down each column first, rowEnd() after each row.
// An empty table is one empty page.
template <class Page, class Entry, class RowEnd>
void layOutTable(const TableLayout& layout, size_t count, Page page, Entry entry, RowEnd rowEnd) {
  const size_t capacity = layout.columns * layout.rowsPerPage;
  size_t first = 0;
  do {
    const size_t n = std::min(capacity, count - first);
    page();
    const size_t rows = std::min(layout.rowsPerPage, n);
    for (size_t row = 0; row < rows; ++row) {
      for (size_t k = row; k < n; k += layout.rowsPerPage) entry(first + k);
      rowEnd();
    }
    first += n;
  } while (first < count);
}

}  // namespace asm180
