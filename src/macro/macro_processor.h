// The state of one run of the macro preprocessor and the operations that share it: the input
// stack with its file slots, the lexer, the expansion engine and the built-ins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "linemap/line_map.h"
#include "macro/macro.h"
#include "macro/macro_output.h"
#include "macro/macro_table.h"
#include "report/report.h"
#include "settings/settings.h"

namespace asm180::macro {

// Limits that stop a runaway expansion with a fatal error long before memory runs out. The
// numbers are far beyond what a real source needs: a macro may call itself as a tail call any
// number of times, and non-tail recursion a quarter of a million levels deep still works.
struct MacroLimits {
  // Texts open on the input stack at once: file, body, pushed-back and argument texts.
  size_t maxOpenSources = 250000;
  // Files open on the input stack at once (each holds a 4096-byte buffer).
  size_t maxOpenFiles = 1000;
  // Macro calls whose argument lists are being collected at once (calls inside arguments).
  size_t maxNestedCalls = 100000;
  // Bytes held by argument blocks and by the macro definitions.
  size_t maxArgumentBytes = size_t{64} << 20;
  size_t maxDefinitionBytes = size_t{64} << 20;
  // Macro calls, and bytes of text pushed back for rescanning, while no character of a file
  // is read: a macro that loops forever without growing the stack ends here.
  uint64_t maxCallsWithoutInput = 10000000;
  uint64_t maxPushedBytesWithoutInput = uint64_t{64} << 20;
  // Messages reported, and bytes written to the output, in the same time: a loop that
  // reports a message on every round would otherwise fill the console and the disk long
  // before it reaches the limits above (its notes can grow by a line's width each round).
  uint64_t maxMessagesWithoutInput = 10000;
  uint64_t maxOutputBytesWithoutInput = uint64_t{64} << 20;
};

enum class SourceKind : uint8_t {
  FileSource = 0,
  BodySource = 1,
  PushbackSource = 2,
  ArgumentSource = 3
};

enum class MacroTokenKind : uint8_t {
  Consumed = 0,
  MacroCall = 1,
  Text = 2,
  CloseParen = 17,
  OpenParen = 18,
  LineEnd = 20,
  EndOfInput = 21,
  QuotedString = 27,
  Comma = 48,
  Blanks = 51,
  PlainName = 52,
};

// Where the reader stands when no source is left (kNoInputText + 1): every read yields the end
// marker, and the lookahead's place before it is a byte of this text too.
inline constexpr uint8_t kNoInputText[2] = {kEndMarker, kEndMarker};

constexpr size_t kChunkSize = 4096;
constexpr uint16_t kTokenMax = 4095;
constexpr size_t kArgumentTextSize = 4097;  // positions 0 to 4096

struct TextBuffer {
  std::array<uint8_t, kChunkSize + 1> text;
  TextBuffer* link = nullptr;
};

struct ArgumentDescriptor {
  uint16_t start = 0;
  uint16_t length = 0;  // characters plus one for the end marker; 0 = absent
};

// The arguments of one call. The text grows as it is filled, so that the many small blocks of
// deep recursion stay small; the rules about room use the full 4097 positions.
struct ArgumentBlock {
  ArgumentBlock* link = nullptr;
  std::array<ArgumentDescriptor, 11> descriptors{};
  std::unique_ptr<uint8_t[]> text;
  size_t capacity = 0;

  bool present(int n) const { return descriptors[n].length != 0; }
  size_t size(int n) const { return descriptors[n].length > 0 ? descriptors[n].length - 1u : 0; }
  const uint8_t* chars(int n) const { return text.get() + descriptors[n].start; }
};

struct InputSource {
  InputSource* link = nullptr;
  bool open = false;
  uint16_t slot = 0;
  SourceKind kind = SourceKind::FileSource;
  MacroDefinition* definition = nullptr;
  bool mustExist = false;
  std::string fileName;
  const uint8_t* resumePosition = nullptr;
  uint64_t filePosition = 0;
  TextBuffer* buffer = nullptr;
  ArgumentBlock* arguments = nullptr;
  bool resumeExhausted = false;
  uint64_t generation = 0;  // tells a reused record from the file it held before
  // A file: its opening in the line map, and the chunk held: where it begins in the file and
  // where it ends in the buffer (the bytes read, a byte 26 among them or not).
  uint32_t inclusion = linemap::kNowhere;
  uint64_t chunkOffset = 0;
  const uint8_t* chunkEnd = nullptr;
  uint32_t chunks = 0;
  // Any other text: where it was made; a file: where it was included.
  linemap::Origin origin;
  // How many files deep the text stands: a file's own depth in the chain of files that
  // included one another (the main file is 1); for other texts, that of the file whose text
  // made the call they come from.
  uint32_t fileDepth = 0;
};

struct FileSlot {
  std::unique_ptr<host::File> file;
  InputSource* holder = nullptr;
};

struct MacroToken {
  std::array<char, kMacroNameMax> name{};
  uint8_t nameLength = 0;
  MacroTokenKind kind = MacroTokenKind::EndOfInput;
  uint8_t builtin = BuiltinNone;
  MacroDefinition* definition = nullptr;
  std::array<uint8_t, kTokenMax + 1> text{};
  uint16_t count = 0;
  bool cut = false;        // characters past kTokenMax were dropped (one message says so)
  uint32_t fileDepth = 0;  // of the text a name was read from (names only)
};

// A call whose arguments are being collected. The engine keeps these on a stack of its own
// instead of recursing, so calls nested inside arguments cost no C++ stack.
struct CallFrame {
  enum class Stage : uint8_t {
    Arguments,
    PairFirst,
    PairSecond,
    Result,
    DiscardAfterResult,
    SkipResult
  };
  MacroDefinition* definition = nullptr;
  uint8_t builtin = BuiltinNone;
  bool lineForm = false;
  Stage stage = Stage::Arguments;
  ArgumentBlock* block = nullptr;
  uint16_t fill = 0;
  uint8_t argument = 0;    // descriptor being collected
  uint16_t depth = 0;      // parentheses open inside the argument
  bool skipping = true;    // leading blanks (and line ends) are still being skipped
  bool firstPair = true;   // ifelse: the first pair is being compared
  bool cut = false;        // a token did not fit and was dropped (one message says so)
  uint16_t resultEnd = 0;  // ifelse: where text after the result may go
  linemap::Origin origin;  // where the call begins
  uint32_t fileDepth = 0;  // of the text the call was read from
};

class MacroProcessor {
  // The line map and the reporter of a run that brings none: the classic console.
  std::unique_ptr<linemap::LineMap> ownMap_;
  Settings ownSettings_;
  std::unique_ptr<report::Reporter> ownReporter_;

 public:
  explicit MacroProcessor(host::Host& host, MacroLimits limits = {},
                          linemap::LineMap* map = nullptr, report::Reporter* reporter = nullptr);
  ~MacroProcessor();
  MacroProcessor(const MacroProcessor&) = delete;
  MacroProcessor& operator=(const MacroProcessor&) = delete;

  host::Host& host;
  MacroLimits limits;
  linemap::LineMap& map;
  report::Reporter& reporter;
  MacroOutput output;
  MacroTable table;
  BodyStore bodies;

  // Reader state.
  InputSource* current = nullptr;
  const uint8_t* readPosition = nullptr;
  bool exhausted = true;
  uint8_t lookahead = ' ';
  // The macro prefix while a body is the current source, else a value no byte has: the
  // character loop then needs one comparison for both tests.
  int activePrefix = -1;
  std::array<FileSlot, 3> slots;
  uint16_t slotRotation = 0;
  size_t openSources = 0;
  uint64_t fileGeneration = 0;
  std::vector<InputSource*> fileStack;  // the file sources on the stack, innermost last

  // Class tables, indexed by byte. Bytes 128 to 255 are ordinary text.
  std::array<uint8_t, 256> lexClass{};
  std::array<uint8_t, 256> runClass{};
  std::array<uint8_t, 256> nameClass{};
  // For passThrough, from the tables above (updateScanTables): the bytes that start a token
  // which is not copied unseen (a name, a quote, a comment, the end marker, an illegal
  // character), and whether none of them can stand inside a token of the other kinds, so that
  // the text between two of them is copied without being split into tokens.
  std::array<uint8_t, 256> stopClass{};
  bool spanScan = false;

  // Special characters and the classes they had before they became special.
  uint8_t leftQuote = '`';
  uint8_t rightQuote = '\'';
  uint8_t commentStart = ';';
  uint8_t commentEnd = 13;
  bool commentEndsAtLineEnd = true;  // the initial comment end is CR or LF
  uint8_t macroPrefix = '$';
  struct SavedClass {
    uint8_t run;
    uint8_t lex;
  };
  SavedClass savedLeftQuote{1, 0}, savedRightQuote{1, 0}, savedCommentStart{1, 0},
      savedCommentEnd{0, 3};

  // Engine state.
  MacroToken mainToken;
  std::vector<CallFrame> frames;
  // The file depth of the call being carried out: the texts it pushes take it, and a file
  // it includes goes one deeper.
  uint32_t callFileDepth = 0;
  bool exitRequested = false;
  size_t argumentBytes = 0;
  // Progress marks for the runaway check.
  uint64_t callsWithoutInput = 0;
  uint64_t pushedWithoutInput = 0;
  uint64_t progressMessages = 0;     // messages reported when input was last read
  uint64_t progressOutputBytes = 0;  // bytes written to the output by then
  uint64_t progressGeneration = ~uint64_t{0};
  uint64_t progressFilePosition = 0;
  const uint8_t* progressPosition = nullptr;

  // Where the last token read began: its source and the position of its first character (a
  // file's place is taken before the chunk that holds it is read over).
  InputSource* tokenSource = nullptr;
  const uint8_t* tokenStart = nullptr;  // none once tokenPlace holds its place
  linemap::Place tokenPlace;
  bool tokenContinuedCopy = false;  // the output was copying up to the token then
  linemap::Origin builtinOrigin;  // where the call of the built-in being carried out begins
  MacroNotes* notes = nullptr;    // the bodies and the calls, for a program that shows them

  // Input (macro_input.cpp).
  void nextChar() {
    uint8_t c = *readPosition;
    if (c == kEndMarker || c == activePrefix) {
      slowNextChar();
      return;
    }
    lookahead = c;
    ++readPosition;
  }
  void slowNextChar();
  // name: as the host opens it (hostFileName, includeFileName). includingDepth: the file depth
  // of the text that includes it (0 for the main file); `from` the place of the include, or
  // none for the source itself.
  void pushFile(const std::string& name, bool mustExist, uint32_t includingDepth = 0,
                const linemap::Origin& from = {});
  void pushBody(MacroDefinition* definition, ArgumentBlock* arguments,
                const linemap::Origin& call = {});
  // The text is the result of the built-in being carried out (builtinOrigin).
  void pushText(ArgumentBlock* block, int n);
  // Closes the file slots at the end of the run, ignoring errors.
  void closeSlots();
  // The name a file is opened under on this host.
  std::string hostFileName(const std::string& name);
  // The name include and sinclude open: as written; else, when the build gives include
  // directories, the first that exists in the directory of the including file and then in
  // each of them; else as written.
  std::string includeFileName(const std::string& name);

  // Lexer (macro_lexer.cpp).
  void readToken(MacroToken& token);
  // The first character dropped from a token reports it; the rest go without a word, so that
  // one long line is one message and one note.
  void reportCut(MacroToken& token) {
    if (token.cut) return;
    token.cut = true;
    output.reportMacroError(MsgTooLong, 0, originOfToken());
  }
  // Copies to the output, straight from the current text, the tokens ahead that the main loop
  // would write unchanged; stops before anything that needs the token path.
  void passThrough();
  // Whether the name of `length` bytes at `name`, cut as the lexer cuts names, is a macro's.
  bool namesMacro(const uint8_t* name, size_t length);
  void resetClassTables();
  // After every change of the class tables.
  void updateScanTables();
  // A message about the token just read, or about another place.
  void report(uint8_t code) { reportAt(code, originOfToken()); }
  void reportAt(uint8_t code, const linemap::Origin& where, std::string_view gnuText = {}) {
    output.reportMacroError(code, output.nextColumn(), where, gnuText);
  }

  // Line map (macro_phase.cpp).
  // The place of a position in the chunk a file source holds.
  linemap::Place placeIn(const InputSource* file, const uint8_t* at) const;
  linemap::Origin originOfToken() const;
  // Keeps the place of the token being read when the chunk it began in is read over.
  void leaveChunk(InputSource* file);
  // Tells the output where the token about to be written comes from.
  void recordOrigin(const MacroToken& token);
  bool trailsProducedText(const MacroToken& token) const;
  // Writes text that passes through unchanged, and tells the output where it comes from.
  void writePassThrough(const uint8_t* start, const uint8_t* end);
  // Engine (macro_expand.cpp).
  void nextExpandedToken(MacroToken& token);
  ArgumentBlock* takeBlock();
  void giveBack(ArgumentBlock* block);
  // Makes room for `size` positions of text in the block.
  void reserve(ArgumentBlock* block, size_t size);

  // Built-ins (macro_builtins.cpp).
  // Starts a call of a built-in: acts at once or opens a frame for its arguments. Leaves the
  // token a MacroCall for the built-ins that are not implemented.
  void startBuiltin(MacroToken& token, const linemap::Origin& origin);
  // Carries out a built-in whose arguments are complete.
  void finishBuiltin(uint8_t code, ArgumentBlock* block);
  void changeQuotes(ArgumentBlock* block);
  void changeComments(ArgumentBlock* block);
  void defineMacro(uint8_t code, ArgumentBlock* block);
  void deleteToLineEnd(ArgumentBlock* block);
  void dumpDefinition(ArgumentBlock* block);
  void printArguments(ArgumentBlock* block);
  void pushIndex(ArgumentBlock* block);
  void shiftArguments(ArgumentBlock* block);
  void pushSubstring(ArgumentBlock* block);
  void pushNumber(ArgumentBlock* block, int16_t value);
  int16_t argumentToInteger(const ArgumentBlock* block, int n) const;

  // The whole phase (macro_phase.cpp), writing into a file the caller keeps (null: message 3)
  // or into the output outputName, which replaces a file of that name once it is complete.
  // Out of line, so that its main loop keeps the pass-through and the call steps inlined.
  [[gnu::noinline]] void run(const std::string& sourceName, host::File* outputFile);
  void run(const std::string& sourceName, const std::string& outputName);
  // The line map's record of a define at the place of the built-in being carried out.
  uint32_t recordDefinition(const MacroDefinition& d, const ArgumentBlock* block);
  // Keeps the body of a define in the notes.
  void noteBody(uint32_t definition, const uint8_t* text, size_t length, bool lineForm);
  // Gives a definition its body, as define, pushdef and macro do (lineForm for macro).
  void fillDefinition(MacroDefinition& d, const uint8_t* text, size_t length, bool lineForm);
  // The macros the build defines (--define), before the first line of the source.
  void defineFromCommandLine();

 private:
  // Reader internals.
  // The name itself when it exists, else the one file of its directory whose name matches it
  // without regard to case, else the name.
  std::string existingSpelling(const std::string& name);
  InputSource* newSource(SourceKind kind);
  void saveResume();
  void linkSource(InputSource* source);
  bool popSource();
  void refill();
  void openInSlot(InputSource* source);
  bool expandParameter();
  // The pushes without reading the first character, for use inside the character loop.
  void pushTextRaw(ArgumentBlock* block, int n, const linemap::Origin& origin);
  void pushArgumentRaw(int n);
  void updateActivePrefix() {
    activePrefix = current != nullptr && current->kind == SourceKind::BodySource ? macroPrefix : -1;
  }
  TextBuffer* takeTextBuffer();

  // Lexer internals.
  void append(MacroToken& token, uint8_t c) {
    if (token.count == kTokenMax) {
      reportCut(token);
      return;
    }
    token.text[token.count++] = c;
  }
  void readName(MacroToken& token);
  void readQuoted(MacroToken& token);

  // Engine internals.
  void startCall(MacroToken& token);
  // Counts a macro's call in the notes; keeps a call whose name stands in a file there, and
  // the frame opened next is its own.
  [[gnu::noinline]] void noteCallInFile(const MacroToken& token, const linemap::Origin& origin);
  // The notes of the arguments of the innermost frame, and of the built-in being carried out.
  [[gnu::noinline]] void noteArgumentStart();
  [[gnu::noinline]] void noteArgumentEnd();
  [[gnu::noinline]] void noteFrameClosed();
  MacroNotes::Call* builtinNote();
  // The built-in being carried out dropped its whole text, or its argument n.
  void noteLeftOut();
  void noteArgumentLeftOut(uint8_t n);
  // The offset in the file of an inclusion where the token just read begins.
  bool tokenInFile(uint32_t inclusion, uint64_t& offset) const;
  void startLineCall(MacroDefinition* definition, uint8_t builtin, const linemap::Origin& origin);
  ArgumentBlock* noArguments(uint16_t offset);
  void openFrame(MacroDefinition* definition, uint8_t builtin, bool lineForm, uint16_t offset,
                 CallFrame::Stage stage, const linemap::Origin& origin);
  void deliver(MacroToken& token);
  void endArgument(bool listEnded);
  void beginArgument(CallFrame& frame, uint8_t n);
  void appendToken(CallFrame& frame, const MacroToken& token);
  void completeFrame();
  void finishCall(MacroDefinition* definition, uint8_t builtin, ArgumentBlock* block,
                  const linemap::Origin& origin);
  void noteCall();
  void notePushed(size_t bytes);
  void ifelseStep(CallFrame& frame, bool listEnded);

  // For the notes: the call of each open frame (-1 for one not in a file; built-ins are
  // numbered from kBuiltinNote), and where the text of the argument it collects begins.
  static constexpr int64_t kBuiltinNote = int64_t{1} << 32;
  struct FrameNote {
    int64_t call = -1;
    uint8_t argument = 1;
    bool started = false;
    bool atLineEnd = false;  // a line end, not a parenthesis, ends the list of macro()
    uint64_t from = 0;
  };
  std::vector<FrameNote> frameNotes_;
  int64_t nextFrameNote_ = -1;  // the call noted last, for the frame it opens
  int64_t builtinNote_ = -1;    // the built-in being carried out

  std::deque<InputSource> sourceArena_;
  std::vector<InputSource*> freeSources_;
  std::deque<TextBuffer> bufferArena_;
  TextBuffer* freeBuffers_ = nullptr;
  std::deque<ArgumentBlock> blockArena_;
  ArgumentBlock* freeBlocks_ = nullptr;
};

}  // namespace asm180::macro
